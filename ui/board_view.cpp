#include "ui/board_view.h"

#include "board/board_model.h"
#include "board/live_view.h"
#include "board/mark_art.h"
#include "board/part_names.h"
#include "board/points.h"
#include "diagnosis/wording.h"
#include "report/report.h"
#include "session/session_file.h"
#include "timer/background.h"
#include "ui/error_box.h"
#include "ui/meter_panel.h"
#include "ui/report_head.h"
#include "ui/session_list.h"
#include "ui/step_panel.h"
#include "ui/tform1.h"
#include "ui/version.h"
#include "ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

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

// The mark of a row: its reading's verdict, or where to measure while it has none.
board::MarkKind row_mark(diagnosis::Verdict v) {
    return v == diagnosis::Verdict::NotMeasured ? board::MarkKind::MeasureHere
                                                : diagnosis::mark_of(v);
}

// A row's first column, two lines whatever the column's width: the point's short name, and
// under it what a good board shows there (the column's title says so). The long name is the
// row's tooltip.
QString row_name(const diagnosis::Point& point, double supply) {
    return qs(point.node->short_name) + QStringLiteral("\n") +
           qs(board::expected_short(point.band, supply));
}

// What a row's tooltip says: the point in full, and what its band means.
QString row_tip(const diagnosis::Point& point, double supply) {
    QString tip = qs(point.id() + " — " + point.name) + QStringLiteral("\nожидается: ") +
                  qs(diagnosis::expected_text(point, supply));
    if (const std::string hint = diagnosis::hint(point); !hint.empty())
        tip += QStringLiteral("\n") + qs(hint);
    return tip;
}

// The mark beside a verdict in the list, drawn as on the board.
QIcon mark_icon(board::MarkKind kind) {
    static std::map<board::MarkKind, QIcon> icons;
    auto it = icons.find(kind);
    if (it == icons.end()) {
        QPixmap pixmap(18, 18);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        board::paint_mark(p, QPointF(9, 9), kind, 6);
        it = icons.emplace(kind, QIcon(pixmap)).first;
    }
    return it->second;
}

// Starts `thread` under `name` and gives the object that lives on it, for work queued there;
// the object goes when the thread ends.
QObject* start_worker(QThread& thread, const QString& name,
                      QThread::Priority priority = QThread::InheritPriority) {
    auto* context = new QObject;
    context->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
    thread.setObjectName(name);
    thread.start(priority);
    return context;
}

} // namespace

BoardView::BoardView(const board::BoardsByAddress& boards, bool real_port, QWidget* parent,
                     const std::string& sound_device)
    : QWidget(parent, Qt::Window), boards_(boards), real_port_(real_port) {
    setWindowTitle(title());
    setFont(window_font());
    // Closing the main window ends the program, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    note_ = real_port ? QStringLiteral("реальный порт: показано то, что записала эта программа; "
                                       "байт, записанный другой программой, здесь не виден")
                      : QStringLiteral("имитация платы: реальная плата не подключена");

    canvas_ = new BoardCanvas;
    canvas_area_ = new CanvasArea(canvas_, this);
    connect(canvas_area_, &CanvasArea::room_changed, this, &BoardView::fit_drawing);
    jog_tick_ = new QComboBox(this);
    for (int ms : kJogTicks)
        jog_tick_->addItem(QStringLiteral("%1 мс").arg(ms), ms);
    jog_tick_->setToolTip(QStringLiteral("Мотор только гудит — выберите такт медленнее"));
    tick_label_ = new QLabel(QStringLiteral("такт шага мотора"), this);
    tick_label_->setBuddy(jog_tick_);
    connect(jog_tick_, &QComboBox::activated, this,
            [this](int index) { emit jog_tick_chosen(jog_tick_->itemData(index).toInt()); });

    step_title_ = new QLabel(this);
    step_title_->setWordWrap(true);
    // A reading at a point the step does not ask for, but decides: a bridge shows on the
    // neighbour of the driven line, and the supplies may be read at any step.
    other_ = new QComboBox(this);
    // Narrow beside the title; the list that opens is as wide as its texts.
    other_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    other_->setMinimumContentsLength(14);
    other_->setToolTip(QStringLiteral("Ctrl+T — добавить в список точку, которую шаг не называет"));
    connect(other_, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            add_other_point(other_->itemData(index).toString().toStdString());
    });
    list_ = new QTableWidget(0, 5, this);
    list_->setHorizontalHeaderLabels({QStringLiteral("точка / ожидается"),
                                      QStringLiteral("ожидается"), QStringLiteral("показание, В"),
                                      QString(), QStringLiteral("вердикт")});
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the window's next control; the arrows move between rows.
    list_->setTabKeyNavigation(false);
    // Every row two lines high, whatever the columns' widths: a row's height that followed its
    // wrapped text would move the scroll bar, whose width moves the text's wrapping again.
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideMiddle);
    // Narrow enough to stand beside the drawing on a 1024 px screen: what is expected goes
    // under the point's short name.
    QHeaderView* columns = list_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    columns->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(kVerdictColumn, QHeaderView::ResizeToContents);
    list_->setColumnHidden(kExpectedColumn, true);
    list_->setColumnWidth(
        kEntryColumn,
        fontMetrics().horizontalAdvance(list_->horizontalHeaderItem(kEntryColumn)->text()) + 14);
    list_->setColumnWidth(kButtonsColumn, 58);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setMinimumSectionSize(1);
    list_->verticalHeader()->setDefaultSectionSize(2 * fontMetrics().lineSpacing() + 8);
    connect(list_, &QTableWidget::currentCellChanged, this, [this] {
        select_due_ = -1; // the technician's own move stands
        meter_follows_row();
        show_readings();
    });
    meter_ = new MeterPanel(this, sound_device);
    connect(meter_, &MeterPanel::live, this, &BoardView::show_live);
    connect(meter_, &MeterPanel::taken, this, &BoardView::meter_taken);
    suspects_ = new QPlainTextEdit(this);
    suspects_->setMinimumHeight(48);
    suspects_->setReadOnly(true);
    suspects_->setTabChangesFocus(true);
    suspects_->setPlaceholderText(
        QStringLiteral("Вероятные причины неверного показания появятся здесь"));
    suspects_label_ = new QLabel(QStringLiteral("вероятные причины"), this);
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

    step_panel_ = new StepPanel(this);
    connect(step_panel_, &StepPanel::back, this, &BoardView::back_requested);
    connect(step_panel_, &StepPanel::next, this, &BoardView::next_requested);
    connect(step_panel_, &StepPanel::jog, this, &BoardView::jog_requested);
    connect(step_panel_, &StepPanel::spindle_switched, this, &BoardView::spindle_requested);
    head_ = new ReportHead(this);
    connect(head_, &ReportHead::edited, this, [this] { bench_.set_head(head_->head()); });
    // The session's own settings share the head's rows: the board's name is its number.
    head_->place(board_label, board_name_, 0, 2);
    head_->place(supply_label, supply_, 1, 2);
    head_->place(nullptr, new_session_, 1, 4);
    for (QWidget* field : head_->fields())
        text_fields_.insert(field);
    step_panel_->add_to_bar(tick_label_);
    step_panel_->add_to_bar(jog_tick_);
    keys_hint_ = new QLabel(QStringLiteral("Клавиши: «+» / «*» — как ожидалось / не так, Enter — "
                                           "дальше, Ctrl+N — точка, которую предлагает поиск, "
                                           "F1 — все клавиши"),
                            this);
    keys_hint_->setWordWrap(true);
    build_layout();
    build_actions();
    show_settings();
    build_check_list();
    order_tabs();
    // The first point is the first to read, for the keys and the meter alike.
    if (list_->rowCount() > 0)
        list_->setCurrentCell(0, kEntryColumn);
    // Until placed on a screen: room for the drawing at its own size and the list beside it.
    resize(fit::needed(fit::Shape::Wide, 1.0));

    throttle_.setSingleShot(true);
    throttle_.setInterval(kFrameMs);
    connect(&throttle_, &QTimer::timeout, this, &BoardView::request_frame);
    painter_context_ = start_worker(painter_, QStringLiteral("board painter"));
    QMetaObject::invokeMethod(painter_context_, &run_in_background, Qt::QueuedConnection);
    // Only ever idle for the short while of a jog: on a busy machine the frames starve there,
    // and the niced painter draws the board again once the motors stop.
    jog_painter_context_ =
        start_worker(jog_painter_, QStringLiteral("board painter, jog"), QThread::IdlePriority);
    // Only on a core nothing else wants: the jog's ticks and the frames come first.
    guide_context_ =
        start_worker(guide_thread_, QStringLiteral("fault finder"), QThread::IdlePriority);
    request_proposal();
}

BoardView::~BoardView() {
    if (keeper_)
        keeper_->on_state(nullptr);
    for (QThread* worker : {&painter_, &jog_painter_, &guide_thread_}) {
        worker->quit();
        worker->wait();
    }
}

void BoardView::written() {
    if (!lost_.isEmpty())
        meter_->set_blocked({});
    lost_.clear();
    step_panel_->show_spindle(board().spindle());
    changed();
}

void BoardView::no_port(int port) {
    const QString lost = QStringLiteral("нет порта по адресу 0x%1: байт никуда не записан, плата "
                                        "показана как была")
                             .arg(QString::number(port, 16).toUpper());
    if (lost == lost_)
        return;
    lost_ = lost;
    meter_->set_blocked(
        QStringLiteral("нет порта по адресу 0x%1").arg(QString::number(port, 16).toUpper()));
    changed();
}

void BoardView::refused(int port, const QString& why) {
    const QString address = QString::number(port, 16).toUpper();
    QString lost = QStringLiteral("порт 0x%1 не принял байт, плата показана как была").arg(address);
    if (!why.isEmpty())
        lost += QStringLiteral(": ") + why;
    meter_->set_blocked(QStringLiteral("порт 0x%1 не принимает байты шага").arg(address));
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
        jogging_ ? jog_painter_context_ : painter_context_,
        [this, board = board(), note = heading(), overlay = overlay_, scale = canvas_->scale(),
         art = std::exchange(spare_, QImage())]() mutable {
            // Drawn at the canvas's scale: its type stays at least the screen's smallest, as
            // the scale never goes below that.
            board::draw_live_into(art, board, note, overlay, scale);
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
    if (screen_size_.isEmpty() && screen()) {
        screen_size_ = screen()->size();
        min_scale_ = fit::min_scale(screen_size_);
        fit_drawing();
    }
    // The first frame is drawn here, so that the window never opens empty.
    if (canvas_->frame().isNull() || (dirty_ && !painting_)) {
        canvas_->set_frame(board::draw_live(board(), heading(), overlay_, canvas_->scale()));
        dirty_ = false;
        ++frames_;
    }
}

void BoardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const fit::Shape shape = fit::shape_for(size(), min_scale_);
    if (shape != shape_) {
        shape_ = shape;
        shape_changed();
    } else {
        fit_area();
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
    if (step == step_)
        return;
    QWidget* focus = QApplication::focusWidget();
    const bool working_here = isActiveWindow() || (focus && focus->window() == this);
    step_ = step;
    step_panel_->show_step(step);
    build_check_list();
    // The readings of the step the technician is at cost least: the proposal may move.
    request_proposal();
    // The new step's first point is the next to read; from the keyboard, it has the focus.
    if (list_->rowCount() > 0)
        list_->setCurrentCell(0, kEntryColumn);
    if (working_here)
        focus_row(list_->currentRow());
}

void BoardView::build_check_list() {
    select_due_ = -1; // a row of the list that goes
    rows_.clear();
    for (const diagnosis::Point& p : diagnosis::step_points(step_))
        rows_.push_back(&p);
    {
        const QSignalBlocker quiet(other_);
        other_->clear();
        other_->addItem(QStringLiteral("Другая точка…"));
        for (const diagnosis::Point& p : diagnosis::other_points(step_)) {
            if (session().find(step_, p.id()) || added_.count({step_, p.id()}))
                rows_.push_back(&p);
            else
                other_->addItem(
                    qs(p.id() + " — " + p.name + ", " +
                       board::expecting(board::expected_short(p.band, session().supply_volts))),
                    qs(p.id()));
        }
        other_->setEnabled(other_->count() > 1);
        other_->view()->setMinimumWidth(other_->view()->sizeHintForColumn(0) + 24);
    }
    step_title_->setText(rows_.empty()
                             ? QStringLiteral("Шаг %1: на этом шаге нечего измерять").arg(step_)
                             : QStringLiteral("Шаг %1: что измерить").arg(step_));
    // The rows are made whole before the selection may speak of them.
    const QSignalBlocker quiet(list_);
    refused_.clear();
    remove_rows(*list_);
    list_->setRowCount(int(rows_.size()));
    for (int row = 0; row < int(rows_.size()); ++row) {
        const diagnosis::Point& point = *rows_[std::size_t(row)];
        const QString expected = qs(diagnosis::expected_text(point, session().supply_volts));
        auto* name = new QTableWidgetItem(row_name(point, session().supply_volts));
        name->setToolTip(row_tip(point, session().supply_volts));
        list_->setItem(row, kNameColumn, name);
        list_->setItem(row, kExpectedColumn, new QTableWidgetItem(expected));
        list_->setItem(row, kVerdictColumn, new QTableWidgetItem);
        auto* entry = new QLineEdit;
        // A yes/no check takes no volts, only the quick buttons.
        entry->setEnabled(!board::yes_no(point.band));
        // The text is what was typed; a reading the meter gave shows greyed, as the placeholder.
        if (const diagnosis::Entry* e = session().find(step_, point.id());
            e && e->value.kind == diagnosis::Value::Kind::Volts &&
            e->source == diagnosis::Source::Hand)
            entry->setText(qs(diagnosis::volts(e->value.volts, 2)));
        // A row's widgets go with the next step's list only at the next turn of the event
        // loop; until then what reaches them must not act on the new list.
        const int step = step_;
        connect(entry, &QLineEdit::textEdited, this, [this, step, row](const QString& text) {
            if (step == step_)
                reading_typed(row, text);
        });
        connect(entry, &QLineEdit::returnPressed, this, [this, step, row] {
            bench_.end_typing(); // what is typed here next is a reading taken again
            // After the entry has said all it says of Enter: the reading first, then the move.
            QMetaObject::invokeMethod(
                this,
                [this, step, row] {
                    if (step == step_)
                        advance_from(row);
                },
                Qt::QueuedConnection);
        });
        list_->setCellWidget(row, kEntryColumn, entry);
        auto* buttons = new QWidget;
        auto* box = new QHBoxLayout(buttons);
        box->setContentsMargins(2, 0, 2, 0);
        // Narrow, so that the list fits beside the drawing on a small screen; the keys say the
        // same, and the tooltips name them.
        auto* yes = new QPushButton(QStringLiteral("✓"));
        auto* no = new QPushButton(QStringLiteral("✗"));
        yes->setToolTip(QStringLiteral("как ожидалось (клавиша +)"));
        no->setToolTip(QStringLiteral("не так (клавиша *)"));
        for (QPushButton* b : {yes, no}) {
            b->setFixedWidth(26);
            b->setFocusPolicy(Qt::NoFocus);
        }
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
    live_row_ = -1;
    meter_follows_row();
    show_verdicts();
    redraw_soon();
    order_tabs();
}

void BoardView::order_tabs() {
    if (!head_ || !meter_)
        return;
    // The step, what to measure and the readings, the meter, what they say, the session's
    // files, then the report's head.
    QList<QWidget*> order{step_panel_->back_button(), step_panel_->next_button()};
    for (int i = 0; i < 6; ++i)
        order << step_panel_->jog_button(i);
    order << step_panel_->spindle() << jog_tick_ << other_ << list_;
    for (int row = 0; row < list_->rowCount(); ++row)
        if (QLineEdit* e = entry(row))
            order << e;
    order << meter_->take_button() << meter_->mute_box() << meter_->chooser_button() << suspects_
          << save_ << open_ << report_ << head_->customer() << board_name_ << head_->technician()
          << supply_ << new_session_ << head_->notes();
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void BoardView::show_keys_help() {
    QMessageBox box(QMessageBox::NoIcon, title(), keys_help(), QMessageBox::Close, this);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

QString BoardView::keys_help() {
    const QList<std::pair<const char*, const char*>> keys{
        {"«+» / «*»", "строка как ожидалось / не так, затем следующая строка"},
        {"Enter", "следующая строка, после последней — следующий шаг; в строке, куда привел "
                  "Ctrl+N, после показания — следующая точка поиска, как Ctrl+N"},
        {"↑ / ↓ (в поле показания)", "строка выше / ниже"},
        {"PgUp / PgDn", "шаг назад / вперед, как «Назад» и «Далее»"},
        {"пробел", "взять показание прибора; на шаге 15 — повернуть мотор строки"},
        {"Esc", "остановить мотор"},
        {"Ctrl+N", "точка, которую поиск неисправности предлагает измерить дальше"},
        {"Ctrl+T", "другая точка шага"},
        {"Ctrl+H", "заголовок отчёта: заказчик, плата, проверил, заметки"},
        {"Ctrl+S / Ctrl+O / Ctrl+P", "сохранить / открыть сеанс / отчёт"},
        {"Ctrl+B", "главное окно"},
        {"Tab / Shift+Tab", "следующее / предыдущее поле окна"},
        {"F1", "эта справка"}};
    QString rows;
    for (const auto& [key, does] : keys)
        rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf8(key).toHtmlEscaped(),
                         QString::fromUtf8(does).toHtmlEscaped());
    return QStringLiteral("<table cellspacing=\"4\">%1</table>").arg(rows);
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
    const diagnosis::Point& point = row_point(row);
    const bool moved = select_quietly(row);
    if (!moved)
        meter_follows_row(); // typed text or none: whether the meter may take the row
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
    {
        const QSignalBlocker quiet(list_);
        list_->setCurrentCell(row, kEntryColumn);
    }
    meter_follows_row();
    return true;
}

void BoardView::reading_given(int row, diagnosis::Value value) {
    const diagnosis::Point& point = row_point(row);
    if (value.kind != diagnosis::Value::Kind::Volts && entry(row)->isEnabled())
        entry(row)->clear();
    // While the motors turn the selection's repaint waits too: it costs the ticks most.
    if (!jogging_) {
        select_quietly(row);
    } else if (row != list_->currentRow()) {
        select_due_ = row;
    }
    refused_.remove(qs(point.id()));
    bench_.give(step_, point.id(), value);
}

void BoardView::session_changed(session::BenchSession::Change change) {
    using Change = session::BenchSession::Change;
    ++changes_shown_;
    request_proposal();
    switch (change) {
    case Change::Whole:
        // Another board: its own readings say which other points have rows.
        added_.clear();
        show_settings();
        build_check_list();
        return;
    case Change::Settings:
        show_settings();
        // The supply moves the closed transistor's band.
        for (int row = 0; row < list_->rowCount(); ++row) {
            const diagnosis::Point& point = row_point(row);
            const QString expected = qs(diagnosis::expected_text(point, session().supply_volts));
            if (QTableWidgetItem* item = list_->item(row, kExpectedColumn))
                item->setText(expected);
            if (QTableWidgetItem* item = list_->item(row, kNameColumn)) {
                item->setText(row_name(point, session().supply_volts));
                item->setToolTip(row_tip(point, session().supply_volts));
            }
        }
        break;
    case Change::Readings:
        show_readings();
        return;
    }
    show_verdicts();
    redraw_soon();
}

void BoardView::show_readings() {
    if (jogging_) {
        verdicts_due_ = true;
        return;
    }
    show_verdicts();
    redraw_soon();
}

void BoardView::set_jogging(bool on) {
    jogging_ = on;
    if (on)
        return;
    // After the tick that stopped the motors is done with; a jog begun meanwhile keeps it
    // waiting for its own end.
    QMetaObject::invokeMethod(this, &BoardView::catch_up, Qt::QueuedConnection);
}

void BoardView::catch_up() {
    if (jogging_)
        return;
    if (const int row = std::exchange(select_due_, -1); row >= 0)
        select_quietly(row);
    if (proposal_due_ && !proposing_)
        request_proposal();
    if (!std::exchange(verdicts_due_, false))
        return;
    show_verdicts();
    redraw_soon();
}

void BoardView::show_settings() {
    const QSignalBlocker quiet(supply_);
    supply_->setValue(session().supply_volts);
    if (!board_name_->hasFocus())
        board_name_->setText(qs(session().board));
    // The head as the session has it, unless it is being typed.
    if (!head_)
        return;
    bool typing = false;
    for (QWidget* field : head_->fields())
        typing = typing || field->hasFocus();
    if (!typing && head_->head() != session().head)
        head_->show_head(session().head);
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
    const auto& points = rows_;
    overlay_.rings.clear();
    bool retexted = false;
    for (int row = 0; row < int(points.size()); ++row) {
        const diagnosis::Point& point = *points[std::size_t(row)];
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
            item->setForeground(board::mark_colour(row_mark(v)));
            item->setIcon(mark_icon(row_mark(v)));
            retexted = true;
        }
        overlay_.rings.push_back({board::at(*point.node), row_mark(v)});
        if (row != live_row_)
            if (QLineEdit* e = entry(row); e && e->placeholderText() != kept_placeholder(row))
                e->setPlaceholderText(kept_placeholder(row));
    }
    // The verdicts are read whole; the point's name wraps instead. Measuring them costs a
    // text layout each, so only when one changed.
    if (retexted)
        list_->resizeColumnToContents(kVerdictColumn);
    const int row = list_->currentRow();
    overlay_.path.clear();
    QStringList why;
    if (row >= 0 && row < int(points.size())) {
        const diagnosis::Point& point = *points[std::size_t(row)];
        overlay_.path = board::signal_path(point.id());
        if (const diagnosis::Finding* f = diagnosis().find(step_, point.id())) {
            const bool volts = f->value.kind == diagnosis::Value::Kind::Volts;
            if (f->suspects.empty())
                why << (volts ? QStringLiteral("%1: %2 — как ожидалось")
                                    .arg(qs(point.name), qs(diagnosis::value_text(f->value)))
                              : QStringLiteral("%1: как ожидалось").arg(qs(point.name)));
            else
                why << QStringLiteral("%1: %2 (%3)")
                           .arg(qs(point.name), qs(diagnosis::value_text(f->value)),
                                qs(board::expecting(
                                    diagnosis::expected_text(point, session().supply_volts))));
            int n = 0;
            for (const diagnosis::Suspect& s : f->suspects)
                why << QStringLiteral("%1. %2 — %3")
                           .arg(++n)
                           .arg(qs(board::part_label(s.part)), qs(s.reason));
        }
    }
    // After the last step, the whole session stays in view under the selected row: every
    // reading not as expected, with its first suspects.
    if (step_ == kLastStep) {
        QStringList all;
        for (const diagnosis::Finding& f : diagnosis().findings) {
            if (f.suspects.empty())
                continue;
            QStringList parts;
            for (const diagnosis::Suspect& s : f.suspects)
                parts << qs(board::part_label(s.part));
            all << QStringLiteral("шаг %1, %2: %3 — %4")
                       .arg(f.point->step)
                       .arg(qs(f.point->name), qs(diagnosis::value_text(f.value)),
                            parts.join(QStringLiteral(", ")));
        }
        if (!all.isEmpty()) {
            if (!why.isEmpty())
                why << QString() << QStringLiteral("Весь сеанс:");
            why << all;
        }
    }
    // Above the suspects of the selected reading: what is wrong, and where to measure next.
    QStringList text = guide_lines();
    if (!text.isEmpty() && !why.isEmpty())
        text << QString();
    text << why;
    if (suspects_->toPlainText() != text.join('\n'))
        suspects_->setPlainText(text.join('\n'));
    summary_->setText(diagnosis().total() == 0
                          ? QStringLiteral("Показаний пока нет")
                          : (step_ == kLastStep ? QStringLiteral("Итог: %1") : QStringLiteral("%1"))
                                .arg(qs(diagnosis().summary())));
}

void BoardView::canvas_clicked(QPoint at) {
    const auto& points = rows_;
    int best = -1;
    int best_distance = kPickRadius * kPickRadius + 1;
    for (int row = 0; row < int(points.size()); ++row) {
        const QPoint d = board::at(*points[std::size_t(row)]->node) - at;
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

void BoardView::build_layout() {
    // The drawing and the check list share the room below the step bar, side by side in a wide
    // window and one under the other in a tall one; the divider between them can be dragged.
    side_box_ = new QWidget(this);
    auto* side = new QVBoxLayout(side_box_);
    side->setContentsMargins(0, 0, 0, 0);
    auto* title = new QHBoxLayout;
    title->addWidget(step_title_, 1);
    title->addWidget(other_);
    side->addLayout(title);
    side->addWidget(list_, 3);
    side->addWidget(meter_);
    side->addWidget(keys_hint_);
    side->addWidget(suspects_label_);
    side->addWidget(suspects_, 1);
    side->addWidget(summary_);
    side->addWidget(keep_note_);
    auto* files = new QHBoxLayout;
    files->addWidget(save_);
    files->addWidget(open_);
    files->addWidget(report_);
    files->addStretch();
    side->addLayout(files);

    // Under the drawing, the report's head: room a small screen has there anyway.
    drawing_box_ = new QWidget(this);
    auto* drawing = new QVBoxLayout(drawing_box_);
    drawing->setContentsMargins(0, 0, 0, 0);
    drawing->setSpacing(2);
    drawing->addWidget(canvas_area_, 1);
    drawing->addWidget(head_);

    split_ = new QSplitter(this);
    split_->setChildrenCollapsible(false);
    split_->addWidget(drawing_box_);
    split_->addWidget(side_box_);
    connect(split_, &QSplitter::splitterMoved, this, &BoardView::fit_drawing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(step_panel_);
    layout->addWidget(split_, 1);
    shape_changed();
}

void BoardView::shape_changed() {
    const bool wide = shape_ == fit::Shape::Wide;
    split_->setOrientation(wide ? Qt::Horizontal : Qt::Vertical);
    list_->setMinimumWidth(wide ? fit::kSideWidth : 0);
    // Under the drawing the row is long and height is short.
    meter_->set_one_row(!wide);
    fit_area();
}

void BoardView::build_actions() {
    const auto add = [this](const QKeySequence& keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { file_clicked(FileAsk::Save); });
    add(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { file_clicked(FileAsk::Open); });
    add(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { file_clicked(FileAsk::Report); });
    add(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { emit main_window_requested(); });
    take_proposal_ = add(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { take_proposal(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { choose_other_point(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_H),
        [this] { head_->customer()->setFocus(Qt::ShortcutFocusReason); });
    add(QKeySequence(Qt::Key_F1), [this] { show_keys_help(); });
    save_->setToolTip(QStringLiteral("Ctrl+S"));
    open_->setToolTip(QStringLiteral("Ctrl+O"));
    report_->setToolTip(QStringLiteral("Ctrl+P"));
    keys_ = new BoardKeys(*this, {[this](QObject* o) { return where(o); },
                                  [this](BoardKeys::Action a) { return key_action(a); }});
}

// The drawing's scale for the room its area has: in the tall shape the width decides.
double BoardView::scale_for(QSize room) const {
    // Tall, the list under the drawing gets what a larger drawing would take.
    if (shape_ == fit::Shape::Tall)
        return std::clamp(double(room.width()) / fit::kDrawingWidth, min_scale_,
                          std::max(min_scale_, std::min(max_scale_, 1.0)));
    return fit::drawing_scale(room, min_scale_, max_scale_);
}

void BoardView::fit_area() {
    if (!split_)
        return;
    // The drawing takes what it can use, the check list the rest, and at least its least; a
    // window too small for both pans the drawing.
    const bool wide = shape_ == fit::Shape::Wide;
    const int total = wide ? split_->width() : split_->height();
    const int room = total - split_->handleWidth();
    const QSize side_least = side_box_->minimumSizeHint();
    const int across = wide ? split_->height() : split_->width();
    const double scale =
        wide ? scale_for(QSize(room - fit::kSideWidth, across - head_->sizeHint().height()))
             : scale_for(QSize(across, 0));
    const QSize frame = BoardCanvas::frame_size(scale);
    const int bar = canvas_area_->horizontalScrollBar()->sizeHint().height();
    const int head = head_->sizeHint().height() + 2;
    const int want = wide ? frame.width() + (across - head < frame.height() ? bar : 0)
                          : frame.height() + head + (across < frame.width() ? bar : 0);
    const int least = wide ? fit::kSideWidth : std::max(fit::kUnderMinimum, side_least.height());
    const int drawing = std::max(60, std::min(want, room - least));
    split_->setSizes({drawing, std::max(0, room - drawing)});
}

void BoardView::fit_drawing() {
    if (!canvas_area_)
        return;
    const double scale = scale_for(canvas_area_->room());
    if (scale == canvas_->scale())
        return;
    canvas_->set_scale(scale);
    redraw_soon();
}

fit::Placement BoardView::fit_to_screen(QRect available, QRect main_frame, QMargins frame) {
    screen_size_ = available.size();
    min_scale_ = fit::min_scale(screen_size_);
    // Drawn at its scale, not stretched: a large screen may show it larger than its own size.
    max_scale_ = fit::kLargestScale;
    const fit::Placement placed = fit::place(available, main_frame, frame);
    setGeometry(placed.client);
    return placed;
}

BoardKeys::Where BoardView::where(QObject* receiver) const {
    if (receiver == list_ || receiver == list_->viewport())
        return BoardKeys::Where::CheckList;
    for (int row = 0; row < list_->rowCount(); ++row)
        if (receiver == entry(row))
            return BoardKeys::Where::Entry;
    if (text_fields_.contains(receiver))
        return BoardKeys::Where::Text;
    return BoardKeys::Where::Other;
}

bool BoardView::key_action(BoardKeys::Action action) {
    using A = BoardKeys::Action;
    const int row = list_->currentRow();
    switch (action) {
    case A::None:
        break;
    case A::Back:
        emit back_requested();
        break;
    case A::Next:
        emit next_requested();
        break;
    case A::Stop:
        emit stop_requested();
        break;
    case A::AsExpected:
        check_row(true);
        break;
    case A::NotSo:
        check_row(false);
        break;
    case A::Enter:
        advance_from(row);
        break;
    case A::RowUp:
        if (row > 0)
            focus_row(row - 1);
        break;
    case A::RowDown:
        if (row + 1 < list_->rowCount())
            focus_row(row + 1);
        break;
    case A::Space: {
        // In a reading's entry, typed text is the entry's own, blanks included.
        QWidget* focus = QApplication::focusWidget();
        const auto* typing =
            where(focus) == BoardKeys::Where::Entry ? qobject_cast<QLineEdit*>(focus) : nullptr;
        if (typing && !typing->text().isEmpty())
            return false;
        // A row that takes the meter's value, with a meter there to give it: the steady value,
        // or nothing while none is steady.
        if (meter_->wanted() != MeterPanel::Want::Nothing && meter_->meter().is_open()) {
            meter_->take_steady();
            break;
        }
        if (typing)
            return false;
        if (row < 0 || step_ != kJogStep)
            break;
        const board::Node& node = *row_point(row).node;
        if (node.stage == board::Stage::Motor)
            emit jog_requested(StepPanel::jog_index(node.axis, node.turn));
        break;
    }
    }
    return true;
}

void BoardView::check_row(bool as_expected) {
    const int row = list_->currentRow();
    if (row < 0)
        return;
    reading_given(row, as_expected ? diagnosis::Value::ok() : diagnosis::Value::bad());
    // The guide's row stays selected: Enter goes on to the guide's next point.
    if (row + 1 < list_->rowCount() && !guided_row(row))
        focus_row(row + 1);
}

void BoardView::advance_from(int row) {
    // An entry's Enter comes twice, from the entry and, ignored by it, from the list: the
    // second finds the selection moved on already.
    if (row != list_->currentRow())
        return;
    // In the row the guide proposed, once it holds a reading, the guide leads on: its next
    // point, as Ctrl+N, once it has weighed the reading.
    if (guided_row(row) && session().find(step_, row_point(row).id())) {
        if (proposing())
            take_when_proposed_ = true;
        else
            take_proposal();
        return;
    }
    if (row + 1 < list_->rowCount())
        focus_row(row + 1);
    else
        emit next_requested();
}

void BoardView::focus_row(int row) {
    if (row < 0) {
        list_->setFocus();
        return;
    }
    list_->setCurrentCell(row, kEntryColumn);
    if (QLineEdit* e = entry(row); e && e->isEnabled()) {
        e->setFocus();
        e->selectAll();
    } else {
        list_->setFocus();
    }
}

void BoardView::add_other_point(const std::string& id) {
    const diagnosis::Point* point = diagnosis::find_point(step_, id);
    if (!point)
        return;
    const auto row_of = [this, point] {
        return int(std::find(rows_.begin(), rows_.end(), point) - rows_.begin());
    };
    if (row_of() == int(rows_.size())) {
        added_.insert({step_, id});
        build_check_list();
    }
    if (const int row = row_of(); row < int(rows_.size()))
        focus_row(row);
}

void BoardView::choose_other_point() {
    if (!other_->isEnabled())
        return;
    other_->setFocus(Qt::ShortcutFocusReason);
    other_->showPopup();
}

void BoardView::meter_follows_row() {
    const int row = list_->currentRow();
    MeterPanel::Want want = MeterPanel::Want::Nothing;
    if (row >= 0 && row < int(rows_.size())) {
        const diagnosis::Point& point = row_point(row);
        // The ground's continuity is a resistance; the other yes/no checks take nothing.
        if (point.band == board::Band::Continuity)
            want = MeterPanel::Want::Ohms;
        else if (!board::yes_no(point.band))
            want = MeterPanel::Want::Volts;
        // A reading typed there wins: the meter takes nothing for the row while it stands.
        if (typed_in(row))
            want = MeterPanel::Want::Nothing;
    }
    meter_->set_wanted(want);
    if (row == live_row_)
        return;
    const int old = std::exchange(live_row_, row);
    if (QLineEdit* e = old >= 0 && old < list_->rowCount() ? entry(old) : nullptr)
        e->setPlaceholderText(kept_placeholder(old));
    show_live(meter_->live_text());
}

void BoardView::show_live(const QString& text) {
    if (live_row_ < 0 || live_row_ >= list_->rowCount())
        return;
    QLineEdit* e = entry(live_row_);
    if (!e)
        return;
    const QString shown = text.isEmpty() ? kept_placeholder(live_row_) : text;
    if (e->placeholderText() != shown)
        e->setPlaceholderText(shown);
}

QString BoardView::kept_placeholder(int row) const {
    const diagnosis::Entry* e = session().find(step_, row_point(row).id());
    if (!e || e->source != diagnosis::Source::Meter)
        return {};
    if (e->ohms)
        return qs(board::volts(*e->ohms, 2)) + QStringLiteral(" Ом");
    if (e->value.kind == diagnosis::Value::Kind::Volts)
        return qs(board::volts(e->value.volts, 2)) + QStringLiteral(" В");
    return {};
}

void BoardView::meter_taken(double value, bool ohms) {
    const int row = list_->currentRow();
    if (row < 0 || row >= int(rows_.size()))
        return;
    const diagnosis::Point& point = row_point(row);
    if (ohms != (point.band == board::Band::Continuity))
        return; // the row changed under the value
    // A reading typed in the row wins over the meter's.
    if (typed_in(row))
        return;
    // The ground's resistance is kept beside its yes/no.
    const diagnosis::Value v = !ohms                            ? diagnosis::Value::of(value)
                               : value < board::kContinuityOhms ? diagnosis::Value::ok()
                                                                : diagnosis::Value::bad();
    const int step = step_;
    const QString id = qs(point.id());
    const auto out = bench_.give(step, point.id(), v, diagnosis::Source::Meter,
                                 ohms ? std::optional<double>(value) : std::nullopt);
    if (out.kind == session::BenchSession::Outcome::Kind::Refused) {
        refused_.insert(id, qs(out.why));
        show_verdicts();
        meter_->play(false);
        return;
    }
    refused_.remove(id);
    const diagnosis::Finding* f = diagnosis().find(step, point.id());
    meter_->play(f && f->verdict == diagnosis::Verdict::Expected);
    // The next row of the same step; another step only when the technician asks.
    if (step == step_ && row + 1 < list_->rowCount())
        focus_row(row + 1);
}

bool BoardView::typed_in(int row) const {
    const QLineEdit* e = entry(row);
    return e && !e->text().trimmed().isEmpty();
}

void BoardView::set_proposed_point(int step, const std::string& point) {
    proposed_step_ = step;
    proposed_point_ = point;
}

void BoardView::take_proposal() {
    // Nothing proposed yet: the key does nothing.
    if (proposed_step_ < 0)
        return;
    const int target = proposed_step_;
    // The step changes as Back and Next change it, each entry writing its bytes.
    for (int guard = 0; step_ != target && guard <= kLastStep; ++guard)
        emit(step_ < target ? next_requested() : back_requested());
    if (step_ != target)
        return;
    // A point the step does not ask for gets its row.
    add_other_point(proposed_point_);
    guided_ = {proposed_step_, proposed_point_};
}

bool BoardView::guided_row(int row) const {
    return row >= 0 && row < int(rows_.size()) && guided_.first == step_ &&
           guided_.second == row_point(row).id();
}

void BoardView::request_proposal() {
    if (!guide_context_)
        return;
    // While the motors turn the guide's thread would take the core the ticks want.
    if (proposing_ || jogging_) {
        proposal_due_ = true;
        return;
    }
    proposing_ = true;
    proposal_due_ = false;
    // The guide gets a copy: the session goes on changing while it works.
    QMetaObject::invokeMethod(
        guide_context_,
        [this, session = session(), step = step_] {
            const diagnosis::Proposal proposal = diagnosis::propose(session, step);
            // Queued to this window; the destructor waits for the guide's thread first.
            QMetaObject::invokeMethod(
                this, [this, proposal] { proposal_ready(proposal); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void BoardView::proposal_ready(const diagnosis::Proposal& proposal) {
    proposing_ = false;
    ++proposals_;
    proposal_ = proposal;
    const bool take = std::exchange(take_when_proposed_, false);
    if (proposal.kind == diagnosis::Proposal::Kind::Next)
        set_proposed_point(proposal.point->step, proposal.point->id());
    else
        set_proposed_point(-1, {});
    if (jogging_)
        verdicts_due_ = true;
    else
        show_verdicts();
    if (proposal_due_) {
        // A reading came meanwhile: Enter waits for the answer to it.
        take_when_proposed_ = take;
        request_proposal();
    } else if (take) {
        take_proposal();
    }
}

// The findings, then the proposal.
QStringList BoardView::guide_lines() const {
    QStringList lines;
    for (const std::string& line :
         diagnosis::guide_lines(diagnosis(), proposal_ ? &*proposal_ : nullptr, "Ctrl+N"))
        lines << qs(line);
    return lines;
}

QString BoardView::suggested_path(FileAsk ask) {
    // Documents where the desktop has the folder, else home: never the program's own folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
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
    QObject::connect(form.Timer1, &GridTimer::running, &view, &BoardView::set_jogging);
    view.set_jogging(form.Timer1->isActive());
    QObject::connect(&form, &TForm1::jog_tick_changed, &view, &BoardView::show_jog_tick);
    QObject::connect(&view, &BoardView::jog_tick_chosen, &form, &TForm1::set_jog_tick);
    // The board window's step keys and buttons are the main window's own handlers.
    QObject::connect(&view, &BoardView::back_requested, &form, &TForm1::Button1Click);
    QObject::connect(&view, &BoardView::next_requested, &form, &TForm1::Button2Click);
    QObject::connect(&view, &BoardView::stop_requested, &form, &TForm1::EscapeKey);
    QObject::connect(&view, &BoardView::jog_requested, &form, [&form](int index) {
        switch (index) {
        case 0:
            form.Button3Click();
            break;
        case 1:
            form.Button4Click();
            break;
        case 2:
            form.Button5Click();
            break;
        case 3:
            form.Button6Click();
            break;
        case 4:
            form.Button7Click();
            break;
        case 5:
            form.Button8Click();
            break;
        default:
            break;
        }
    });
    QObject::connect(&view, &BoardView::spindle_requested, &form, [&form](bool on) {
        // The main window's switch and its handler: ticking it writes, as a click there does.
        if (form.CheckBox1->isChecked() != on)
            form.CheckBox1->setChecked(on);
        else
            form.CheckBox1Click();
    });
    QObject::connect(&view, &BoardView::main_window_requested, &form, [&form] {
        form.raise();
        form.activateWindow();
    });
    QObject::connect(&form, &TForm1::board_view_requested, &view, [&form, &view] {
        if (!view.isVisible() && !view.testAttribute(Qt::WA_Moved)) {
            // Beside the main window where the screen has room for it, else over it: the
            // board window then carries the work alone.
            const QRect frame = form.frameGeometry(), client = form.geometry();
            const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                                   frame.right() - client.right(),
                                   frame.bottom() - client.bottom());
            view.fit_to_screen(form.screen()->availableGeometry(), frame, margins);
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
