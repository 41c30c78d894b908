#pragma once

#include <QImage>
#include <QString>

#include <stdexcept>
#include <string>

namespace qor {

// The three ways a picture file can fail to load; each carries the text shown to the user.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file cannot be opened or read at all: names the file and the system's reason.
class FileOpenError : public PictureError {
public:
    using PictureError::PictureError;
};
// The file ends before its headers or its pixel data do.
class ReadError : public PictureError {
public:
    using PictureError::PictureError;
};
// Anything else that is not a Windows bitmap.
class InvalidBitmap : public PictureError {
public:
    using PictureError::PictureError;
};

// Reads a Windows bitmap. A zero-length file is an empty picture, not an error.
QImage load_bitmap(const QString& path);

// The same checks on bytes already in memory.
QImage decode_bitmap(const QByteArray& bytes);

} // namespace qor
