#pragma once

// The bench meter in the board window: which meter (a driver libsigrok knows, where it is
// connected, a scan), its state (its own name, connected, its last value), the note when it
// gives no readings, and the reading taken when the value holds steady. The window tells it
// what the selected row takes and when nothing may be taken; it hands over each value taken.

#include "meter/meter.h"
#include "meter/steady.h"
#include "sound/player.h"

#include <QString>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qor {

class MeterPanel : public QWidget {
    Q_OBJECT
public:
    // What the selected row takes from the meter.
    enum class Want { Nothing, Volts, Ohms };

    // Opens the meter chosen last time, if any. sound_device: ALSA's name for where the
    // verdicts are heard.
    explicit MeterPanel(QWidget* parent = nullptr, const std::string& sound_device = "default");

    // The state beside the buttons where the window is wide enough for both, else above them.
    void set_one_row(bool one_row);

    void set_wanted(Want want);
    Want wanted() const { return want_; }
    // Why no reading may be taken now (the port refuses the step's bytes, no port answers);
    // empty when one may.
    void set_blocked(const QString& why);
    // Space: takes the value steady now, even one the rule would not take by itself (the
    // same as the last reading, or 0 В). False when nothing is steady or nothing is wanted.
    bool take_steady();
    // The verdict of a reading, heard unless the sound is off.
    void play(bool as_expected);

    // Reads the meter spec names from now on and keeps it as the chosen one.
    void choose(const QString& spec);

    // The live value in the row's words ("4,987 В DC"), empty without one.
    const QString& live_text() const { return live_; }
    QString state_text() const;
    QString note_text() const;

    meter::Meter& meter() { return meter_; }
    sound::Player& player() { return player_; }
    QComboBox* driver_box() const { return driver_; }
    QLineEdit* connection_edit() const { return connection_; }
    QPushButton* scan_button() const { return scan_; }
    QPushButton* connect_button() const { return connect_; }
    QToolButton* take_button() const { return take_; }
    QCheckBox* mute_box() const { return mute_; }
    // Opens the chooser, a small window of its own: driver, connection, scan, connect.
    QToolButton* chooser_button() const { return chooser_button_; }
    QDialog* chooser() const { return chooser_; }

signals:
    // The selected row shows the meter's value now; empty when there is none.
    void live(const QString& text);
    // A reading for the selected row: volts, or ohms for the ground's continuity.
    void taken(double value, bool ohms);

private:
    void on_sample(const meter::Sample& s);
    void on_fault(meter::Fault fault, const QString& text);
    void connect_clicked();
    void scan_clicked();
    QString spec_from_fields() const;
    void show_state();
    void give(double value);

    meter::Meter meter_;
    sound::Player player_;
    meter::SteadyReading rule_;
    bool rule_ohms_ = false;
    Want want_ = Want::Nothing;
    QString blocked_;
    QString live_;
    QString fault_;  // why the meter gives no readings
    QString mode_;   // the meter is set to what the row does not take
    QString hint_;   // a steady value Space would take
    QString chosen_; // the meter string being read
    QComboBox* driver_ = nullptr;
    QLineEdit* connection_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* connect_ = nullptr;
    QToolButton* take_ = nullptr;
    QCheckBox* mute_ = nullptr;
    QToolButton* chooser_button_ = nullptr;
    QDialog* chooser_ = nullptr;
    QLabel* chooser_state_ = nullptr;
    QLabel* state_ = nullptr;
    QBoxLayout* top_ = nullptr; // the state and the buttons
    bool one_row_ = false;
    QLabel* note_ = nullptr;
};

} // namespace qor
