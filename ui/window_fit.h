#pragma once

// Where the board window goes on a bench PC's screen and how large its drawing is drawn. Pure
// geometry: the window applies it, the tests check it for the screens a bench PC has.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace qor::fit {

// The drawing's own size, and the smallest type it draws at scale 1.
constexpr int kDrawingWidth = 680;
constexpr int kDrawingHeight = 500;
constexpr int kDrawingText = 11;
// At most this much larger on a screen with room to spare.
constexpr double kLargestScale = 1.5;

// Room the window needs besides the drawing: the step bar with Back and Next above, the
// instructions, and the check list with the session's controls beside or under the drawing.
constexpr int kStepBar = 34;
constexpr int kInstructions = 84;
constexpr int kSideWidth = 360;    // the check list and the session beside the drawing
constexpr int kHead = 90;          // the report's head under the drawing
constexpr int kUnderHeight = 250;  // the check list under it all, when the window is tall
constexpr int kUnderMinimum = 220; // ... at the least, before the drawing pans instead
constexpr int kMargins = 24;       // the window's margins and the spacing between its parts

// The smallest drawn text a screen allows: 10 px below 1280 px wide, 11 px from 1280 up.
int min_text_px(QSize screen);
// The drawing's smallest scale on that screen: its smallest type at min_text_px.
double min_scale(QSize screen);
// The scale that fits the drawing into room: never below min (the canvas pans instead), never
// above max.
double drawing_scale(QSize room, double min, double max);

// The two ways the window lays itself out: the check list beside the drawing, or under it.
enum class Shape { Wide, Tall };
// The smallest client size that shows the drawing at scale with everything else whole.
QSize needed(Shape shape, double scale);
// The shape a client size of the window takes: the one in which the drawing comes out larger.
Shape shape_for(QSize client, double min_scale);

struct Placement {
    QRect client; // the window's client area, in screen coordinates
    bool beside;  // beside the main window; otherwise over it, the main window behind
};
// Beside the main window where the room right of it holds the window in either shape at the
// smallest scale; otherwise the whole of the available area. frame: the window manager's
// frame around a client area (the main window's tells it).
Placement place(QRect available, QRect main_frame, QMargins frame);

} // namespace qor::fit
