// Qt's own dialogs speak Russian, as the window does, whatever LANG says: ctest runs this
// under LANG=ru_RU.UTF-8 and under LANG=C.

#include "ui/qt_words.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestQtWords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void standard_buttons_data();
    void standard_buttons();
    void file_dialog_data();
    void file_dialog();
};

void TestQtWords::initTestCase() {
    QVERIFY2(qor::install_qt_words(*qApp), "no qtbase_ru.qm in Qt's translations folder");
}

void TestQtWords::standard_buttons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("words");
    QTest::newRow("save") << int(QMessageBox::Save) << QStringLiteral("Сохранить");
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringLiteral("Отмена");
    QTest::newRow("open") << int(QMessageBox::Open) << QStringLiteral("Открыть");
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringLiteral("Да");
    QTest::newRow("no") << int(QMessageBox::No) << QStringLiteral("Нет");
}

void TestQtWords::standard_buttons() {
    QFETCH(int, button);
    QFETCH(QString, words);
    QMessageBox box;
    box.setStandardButtons(QMessageBox::StandardButton(button));
    QCOMPARE(box.button(QMessageBox::StandardButton(button))->text().remove(QLatin1Char('&')),
             words);
}

void TestQtWords::file_dialog_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("accept");
    QTest::newRow("save") << int(QFileDialog::AcceptSave) << QStringLiteral("Сохранить");
    QTest::newRow("open") << int(QFileDialog::AcceptOpen) << QStringLiteral("Открыть");
}

// The dialog the window's "Сохранить сеанс", "Открыть сеанс" and "Отчёт" open on a desktop
// without a file chooser of its own: Qt's, whose labels come from the translation.
void TestQtWords::file_dialog() {
    QFETCH(int, mode);
    QFETCH(QString, accept);
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить сеанс"), QDir::tempPath(),
                       QStringLiteral("Сеансы (*.json)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QStringList texts;
    for (QAbstractButton* b : buttons->buttons())
        texts << b->text().remove(QLatin1Char('&'));
    QVERIFY2(texts.contains(accept), qPrintable(texts.join(", ")));
    QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join(", ")));
    QStringList labels;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        if (!l->text().isEmpty())
            labels << l->text().remove(QLatin1Char('&'));
    // "Look in:", "File name:", "Files of type:" in English.
    QCOMPARE(labels.size(), 3);
    for (const QString& l : labels)
        QVERIFY2(l.contains(QRegularExpression(QStringLiteral("^[А-Яа-яЁё ]+:$"))),
                 qPrintable(labels.join(" | ")));
}

QTEST_MAIN(TestQtWords)
#include "test_qt_words.moc"
