#include "port/select.h"
#include "ui/error_box.h"
#include "ui/icon.h"
#include "ui/tform1.h"
#include "ui/version.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    // Sizes are pixels whatever the screen's density.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("test-qor-cnc"));
    QApplication::setApplicationVersion(QString::fromLatin1(qor::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("test-qor-cnc"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(qor::draw_main_icon())));

    qor::MessageBoxSink errors;
    errors.set_echo(true);
    // What fails before the window stands (no timer, say) is shown, and the program ends.
    try {
        qor::PortChoice port = qor::choose_port_io();
        std::fprintf(stderr, "test-qor-cnc: %s\n", port.description.c_str());
        qor::TForm1 form(*port.io, errors);
        errors.set_parent(&form);
        form.show();
        const int rc = QApplication::exec();
        return rc;
    } catch (const std::exception& e) {
        errors.show_error(QString::fromUtf8(e.what()));
        return 1;
    }
}
