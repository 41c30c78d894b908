#include "ui/window_fit.h"

#include <algorithm>
#include <cmath>

namespace qor::fit {

namespace {
constexpr int kGap = 8;             // between the main window's frame and this one's
constexpr int kLargestWidth = 1280; // beside the main window, wider helps nothing
} // namespace

int min_text_px(QSize screen) {
    return screen.width() >= 1280 ? 11 : 10;
}

double min_scale(QSize screen) {
    return double(min_text_px(screen)) / kDrawingText;
}

double drawing_scale(QSize room, double min, double max) {
    const double fit =
        std::min(double(room.width()) / kDrawingWidth, double(room.height()) / kDrawingHeight);
    return std::clamp(fit, min, std::max(min, max));
}

QSize needed(Shape shape, double scale) {
    const int w = int(std::ceil(kDrawingWidth * scale));
    const int h = int(std::ceil(kDrawingHeight * scale));
    const int above = kStepBar + kInstructions;
    if (shape == Shape::Wide)
        return {w + kSideWidth + kMargins, above + h + kHead + kMargins};
    return {w + kMargins, above + h + kHead + kUnderHeight + kMargins};
}

Shape shape_for(QSize client, double /*min_scale*/) {
    // The shape in which the drawing comes out larger; wide where both are alike.
    const auto scale_in = [&](Shape shape) {
        const QSize rest = needed(shape, 0);
        return std::min(double(client.width() - rest.width()) / kDrawingWidth,
                        double(client.height() - rest.height()) / kDrawingHeight);
    };
    return scale_in(Shape::Tall) > scale_in(Shape::Wide) + 0.01 ? Shape::Tall : Shape::Wide;
}

Placement place(QRect available, QRect main_frame, QMargins frame) {
    const double scale = min_scale(available.size());
    // The larger of the two rooms beside the main window.
    const QRect right(QPoint(main_frame.right() + 1 + kGap, available.top()),
                      available.bottomRight());
    const QRect left(available.topLeft(), QPoint(main_frame.left() - 1 - kGap, available.bottom()));
    const bool on_right = right.width() >= left.width();
    const QRect client_room = (on_right ? right : left).marginsRemoved(frame);
    for (Shape shape : {Shape::Wide, Shape::Tall}) {
        const QSize need = needed(shape, scale);
        if (client_room.width() >= need.width() && client_room.height() >= need.height()) {
            QRect client = client_room;
            if (client.width() > kLargestWidth) {
                // Next to the main window, whichever side that is.
                if (!on_right)
                    client.setLeft(client.right() + 1 - kLargestWidth);
                client.setWidth(kLargestWidth);
            }
            return {client, true};
        }
    }
    return {available.marginsRemoved(frame), false};
}

} // namespace qor::fit
