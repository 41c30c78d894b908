#pragma once

// The main window on an in-memory port, in a folder of step pictures, with its errors
// recorded instead of shown. The poll timer is stopped: tests poll by hand.

#include "fixtures.h"
#include "port/memory_port.h"
#include "ui/error_box.h"
#include "ui/tform1.h"

#include <QStringList>

#include <memory>

namespace fixtures {

class RecordingSink : public qor::ErrorSink {
public:
    void show_error(const QString& message) override { messages << message; }
    QStringList messages;
};

struct FormRig {
    PictureFolder folder;
    qor::MemoryPort io;
    RecordingSink sink;
    std::unique_ptr<qor::TForm1> form;

    FormRig() : form(std::make_unique<qor::TForm1>(io, sink)) { form->Timer2->stop(); }
    ~FormRig() { form.reset(); } // the window before the port it uses
    FormRig(const FormRig&) = delete;
    FormRig& operator=(const FormRig&) = delete;
};

} // namespace fixtures
