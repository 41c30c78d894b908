#include "ui/board_link.h"

#include "ui/board_view.h"
#include "ui/tform1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>

namespace qor {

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
    QObject::connect(&view, &BoardView::jog_requested, &form,
                     [&form](Axis axis, Direction direction) { form.jog(axis, direction); });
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
