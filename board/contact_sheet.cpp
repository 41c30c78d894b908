/*
 * Scales the step pictures into a four by four grid with thin white gaps. The step number itself
 * picks the cell: step 5 goes to column 1, row 1, and a number above 15 would fall outside.
 */
#include "board/contact_sheet.h"

#include "board/board_model.h"
#include "board/step_picture.h"
#include "board/steps.h"

#include <QPainter>

namespace qor::board {

QImage contact_sheet() {
    const int cell = kSize / 2;
    QImage sheet(cell * 4, cell * 4, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int step = kFirstStep; step <= kLastStep; ++step)
        p.drawImage(QRect((step % 4) * cell, (step / 4) * cell, cell - 2, cell - 2),
                    draw_step(step).convertToFormat(QImage::Format_RGB32));
    return sheet;
}

} // namespace qor::board
