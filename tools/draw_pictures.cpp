// Draws the step pictures img/sh0.bmp .. img/sh15.bmp from the board model.
//   draw-pictures [IMG_DIR] [--sheet PNG]

#include "board/bmp8.h"
#include "board/contact_sheet.h"
#include "board/step_picture.h"
#include "board/steps.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // The platform must be settled before the application object exists; offscreen lets the
    // pictures be drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString sheet;
    // The flag and its value both leave the list, so the folder comes first wherever the flag
    // stood: "--sheet a.png out" leaves "out".
    if (const auto i = args.indexOf("--sheet"); i >= 0 && i + 1 < args.size()) {
        sheet = args[i + 1];
        args.remove(i, 2);
    }
    const QString dir = args.value(0, QStringLiteral("img"));
    QDir().mkpath(dir);
    // Each caption is checked before its file is opened, so a step that fails leaves its old
    // picture whole, while the earlier steps' pictures are already replaced.
    for (int step = qor::kFirstStep; step <= qor::kLastStep; ++step) {
        // A caption cut at the picture's edge loses what it was there to say.
        if (const QStringList cut = qor::board::caption_overflow(step); !cut.isEmpty()) {
            std::fprintf(stderr, "draw-pictures: the caption of step %d does not fit: %s\n", step,
                         qPrintable(cut.join(" / ")));
            return 1;
        }
        const QString path = QStringLiteral("%1/sh%2.bmp").arg(dir).arg(step);
        QFile file(path);
        const QByteArray bytes = qor::board::bmp8(qor::board::draw_step(step));
        // A short write counts as a failure too, since it would leave a cut picture.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "draw-pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The sheet is drawn only when asked for, after every step's picture is written.
    if (!sheet.isEmpty() && !qor::board::contact_sheet().save(sheet, "PNG")) {
        std::fprintf(stderr, "draw-pictures: cannot write %s\n", qPrintable(sheet));
        return 1;
    }
    return 0;
}
