#include "procedure/bitmap.h"

#include <QByteArray>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qor {
namespace {

constexpr const char* kReadError = "Stream read error";
constexpr const char* kInvalid = "Bitmap image is not valid";

// Largest side we accept; Qt would try to allocate whatever the header asks for.
constexpr std::int64_t kMaxSide = 16384;
constexpr std::int64_t kPixelsPerRunByte = 128;

std::uint32_t u16(const QByteArray& b, qsizetype at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

std::uint32_t u32(const QByteArray& b, qsizetype at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

// Checks what the headers declare against the file's length before Qt sees it: Qt's reader
// quietly returns a partial picture for a file cut short in its pixel data.
void check_layout(const QByteArray& b) {
    const std::int64_t size = b.size();
    if (size < 14)
        throw ReadError(kReadError);
    if (b[0] != 'B' || b[1] != 'M')
        throw InvalidBitmap(kInvalid);
    const std::int64_t offset = u32(b, 10);
    if (size < 18)
        throw ReadError(kReadError);
    const std::int64_t header = u32(b, 14);
    const bool core = header == 12;
    if (!core && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
        throw InvalidBitmap(kInvalid);
    if (size < 14 + header)
        throw ReadError(kReadError);

    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = 0, image_size = 0, colours_used = 0;
    if (core) {
        width = u16(b, 18);
        height = u16(b, 20);
        planes = u16(b, 22);
        bits = u16(b, 24);
    } else {
        width = static_cast<std::int32_t>(u32(b, 18));
        height = static_cast<std::int32_t>(u32(b, 22));
        planes = u16(b, 26);
        bits = u16(b, 28);
        compression = u32(b, 30);
        image_size = u32(b, 34);
        colours_used = u32(b, 46);
    }
    const std::int64_t rows = height < 0 ? -height : height;
    if (planes != 1 || width <= 0 || rows == 0 || width > kMaxSide || rows > kMaxSide)
        throw InvalidBitmap(kInvalid);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw InvalidBitmap(kInvalid);
    const bool rle = compression == 1 || compression == 2;
    const bool fields = compression == 3;
    if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        (fields && bits != 16 && bits != 32) || (rle && height < 0))
        throw InvalidBitmap(kInvalid);

    std::int64_t end = 14 + header;
    if (fields && header == 40)
        end += 12; // the three channel masks follow a plain info header
    if (bits <= 8) {
        const std::int64_t full = std::int64_t{1} << bits;
        const std::int64_t colours =
            colours_used == 0 ? full : std::min<std::int64_t>(colours_used, full);
        end += colours * (core ? 3 : 4);
    }
    if (size < end)
        throw ReadError(kReadError);

    // Pixel data starts at the declared offset, or right after the palette if that is earlier.
    const std::int64_t data = std::max(offset, end);
    const std::int64_t stride = ((width * bits + 31) / 32) * 4;
    const std::int64_t need = rle ? image_size : stride * rows;
    if (size < data + need)
        throw ReadError(kReadError);
    // A run-length pair describes at most 255 pixels; a picture far larger than its runs could
    // fill is not a real bitmap, and decoding it would only allocate memory.
    const std::int64_t runs = image_size ? image_size : size - std::min(size, data);
    if (rle && width * rows > kPixelsPerRunByte * runs)
        throw InvalidBitmap(kInvalid);
}

} // namespace

QImage decode_bitmap(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QImage();
    check_layout(bytes);
    QImage image = QImage::fromData(bytes, "BMP");
    if (image.isNull())
        throw InvalidBitmap(kInvalid);
    return image;
}

QImage load_bitmap(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    auto cannot_open = [&](int err) {
        return FileOpenError("Cannot open file \"" + path.toStdString() + "\". " +
                             std::strerror(err));
    };
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw cannot_open(errno);
    // Closed on every way out, the throws included.
    const std::unique_ptr<const int, void (*)(const int*)> closer(
        &fd, [](const int* f) { ::close(*f); });
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw cannot_open(errno);
    if (S_ISDIR(st.st_mode))
        throw cannot_open(EISDIR);
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw cannot_open(errno);
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
        if (bytes.size() > (std::int64_t{1} << 30))
            throw InvalidBitmap(kInvalid);
    }
    return decode_bitmap(bytes);
}

} // namespace qor
