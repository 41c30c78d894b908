#pragma once

// What an ordinary user meets, whoever runs the tests. A user who is not root is one already:
// the part runs as that user, as it is. Root (CI) runs it as the user nobody, and a program
// run so must lie where nobody can reach it: where it was built if nobody gets there, else in
// a private copy in the temporary folder. Whatever nobody still cannot reach is said by name.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

inline bool running_as_root() {
    return ::geteuid() == 0;
}

// The user nobody and its group, as this system numbers them.
inline uid_t nobody_uid() {
    const passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}
inline gid_t nobody_gid() {
    const passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_gid : 65534;
}

// Whether the user nobody, with no other group, may do `need` ('r', 'w' or 'x') to what st
// describes.
inline bool nobody_may(const struct stat& st, char need) {
    const mode_t owner = need == 'r' ? S_IRUSR : need == 'w' ? S_IWUSR : S_IXUSR;
    if (st.st_uid == nobody_uid())
        return st.st_mode & owner;
    if (st.st_gid == nobody_gid())
        return st.st_mode & (owner >> 3);
    return st.st_mode & (owner >> 6);
}

inline QString mode_text(const QString& path, const struct stat& st) {
    const passwd* pw = ::getpwuid(st.st_uid);
    const group* gr = ::getgrgid(st.st_gid);
    return QStringLiteral("%1 is mode %2, owner %3:%4")
        .arg(path)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
        .arg(pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid))
        .arg(gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(st.st_gid));
}

// Why the ordinary user cannot do `need` ('r', 'w' or 'x') to path, every folder on the way
// searched first; empty when it can. Root asks for nobody, anyone else for themselves.
inline QString unreachable(const QString& path, char need) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString who =
        running_as_root() ? QStringLiteral("the user nobody") : QStringLiteral("this user");
    const auto refused = [&](const QString& at, const QString& what) {
        struct stat st {};
        const QString mode =
            ::stat(QFile::encodeName(at).constData(), &st) == 0 ? mode_text(at, st) : at;
        return QStringLiteral("%1 cannot %2 %3: %4").arg(who, what, absolute, mode);
    };
    const auto may = [](const QString& at, char n) {
        if (!running_as_root())
            return ::access(QFile::encodeName(at).constData(), n == 'r'   ? R_OK
                                                               : n == 'w' ? W_OK
                                                                          : X_OK) == 0;
        struct stat st {};
        return ::stat(QFile::encodeName(at).constData(), &st) == 0 && nobody_may(st, n);
    };
    QString at;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        if (!may(at, 'x'))
            return refused(at, QStringLiteral("reach"));
    }
    if (!QFileInfo::exists(absolute))
        return QStringLiteral("%1 does not exist").arg(absolute);
    if (!may(absolute, need))
        return refused(absolute, need == 'r'   ? QStringLiteral("read")
                                 : need == 'w' ? QStringLiteral("write")
                                               : QStringLiteral("run or enter"));
    return {};
}

// In a child process before it starts the program: root becomes nobody, with no other group;
// anyone else stays who they are. System calls only, safe between fork and exec.
inline bool drop_to_ordinary_user(uid_t uid, gid_t gid) {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// A program, and the folder it works in, where the ordinary user can run them.
class OrdinaryProgram {
public:
    // workdir: the folder it starts in; beside: the folders of workdir it reads (copied with
    // it when it has to move).
    explicit OrdinaryProgram(const QString& program, const QString& workdir = {},
                             const QStringList& beside = {})
        : program_(program), workdir_(workdir), uid_(nobody_uid()), gid_(nobody_gid()) {
        problem_ = check(beside);
        if (problem_.isEmpty() || !running_as_root())
            return;
        // Root, and nobody cannot get at the build: a private copy in the temporary folder.
        copy_ = std::make_unique<QTemporaryDir>();
        const QString root = copy_->path();
        QFile::setPermissions(root, QFile::permissions(root) | QFile::ReadOther | QFile::ExeOther);
        const QString copied = root + QLatin1Char('/') + QFileInfo(program).fileName();
        if (!QFile::copy(program, copied)) {
            problem_ = QStringLiteral("cannot copy %1 to %2").arg(program, copied);
            return;
        }
        QFile::setPermissions(copied,
                              QFile::permissions(copied) | QFile::ReadOther | QFile::ExeOther);
        program_ = copied;
        if (!workdir.isEmpty()) {
            workdir_ = root + QStringLiteral("/work");
            for (const QString& folder : beside)
                copy_folder(QDir(workdir).filePath(folder), QDir(workdir_).filePath(folder));
            open_tree(workdir_);
        }
        problem_ = check(beside);
    }

    // Where to start it from.
    const QString& program() const { return program_; }
    const QString& workdir() const { return workdir_; }
    // What the user who runs it cannot reach; empty when nothing.
    const QString& problem() const { return problem_; }
    // For QProcess::setChildProcessModifier: becomes the ordinary user.
    bool drop() const { return drop_to_ordinary_user(uid_, gid_); }
    // Makes folder the ordinary user's own, as their data folder is; what stops them, if
    // anything.
    QString give(const QString& folder) const {
        if (running_as_root() && ::chown(QFile::encodeName(folder).constData(), uid_, gid_) != 0)
            return QStringLiteral("cannot give %1 to the user nobody").arg(folder);
        return unreachable(folder, 'w');
    }

private:
    QString check(const QStringList& beside) const {
        QString problem = unreachable(program_, 'x');
        if (problem.isEmpty() && !workdir_.isEmpty())
            problem = unreachable(workdir_, 'x');
        for (const QString& folder : beside)
            if (problem.isEmpty())
                problem = unreachable(QDir(workdir_).filePath(folder), 'x');
        return problem;
    }
    static void copy_folder(const QString& from, const QString& to) {
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = to + path.mid(from.size());
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
    }
    // Folders open to be searched and read, files to be read.
    static void open_tree(const QString& root) {
        const auto open = [](const QString& path, bool dir) {
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther |
                                            (dir ? QFile::ExeOther : QFile::Permissions()));
        };
        open(root, true);
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            open(path, it.fileInfo().isDir());
        }
    }

    QString program_;
    QString workdir_;
    QString problem_;
    uid_t uid_;
    gid_t gid_;
    std::unique_ptr<QTemporaryDir> copy_;
};

} // namespace fixtures
