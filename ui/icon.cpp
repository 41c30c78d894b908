#include "ui/icon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace qor {

QImage draw_main_icon(int size) {
    QImage art(size, size, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        // Hard edges keep the small icon within its few colours.
        const bool smooth = size != 32;
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setRenderHint(QPainter::TextAntialiasing, smooth);
        p.scale(size / 32.0, size / 32.0);

        const QColor blue(0, 0, 255);
        const QColor navy(0, 0, 128);
        const QColor red(255, 0, 0);

        // Spanner: a round head with an open jaw at the top, a straight handle below.
        QPainterPath head;
        head.addEllipse(QRectF(1.5, 1.5, 12, 12));
        QPainterPath jaw;
        jaw.addRect(QRectF(5.5, 0, 4, 7.5));
        p.setPen(QPen(navy, 1));
        p.setBrush(blue);
        p.drawPath(head.subtracted(jaw));
        p.drawRect(QRectF(5.5, 12, 4, 17));
        p.drawEllipse(QRectF(4.5, 26, 6, 5));

        // "QOR", turned a quarter left so that it reads upwards.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
        font.setBold(true);
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(red);
        p.translate(30, 31);
        p.rotate(-90);
        p.drawText(QRectF(0, -14, 30, 14), Qt::AlignCenter, QStringLiteral("QOR"));
    }

    if (size != 32)
        return art;
    // The sixteen colours of the classic palette, plus transparency.
    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    const int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (const auto& c : vga)
        table << qRgb(c[0], c[1], c[2]);
    // Fifteen opaque colours and transparency: drop the white that the icon never uses.
    table.removeLast();
    return art.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

} // namespace qor
