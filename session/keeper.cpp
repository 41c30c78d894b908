#include "session/keeper.h"

#include "session/session_file.h"
#include "timer/background.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <mutex>
#include <pwd.h>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qor::session {
namespace {

using Clock = std::chrono::steady_clock;
// After a failed write, the next try; a new reading tries sooner.
constexpr auto kRetry = std::chrono::seconds(2);

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

std::string now_iso() {
    return QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
}

std::unique_ptr<QLockFile> lock_of(const std::string& path) {
    auto lock = std::make_unique<QLockFile>(qs(path) + QStringLiteral(".lock"));
    // Held for as long as the session is open, however long that is; a copy of the program
    // that died is found out by its process id instead.
    lock->setStaleLockTime(0);
    return lock;
}

// Whether a running copy of the program other than this one holds the session at path.
bool held_elsewhere(const std::string& path) {
    const std::unique_ptr<QLockFile> probe = lock_of(path);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    if (probe->error() == QLockFile::LockFailedError)
        return true;
    // The lock cannot be made here (a read-only folder): an existing one with a live process
    // behind it still counts.
    qint64 pid = 0;
    QString host, app;
    return probe->getLockInfo(&pid, &host, &app) && pid > 0 && pid != ::getpid() &&
           (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// One session being kept: its file, the lock on it, and the state still to be written.
struct Target {
    std::string path; // empty until named
    std::unique_ptr<QLockFile> lock;
    std::optional<diagnosis::SessionRecord> pending;
};

} // namespace

struct Keeper::Shared {
    std::string folder;
    Clock::duration delay;
    std::mutex m;
    std::condition_variable wake;
    std::condition_variable flushed;
    // The sessions with something to write, oldest first; the last is the one kept now.
    std::deque<std::shared_ptr<Target>> targets;
    Clock::time_point due = Clock::time_point::max();
    long flush_asked = 0;
    long flush_done = 0;
    bool stop = false;
    State state;
    std::function<void(const State&)> listener;
    std::thread worker;

    void run();
    // One try at writing a target's session; the error, empty on success.
    std::string write(Target& target, const diagnosis::SessionRecord& session);
    void name(Target& target, const diagnosis::SessionRecord& session);
};

Keeper::Keeper(std::string folder, int delay_ms)
    : folder_(std::move(folder)), shared_(std::make_shared<Shared>()) {
    shared_->folder = folder_;
    shared_->delay = std::chrono::milliseconds(delay_ms);
    shared_->targets.push_back(std::make_shared<Target>());
    shared_->worker = std::thread([s = shared_.get()] {
        run_in_background();
        s->run();
    });
}

Keeper::~Keeper() {
    {
        std::lock_guard lock(shared_->m);
        shared_->stop = true;
        shared_->due = Clock::now();
    }
    shared_->wake.notify_all();
    shared_->worker.join();
}

std::string Keeper::default_folder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            if (const passwd* pw = ::getpwuid(::getuid()))
                home = QString::fromLocal8Bit(pw->pw_dir);
        data = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/test-qor-cnc/sessions")).toStdString();
}

std::string Keeper::file_name(const std::string& started) {
    std::string name = started.empty() ? now_iso() : started;
    std::replace(name.begin(), name.end(), 'T', '_');
    std::replace(name.begin(), name.end(), ':', '-');
    return name + ".json";
}

bool Keeper::holds(const std::string& path) const {
    return QFileInfo(qs(path)).absoluteDir() == QDir(qs(folder_));
}

bool Keeper::is_current(const std::string& path) const {
    const std::string absolute = QFileInfo(qs(path)).absoluteFilePath().toStdString();
    std::lock_guard lock(shared_->m);
    return shared_->targets.back()->path == absolute;
}

void read_kept(KeptSession& kept) {
    if (kept.read)
        return;
    kept.read = true;
    try {
        kept.session = load_session(qs(kept.path));
    } catch (const SessionError& e) {
        kept.error = e.what();
    }
}

std::vector<KeptSession> Keeper::list() const {
    std::vector<std::string> ours;
    {
        std::lock_guard lock(shared_->m);
        for (const auto& t : shared_->targets)
            if (!t->path.empty())
                ours.push_back(t->path);
    }
    // One pass over the folder's names, a stat for each session and no more: a year of boards
    // lists in a few milliseconds.
    std::vector<KeptSession> out;
    std::set<std::string> locked;
    const std::string dir = QDir(qs(folder_)).absolutePath().toStdString();
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name.ends_with(".json.lock")) {
                locked.insert(std::string(name.substr(0, name.size() - 5)));
                continue;
            }
            struct stat st {};
            if (name.starts_with('.') || !name.ends_with(".json") ||
                ::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            KeptSession k;
            k.path = dir + "/" + std::string(name);
            k.modified = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            out.push_back(std::move(k));
        }
        ::closedir(d);
    }
    // Only a session with a lock file beside it can be open in another copy; asking the lock
    // costs making and removing a file, so only those are asked.
    for (KeptSession& k : out)
        k.held_elsewhere = locked.count(k.path.substr(dir.size() + 1)) &&
                           std::find(ours.begin(), ours.end(), k.path) == ours.end() &&
                           held_elsewhere(k.path);
    std::stable_sort(out.begin(), out.end(), [](const KeptSession& a, const KeptSession& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path > b.path;
    });
    return out;
}

std::optional<KeptSession> Keeper::last_open() const {
    std::string current;
    {
        std::lock_guard lock(shared_->m);
        current = shared_->targets.back()->path;
    }
    for (KeptSession& k : list()) {
        if (k.held_elsewhere || k.path == current || closed_at_a_glance(qs(k.path)))
            continue;
        read_kept(k);
        if (k.error.empty() && !k.session.closed)
            return std::move(k);
    }
    return std::nullopt;
}

void Keeper::begin() {
    {
        std::lock_guard lock(shared_->m);
        shared_->targets.push_back(std::make_shared<Target>());
        shared_->due = std::min(shared_->due, Clock::now() + shared_->delay);
    }
    shared_->wake.notify_all();
}

void Keeper::take(const std::string& path) {
    const std::string absolute = QFileInfo(qs(path)).absoluteFilePath().toStdString();
    {
        std::lock_guard lock(shared_->m);
        auto& targets = shared_->targets;
        const auto ours = std::find_if(targets.begin(), targets.end(),
                                       [&](const auto& t) { return t->path == absolute; });
        if (ours != targets.end()) {
            // Let go a moment ago and not yet written: taken back with its lock.
            std::shared_ptr<Target> t = *ours;
            targets.erase(ours);
            targets.push_back(std::move(t));
            return;
        }
    }
    auto target = std::make_shared<Target>();
    target->path = absolute;
    target->lock = lock_of(absolute);
    if (!target->lock->tryLock(0) && target->lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        target->lock->getLockInfo(&pid, &host, &app);
        throw SessionError(absolute + " is open in another running copy of the program (process " +
                           std::to_string(pid) + ")");
    }
    // A lock that cannot be made (a read-only folder) is tried again before each write.
    {
        std::lock_guard lock(shared_->m);
        shared_->targets.push_back(std::move(target));
        shared_->due = std::min(shared_->due, Clock::now() + shared_->delay);
    }
    shared_->wake.notify_all();
}

void Keeper::put(const diagnosis::SessionRecord& session) {
    {
        std::lock_guard lock(shared_->m);
        Target& t = *shared_->targets.back();
        t.pending = session;
        shared_->due = std::min(shared_->due, Clock::now() + shared_->delay);
    }
    shared_->wake.notify_all();
}

void Keeper::flush() {
    std::unique_lock lock(shared_->m);
    const long asked = ++shared_->flush_asked;
    shared_->due = Clock::now();
    shared_->wake.notify_all();
    shared_->flushed.wait(lock, [&] { return shared_->flush_done >= asked; });
}

Keeper::State Keeper::state() const {
    std::lock_guard lock(shared_->m);
    return shared_->state;
}

void Keeper::on_state(std::function<void(const State&)> listener) {
    std::lock_guard lock(shared_->m);
    shared_->listener = std::move(listener);
}

void Keeper::Shared::run() {
    std::unique_lock lock(m);
    for (;;) {
        while (Clock::now() < due) {
            if (due == Clock::time_point::max())
                wake.wait(lock);
            else
                wake.wait_until(lock, due);
        }
        due = Clock::time_point::max();
        const long pass = flush_asked;
        const bool last = stop;
        // Every session with something to write gets one try, oldest first. The list may
        // change while a file is written; what was in it when the pass began is tried.
        const std::vector<std::shared_ptr<Target>> now(targets.begin(), targets.end());
        for (const std::shared_ptr<Target>& t : now) {
            if (!t->pending)
                continue;
            diagnosis::SessionRecord session = std::move(*t->pending);
            t->pending.reset();
            lock.unlock();
            const std::string error = write(*t, session);
            lock.lock();
            if (!error.empty() && !t->pending) {
                t->pending = std::move(session); // tried again, unless something newer came
                if (!last)
                    due = std::min(due, Clock::now() + kRetry);
            }
            if (error.empty()) {
                ++state.writes;
                if (targets.back() == t)
                    // In UTC: no time zone is looked up on this thread.
                    state.saved =
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
            }
            if (targets.back() == t) {
                const bool news =
                    state.ok != error.empty() || state.error != error || state.path != t->path;
                state.ok = error.empty();
                state.error = error;
                state.path = t->path;
                if (news && listener)
                    listener(state);
            }
        }
        // One let go with nothing left to write goes, and its lock with it.
        const std::shared_ptr<Target> current = targets.back();
        std::erase_if(
            targets, [&](const std::shared_ptr<Target>& t) { return t != current && !t->pending; });
        if (targets.back()->path != state.path) {
            // A new session, not yet written: nothing of the last one's state holds for it.
            state = State{true, targets.back()->path, {}, {}, state.writes};
            if (listener)
                listener(state);
        }
        flush_done = std::max(flush_done, pass);
        flushed.notify_all();
        if (last)
            break;
    }
    // Whatever could not be written is let go with its lock.
    targets.clear();
}

void Keeper::Shared::name(Target& t, const diagnosis::SessionRecord& session) {
    const std::string base = file_name(session.started);
    const QString stem = qs(base).chopped(5);
    for (int n = 1; n < 1000 && t.path.empty(); ++n) {
        const QString candidate =
            QDir(qs(folder))
                .filePath(n == 1 ? qs(base) : QStringLiteral("%1_%2.json").arg(stem).arg(n));
        if (QFileInfo::exists(candidate))
            continue;
        auto lock = lock_of(candidate.toStdString());
        if (lock->tryLock(0)) {
            t.path = candidate.toStdString();
            t.lock = std::move(lock);
        } else if (lock->error() != QLockFile::LockFailedError) {
            throw SessionError("cannot write " + folder + ": cannot make a lock file there (" +
                               (lock->error() == QLockFile::PermissionError ? "permission denied"
                                                                            : "unknown error") +
                               ")");
        }
        // Held by another copy that began in the same second: the next name.
    }
    if (t.path.empty())
        throw SessionError("cannot write " + folder + ": no free name for " + base);
}

std::string Keeper::Shared::write(Target& t, const diagnosis::SessionRecord& session) {
    try {
        if (t.path.empty()) {
            if (!QDir().mkpath(qs(folder)))
                throw SessionError("cannot write " + folder + ": the folder cannot be made");
            name(t, session);
        }
        if (!t.lock || !t.lock->isLocked()) {
            if (!t.lock)
                t.lock = lock_of(t.path);
            if (!t.lock->tryLock(0))
                throw SessionError(
                    t.lock->error() == QLockFile::LockFailedError
                        ? t.path + " is open in another running copy of the program"
                        : "cannot write " + t.path + ": cannot make its lock file (" +
                              (t.lock->error() == QLockFile::PermissionError ? "permission denied"
                                                                             : "unknown error") +
                              ")");
        }
        save_session(qs(t.path), session);
        return {};
    } catch (const SessionError& e) {
        return e.what();
    }
}

} // namespace qor::session
