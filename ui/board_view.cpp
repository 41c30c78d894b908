#include "ui/board_view.h"

#include "board/board_model.h"
#include "board/live_view.h"
#include "report/report.h"
#include "session/session_file.h"
#include "ui/error_box.h"
#include "ui/session_list.h"
#include "ui/tform1.h"
#include "ui/version.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace qor {

namespace {
constexpr int kFrameMs = 33;
constexpr int kNameColumn = 0, kExpectedColumn = 1, kEntryColumn = 2, kButtonsColumn = 3,
              kVerdictColumn = 4;
// How near a click must come to a measuring point on the drawing to pick it.
constexpr int kPickRadius = 12;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QColor verdict_colour(diagnosis::Verdict v) {
    switch (v) {
    case diagnosis::Verdict::Expected:
        return board::kAsExpected;
    case diagnosis::Verdict::Undefined:
        return board::kUndefined;
    case diagnosis::Verdict::Wrong:
        return board::kNotAsExpected;
    case diagnosis::Verdict::NotMeasured:
        break;
    }
    return board::kNotMeasured;
}

} // namespace

BoardCanvas::BoardCanvas(QWidget* parent) : QWidget(parent) {
    setFixedSize(board::kLiveWidth, board::kSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BoardCanvas::set_frame(QImage frame) {
    frame_ = std::move(frame);
    update();
}

QImage BoardCanvas::take_frame() {
    return std::exchange(frame_, QImage());
}

void BoardCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (frame_.isNull())
        p.fillRect(rect(), palette().color(QPalette::Window));
    else
        p.drawImage(QPoint(0, 0), frame_);
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked(event->position().toPoint());
}

BoardView::BoardView(const board::BoardsByAddress& boards, bool real_port, QWidget* parent)
    : QWidget(parent, Qt::Window), boards_(boards), real_port_(real_port) {
    setWindowTitle(title());
    setFont(window_font());
    // Closing the main window ends the program, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    note_ = real_port ? QStringLiteral("реальный порт: показано то, что записала эта программа; "
                                       "байт, записанный другой программой, здесь не виден")
                      : QStringLiteral("имитация платы: реальная плата не подключена");

    canvas_ = new BoardCanvas(this);
    jog_tick_ = new QComboBox(this);
    for (int ms : kJogTicks)
        jog_tick_->addItem(QStringLiteral("%1 мс").arg(ms), ms);
    jog_tick_->setToolTip(QStringLiteral("Мотор только гудит — выберите такт медленнее"));
    auto* tick_label = new QLabel(QStringLiteral("такт шага мотора"), this);
    tick_label->setBuddy(jog_tick_);
    connect(jog_tick_, &QComboBox::activated, this,
            [this](int index) { emit jog_tick_chosen(jog_tick_->itemData(index).toInt()); });

    step_title_ = new QLabel(this);
    step_title_->setWordWrap(true);
    list_ = new QTableWidget(0, 5, this);
    list_->setHorizontalHeaderLabels({QStringLiteral("точка"), QStringLiteral("ожидается"),
                                      QStringLiteral("показание, В"), QString(),
                                      QStringLiteral("вердикт")});
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(true);
    list_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    connect(list_, &QTableWidget::currentCellChanged, this, [this] {
        show_verdicts();
        redraw_soon();
    });
    suspects_ = new QPlainTextEdit(this);
    suspects_->setReadOnly(true);
    suspects_->setPlaceholderText(
        QStringLiteral("Вероятные причины неверного показания появятся здесь"));
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    connect(canvas_, &BoardCanvas::clicked, this, &BoardView::canvas_clicked);
    save_ = new QPushButton(QStringLiteral("Сохранить…"), this);
    open_ = new QPushButton(QStringLiteral("Открыть…"), this);
    report_ = new QPushButton(QStringLiteral("Отчёт…"), this);
    connect(save_, &QPushButton::clicked, this, [this] { file_clicked(FileAsk::Save); });
    connect(open_, &QPushButton::clicked, this, [this] { file_clicked(FileAsk::Open); });
    connect(report_, &QPushButton::clicked, this, [this] { file_clicked(FileAsk::Report); });
    new_session_ = new QPushButton(QStringLiteral("Новый сеанс"), this);
    new_session_->setToolTip(
        QStringLiteral("Закрыть сеанс этой платы и начать сеанс следующей; закрытый сеанс "
                       "остается в списке «Открыть…»"));
    connect(new_session_, &QPushButton::clicked, this,
            [this] { guarded([this] { bench_.begin_new(); }); });
    board_name_ = new QLineEdit(this);
    board_name_->setPlaceholderText(QStringLiteral("название или номер платы"));
    connect(board_name_, &QLineEdit::editingFinished, this,
            [this] { bench_.set_board(board_name_->text().trimmed().toStdString()); });
    auto* board_label = new QLabel(QStringLiteral("плата"), this);
    board_label->setBuddy(board_name_);
    supply_ = new QDoubleSpinBox(this);
    supply_->setRange(1, diagnosis::kVoltsLimit);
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
    auto* supply_label = new QLabel(QStringLiteral("питание моторов"), this);
    supply_label->setBuddy(supply_);
    keep_note_ = new QLabel(this);
    keep_note_->setWordWrap(true);
    keep_note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bench_.on_change([this](session::BenchSession::Change change) { session_changed(change); });
    session::Context context;
    context.program = kVersion;
    context.simulated = !real_port;
    bench_.set_context(context);
    choose_file_ = [this](FileAsk ask, const QString& suggested) {
        switch (ask) {
        case FileAsk::Save:
            return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить сеанс"), suggested,
                                                QStringLiteral("Сеанс (*.json)"));
        case FileAsk::Open:
            return QFileDialog::getOpenFileName(this, QStringLiteral("Открыть сеанс"), suggested,
                                                QStringLiteral("Сеанс (*.json)"));
        case FileAsk::Report:
            return QFileDialog::getSaveFileName(this, QStringLiteral("Отчёт"), suggested,
                                                QStringLiteral("PDF (*.pdf);;HTML (*.html)"));
        }
        return QString();
    };

    auto* side = new QVBoxLayout;
    side->setContentsMargins(6, 6, 0, 0);
    auto* tick_row = new QHBoxLayout;
    tick_row->addWidget(tick_label);
    tick_row->addWidget(jog_tick_);
    tick_row->addStretch();
    side->addLayout(tick_row);
    auto* session_row = new QHBoxLayout;
    session_row->addWidget(board_label);
    session_row->addWidget(board_name_, 1);
    session_row->addWidget(supply_label);
    session_row->addWidget(supply_);
    session_row->addWidget(new_session_);
    side->addLayout(session_row);
    side->addWidget(step_title_);
    side->addWidget(list_, 3);
    side->addWidget(new QLabel(QStringLiteral("вероятные причины"), this));
    side->addWidget(suspects_, 2);
    side->addWidget(summary_);
    auto* files = new QHBoxLayout;
    files->addWidget(save_);
    files->addWidget(open_);
    files->addWidget(report_);
    files->addStretch();
    side->addLayout(files);
    side->addWidget(keep_note_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 6);
    layout->addWidget(canvas_, 0, Qt::AlignTop);
    layout->addLayout(side, 1);
    // Room beside the drawing for the check list.
    setMinimumWidth(board::kLiveWidth + 560);
    show_settings();
    build_check_list();

    throttle_.setSingleShot(true);
    throttle_.setInterval(kFrameMs);
    connect(&throttle_, &QTimer::timeout, this, &BoardView::request_frame);
    painter_context_ = new QObject;
    painter_context_->moveToThread(&painter_);
    connect(&painter_, &QThread::finished, painter_context_, &QObject::deleteLater);
    painter_.setObjectName(QStringLiteral("board painter"));
    painter_.start();
}

BoardView::~BoardView() {
    if (keeper_)
        keeper_->on_state(nullptr);
    painter_.quit();
    painter_.wait();
}

void BoardView::written() {
    lost_.clear();
    changed();
}

void BoardView::no_port(int port) {
    const QString lost = QStringLiteral("нет порта по адресу 0x%1: байт никуда не записан, плата "
                                        "показана как была")
                             .arg(QString::number(port, 16).toUpper());
    if (lost == lost_)
        return;
    lost_ = lost;
    changed();
}

void BoardView::changed() {
    dirty_ = true;
    // Closed, the view only keeps count; shown, it draws once the frame's time is up.
    if (isVisible() && !painting_ && !throttle_.isActive())
        throttle_.start();
}

void BoardView::request_frame() {
    if (!dirty_ || !isVisible() || painting_)
        return;
    dirty_ = false;
    painting_ = true;
    // The painter gets copies: the board goes on changing while it draws. It paints into the
    // frame shown before the last one, which nothing shows any more.
    QMetaObject::invokeMethod(
        painter_context_,
        [this, board = board(), note = heading(), overlay = overlay_,
         art = std::exchange(spare_, QImage())]() mutable {
            board::draw_live_into(art, board, note, overlay);
            // Queued to this window; the destructor waits for the painter before it goes.
            QMetaObject::invokeMethod(
                this, [this, frame = std::move(art)]() mutable { frame_painted(std::move(frame)); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void BoardView::frame_painted(QImage frame) {
    painting_ = false;
    ++frames_;
    spare_ = canvas_->take_frame();
    canvas_->set_frame(std::move(frame));
    if (dirty_ && isVisible())
        throttle_.start();
}

void BoardView::show_jog_tick(int ms) {
    int index = jog_tick_->findData(ms);
    if (index < 0) { // a tick from the command line that the list does not offer
        jog_tick_->addItem(QStringLiteral("%1 мс").arg(ms), ms);
        index = jog_tick_->count() - 1;
    }
    jog_tick_->setCurrentIndex(index);
}

void BoardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first frame is drawn here, so that the window never opens empty.
    if (canvas_->frame().isNull() || (dirty_ && !painting_)) {
        canvas_->set_frame(board::draw_live(board(), heading(), overlay_));
        dirty_ = false;
        ++frames_;
    }
}

void BoardView::redraw_soon() {
    dirty_ = true;
    if (!isVisible())
        return;
    throttle_.stop();
    if (!painting_)
        request_frame();
}

void BoardView::show_step(int step) {
    if (step == step_ && list_->rowCount() == int(diagnosis::step_points(step).size()))
        return;
    step_ = step;
    build_check_list();
}

void BoardView::build_check_list() {
    const auto& points = diagnosis::step_points(step_);
    step_title_->setText(points.empty()
                             ? QStringLiteral("Шаг %1: на этом шаге нечего измерять").arg(step_)
                             : QStringLiteral("Шаг %1: что измерить").arg(step_));
    // The rows are made whole before the selection may speak of them.
    const QSignalBlocker quiet(list_);
    refused_.clear();
    list_->setRowCount(0);
    list_->setRowCount(int(points.size()));
    for (int row = 0; row < int(points.size()); ++row) {
        const diagnosis::Point& point = points[std::size_t(row)];
        auto* name = new QTableWidgetItem(qs(point.name));
        name->setToolTip(qs(point.id() + ": " + diagnosis::hint(point)));
        list_->setItem(row, kNameColumn, name);
        list_->setItem(
            row, kExpectedColumn,
            new QTableWidgetItem(qs(diagnosis::expected_text(point, session().supply_volts))));
        list_->setItem(row, kVerdictColumn, new QTableWidgetItem);
        auto* entry = new QLineEdit;
        // A yes/no check takes no volts, only the quick buttons.
        entry->setEnabled(!board::yes_no(point.band));
        if (const diagnosis::Entry* e = session().find(step_, point.id());
            e && e->value.kind == diagnosis::Value::Kind::Volts)
            entry->setText(qs(diagnosis::volts(e->value.volts, 2)));
        // A row's widgets go with the next step's list only at the next turn of the event
        // loop; until then what reaches them must not act on the new list.
        const int step = step_;
        connect(entry, &QLineEdit::textEdited, this, [this, step, row](const QString& text) {
            if (step == step_)
                reading_typed(row, text);
        });
        connect(entry, &QLineEdit::returnPressed, this, [this, step, row] {
            if (step == step_ && row + 1 < list_->rowCount()) {
                list_->setCurrentCell(row + 1, kEntryColumn);
                this->entry(row + 1)->setFocus();
            }
        });
        list_->setCellWidget(row, kEntryColumn, entry);
        auto* buttons = new QWidget;
        auto* box = new QHBoxLayout(buttons);
        box->setContentsMargins(2, 0, 2, 0);
        auto* yes = new QPushButton(QStringLiteral("как ожидалось"));
        auto* no = new QPushButton(QStringLiteral("не так"));
        box->addWidget(yes);
        box->addWidget(no);
        connect(yes, &QPushButton::clicked, this, [this, step, row] {
            if (step == step_)
                reading_given(row, diagnosis::Value::ok());
        });
        connect(no, &QPushButton::clicked, this, [this, step, row] {
            if (step == step_)
                reading_given(row, diagnosis::Value::bad());
        });
        list_->setCellWidget(row, kButtonsColumn, buttons);
    }
    list_->resizeColumnsToContents();
    list_->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    list_->resizeRowsToContents();
    show_verdicts();
    redraw_soon();
}

QLineEdit* BoardView::entry(int row) const {
    return qobject_cast<QLineEdit*>(list_->cellWidget(row, kEntryColumn));
}

QPushButton* BoardView::as_expected_button(int row) const {
    QWidget* cell = list_->cellWidget(row, kButtonsColumn);
    return cell ? qobject_cast<QPushButton*>(cell->layout()->itemAt(0)->widget()) : nullptr;
}

QPushButton* BoardView::not_so_button(int row) const {
    QWidget* cell = list_->cellWidget(row, kButtonsColumn);
    return cell ? qobject_cast<QPushButton*>(cell->layout()->itemAt(1)->widget()) : nullptr;
}

int BoardView::selected_row() const {
    return list_->currentRow();
}

void BoardView::select_row(int row) {
    list_->setCurrentCell(row, kNameColumn);
}

void BoardView::reading_typed(int row, const QString& text) {
    const diagnosis::Point& point = diagnosis::step_points(step_)[std::size_t(row)];
    const bool moved = select_quietly(row);
    const long shown = changes_shown_;
    const auto out = bench_.type(step_, point.id(), text.toStdString());
    // Not a reading (yet): the old one is gone, and the row says why until it holds one.
    const bool was_refused = refused_.contains(qs(point.id()));
    if (out.kind == session::BenchSession::Outcome::Kind::Refused)
        refused_.insert(qs(point.id()), qs(out.why));
    else
        refused_.remove(qs(point.id()));
    if (changes_shown_ != shown && !was_refused &&
        out.kind != session::BenchSession::Outcome::Kind::Refused)
        return; // the session's change has shown it all
    show_verdicts();
    if (moved)
        redraw_soon();
}

bool BoardView::select_quietly(int row) {
    if (list_->currentRow() == row)
        return false;
    // What the selection shows is shown once, with the reading.
    const QSignalBlocker quiet(list_);
    list_->setCurrentCell(row, kEntryColumn);
    return true;
}

void BoardView::reading_given(int row, diagnosis::Value value) {
    const diagnosis::Point& point = diagnosis::step_points(step_)[std::size_t(row)];
    if (value.kind != diagnosis::Value::Kind::Volts && entry(row)->isEnabled())
        entry(row)->clear();
    select_quietly(row);
    refused_.remove(qs(point.id()));
    bench_.give(step_, point.id(), value);
}

void BoardView::session_changed(session::BenchSession::Change change) {
    using Change = session::BenchSession::Change;
    ++changes_shown_;
    switch (change) {
    case Change::Whole:
        show_settings();
        build_check_list();
        return;
    case Change::Settings:
        show_settings();
        // The supply moves the closed transistor's band.
        for (int row = 0; row < list_->rowCount(); ++row)
            if (QTableWidgetItem* item = list_->item(row, kExpectedColumn))
                item->setText(qs(diagnosis::expected_text(
                    diagnosis::step_points(step_)[std::size_t(row)], session().supply_volts)));
        break;
    case Change::Readings:
        break;
    }
    show_verdicts();
    redraw_soon();
}

void BoardView::show_settings() {
    const QSignalBlocker quiet(supply_);
    supply_->setValue(session().supply_volts);
    if (!board_name_->hasFocus())
        board_name_->setText(qs(session().board));
}

void BoardView::keep_with(session::Keeper& keeper) {
    if (keeper_)
        keeper_->on_state(nullptr);
    keeper_ = &keeper;
    bench_.keep_with(&keeper);
    // Told on the keeper's thread; shown on this one.
    keeper.on_state([this](const session::Keeper::State& state) {
        QMetaObject::invokeMethod(
            this, [this, state] { show_keep_state(state); }, Qt::QueuedConnection);
    });
    show_keep_state(keeper.state());
}

void BoardView::show_keep_state(const session::Keeper::State& state) {
    const QString file = QFileInfo(qs(state.path)).fileName();
    if (state.ok) {
        keep_note_->setStyleSheet(QString());
        keep_note_->setText(
            state.path.empty()
                ? QStringLiteral("Сеанс сохраняется сам с первым показанием, в папке %1")
                      .arg(QDir::toNativeSeparators(qs(keeper_->folder())))
                : QStringLiteral("Сеанс сохраняется сам: %1")
                      .arg(QDir::toNativeSeparators(qs(state.path))));
        return;
    }
    keep_note_->setStyleSheet(QStringLiteral("color: #d01010;"));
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

void BoardView::resume_last(const ResumeAsker& ask) {
    guarded([&] { bench_.resume_or_close_last(ask); });
}

bool BoardView::ask_resume(const session::KeptSession& last) {
    QMessageBox box(QMessageBox::Question, title(),
                    QStringLiteral("Прошлый сеанс не был закрыт: %1.\n\nПродолжить его или "
                                   "начать новый сеанс для другой платы?")
                        .arg(qs(session::describe(last))),
                    QMessageBox::NoButton, isVisible() ? this : nullptr);
    QPushButton* go_on = box.addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Новый сеанс"), QMessageBox::RejectRole);
    box.setDefaultButton(go_on);
    box.exec();
    return box.clickedButton() == go_on;
}

void BoardView::show_verdicts() {
    const auto& points = diagnosis::step_points(step_);
    overlay_.rings.clear();
    bool retexted = false;
    for (int row = 0; row < int(points.size()); ++row) {
        const diagnosis::Point& point = points[std::size_t(row)];
        const diagnosis::Finding* f = diagnosis().find(step_, point.id());
        const diagnosis::Verdict v = f ? f->verdict : diagnosis::Verdict::NotMeasured;
        QTableWidgetItem* item = list_->item(row, kVerdictColumn);
        if (!item)
            continue;
        const auto refused = refused_.constFind(qs(point.id()));
        const QString text =
            !f && refused != refused_.cend() ? *refused : qs(diagnosis::verdict_text(v));
        if (item->text() != text) {
            item->setText(text);
            item->setForeground(verdict_colour(v));
            retexted = true;
        }
        overlay_.rings.push_back({board::at(*point.node), verdict_colour(v)});
    }
    // The verdicts are read whole; the point's name wraps instead. Measuring them costs a
    // text layout each, so only when one changed.
    if (retexted)
        list_->resizeColumnToContents(kVerdictColumn);
    const int row = list_->currentRow();
    overlay_.path.clear();
    QStringList why;
    if (row >= 0 && row < int(points.size())) {
        const diagnosis::Point& point = points[std::size_t(row)];
        overlay_.path = board::signal_path(point.id());
        if (const diagnosis::Finding* f = diagnosis().find(step_, point.id())) {
            if (f->suspects.empty())
                why << QStringLiteral("%1: %2 — как ожидалось")
                           .arg(qs(point.name), qs(diagnosis::value_text(f->value)));
            else
                why << QStringLiteral("%1: %2 (ожидается %3)")
                           .arg(qs(point.name), qs(diagnosis::value_text(f->value)),
                                qs(diagnosis::expected_text(point, session().supply_volts)));
            int n = 0;
            for (const diagnosis::Suspect& s : f->suspects)
                why << QStringLiteral("%1. %2 — %3").arg(++n).arg(qs(s.part), qs(s.reason));
        }
    }
    // After the last step, the whole session: every reading not as expected, with its
    // first suspects.
    if (step_ == kLastStep && why.isEmpty()) {
        for (const diagnosis::Finding& f : diagnosis().findings) {
            if (f.suspects.empty())
                continue;
            QStringList parts;
            for (const diagnosis::Suspect& s : f.suspects)
                parts << qs(s.part);
            why << QStringLiteral("шаг %1, %2: %3 — %4")
                       .arg(f.point->step)
                       .arg(qs(f.point->name), qs(diagnosis::value_text(f.value)),
                            parts.join(QStringLiteral(", ")));
        }
    }
    if (suspects_->toPlainText() != why.join('\n'))
        suspects_->setPlainText(why.join('\n'));
    summary_->setText(diagnosis().total() == 0
                          ? QStringLiteral("Показаний пока нет")
                          : (step_ == kLastStep ? QStringLiteral("Итог: %1") : QStringLiteral("%1"))
                                .arg(qs(diagnosis().summary())));
}

void BoardView::canvas_clicked(QPoint at) {
    const auto& points = diagnosis::step_points(step_);
    int best = -1;
    int best_distance = kPickRadius * kPickRadius + 1;
    for (int row = 0; row < int(points.size()); ++row) {
        const QPoint d = board::at(*points[std::size_t(row)].node) - at;
        const int distance = d.x() * d.x() + d.y() * d.y();
        if (distance < best_distance) {
            best = row;
            best_distance = distance;
        }
    }
    if (best >= 0) {
        select_row(best);
        if (QLineEdit* e = entry(best); e && e->isEnabled())
            e->setFocus();
    }
}

QString BoardView::suggested_path(FileAsk ask) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
    const QString name = ask == FileAsk::Report
                             ? QStringLiteral("test-qor-cnc отчёт %1.pdf").arg(stamp)
                             : QStringLiteral("test-qor-cnc сеанс %1.json").arg(stamp);
    return ask == FileAsk::Open ? folder : QDir(folder).filePath(name);
}

void BoardView::guarded(const std::function<void()>& fn) {
    if (errors_)
        run_guarded(*errors_, fn);
    else
        fn();
}

void BoardView::file_clicked(FileAsk ask) {
    if (ask == FileAsk::Open) {
        open_clicked();
        return;
    }
    guarded([&] {
        const QString path = choose_file_(ask, suggested_path(ask));
        if (path.isEmpty())
            return;
        if (ask == FileAsk::Save)
            session::save_session(path, session());
        else
            report::write_report(path, session(), QDateTime::currentDateTime());
    });
}

void BoardView::open_clicked() {
    guarded([&] {
        QString path;
        const std::vector<session::KeptSession> kept =
            keeper_ ? keeper_->list() : std::vector<session::KeptSession>();
        if (!kept.empty()) {
            if (!choose_kept_)
                choose_kept_ = [this](const std::vector<session::KeptSession>& list) {
                    return choose_kept_session(this, list, qs(keeper_->state().path), other_file());
                };
            path = choose_kept_(kept);
        }
        if (kept.empty() || path == other_file())
            path = choose_file_(FileAsk::Open, suggested_path(FileAsk::Open));
        if (path.isEmpty())
            return;
        // A bad file throws before anything is taken from it.
        bench_.open(path.toStdString());
    });
}

void link_board_view(TForm1& form, BoardView& view) {
    view.set_error_sink(&form.error_sink());
    // The session knows what the main window knows, as it changes.
    auto context = [&form, &view] {
        session::Context c = view.bench().context();
        c.port = form.Edit1->text().toStdString();
        // On the simulated board no port is written: whether one is there does not count.
        c.port_found =
            c.simulated.value_or(false) ? std::nullopt : std::optional<bool>(form.port_found());
        c.jog_tick_ms = form.jog_tick();
        view.bench().set_context(std::move(c));
    };
    context();
    QObject::connect(&form, &TForm1::port_changed, &view, context);
    QObject::connect(&form, &TForm1::jog_tick_changed, &view, context);
    view.show_jog_tick(form.jog_tick());
    view.show_step(form.procedure().step_no());
    QObject::connect(&form, &TForm1::step_entered, &view, &BoardView::show_step);
    QObject::connect(&form, &TForm1::jog_tick_changed, &view, &BoardView::show_jog_tick);
    QObject::connect(&view, &BoardView::jog_tick_chosen, &form, &TForm1::set_jog_tick);
    QObject::connect(&form, &TForm1::board_view_requested, &view, [&form, &view] {
        if (!view.isVisible() && !view.testAttribute(Qt::WA_Moved)) {
            // Beside the main window, or as far right as the screen allows.
            view.adjustSize();
            const QRect screen = form.screen()->availableGeometry();
            const int x = std::max(screen.left(), std::min(form.frameGeometry().right() + 8,
                                                           screen.right() - view.width()));
            view.move(x, form.y());
        }
        view.show();
        view.raise();
        view.activateWindow();
        // Ready for the first reading of the step.
        if (QLineEdit* first = view.check_list()->rowCount() ? view.entry(0) : nullptr;
            first && first->isEnabled())
            first->setFocus();
    });
}

} // namespace qor
