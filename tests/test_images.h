// Images made on the fly for the tests that need real image bytes.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace vorla::test {

inline QByteArray encodedImage(int width, int height, const char *format = "PNG",
                               QColor color = QColor(200, 40, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small PNG whose header claims `width` by `height` pixels, with the header's checksum made
// to match, so a reader believes the size until it decodes.
inline QByteArray pngClaimingSize(quint32 width, quint32 height)
{
    QByteArray bytes = encodedImage(8, 8);
    const auto put = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    // The header chunk's CRC over its type and data.
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return bytes;
}

// A picture of one grey, which compresses to almost nothing.
inline QImage flatPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(90, 90, 90));
    return picture;
}

// A picture with detail everywhere, whose coded data is of a photo's size.
inline QImage photoLikePicture(int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x ^ y) & 0xFF, (x * 3 + y) & 0xFF, ((x >> 2) * (y >> 2)) & 0xFF);
    }
    return photo;
}

// A JPEG with detail everywhere, as a camera or a download writes it: its picture data starts
// within the first kilobyte, so a cut further on falls inside it.
inline QByteArray photoLikeJPEG(int width, int height)
{
    const QImage photo = photoLikePicture(width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    return bytes;
}

// An SVG drawing that shows the picture at `path`: Qt's SVG decoder opens whatever it names,
// a device that never answers (/dev/ptmx) or a private picture of the user's.
inline QByteArray svgShowing(const QString &path)
{
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                             "width=\"64\" height=\"64\">\n<image xlink:href=\"")
        + path.toUtf8() + QByteArrayLiteral("\" width=\"64\" height=\"64\"/>\n</svg>\n");
}

// An animation in MNG's signature whose header chunk is cut short: damaged data for libmng,
// which must never see it.
inline QByteArray damagedMng()
{
    return QByteArrayLiteral("\x8AMNG\r\n\x1A\n\x00\x00\x00\x1CMHDR\x00\x00\xFF\xFF\xFF\xFF")
        + QByteArray(64, '\xEE');
}

} // namespace vorla::test
