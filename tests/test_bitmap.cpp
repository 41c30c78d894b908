/*
 * Checks that bitmap bytes or a bitmap path give a picture, a null image or the right exception.
 * The helpers build sample files in memory, the data table pairs whole and damaged copies with an
 * expected outcome, and one test function runs each row through decode_bitmap. The remaining tests
 * go through load_bitmap with files in temporary directories, covering failures to open and a file
 * of no bytes.
 */
#include "fixtures.h"
#include "procedure/bitmap.h"

#include <QtTest>

#include <unistd.h>

using namespace qor;

// Empty stands for a null image returned without an exception; ReadError and Invalid stand for the
// two exception types that decode() catches.
enum class Outcome { Picture, Empty, ReadError, Invalid };
// Lets an Outcome travel through the test table, and has to stand outside any namespace.
Q_DECLARE_METATYPE(Outcome)

namespace {

// A picture with no two rows or columns alike, in the given pixel format.
QImage picture_of_format(QImage::Format format, int w = 13, int h = 7) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 19, y * 37, (x + y) * 11));
    return image.convertToFormat(format);
}

QByteArray bmp_of_format(QImage::Format format, int w = 13, int h = 7) {
    return fixtures::bmp_bytes(picture_of_format(format, w, h));
}

// Overwrites four bytes in place, low byte first: 1078 at offset 10 becomes 36 04 00 00 in hex.
// Patching a field this way leaves the file's length unchanged.
void put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// An 8-bit run-length file: 4 x 2 pixels in runs, declared data size 8 bytes. Rows are
// stored bottom up: the bottom row is grey 7, the top row grey 9.
QByteArray rle8() {
    QByteArray b(14 + 40 + 256 * 4, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 14 + 40 + 256 * 4);
    put32(b, 14, 40);
    put32(b, 18, 4);
    put32(b, 22, 2);
    b[26] = 1;
    b[28] = 8;
    put32(b, 30, 1);
    put32(b, 34, 8);
    for (int i = 0; i < 256; ++i)
        put32(b, 54 + i * 4, quint32(i * 0x010101));
    // Count and value pairs: four pixels of 7, end of row, four pixels of 9, end of bitmap. The
    // explicit length in the append matters because the data contains zero bytes.
    const char data[] = {4, 7, 0, 0, 4, 9, 0, 1};
    b.append(data, 8);
    // Must follow the append so that the stored file size includes the run data.
    put32(b, 2, quint32(b.size()));
    return b;
}

} // namespace

class TestBitmap : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void missing_file_names_it();
    void directory_cannot_be_opened();
    void unreadable_file();
    void zero_length_is_empty_picture();
};

void TestBitmap::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QImage>("picture"); // what a picture must decode to, pixel for pixel

    const QByteArray rgb24 = bmp_of_format(QImage::Format_RGB888);
    const QByteArray indexed = bmp_of_format(QImage::Format_Indexed8);
    const QByteArray mono = bmp_of_format(QImage::Format_Mono, 33, 3);
    const QByteArray argb = bmp_of_format(QImage::Format_ARGB32);

    // QImage counts rows from the top, so the run of 7s stored first belongs in row 1.
    QImage grey(4, 2, QImage::Format_RGB32);
    grey.fill(qRgb(9, 9, 9));
    for (int x = 0; x < 4; ++x)
        grey.setPixel(x, 1, qRgb(7, 7, 7));
    // Expected pictures go through the same format conversion as the encoded ones, so colours lost
    // in the indexed and 1-bit formats are lost equally on both sides.
    QTest::newRow("24-bit") << rgb24 << Outcome::Picture
                            << picture_of_format(QImage::Format_RGB888);
    QTest::newRow("8-bit indexed")
        << indexed << Outcome::Picture << picture_of_format(QImage::Format_Indexed8);
    QTest::newRow("1-bit") << mono << Outcome::Picture
                           << picture_of_format(QImage::Format_Mono, 33, 3);
    QTest::newRow("32-bit") << argb << Outcome::Picture << picture_of_format(QImage::Format_ARGB32);
    QTest::newRow("8-bit run-length") << rle8() << Outcome::Picture << grey;
    QTest::newRow("empty") << QByteArray() << Outcome::Empty << QImage();

    QTest::newRow("cut in file header") << rgb24.left(9) << Outcome::ReadError << QImage();
    QTest::newRow("cut before header size") << rgb24.left(16) << Outcome::ReadError << QImage();
    QTest::newRow("cut in info header") << rgb24.left(30) << Outcome::ReadError << QImage();
    QTest::newRow("cut in palette") << indexed.left(54 + 100) << Outcome::ReadError << QImage();
    // A 24-bit row of 13 pixels takes 39 bytes and is padded to 40, so the missing byte is only
    // padding, yet the file must still count as cut short.
    QTest::newRow("cut in pixels, 24-bit")
        << rgb24.left(rgb24.size() - 1) << Outcome::ReadError << QImage();
    QTest::newRow("cut in pixels, 8-bit")
        << indexed.left(indexed.size() - 5) << Outcome::ReadError << QImage();
    QTest::newRow("cut in run-length data")
        << rle8().left(rle8().size() - 1) << Outcome::ReadError << QImage();

    QTest::newRow("text file") << QByteArray("this is not a picture at all\n") << Outcome::Invalid
                               << QImage();
    // Five bytes cannot fill the 14-byte file header, so this is a read error, while the 29-byte
    // text above gets past that length and is rejected for its content.
    QTest::newRow("short text file") << QByteArray("hello") << Outcome::ReadError << QImage();
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buf, "PNG");
    }
    QTest::newRow("png") << png << Outcome::Invalid << QImage();
    // From here each row alters a copy of the good 24-bit file, leaving the other header fields
    // valid so that the changed ones decide the outcome.
    QByteArray bad_header = rgb24;
    put32(bad_header, 14, 41);
    QTest::newRow("unknown header size") << bad_header << Outcome::Invalid << QImage();
    QByteArray bad_bits = rgb24;
    bad_bits[28] = 7;
    QTest::newRow("7 bits per pixel") << bad_bits << Outcome::Invalid << QImage();
    QByteArray zero_width = rgb24;
    put32(zero_width, 18, 0);
    QTest::newRow("zero width") << zero_width << Outcome::Invalid << QImage();
    QByteArray huge = rgb24;
    put32(huge, 18, 1000000);
    put32(huge, 22, 1000000);
    QTest::newRow("huge size, little data") << huge << Outcome::Invalid << QImage();
    QByteArray wide = rgb24;
    put32(wide, 18, 4000);
    // 4000 x 7 pixels need 84000 bytes of data, far more than the file has, but the size is
    // plausible enough to be reported as a short read, unlike the million-square picture above.
    QTest::newRow("wider than its data") << wide << Outcome::ReadError << QImage();
    QByteArray bad_compression = rgb24;
    put32(bad_compression, 30, 1);
    QTest::newRow("run-length on 24 bits") << bad_compression << Outcome::Invalid << QImage();
}

void TestBitmap::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    QFETCH(QImage, picture);
    Outcome got = Outcome::Picture;
    QImage image;
    try {
        image = decode_bitmap(bytes);
        got = image.isNull() ? Outcome::Empty : Outcome::Picture;
    } catch (const ReadError& e) {
        // A mismatch here returns from the test at once. Exceptions of other types are not caught
        // and fail the row.
        QCOMPARE(QString(e.what()), "Stream read error");
        got = Outcome::ReadError;
    } catch (const InvalidBitmap& e) {
        QCOMPARE(QString(e.what()), "Bitmap image is not valid");
        got = Outcome::Invalid;
    }
    QCOMPARE(got, outcome);
    if (outcome == Outcome::Picture) {
        QVERIFY(image.width() > 0 && image.height() > 0);
        // Bounds the picture by the input length: a 334-byte file may give at most 681360 pixels.
        // The 64-bit arithmetic keeps the products from overflowing int.
        QVERIFY(qint64(image.width()) * image.height() <= qint64(bytes.size()) * 8 * 255);
        // Both sides are brought to one format, so the decoder is free to choose its own pixel
        // format.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
                 picture.convertToFormat(QImage::Format_RGB32));
    }
}

void TestBitmap::missing_file_names_it() {
    QTemporaryDir dir;
    // The img directory is never created, so the parent is missing as well as the file.
    const QString path = dir.path() + "/img/sh3.bmp";
    try {
        load_bitmap(path);
        QFAIL("loaded a missing file");
    } catch (const FileOpenError& e) {
        QCOMPARE(QString(e.what()), "Cannot open file \"" + path + "\". No such file or directory");
    }
}

void TestBitmap::directory_cannot_be_opened() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sh4.bmp");
    QVERIFY_THROWS_EXCEPTION(FileOpenError, load_bitmap(dir.path() + "/sh4.bmp"));
}

void TestBitmap::unreadable_file() {
    QTemporaryDir dir;
    // A temporary directory is open to its owner alone. Without the right to pass through it,
    // another user would be refused at the directory and the file's own permissions would go
    // untested.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther);
    const QString path = dir.path() + "/sh5.bmp";
    fixtures::write_file(path, bmp_of_format(QImage::Format_RGB888));
    // Permissions are cleared only after writing, since they would also block the write.
    QFile::setPermissions(path, QFileDevice::Permissions());
    try {
        fixtures::AsOrdinaryUser user;
        // Root can read a file whatever its permission bits, so the test has to confirm an
        // ordinary user before loading. The guard ends with the try block, before the temporary
        // directory is removed.
        QVERIFY(user.ordinary());
        load_bitmap(path);
        QFAIL("read a file without read permission");
    } catch (const FileOpenError& e) {
        QVERIFY(QString(e.what()).endsWith("Permission denied"));
    }
}

void TestBitmap::zero_length_is_empty_picture() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/sh0.bmp";
    fixtures::write_file(path, QByteArray());
    // The path counterpart of the "empty" row: no bytes must give a null image, not a read error.
    QVERIFY(load_bitmap(path).isNull());
}

// QImage works without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestBitmap)
#include "test_bitmap.moc"
