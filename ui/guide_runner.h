#pragma once

#include "workbench/workbench.h"

#include <QObject>
#include <QThread>

namespace qor {

// The fault finder on a thread of its own, in the idle class: it takes only a core nothing else
// wants, so that the jog's ticks and the frames come first. Each question is answered on the
// bench's (the GUI) thread.
class GuideRunner : public QObject, public Workbench::Guide {
    Q_OBJECT
public:
    explicit GuideRunner(Workbench& bench, QObject* parent = nullptr);
    ~GuideRunner() override;

    void ask(diagnosis::SessionRecord session, int step) override;

private:
    Workbench& bench_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_
};

} // namespace qor
