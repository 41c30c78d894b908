// Writes the program's icon as PNG files for the desktop: draw-icons DIR SIZE...

#include "ui/icon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, which reads it then; offscreen needs no display, and a
    // platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: draw-icons DIR SIZE...\n");
        return 2;
    }
    QDir().mkpath(args[0]);
    for (const QString& size : args.mid(1)) {
        const QString path = QStringLiteral("%1/test-qor-cnc-%2.png").arg(args[0], size);
        // The first failure ends the run with 1; icons written before it stay in the folder.
        if (!qor::draw_main_icon(size.toInt()).save(path, "PNG")) {
            std::fprintf(stderr, "draw-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
