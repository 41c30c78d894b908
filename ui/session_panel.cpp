/*
 * Gives the board window its session controls and carries what is done with them to bench_. Edits
 * go from the widgets to the session; show_settings goes the other way and must not cause a write
 * of the supply or the board's name. File actions get a path from a replaceable chooser and run
 * inside guarded, which hands errors to the sink once one is set. A keeper, when tied by
 * keep_with, reports from its own thread, and its state is queued to this one for the note; it has
 * to outlive the panel, whose destructor still calls it.
 */
#include "ui/session_panel.h"

#include "board/limits.h"
#include "diagnosis/step_points.h"
#include "report/report.h"
#include "session/session_file.h"
#include "ui/error_box.h"
#include "ui/report_head.h"
#include "ui/session_list.h"

#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>

namespace qor {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// The panel is a QObject, not a widget, so the widgets are made as children of the window. The
// settings and "Новый сеанс" go into the head's rows here; the three file buttons and the note are
// left for the window to place.
SessionPanel::SessionPanel(session::BenchSession& bench, ReportHead& head, QWidget& window)
    : QObject(&window), bench_(bench), head_(head), window_(window) {
    QWidget* parent = &window;
    save_ = new QPushButton(QStringLiteral("Сохранить…"), parent);
    open_ = new QPushButton(QStringLiteral("Открыть…"), parent);
    report_ = new QPushButton(QStringLiteral("Отчёт…"), parent);
    connect(save_, &QPushButton::clicked, this, [this] { file_clicked(FileAsk::Save); });
    connect(open_, &QPushButton::clicked, this, [this] { file_clicked(FileAsk::Open); });
    connect(report_, &QPushButton::clicked, this, [this] { file_clicked(FileAsk::Report); });
    new_session_ = new QPushButton(QStringLiteral("Новый сеанс"), parent);
    new_session_->setToolTip(
        QStringLiteral("Закрыть сеанс этой платы и начать сеанс следующей; закрытый сеанс "
                       "остается в списке «Открыть…»"));
    connect(new_session_, &QPushButton::clicked, this,
            [this] { guarded([this] { bench_.begin_new(); }); });
    board_name_ = new QLineEdit(parent);
    board_name_->setPlaceholderText(QStringLiteral("название или номер платы"));
    // editingFinished comes on Enter or on leaving the box, not from setText, so show_settings can
    // fill the box without writing to the session.
    connect(board_name_, &QLineEdit::editingFinished, this,
            [this] { bench_.set_board(board_name_->text().trimmed().toStdString()); });
    auto* board_label = new QLabel(QStringLiteral("плата"), parent);
    board_label->setBuddy(board_name_);
    supply_ = new QDoubleSpinBox(parent);
    // The range comes before valueChanged is connected, so clamping the box's first value does not
    // reach bench_.
    supply_->setRange(board::kSupplyLeast, board::kSupplyMost);
    supply_->setDecimals(1);
    supply_->setSingleStep(0.1);
    supply_->setSuffix(QStringLiteral(" В"));
    // A decimal comma, as the readings are shown.
    supply_->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // Taken when the person is done with it, not at every key.
    supply_->setKeyboardTracking(false);
    supply_->setToolTip(QStringLiteral("Напряжение питания моторов на плате, как его показывает "
                                       "мультиметр"));
    connect(supply_, &QDoubleSpinBox::valueChanged, this,
            [this](double volts) { bench_.set_supply(volts); });
    auto* supply_label = new QLabel(QStringLiteral("питание моторов"), parent);
    supply_label->setBuddy(supply_);
    keep_note_ = new QLabel(parent);
    keep_note_->setWordWrap(true);
    keep_note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The default chooser shows Qt's file dialogs; set_file_chooser replaces it whole. A cancelled
    // dialog gives an empty path, which the callers take as "do nothing".
    choose_file_ = [this](FileAsk ask, const QString& suggested) {
        switch (ask) {
        case FileAsk::Save:
            return QFileDialog::getSaveFileName(&window_, QStringLiteral("Сохранить сеанс"),
                                                suggested, QStringLiteral("Сеанс (*.json)"));
        case FileAsk::Open:
            return QFileDialog::getOpenFileName(&window_, QStringLiteral("Открыть сеанс"),
                                                suggested, QStringLiteral("Сеанс (*.json)"));
        case FileAsk::Report:
            return QFileDialog::getSaveFileName(&window_, QStringLiteral("Отчёт"), suggested,
                                                QStringLiteral("PDF (*.pdf);;HTML (*.html)"));
        }
        return QString();
    };
    connect(&head_, &ReportHead::edited, this, [this] { bench_.set_head(head_.head()); });
    // The session's own settings share the head's rows: the board's name is its number.
    head_.place(board_label, board_name_, 0, 2);
    head_.place(supply_label, supply_, 1, 2);
    head_.place(nullptr, new_session_, 1, 4);
}

// The keeper's callback holds this, so it is taken off before the panel goes.
SessionPanel::~SessionPanel() {
    if (keeper_)
        keeper_->on_state(nullptr);
}

void SessionPanel::show_settings() {
    const diagnosis::SessionRecord& session = bench_.session();
    {
        // setValue would emit valueChanged and write the supply back. The box keeps one decimal,
        // so a value with two would return to the session rounded.
        const QSignalBlocker quiet(supply_);
        supply_->setValue(session.supply_volts);
    }
    // A name being typed is not overwritten; it reaches the session when the box loses focus.
    if (!board_name_->hasFocus())
        board_name_->setText(qs(session.board));
    // The head as the session has it, unless it is being typed.
    bool typing = false;
    // One focused field holds back the whole head, since show_head takes all of it at once.
    for (QWidget* field : head_.fields())
        typing = typing || field->hasFocus();
    if (!typing && head_.head() != session.head)
        head_.show_head(session.head);
}

// The order matters: the former keeper is unhooked while keeper_ still points to it, and keeper_
// is set before show_keep_state, which asks it for the folder.
void SessionPanel::keep_with(session::Keeper& keeper) {
    if (keeper_)
        keeper_->on_state(nullptr);
    keeper_ = &keeper;
    bench_.keep_with(&keeper);
    // Told on the keeper's thread; shown on this one.
    keeper.on_state([this](const session::Keeper::State& state) {
        // The state is captured by value, as the reference belongs to the keeper's call and the
        // queued one runs later. With this as the context, Qt drops a call still queued when the
        // panel is destroyed.
        QMetaObject::invokeMethod(
            this, [this, state] { show_keep_state(state); }, Qt::QueuedConnection);
    });
    // The note is filled at once instead of waiting for the keeper's first report.
    show_keep_state(keeper.state());
}

void SessionPanel::show_keep_state(const session::Keeper::State& state) {
    const QString file = QFileInfo(qs(state.path)).fileName();
    if (state.ok) {
        // Clears the red a failed save has left.
        keep_note_->setStyleSheet(QString());
        // An empty path while all is well means no file has been started, so the note names the
        // folder instead.
        keep_note_->setText(
            state.path.empty()
                ? QStringLiteral("Сеанс сохраняется сам с первым показанием, в папке %1")
                      .arg(QDir::toNativeSeparators(qs(keeper_->folder())))
                : QStringLiteral("Сеанс сохраняется сам: %1")
                      .arg(QDir::toNativeSeparators(qs(state.path))));
        return;
    }
    keep_note_->setStyleSheet(QStringLiteral("color: #d01010;"));
    // What is left on disk after a failure: with no save time, either a file that was there before
    // or none at all; with one, the file as of that time. The time is shown by the local clock: a
    // stamp ending in 09:30:00Z reads 12:30:00 where the clock is three hours ahead of UTC.
    const QString kept = state.saved.empty()
                             ? (QFileInfo::exists(qs(state.path))
                                    ? QStringLiteral("файл сеанса %1 остается как был").arg(file)
                                    : QStringLiteral("файла сеанса пока нет"))
                             : QStringLiteral("файл %1 цел, записан в %2")
                                   .arg(file, QDateTime::fromString(qs(state.saved), Qt::ISODate)
                                                  .toLocalTime()
                                                  .toString(QStringLiteral("HH:mm:ss")));
    keep_note_->setText(QStringLiteral("Сеанс не сохраняется на диск: %1. Показания принимаются "
                                       "дальше; %2. Сохранится сам, как только запись удастся.")
                            .arg(qs(state.error), kept));
}

// The question comes in as a function, so that ask_resume's dialog or any other answer can serve;
// an error on the way goes through guarded.
void SessionPanel::resume_last(const ResumeAsker& ask) {
    guarded([&] { bench_.resume_or_close_last(ask); });
}

bool SessionPanel::ask_resume(const session::KeptSession& last) {
    // While the window is not visible the box gets no parent, so it stands as a window of its own.
    QMessageBox box(QMessageBox::Question, window_.windowTitle(),
                    QStringLiteral("Прошлый сеанс не был закрыт: %1.\n\nПродолжить его или "
                                   "начать новый сеанс для другой платы?")
                        .arg(qs(session::describe(last))),
                    QMessageBox::NoButton, window_.isVisible() ? &window_ : nullptr);
    QPushButton* go_on = box.addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Новый сеанс"), QMessageBox::RejectRole);
    box.setDefaultButton(go_on);
    box.exec();
    // Only a click on "Продолжить" continues. Closing the box or pressing Esc counts as its reject
    // button, a new session.
    return box.clickedButton() == go_on;
}

QString SessionPanel::suggested_path(FileAsk ask) {
    // Documents where the desktop has the folder, else home: never the program's own folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Hours and minutes are joined by a hyphen, as Windows file names allow no colon: at 14:05 the
    // name ends in "14-05".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString name = ask == FileAsk::Report
                             ? QStringLiteral("test-qor-cnc отчёт %1.pdf").arg(stamp)
                             : QStringLiteral("test-qor-cnc сеанс %1.json").arg(stamp);
    // Opening starts from the folder alone, since a name made from the present time would match no
    // file.
    return ask == FileAsk::Open ? folder : QDir(folder).filePath(name);
}

// Without a sink the exception passes on to the caller.
void SessionPanel::guarded(const std::function<void()>& fn) {
    if (errors_)
        run_guarded(*errors_, fn);
    else
        fn();
}

// Open goes its own way because the kept sessions are offered before any file dialog; Save and
// Report differ only in what is written to the path.
void SessionPanel::file_clicked(FileAsk ask) {
    if (ask == FileAsk::Open) {
        open_clicked();
        return;
    }
    guarded([&] {
        const QString path = choose_file_(ask, suggested_path(ask));
        if (path.isEmpty())
            return;
        if (ask == FileAsk::Save)
            session::save_session(path, bench_.session());
        else
            report::write_report(path, bench_.session(), QDateTime::currentDateTime());
    });
}

void SessionPanel::open_clicked() {
    guarded([&] {
        QString path;
        // Without a keeper the list is empty, and the file dialog comes up directly.
        const std::vector<session::KeptSession> kept =
            keeper_ ? keeper_->list() : std::vector<session::KeptSession>();
        if (!kept.empty()) {
            // The default is made on first use, unless set_kept_chooser gave one. Its lambda may
            // use keeper_ unchecked: it is called only for a list that is not empty, and such a
            // list comes from the keeper.
            if (!choose_kept_)
                choose_kept_ = [this](const std::vector<session::KeptSession>& list) {
                    return choose_kept_session(&window_, list, qs(keeper_->state().path),
                                               other_file());
                };
            path = choose_kept_(kept);
        }
        // The chooser's three answers part here: other_file() leads on to the file dialog, an
        // empty string ends below, anything else is a path to open. The marker is a lone line
        // break, so it differs from a cancel.
        if (kept.empty() || path == other_file())
            path = choose_file_(FileAsk::Open, suggested_path(FileAsk::Open));
        if (path.isEmpty())
            return;
        // A bad file throws before anything is taken from it.
        bench_.open(path.toStdString());
    });
}

} // namespace qor
