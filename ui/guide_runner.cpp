/*
 * Questions go to a worker thread as queued calls and run there one at a time in the order asked;
 * each proposal comes back as another queued call.
 */
#include "ui/guide_runner.h"

#include "ui/frame_painter.h"

namespace qor {

GuideRunner::GuideRunner(Workbench& bench, QObject* parent) : QObject(parent), bench_(bench) {
    context_ = start_worker(thread_, QStringLiteral("fault finder"), QThread::IdlePriority);
}

GuideRunner::~GuideRunner() {
    // A proposal being worked out is finished first, as quit() only ends the event loop; the wait
    // can last that long.
    thread_.quit();
    thread_.wait();
}

void GuideRunner::ask(diagnosis::SessionRecord session, int step) {
    // The lambda owns its session, so the worker shares no record with the caller.
    QMetaObject::invokeMethod(
        context_,
        [this, session = std::move(session), step] {
            const diagnosis::Proposal proposal = diagnosis::propose(session, step);
            // Queued to this object; the destructor waits for the guide's thread first.
            QMetaObject::invokeMethod(
                this, [this, proposal] { bench_.proposal_ready(proposal); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace qor
