// The board window's meter panel against a fake SCPI meter on 127.0.0.1: the chooser kept
// in the settings, the live value, readings taken when steady, Space, the notes.

#include "fake_meter.h"
#include "meter/settings.h"
#include "ui/meter_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using qor::MeterPanel;
using qor::test::FakeMeter;

class TestMeterPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void chosen_in_the_chooser_and_kept();
    void steady_values_taken_once_each();
    void nothing_taken_while_blocked_or_in_another_mode();
    void ground_takes_ohms();
    void lost_meter_noted_and_back();
    void sound_switch_kept();

private:
    QTemporaryDir config_;
};

void TestMeterPanel::initTestCase() {
    // The settings of this test alone, read before any QSettings is made.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
}

void TestMeterPanel::init() {
    qor::meter::choose_meter({});
}

void TestMeterPanel::chosen_in_the_chooser_and_kept() {
    FakeMeter fake;
    fake.set_value(4.987);
    {
        MeterPanel panel(nullptr, "null");
        QCOMPARE(panel.state_text(), QStringLiteral("прибор не выбран"));
        const int i = panel.driver_box()->findData(QStringLiteral("scpi-dmm"));
        QVERIFY(i >= 0);
        QVERIFY(panel.driver_box()->count() > 50); // libsigrok's meters, not a list of ours
        panel.driver_box()->setCurrentIndex(i);
        panel.connection_edit()->setText(QString::fromStdString(fake.conn()));
        // A scan finds it and names it.
        panel.scan_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel.note_text().startsWith(QStringLiteral("найдено: ")), 5000);
        QVERIFY2(panel.note_text().contains(QStringLiteral("Agilent Technologies 34405A — ") +
                                            QString::fromStdString(fake.conn())),
                 qPrintable(panel.note_text()));
        panel.connect_button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(panel.state_text(),
                                  QStringLiteral("Agilent Technologies 34405A — подключён — "
                                                 "4,987 В DC"),
                                  5000);
        QCOMPARE(panel.live_text(), QStringLiteral("4,987 В DC"));
        QCOMPARE(panel.connect_button()->text(), QStringLiteral("Отключить"));
    }
    QCOMPARE(qor::meter::chosen_meter(), QString::fromStdString(fake.spec()));
    // The next window opens it by itself.
    MeterPanel again(nullptr, "null");
    QSignalSpy live(&again, &MeterPanel::live);
    QVERIFY(live.wait(5000));
    QCOMPARE(live.last().at(0).toString(), QStringLiteral("4,987 В DC"));
    QCOMPARE(again.connection_edit()->text(), QString::fromStdString(fake.conn()));
}

// A value is taken once when it holds, again only after it moved and settled; the same value
// for the next row, or 0 В, only by Space.
void TestMeterPanel::steady_values_taken_once_each() {
    FakeMeter fake;
    fake.set_value(5.02);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    MeterPanel panel(nullptr, "null");
    QSignalSpy taken(&panel, &MeterPanel::taken);
    panel.set_wanted(MeterPanel::Want::Volts);
    QVERIFY(taken.wait(5000));
    QCOMPARE(taken.at(0).at(0).toDouble(), 5.02);
    QCOMPARE(taken.at(0).at(1).toBool(), false);
    // Held on the point: nothing more, and the note says Space takes it.
    QTest::qWait(1500);
    QCOMPARE(taken.count(), 1);
    QVERIFY2(panel.note_text().contains(QStringLiteral("пробел — взять")),
             qPrintable(panel.note_text()));
    QVERIFY(panel.take_steady());
    QCOMPARE(taken.count(), 2);
    QCOMPARE(taken.at(1).at(0).toDouble(), 5.02);
    // Another point: taken by itself.
    fake.set_value(3.31);
    QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 3, 5000);
    QCOMPARE(taken.at(2).at(0).toDouble(), 3.31);
    // Probes in the air: 0 В is steady but not taken by itself.
    fake.set_value(0.0);
    QTRY_VERIFY_WITH_TIMEOUT(panel.note_text().contains(QStringLiteral("0,000 В DC устойчиво")),
                             5000);
    QCOMPARE(taken.count(), 3);
    panel.take_button()->click();
    QCOMPARE(taken.count(), 4);
    QCOMPARE(taken.at(3).at(0).toDouble(), 0.0);
}

void TestMeterPanel::nothing_taken_while_blocked_or_in_another_mode() {
    FakeMeter fake;
    fake.set_value(12.1);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    MeterPanel panel(nullptr, "null");
    QSignalSpy taken(&panel, &MeterPanel::taken);
    QSignalSpy live(&panel, &MeterPanel::live);
    panel.set_blocked(QStringLiteral("порт не принимает байты шага"));
    panel.set_wanted(MeterPanel::Want::Volts);
    QVERIFY(live.wait(5000));
    QTest::qWait(1500);
    QCOMPARE(taken.count(), 0);
    QVERIFY(!panel.take_steady());
    QVERIFY2(panel.note_text().contains(
                 QStringLiteral("показание не берётся: порт не принимает байты шага")),
             qPrintable(panel.note_text()));
    panel.set_blocked({});
    QVERIFY(taken.wait(3000));
    QCOMPARE(taken.at(0).at(0).toDouble(), 12.1);

    // AC volts: the note names the mode, nothing is taken, Space neither.
    taken.clear();
    fake.set_value(7.5);
    fake.set_mode(FakeMeter::Mode::AcVolts);
    QTRY_VERIFY_WITH_TIMEOUT(
        panel.note_text().contains(QStringLiteral("the meter measures AC volts: set it to DC V")),
        5000);
    QTest::qWait(1000);
    QVERIFY(!panel.take_steady());
    QCOMPARE(taken.count(), 0);
    QCOMPARE(panel.live_text(), QStringLiteral("7,500 В AC"));
    // A row that takes nothing: no note about the mode.
    panel.set_wanted(MeterPanel::Want::Nothing);
    QTRY_VERIFY(!panel.note_text().contains(QStringLiteral("the meter measures")));
}

// The ground's continuity is a resistance; the meter in volts there is told to switch.
void TestMeterPanel::ground_takes_ohms() {
    FakeMeter fake;
    fake.set_value(0.3);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    MeterPanel panel(nullptr, "null");
    QSignalSpy taken(&panel, &MeterPanel::taken);
    panel.set_wanted(MeterPanel::Want::Ohms);
    QTRY_VERIFY_WITH_TIMEOUT(
        panel.note_text().contains(QStringLiteral("the meter measures DC volts: set it to ohms")),
        5000);
    fake.set_mode(FakeMeter::Mode::Ohms);
    QVERIFY(taken.wait(5000));
    QCOMPARE(taken.at(0).at(0).toDouble(), 0.3);
    QCOMPARE(taken.at(0).at(1).toBool(), true);
}

void TestMeterPanel::lost_meter_noted_and_back() {
    FakeMeter fake;
    fake.set_value(1.25);
    qor::meter::choose_meter(QString::fromStdString(fake.spec()));
    MeterPanel panel(nullptr, "null");
    QSignalSpy live(&panel, &MeterPanel::live);
    QVERIFY(live.wait(5000));
    fake.set_unplugged(true);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.note_text().isEmpty(), 5000);
    QVERIFY(panel.live_text().isEmpty());
    QVERIFY(!panel.state_text().contains(QStringLiteral("подключён")));
    fake.set_unplugged(false);
    QTRY_COMPARE_WITH_TIMEOUT(panel.live_text(), QStringLiteral("1,250 В DC"), 8000);
    QTRY_COMPARE(panel.note_text(), QString());
}

void TestMeterPanel::sound_switch_kept() {
    qor::meter::mute_sound(false);
    {
        MeterPanel panel(nullptr, "null");
        QVERIFY(panel.mute_box()->isChecked());
        QVERIFY(!panel.player().muted());
        panel.mute_box()->setChecked(false);
        QVERIFY(panel.player().muted());
    }
    QVERIFY(qor::meter::sound_muted());
    MeterPanel panel(nullptr, "null");
    QVERIFY(!panel.mute_box()->isChecked());
    QVERIFY(panel.player().muted());
}

QTEST_MAIN(TestMeterPanel)
#include "test_meter_panel.moc"
