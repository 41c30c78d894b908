#include "ui/board_view.h"

#include "board/board_model.h"
#include "board/live_view.h"
#include "board/nets.h"
#include "ui/frame_painter.h"
#include "ui/guide_runner.h"
#include "ui/meter_panel.h"
#include "ui/report_head.h"
#include "ui/step_panel.h"
#include "ui/tform1.h"
#include "ui/version.h"
#include "ui/widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qor {

namespace {
// How near a click must come to a measuring point on the drawing to pick it.
constexpr int kPickRadius = 12;
} // namespace

BoardView::BoardView(const board::BoardsByAddress& boards, bool real_port, QWidget* parent,
                     const std::string& sound_device)
    : QWidget(parent, Qt::Window), boards_(boards) {
    setWindowTitle(title());
    setFont(window_font());
    // Closing the main window ends the program, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    note_ = real_port ? QStringLiteral("реальный порт: показано то, что записала эта программа; "
                                       "байт, записанный другой программой, здесь не виден")
                      : QStringLiteral("имитация платы: реальная плата не подключена");
    // What waited for a jog's end runs after the tick that stopped the motors is done with.
    core_.set_later([this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    });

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
    other_->setToolTip(BoardKeys::tooltip(BoardKeys::Action::OtherPoint,
                                          QStringLiteral("добавить в список точку, которую шаг "
                                                         "не называет")));
    connect(other_, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            core_.add_other_point(other_->itemData(index).toString().toStdString());
    });
    list_ = new CheckList(core_, this);
    connect(list_, &QTableWidget::currentCellChanged, this,
            [this] { core_.chosen(list_->currentRow()); });
    connect(list_, &CheckList::typed, this, [this](int step, int row, const QString& text) {
        if (step == core_.step())
            core_.typed(row, text.toStdString());
    });
    connect(list_, &CheckList::entered, this,
            [this](int step, int row) { core_.entered(step, row); });
    connect(list_, &CheckList::given, this, [this](int step, int row, bool as_expected) {
        if (step == core_.step())
            core_.given(row, as_expected ? diagnosis::Value::ok() : diagnosis::Value::bad());
    });
    meter_ = new MeterPanel(this, sound_device);
    connect(meter_, &MeterPanel::live, this, &BoardView::show_live);
    connect(meter_, &MeterPanel::taken, this,
            [this](double value, bool ohms) { core_.meter_taken(value, ohms); });
    suspects_ = new QPlainTextEdit(this);
    suspects_->setMinimumHeight(48);
    suspects_->setReadOnly(true);
    suspects_->setTabChangesFocus(true);
    suspects_->setPlaceholderText(
        QStringLiteral("Вероятные причины неверного показания появятся здесь"));
    suspects_label_ = new QLabel(QStringLiteral("вероятные причины"), this);
    repaired_ = new QPushButton(QStringLiteral("Исправлено"), this);
    repaired_->setEnabled(false);
    connect(repaired_, &QPushButton::clicked, this, [this] { core_.act(BenchAction::Repaired); });
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    connect(canvas_, &BoardCanvas::clicked, this, &BoardView::canvas_clicked);

    step_panel_ = new StepPanel(this);
    connect(step_panel_, &StepPanel::back, this, &BoardView::back_requested);
    connect(step_panel_, &StepPanel::next, this, &BoardView::next_requested);
    connect(step_panel_, &StepPanel::jog, this, &BoardView::jog_requested);
    connect(step_panel_, &StepPanel::spindle_switched, this, &BoardView::spindle_requested);
    head_ = new ReportHead(this);
    files_ = new SessionPanel(core_.bench(), *head_, *this);
    for (QWidget* field : head_->fields())
        text_fields_.insert(field);
    step_panel_->add_to_bar(tick_label_);
    step_panel_->add_to_bar(jog_tick_);
    keys_hint_ = new QLabel(BoardKeys::hint(), this);
    keys_hint_->setWordWrap(true);
    build_layout();
    build_actions();

    core_.set_listener(this);
    session::Context context;
    context.program = kVersion;
    context.simulated = !real_port;
    bench().set_context(context);
    files_->show_settings();
    painter_ = std::make_unique<FramePainter>(
        *canvas_,
        FramePainter::Source{
            [this] { return isVisible(); },
            [this] {
                return FramePainter::Scene{board(), session().supply_volts, heading(), overlay_};
            },
            [this] { return core_.jogging(); }});
    guide_ = std::make_unique<GuideRunner>(core_);
    // The first step's rows, its first point selected, and the guide's first question.
    core_.start(guide_.get());
    // Until placed on a screen: room for the drawing at its own size and the list beside it.
    resize(fit::needed(fit::Shape::Wide, 1.0));
}

BoardView::~BoardView() {
    core_.set_listener(nullptr);
    delete files_; // lets the keeper go
    guide_.reset();
    painter_.reset();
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

void BoardView::show_jog_tick(int ms) {
    int index = jog_tick_->findData(ms);
    if (index < 0) { // a tick from the command line that the list does not offer
        jog_tick_->addItem(QStringLiteral("%1 мс").arg(ms), ms);
        index = jog_tick_->count() - 1;
    }
    jog_tick_->setCurrentIndex(index);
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
    side->addWidget(keep_note());
    auto* files = new QHBoxLayout;
    files->addWidget(save_button());
    files->addWidget(open_button());
    files->addWidget(report_button());
    files->addWidget(repaired_);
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

fit::Placement BoardView::fit_to_screen(QRect available, QRect main_frame, QMargins frame) {
    screen_size_ = available.size();
    min_scale_ = fit::min_scale(screen_size_);
    // Drawn at its scale, not stretched: a large screen may show it larger than its own size.
    max_scale_ = fit::kLargestScale;
    const fit::Placement placed = fit::place(available, main_frame, frame);
    setGeometry(placed.client);
    return placed;
}

long BoardView::frames() const {
    return painter_ ? painter_->frames() : 0;
}

void BoardView::changed() {
    if (painter_)
        painter_->changed();
}

void BoardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (screen_size_.isEmpty() && screen()) {
        screen_size_ = screen()->size();
        min_scale_ = fit::min_scale(screen_size_);
        fit_drawing();
    }
    // The first frame is drawn here, so that the window never opens empty.
    painter_->shown();
}

void BoardView::show_step(int step) {
    if (step == core_.step())
        return;
    QWidget* focus = QApplication::focusWidget();
    const bool working_here = isActiveWindow() || (focus && focus->window() == this);
    step_panel_->show_step(step);
    core_.show_step(step);
    // The new step's first point is the next to read; from the keyboard, it has the focus.
    if (working_here)
        select(list_->currentRow(), Workbench::Select::Focus);
}

int BoardView::selected_row() const {
    return list_->currentRow();
}

void BoardView::select_row(int row) {
    list_->setCurrentCell(row, CheckList::kNameColumn);
}

void BoardView::canvas_clicked(QPoint at) {
    int best = -1;
    int best_distance = kPickRadius * kPickRadius + 1;
    for (int row = 0; row < core_.rows(); ++row) {
        const QPoint d = board::at(*row_point(row).node) - at;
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

void BoardView::fit_drawing() {
    if (!canvas_area_)
        return;
    const double scale = scale_for(canvas_area_->room());
    if (scale == canvas_->scale())
        return;
    canvas_->set_scale(scale);
    redraw();
}

} // namespace qor
