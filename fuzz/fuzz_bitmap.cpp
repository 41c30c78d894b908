// Every input to the picture loader ends as a picture or one of its three errors, never as a
// crash, a hang or a picture larger than the file could describe.

#include "procedure/bitmap.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QImage image = qor::decode_bitmap(bytes);
        if (image.isNull() != bytes.isEmpty())
            std::abort();
        const qint64 pixels = qint64(image.width()) * image.height();
        if (pixels > 128 * qint64(size))
            std::abort();
    } catch (const qor::ReadError&) {
    } catch (const qor::InvalidBitmap&) {
    }
    return 0;
}
