#include "port/select.h"
#include "ui/error_box.h"
#include "ui/icon.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    // Sizes are pixels whatever the screen's density.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("test-qor-cnc"));
    QApplication::setApplicationVersion(QStringLiteral(QOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("test-qor-cnc"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(qor::draw_main_icon())));

    qor::PortChoice port = qor::choose_port_io();
    std::fprintf(stderr, "test-qor-cnc: %s\n", port.description.c_str());
    qor::MessageBoxSink errors;
    errors.set_echo(true);
    qor::TForm1 form(*port.io, errors);
    errors.set_parent(&form);
    form.show();
    const int rc = QApplication::exec();
    return rc;
}
