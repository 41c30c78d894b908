#pragma once

// Picture files for tests, made in a temporary folder.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "ordinary_user.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace fixtures {

// A small true-colour picture, one colour that tells which step it belongs to.
inline QImage step_picture(int step, int size = 40) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(step * 15, 255 - step * 15, 100));
    return image;
}

inline QByteArray bmp_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

inline void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// A folder with img/sh0.bmp .. img/sh15.bmp, made the current directory while it lives.
class PictureFolder {
public:
    PictureFolder() : previous_(QDir::currentPath()) {
        QDir(dir_.path()).mkdir("img");
        for (int n = 0; n <= 15; ++n)
            write_file(path(n), bmp_bytes(step_picture(n)));
        QDir::setCurrent(dir_.path());
    }
    ~PictureFolder() { QDir::setCurrent(previous_); }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    QString path(int n) const { return dir_.path() + QString("/img/sh%1.bmp").arg(n); }
    void remove_all() { QDir(dir_.path() + "/img").removeRecursively(); }
    void replace(int n, const QByteArray& bytes) { write_file(path(n), bytes); }
    // Lets other users through the folder, so that a file's own mode decides who may read it.
    void open_to_others() {
        QFile::setPermissions(dir_.path(),
                              QFile::permissions(dir_.path()) | QFile::ReadOther | QFile::ExeOther);
    }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A data folder of the test's own while it lives: $XDG_DATA_HOME points at it, so that the
// sessions kept there are this test's alone.
class DataHome {
public:
    DataHome() : old_(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", dir_.path().toUtf8()); }
    ~DataHome() { qputenv("XDG_DATA_HOME", old_); }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;
    QString sessions() const { return dir_.filePath("test-qor-cnc/sessions"); }
    // The session files, by name.
    QStringList files() const {
        return QDir(sessions()).entryList({"*.json"}, QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// While it lives, files are opened with the rights of an ordinary user: the user running the
// tests when that is not root; as root (CI), the user nobody with no other group, since root
// reads any file whatever its mode.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        groups_.resize(std::size_t(std::max(0, ::getgroups(0, nullptr))));
        groups_.resize(std::size_t(std::max(0, ::getgroups(int(groups_.size()), groups_.data()))));
        dropped_ = true;
        dropped_whole_ = ::setgroups(0, nullptr) == 0 && ::setegid(nobody_gid()) == 0 &&
                         ::seteuid(nobody_uid()) == 0;
    }
    ~AsOrdinaryUser() {
        if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0 ||
                         ::setgroups(groups_.size(), groups_.data()) != 0))
            std::abort(); // the rest of the tests would run with the wrong rights
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool ordinary() const { return ::geteuid() != 0 && (!dropped_ || dropped_whole_); }

private:
    bool dropped_ = false;
    bool dropped_whole_ = false;
    std::vector<gid_t> groups_;
};

} // namespace fixtures
