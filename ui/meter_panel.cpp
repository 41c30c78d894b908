/*
 * Turns the samples of a bench meter into single readings for the selected row. The chooser's
 * fields become a spec string; choose() parses it, keeps it and opens meter_, whose signals then
 * reach on_sample() or on_fault(). A sample that fits what the row wants goes to rule_, and a
 * value the rule yields leaves through give() as the taken signal; take_steady() is the second way
 * there, for a value the rule holds back. fault_, mode_, blocked_ and hint_ keep what the note has
 * to say, and show_state() draws from them, so a change to one needs that call after it.
 */
#include "ui/meter_panel.h"

#include "meter/settings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

MeterPanel::MeterPanel(QWidget* parent, const std::string& sound_device)
    : QWidget(parent), player_(sound_device) {
    // Compact, for the side of the board window: the state and the note; the chooser has a
    // small window of its own, so that opening it never takes room from the drawing.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    state_ = new QLabel;
    state_->setWordWrap(true);
    top_ = new QBoxLayout(QBoxLayout::TopToBottom);
    top_->setSpacing(2);
    top_->addWidget(state_, 1);
    outer->addLayout(top_);

    // Tool buttons: a row no higher than its text, where a small screen is short of height.
    take_ = new QToolButton;
    take_->setText(QStringLiteral("Взять (пробел)"));
    take_->setToolTip(QStringLiteral("Взять устойчивое показание прибора для выбранной строки"));
    // Reached by Tab; a click leaves the focus in the reading's entry.
    take_->setFocusPolicy(Qt::TabFocus);
    mute_ = new QCheckBox(QStringLiteral("звук"));
    mute_->setToolTip(QStringLiteral("Высокий короткий звук — как ожидалось, низкий — не так"));
    // Set before the toggled handler below is connected, so showing the saved setting does not
    // write it back; the player has to be told separately for the same reason.
    mute_->setChecked(!meter::sound_muted());
    mute_->setFocusPolicy(Qt::TabFocus);
    player_.set_muted(meter::sound_muted());
    chooser_button_ = new QToolButton;
    chooser_button_->setText(QStringLiteral("Прибор…"));
    chooser_button_->setToolTip(QStringLiteral("Выбрать мультиметр: драйвер, подключение, поиск"));
    chooser_button_->setFocusPolicy(Qt::TabFocus);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(take_);
    buttons->addWidget(mute_);
    buttons->addStretch();
    buttons->addWidget(chooser_button_);
    top_->addLayout(buttons);
    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->hide();
    outer->addWidget(note_);

    chooser_ = new QDialog(this);
    chooser_->setWindowTitle(QStringLiteral("Мультиметр"));
    auto* grid = new QGridLayout(chooser_);
    driver_ = new QComboBox;
    driver_->setToolTip(QStringLiteral("Драйвер прибора в libsigrok"));
    // Some drivers' long names would make the window wider than a small screen.
    driver_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    driver_->setMinimumContentsLength(36);
    std::vector<meter::DriverInfo> drivers;
    try {
        drivers = meter::meter_drivers();
    } catch (const meter::MeterError&) {
        // No libsigrok context: the list stays empty and the note says why when one is chosen.
    }
    std::sort(drivers.begin(), drivers.end(),
              [](const auto& a, const auto& b) { return a.longname < b.longname; });
    // The item's data is the driver's short name, which spec_from_fields() and choose() work with;
    // the visible text is for reading only.
    for (const meter::DriverInfo& d : drivers)
        driver_->addItem(qs(d.longname + " (" + d.name + ")"), qs(d.name));
    connection_ = new QLineEdit;
    connection_->setPlaceholderText(QStringLiteral("/dev/ttyUSB0 или tcp-raw/АДРЕС/5025"));
    connection_->setToolTip(QStringLiteral("conn=: последовательный порт, адрес USB или сети; "
                                           "пусто — драйвер ищет прибор сам"));
    scan_ = new QPushButton(QStringLiteral("Искать"));
    connect_ = new QPushButton(QStringLiteral("Подключить"));
    // The state and the note here too: what a scan found, why the meter does not answer.
    chooser_state_ = new QLabel;
    chooser_state_->setWordWrap(true);
    connection_->setMinimumWidth(
        connection_->fontMetrics().horizontalAdvance(connection_->placeholderText()) + 16);
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    grid->addWidget(driver_, 0, 0, 1, 3);
    grid->addWidget(connection_, 1, 0);
    grid->addWidget(scan_, 1, 1);
    grid->addWidget(connect_, 1, 2);
    grid->addWidget(chooser_state_, 2, 0, 1, 3);
    grid->addWidget(close, 3, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    // reject() only hides the dialog: the fields keep what was typed, and the chooser button shows
    // the same window again.
    connect(close, &QPushButton::clicked, chooser_, &QDialog::reject);
    connect(chooser_button_, &QToolButton::clicked, this, [this] {
        // The dialog may be open already behind another window; show() alone would then change
        // nothing.
        chooser_->show();
        chooser_->raise();
        chooser_->activateWindow();
    });

    // Connected before choose() at the end opens the remembered meter, so that a signal sent
    // during that call is not lost.
    connect(&meter_, &meter::Meter::sample, this, &MeterPanel::on_sample);
    connect(&meter_, &meter::Meter::fault, this, &MeterPanel::on_fault);
    connect(&meter_, &meter::Meter::connected_to, this, [this] {
        fault_.clear();
        show_state();
    });
    connect(&meter_, &meter::Meter::dropped_changed, this, &MeterPanel::show_state);
    connect(&meter_, &meter::Meter::scanned, this,
            [this](const QStringList& found, const QString& error) {
                // scan_clicked() disabled the button; however the scan ended, it can be used
                // again. The outcome goes into fault_ whether good or bad, as the note shows that
                // text whatever the row wants.
                scan_->setEnabled(true);
                if (!error.isEmpty())
                    fault_ = error;
                else if (found.isEmpty())
                    fault_ = QStringLiteral("поиск ничего не нашёл");
                else {
                    fault_ = QStringLiteral("найдено: ") + found.join(QStringLiteral("; "));
                    // Only the first meter found is filled in, by what follows the first
                    // separator: "X — /dev/ttyUSB0" gives "/dev/ttyUSB0". An entry without the
                    // separator gives an empty text.
                    connection_->setText(found.first().section(QStringLiteral(" — "), 1));
                }
                show_state();
            });
    connect(scan_, &QPushButton::clicked, this, &MeterPanel::scan_clicked);
    connect(connect_, &QPushButton::clicked, this, &MeterPanel::connect_clicked);
    connect(take_, &QToolButton::clicked, this, [this] { take_steady(); });
    // The box says that the sound is on, the setting and the player that it is off: hence both
    // negations.
    connect(mute_, &QCheckBox::toggled, this, [this](bool on) {
        meter::mute_sound(!on);
        player_.set_muted(!on);
    });

    const QString chosen = meter::chosen_meter();
    if (!chosen.isEmpty())
        choose(chosen);
    show_state();
}

// With chosen_ "drv:conn=/dev/ttyUSB0:serialcomm=9600/8n1", the driver drv still selected and
// /dev/ttyUSB1 typed, the result is "drv:conn=/dev/ttyUSB1:serialcomm=9600/8n1". With another
// driver selected the serialcomm part is left out.
QString MeterPanel::spec_from_fields() const {
    QString spec = driver_->currentData().toString();
    const QString conn = connection_->text().trimmed();
    if (!conn.isEmpty())
        spec += QStringLiteral(":conn=") + conn;
    // Options the chooser does not show (serialcomm=...) stay with their driver.
    try {
        // The old conn is skipped because the field speaks for it, even when it was emptied. If
        // chosen_ does not parse, the spec is what the fields say and no more.
        const meter::Spec old = meter::parse_spec(chosen_.toStdString());
        if (qs(old.driver) == driver_->currentData().toString())
            for (const auto& [key, value] : old.options)
                if (key != "conn")
                    spec += qs(":" + key + "=" + value);
    } catch (const meter::MeterError&) {
    }
    return spec;
}

// The spec is parsed before anything is changed: a bad one leaves the present meter, chosen_ and
// the saved choice as they were and only puts the error in the note.
void MeterPanel::choose(const QString& spec) {
    meter::Spec parsed;
    try {
        parsed = meter::parse_spec(spec.toStdString());
    } catch (const meter::MeterError& e) {
        fault_ = QString::fromUtf8(e.what());
        show_state();
        return;
    }
    chosen_ = spec;
    meter::choose_meter(spec);
    // findData() gives -1 for a driver that is not in the list; the box then stays where it was,
    // and the meter is still opened from parsed.
    const int i = driver_->findData(qs(parsed.driver));
    if (i >= 0)
        driver_->setCurrentIndex(i);
    connection_->setText(qs(parsed.option("conn")));
    // Cleared before open() and not after it, or a fault reported during the call would be wiped
    // out.
    fault_.clear();
    mode_.clear();
    rule_.reset();
    meter_.open(parsed);
    show_state();
}

// One button both ways. is_open() decides, not connected(), so a meter still being looked for can
// be given up too. chosen_ stays, so its hidden options are there for the next connection.
void MeterPanel::connect_clicked() {
    if (meter_.is_open()) {
        meter_.close();
        live_.clear();
        emit live(live_);
        fault_.clear();
        show_state();
        return;
    }
    choose(spec_from_fields());
}

void MeterPanel::scan_clicked() {
    try {
        const meter::Spec spec = meter::parse_spec(spec_from_fields().toStdString());
        // Disabled only once the spec has parsed: the scanned signal is what enables the button
        // again, and a refused spec starts no scan.
        scan_->setEnabled(false);
        live_.clear();
        emit live(live_);
        // Set before scan() is called, so that it cannot overwrite a result.
        fault_ = QStringLiteral("поиск…");
        meter_.scan(spec);
    } catch (const meter::MeterError& e) {
        fault_ = QString::fromUtf8(e.what());
    }
    show_state();
}

void MeterPanel::set_one_row(bool one_row) {
    one_row_ = one_row;
    top_->setDirection(one_row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In a row the state never widens the window: it wraps in what the buttons leave.
    state_->setSizePolicy(one_row ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                          QSizePolicy::Preferred);
    // The note moves with one_row_, between its own label below and the state's label, so the
    // texts are laid out anew.
    show_state();
    // The window places its parts by this size at once, not at the next layout pass.
    updateGeometry();
}

void MeterPanel::set_wanted(Want want) {
    // Moving between rows that want the same keeps the rule, the note and the samples gathered so
    // far.
    if (want == want_)
        return;
    // Volts and ohms each have their own rule; a row that takes nothing keeps the last.
    if (want != Want::Nothing && (want == Want::Ohms) != rule_ohms_) {
        // rule_ohms_ remembers the kind of the rule while want_ is Nothing: volts, nothing, volts
        // keeps the same rule; volts, nothing, ohms makes a new one. It starts false, so the first
        // volts row uses rule_ as constructed.
        rule_ohms_ = want == Want::Ohms;
        rule_ = meter::SteadyReading(rule_ohms_ ? meter::SteadyRule::ohms()
                                                : meter::SteadyRule::volts());
    }
    want_ = want;
    // Both were judged for the earlier want; the next sample fills them for the new one.
    mode_.clear();
    hint_.clear();
    show_state();
}

void MeterPanel::set_blocked(const QString& why) {
    // Telling the same reason again must not restart the samples, or a value could not settle
    // under repeated calls.
    if (why == blocked_)
        return;
    blocked_ = why;
    // What was steady while nothing could be taken has to settle again.
    rule_.restart_samples();
    hint_.clear();
    show_state();
}

bool MeterPanel::take_steady() {
    // The same three conditions under which on_sample() feeds nothing to the rule. They are asked
    // again because this call comes from the user, at any moment between two samples, and they
    // come before the rule is asked for its value.
    if (want_ == Want::Nothing || !blocked_.isEmpty() || !mode_.isEmpty())
        return false;
    const std::optional<double> v = rule_.take_steady();
    if (!v)
        return false;
    hint_.clear();
    give(*v);
    return true;
}

// Drawn before the signal goes out: a receiver may call set_wanted() or set_blocked(), which draw
// the panel themselves. For that reason both callers return after this without touching the
// fields.
void MeterPanel::give(double value) {
    show_state();
    emit taken(value, want_ == Want::Ohms);
}

void MeterPanel::play(bool as_expected) {
    player_.play(as_expected ? sound::Verdict::Expected : sound::Verdict::NotExpected);
}

void MeterPanel::on_sample(const meter::Sample& s) {
    // A sample proves that the meter answers, so an older fault or scan result leaves the note.
    // The mode and the hint are judged afresh for each sample.
    fault_.clear();
    live_ = qs(meter::format_sample(s));
    emit live(live_);
    hint_.clear();
    mode_.clear();
    if (want_ == Want::Volts && !meter::is_dc_volts(s))
        mode_ = qs(meter::wrong_mode(s, "DC V"));
    else if (want_ == Want::Ohms && !meter::is_ohms(s))
        mode_ = qs(meter::wrong_mode(s, "ohms"));
    if (want_ == Want::Nothing || !mode_.isEmpty() || !blocked_.isEmpty()) {
        // Samples from before and after such a gap must not count as one steady run.
        rule_.restart_samples();
    } else if (const std::optional<double> v = rule_.feed(s.value, s.time)) {
        give(*v);
        return;
    } else if (rule_.steady()) {
        // The value is steady, yet feed() did not hand it over. Say a point read 4,987 В and the
        // next reads the same: nothing is taken by itself, and take_steady() can still take it.
        hint_ = QStringLiteral("Прибор показывает %1 устойчиво, но не берёт сам (то же, что "
                               "прошлое показание, или около 0 В): пробел — взять")
                    .arg(live_);
    }
    show_state();
}

// The kind of fault is not used, only its text. The samples start over, so a value from before the
// fault is not joined to one after it.
void MeterPanel::on_fault(meter::Fault, const QString& text) {
    fault_ = text;
    live_.clear();
    emit live(live_);
    rule_.restart_samples();
    show_state();
}

// Open but not connected means that the meter is still being looked for. Not open is told apart by
// chosen_: empty when none was chosen, else kept after disconnecting.
QString MeterPanel::state_text() const {
    if (!meter_.is_open())
        return chosen_.isEmpty() ? QStringLiteral("прибор не выбран")
                                 : QStringLiteral("не подключён");
    if (!meter_.connected())
        return QStringLiteral("%1: ищу прибор…").arg(chosen_);
    QString text = meter_.name() + QStringLiteral(" — подключён");
    if (!live_.isEmpty())
        text += QStringLiteral(" — ") + live_;
    return text;
}

// At most one of mode, block and hint is shown, in that order, and none when the row wants
// nothing. The fault and the count of dropped values do not depend on the row: a wrong mode with 3
// values dropped gives the mode's text, "; " and the count.
QString MeterPanel::note_text() const {
    QStringList parts;
    if (!fault_.isEmpty())
        parts << fault_;
    if (want_ != Want::Nothing) {
        if (!mode_.isEmpty())
            parts << mode_;
        else if (!blocked_.isEmpty())
            parts << QStringLiteral("показание не берётся: ") + blocked_;
        else if (!hint_.isEmpty())
            parts << hint_;
    }
    if (meter_.dropped() > 0)
        parts << QStringLiteral("отброшено значений (перегрузка, не число): %1")
                     .arg(meter_.dropped());
    return parts.join(QStringLiteral("; "));
}

void MeterPanel::show_state() {
    // The same test as in connect_clicked(), so the button names what a click will do.
    connect_->setText(meter_.is_open() ? QStringLiteral("Отключить")
                                       : QStringLiteral("Подключить"));
    const QString state = QStringLiteral("Мультиметр: ") + state_text();
    const QString note = note_text();
    // In a row the note takes the state's place: the row stays one line high where it can,
    // and the state is in the chooser and the selected row.
    const QString shown =
        one_row_ && !note.isEmpty() ? QStringLiteral("Мультиметр: ") + note : state;
    // This runs for each sample, so a label is set only where its text differs.
    if (state_->text() != shown)
        state_->setText(shown);
    if (state_->toolTip() != state)
        state_->setToolTip(state);
    const bool note_below = !one_row_ && !note.isEmpty();
    if (note_->text() != note)
        note_->setText(note);
    // isVisibleTo() and not isVisible(): until the window is shown, as in the constructor,
    // isVisible() is false for each child and would not tell whether the label is hidden on its
    // own account.
    if (note_->isVisibleTo(this) != note_below)
        note_->setVisible(note_below);
    const QString both = note.isEmpty() ? state : state + QLatin1Char('\n') + note;
    if (chooser_state_->text() != both)
        chooser_state_->setText(both);
}

} // namespace qor
