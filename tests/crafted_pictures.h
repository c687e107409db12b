// Pictures of every format the picture gate decodes beside JPEG and HEIF, made on the fly: genuine
// ones as their libraries' own encoders write them, and the crafted ones no encoder makes (image
// data running on after a frame, tags that all name one block, a logical screen far larger than
// its frame, an animation canvas its frame leaves unwritten, sizes the data cannot hold). Each is
// small and quick to make.
#pragma once

#include "jpeg_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#if defined(__SANITIZE_ADDRESS__)
#define VORLA_ALLOCATION_WATCH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLA_ALLOCATION_WATCH 1
#endif
#endif
#ifdef VORLA_ALLOCATION_WATCH
// The sanitizer allocator's own interface; gcc ships no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(
    void (*allocated)(const volatile void *, size_t), void (*freed)(const volatile void *));
size_t __sanitizer_get_current_allocated_bytes();
}
#endif

namespace vorla::test {

// A smooth picture with a little of everything: gradients in each channel, so reduced reads can
// be compared with a smooth scale of the whole.
inline QImage gradientPicture(int width, int height, bool alpha = false)
{
    QImage picture(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                (x + y) * 255 / std::max(1, width + height - 2),
                alpha ? 255 - (x * 200 / std::max(1, width - 1)) : 255);
    }
    return picture;
}

// The image a decoder is given to fill, every byte set to `fill` first: a pixel the decoder
// does not write shows as that byte.
inline std::function<QImage(QSize, QImage::Format)> filledAllocator(uchar fill)
{
    return [fill](QSize size, QImage::Format format) {
        QImage image(size, format);
        if (!image.isNull())
            std::memset(image.bits(), fill, size_t(image.sizeInBytes()));
        return image;
    };
}

// Watches the allocations of this process while it lives: the largest single block, and the most
// taken at once beyond what was taken when it started. Only an AddressSanitizer build can watch.
class AllocationWatch
{
public:
    static constexpr bool kAvailable =
#ifdef VORLA_ALLOCATION_WATCH
        true;
#else
        false;
#endif

    AllocationWatch()
    {
#ifdef VORLA_ALLOCATION_WATCH
        static const bool installed
            = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        (void)installed;
        state().baseline = qint64(__sanitizer_get_current_allocated_bytes());
        state().largest = 0;
        state().peak = 0;
        state().watching = true;
#endif
    }
    ~AllocationWatch()
    {
        state().watching = false;
    }
    AllocationWatch(const AllocationWatch &) = delete;
    AllocationWatch &operator=(const AllocationWatch &) = delete;

    qint64 largest() const
    {
        return state().largest;
    }
    qint64 peak() const
    {
        return state().peak;
    }

private:
    struct State
    {
        std::atomic<bool> watching = false;
        std::atomic<qint64> baseline = 0;
        std::atomic<qint64> largest = 0;
        std::atomic<qint64> peak = 0;
    };
    static State &state()
    {
        static State s;
        return s;
    }
#ifdef VORLA_ALLOCATION_WATCH
    static void allocated(const volatile void *, size_t size)
    {
        State &s = state();
        if (!s.watching)
            return;
        qint64 largest = s.largest;
        while (qint64(size) > largest && !s.largest.compare_exchange_weak(largest, qint64(size))) {
        }
        const qint64 now = qint64(__sanitizer_get_current_allocated_bytes()) - s.baseline;
        qint64 peak = s.peak;
        while (now > peak && !s.peak.compare_exchange_weak(peak, now)) { }
    }
    static void freed(const volatile void *) { }
#endif
};

// --- PNG -----------------------------------------------------------------------------------

// `picture` through libpng's encoder: RGB, or RGBA when the picture has alpha, interlaced (Adam7)
// when asked.
inline QByteArray pngPicture(const QImage &picture, bool interlaced = false)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows
        = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < rows.height(); ++y)
            png_write_row(png, rows.constScanLine(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// --- GIF -----------------------------------------------------------------------------------

// GIF image data for `indices`, eight-bit codes each sent as it is, the table cleared before it
// grows past nine-bit codes: what any decoder reads, in sub-blocks of 255 bytes. `tail` more
// bytes of codes follow the frame's last pixel before the end code: repeats of one long chain of
// codes when `tailValid`, else codes no table holds.
inline QByteArray gifImageData(const QByteArray &indices, qint64 tail = 0, bool tailValid = true)
{
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    int sinceClear = 0;
    const auto literal = [&](int index) {
        if (sinceClear == 0 || sinceClear == 250) {
            put(kClear);
            sinceClear = 0;
        }
        put(index);
        ++sinceClear;
    };
    for (const char index : indices)
        literal(quint8(index));
    if (tail > 0) {
        // One chain of codes, each the next the table defines and one pixel longer than the
        // last, repeated; or codes no table holds.
        while (count > 0)
            put(kClear);
        const qsizetype start = codes.size();
        put(kClear);
        if (tailValid) {
            put(0);
            for (int i = 0; i < 240; ++i)
                put(258 + i);
        } else {
            for (int i = 0; i < 8; ++i)
                put(511);
        }
        while (count > 0)
            put(kClear);
        const QByteArray run = codes.mid(start);
        while (codes.size() - start < tail)
            codes += run;
        sinceClear = 0;
    }
    put(kEnd);
    if (count > 0)
        codes.append(char(bits & 0xFF));
    QByteArray data(1, char(8));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        data += char(block.size()) + block;
    }
    return data + '\0';
}

struct GifFrame
{
    GifFrame(QImage picture, QPoint at = {}, bool interlaced = false)
        : picture(std::move(picture))
        , at(at)
        , interlaced(interlaced)
    { }
    QImage picture; // its colours drawn from the palette
    QPoint at;
    bool interlaced = false;
    int transparent = -1;
    qint64 tail = 0;
    bool tailValid = true;
};

// The palette every generated GIF uses: a 6×6×6 cube, then greys.
inline QList<QRgb> gifPalette()
{
    QList<QRgb> palette;
    for (int i = 0; i < 216; ++i)
        palette.append(qRgb((i / 36) * 51, (i / 6 % 6) * 51, (i % 6) * 51));
    while (palette.size() < 256)
        palette.append(qRgb(
            palette.size() - 216 + 100, palette.size() - 216 + 100, palette.size() - 216 + 100));
    return palette;
}

inline int gifIndex(QRgb colour)
{
    const auto level = [](int value) { return (value + 25) / 51; };
    return level(qRed(colour)) * 36 + level(qGreen(colour)) * 6 + level(qBlue(colour));
}

// `picture` with each colour replaced by the palette's nearest, as a GIF shows it.
inline QImage inGifPalette(const QImage &picture)
{
    const QList<QRgb> palette = gifPalette();
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = palette[gifIndex(line[x])];
    }
    return out;
}

inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value & 0xFF);
    return bytes;
}

inline void putLittle16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// A GIF of the given frames on a logical screen of `screen`, with the global palette.
inline QByteArray gifFile(QSize screen, const QList<GifFrame> &frames)
{
    QByteArray gif("GIF89a");
    putLittle16(gif, screen.width());
    putLittle16(gif, screen.height());
    gif += char(0xF7); // global table of 256 colours
    gif += char(0);
    gif += char(0);
    for (const QRgb colour : gifPalette())
        gif += bytesOf({ qRed(colour), qGreen(colour), qBlue(colour) });
    if (frames.size() > 1)
        gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame &frame : frames) {
        gif += QByteArray("\x21\xF9\x04", 3);
        gif += char(frame.transparent >= 0 ? 0x05 : 0x04);
        putLittle16(gif, 10);
        gif += char(std::max(frame.transparent, 0));
        gif += char(0);
        gif += char(0x2C);
        putLittle16(gif, frame.at.x());
        putLittle16(gif, frame.at.y());
        putLittle16(gif, frame.picture.width());
        putLittle16(gif, frame.picture.height());
        gif += char(frame.interlaced ? 0x40 : 0);
        QByteArray indices;
        QList<int> order;
        if (frame.interlaced) {
            for (const auto &[start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }) {
                for (int y = start; y < frame.picture.height(); y += step)
                    order.append(y);
            }
        } else {
            for (int y = 0; y < frame.picture.height(); ++y)
                order.append(y);
        }
        for (const int y : order) {
            for (int x = 0; x < frame.picture.width(); ++x)
                indices += char(gifIndex(frame.picture.pixel(x, y)));
        }
        gif += gifImageData(indices, frame.tail, frame.tailValid);
    }
    return gif + char(0x3B);
}

inline QByteArray gifPicture(const QImage &picture, bool interlaced = false)
{
    return gifFile(picture.size(), { { picture, {}, interlaced } });
}

// Two frames, the second another picture: a decoder gives the first.
inline QByteArray animatedGif(int width, int height)
{
    return gifFile(QSize(width, height),
        { { gradientPicture(width, height) },
            { gradientPicture(width, height).mirrored(true, true) } });
}

// A 1×1 GIF whose image data runs on for `bytes` more after its one pixel.
inline QByteArray gifRunningOn(qint64 bytes, bool valid = true)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(qRgb(255, 0, 0));
    GifFrame frame { pixel };
    frame.tail = bytes;
    frame.tailValid = valid;
    return gifFile(QSize(1, 1), { frame });
}

// A GIF whose logical screen is `screen` and whose one frame is a red pixel at `at`.
inline QByteArray gifScreenOverFrame(QSize screen, QPoint at = {})
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(qRgb(255, 0, 0));
    return gifFile(screen, { { pixel, at } });
}

// A GIF whose one frame declares `size` over the image data of one red pixel.
inline QByteArray gifClaimingSize(QSize size)
{
    QByteArray gif = gifScreenOverFrame(QSize(1, 1));
    const qsizetype at = gif.indexOf(char(0x2C), 13 + 768 + 8);
    const QByteArray declared
        = bytesOf({ size.width(), size.width() >> 8, size.height(), size.height() >> 8 });
    gif.replace(at + 5, 4, declared);
    gif.replace(6, 4, declared);
    return gif;
}

// --- WebP ----------------------------------------------------------------------------------

inline QByteArray webpPicture(const QImage &picture, bool lossless, int quality = 90)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    uint8_t *out = nullptr;
    size_t size = 0;
    if (lossless)
        size = WebPEncodeLosslessRGBA(
            rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), &out);
    else
        size = WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(),
            int(rgba.bytesPerLine()), float(quality), &out);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

inline QByteArray riffChunk(const char *type, const QByteArray &payload)
{
    QByteArray chunk(type, 4);
    const quint32 size = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        chunk += char((size >> (8 * i)) & 0xFF);
    chunk += payload;
    if (payload.size() % 2)
        chunk += '\0';
    return chunk;
}

inline QByteArray riffWebp(const QByteArray &chunks)
{
    QByteArray riff("RIFF");
    const quint32 size = quint32(chunks.size() + 4);
    for (int i = 0; i < 4; ++i)
        riff += char((size >> (8 * i)) & 0xFF);
    return riff + "WEBP" + chunks;
}

inline QByteArray little24(int value)
{
    return bytesOf({ value, value >> 8, value >> 16 });
}

// The image chunks (ALPH, VP8, VP8L) of a simple WebP, without its RIFF header.
inline QByteArray webpImageChunks(const QByteArray &webp)
{
    QByteArray chunks;
    for (qsizetype at = 12; at + 8 <= webp.size();) {
        const quint32 size = quint8(webp[at + 4]) | quint8(webp[at + 5]) << 8
            | quint8(webp[at + 6]) << 16 | quint32(quint8(webp[at + 7])) << 24;
        const QByteArray type = webp.mid(at, 4);
        const qsizetype next = at + 8 + qsizetype(size) + qsizetype(size % 2);
        if (type == "ALPH" || type == "VP8 " || type == "VP8L")
            chunks += webp.mid(at, next - at);
        at = next;
    }
    return chunks;
}

struct WebpFrame
{
    WebpFrame(QImage picture, QPoint at = {})
        : picture(std::move(picture))
        , at(at)
    { }
    QImage picture;
    QPoint at; // even
};

// An animation on a canvas of `canvas`, its frames lossless; the canvas has the alpha flag
// only when `alphaFlag`.
inline QByteArray animatedWebp(QSize canvas, const QList<WebpFrame> &frames, bool alphaFlag)
{
    QByteArray chunks = riffChunk("VP8X",
        bytesOf({ 0x02 | (alphaFlag ? 0x10 : 0), 0, 0, 0 }) + little24(canvas.width() - 1)
            + little24(canvas.height() - 1));
    chunks += riffChunk("ANIM", QByteArray(4, '\xFF') + QByteArray(2, '\0'));
    for (const WebpFrame &frame : frames) {
        const QByteArray header = little24(frame.at.x() / 2) + little24(frame.at.y() / 2)
            + little24(frame.picture.width() - 1) + little24(frame.picture.height() - 1)
            + little24(100) + char(0x02); // no blending with what is below
        chunks += riffChunk("ANMF", header + webpImageChunks(webpPicture(frame.picture, true)));
    }
    return riffWebp(chunks);
}

inline QByteArray animatedWebp(int width, int height)
{
    return animatedWebp(QSize(width, height),
        { { gradientPicture(width, height) },
            { gradientPicture(width, height).mirrored(true, true) } },
        false);
}

// A 64×64 animation without the alpha flag whose one frame is a red pixel.
inline QByteArray webpFrameUnderCanvas(QSize canvas = QSize(64, 64))
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(qRgb(255, 0, 0));
    return animatedWebp(canvas, { { pixel, QPoint(2, 2) } }, false);
}

// An animation whose first frame follows `chunks` empty chunks of a kind no reader knows.
inline QByteArray webpFrameAfterChunks(int chunks)
{
    const QByteArray animation = animatedWebp(16, 16);
    const qsizetype at = animation.indexOf("ANMF");
    QByteArray unknown;
    for (int i = 0; i < chunks; ++i)
        unknown += riffChunk("XTRA", {});
    const QByteArray chunksAfterHeader = animation.mid(12, at - 12) + unknown + animation.mid(at);
    return riffWebp(chunksAfterHeader);
}

// A small lossy WebP carrying an ICC profile of `profileBytes`.
inline QByteArray webpWithProfile(int width, int height, qsizetype profileBytes)
{
    const QByteArray simple = webpPicture(gradientPicture(width, height), false);
    QByteArray chunks = riffChunk(
        "VP8X", bytesOf({ 0x20, 0, 0, 0 }) + little24(width - 1) + little24(height - 1));
    chunks += riffChunk("ICCP", QByteArray(profileBytes, '\x11'));
    chunks += webpImageChunks(simple);
    return riffWebp(chunks);
}

// A lossless WebP whose header declares `width` by `height` (at most 16384 each) over the data
// of a small picture.
inline QByteArray webpClaimingSize(int width, int height)
{
    QByteArray webp = webpPicture(gradientPicture(16, 16), true);
    const qsizetype at = webp.indexOf("VP8L") + 9; // after the chunk header and signature
    quint32 bits = quint8(webp[at]) | quint8(webp[at + 1]) << 8 | quint8(webp[at + 2]) << 16
        | quint32(quint8(webp[at + 3])) << 24;
    bits = (bits & 0xF0000000u) | quint32(width - 1) | quint32(height - 1) << 14;
    for (int i = 0; i < 4; ++i)
        webp[at + i] = char((bits >> (8 * i)) & 0xFF);
    return webp;
}

// --- TIFF ----------------------------------------------------------------------------------

// `picture` through libtiff's encoder, RGB (or RGBA with unassociated alpha, or grey), in strips of
// `rowsPerStrip` or tiles of 16×16, under `compression`.
inline QByteArray tiffPicture(const QImage &picture, uint16_t compression,
    uint32_t rowsPerStrip = 16, bool tiled = false, uint16_t orientation = ORIENTATION_TOPLEFT,
    qsizetype profileBytes = 0)
{
    const bool alpha = picture.hasAlphaChannel() && compression != COMPRESSION_JPEG;
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage rows = grey
        ? picture
        : picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("picture.tif")).toLocal8Bit();
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    const int samples = grey ? 1 : alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(rows.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rows.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (profileBytes > 0) {
        const QByteArray profile(profileBytes, '\x33');
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(profileBytes), profile.constData());
    }
    if (alpha) {
        const uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    }
    const size_t pixelBytes = size_t(samples);
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        QByteArray tile(16 * 16 * qsizetype(pixelBytes), '\0');
        for (int ty = 0; ty < rows.height(); ty += 16) {
            for (int tx = 0; tx < rows.width(); tx += 16) {
                tile.fill('\0');
                for (int y = 0; y < 16 && ty + y < rows.height(); ++y) {
                    const int columns = std::min(16, rows.width() - tx);
                    std::memcpy(tile.data() + size_t(y) * 16 * pixelBytes,
                        rows.constScanLine(ty + y) + size_t(tx) * pixelBytes,
                        size_t(columns) * pixelBytes);
                }
                TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        const size_t rowBytes = size_t(rows.width()) * pixelBytes;
        QByteArray strip;
        for (uint32_t y = 0; y < uint32_t(rows.height()); y += rowsPerStrip) {
            const uint32_t count = std::min<uint32_t>(rowsPerStrip, uint32_t(rows.height()) - y);
            strip.resize(qsizetype(rowBytes * count));
            for (uint32_t r = 0; r < count; ++r)
                std::memcpy(strip.data() + r * rowBytes, rows.constScanLine(int(y + r)), rowBytes);
            TIFFWriteEncodedStrip(tiff, y / rowsPerStrip, strip.data(), tmsize_t(strip.size()));
        }
    }
    TIFFClose(tiff);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A TIFF put together entry by entry, little-endian: its image data after the header, the tags'
// values after that, then the one directory.
struct TiffEntry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray values; // raw; placed after the image data when longer than four bytes
    qint64 offset = -1; // where the values are, when they are already somewhere in the file
};

inline QByteArray tiffLittle(quint64 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline TiffEntry tiffShort(quint16 tag, quint16 value)
{
    return { tag, 3, 1, tiffLittle(value, 2) };
}

inline TiffEntry tiffLong(quint16 tag, quint32 value)
{
    return { tag, 4, 1, tiffLittle(value, 4) };
}

inline QByteArray tiffFile(
    const QByteArray &imageData, QList<TiffEntry> entries, const QByteArray &blocks = {})
{
    QByteArray file("II*\0", 4);
    file += tiffLittle(0, 4);
    const qsizetype imageAt = file.size();
    file += imageData;
    file += blocks;
    for (TiffEntry &entry : entries) {
        if (entry.values.size() <= 4 || entry.offset >= 0)
            continue;
        if (file.size() % 2)
            file += '\0';
        entry.offset = file.size();
        file += entry.values;
    }
    if (file.size() % 2)
        file += '\0';
    const qsizetype directory = file.size();
    file.replace(4, 4, tiffLittle(quint64(directory), 4));
    std::stable_sort(entries.begin(), entries.end(),
        [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
    file += tiffLittle(quint64(entries.size()), 2);
    for (const TiffEntry &entry : entries) {
        file += tiffLittle(entry.tag, 2) + tiffLittle(entry.type, 2) + tiffLittle(entry.count, 4);
        if (entry.offset >= 0)
            file += tiffLittle(quint64(entry.offset), 4);
        else
            file += entry.values + QByteArray(4 - entry.values.size(), '\0');
    }
    file += tiffLittle(0, 4);
    Q_UNUSED(imageAt);
    return file;
}

// The entries of an uncompressed RGB picture of `width` by `height` in one strip of
// `stripBytes` at offset 8.
inline QList<TiffEntry> tiffRgbEntries(quint32 width, quint32 height, quint32 stripBytes)
{
    return { tiffLong(256, width), tiffLong(257, height),
        { 258, 3, 3, tiffLittle(8, 2) + tiffLittle(8, 2) + tiffLittle(8, 2) },
        tiffShort(259, COMPRESSION_NONE), tiffShort(262, PHOTOMETRIC_RGB), tiffLong(273, 8),
        tiffShort(277, 3), tiffLong(278, height), tiffLong(279, stripBytes) };
}

// A grey 16×16 RGB TIFF whose directory also holds `tags` private tags, each naming the same
// `blockBytes` block.
inline QByteArray tiffTagsNamingOneBlock(int tags, qsizetype blockBytes)
{
    const QByteArray pixels(16 * 16 * 3, '\x80');
    QList<TiffEntry> entries = tiffRgbEntries(16, 16, quint32(pixels.size()));
    const qint64 blockAt = 8 + pixels.size();
    for (int i = 0; i < tags; ++i)
        entries.append({ quint16(40000 + i), 7, quint32(blockBytes), {}, blockAt });
    return tiffFile(pixels, entries, QByteArray(blockBytes, '\x22'));
}

// The same picture whose private tags each name a block of their own.
inline QByteArray tiffTagsNamingTheirOwnBlocks(int tags, qsizetype blockBytes)
{
    const QByteArray pixels(16 * 16 * 3, '\x80');
    QList<TiffEntry> entries = tiffRgbEntries(16, 16, quint32(pixels.size()));
    for (int i = 0; i < tags; ++i)
        entries.append(
            { quint16(40000 + i), 7, quint32(blockBytes), QByteArray(blockBytes, char(i)) });
    return tiffFile(pixels, entries);
}

// A grey 16×16 RGB TIFF with an ICC profile of `profileBytes`.
inline QByteArray tiffWithProfile(qsizetype profileBytes)
{
    const QByteArray pixels(16 * 16 * 3, '\x80');
    QList<TiffEntry> entries = tiffRgbEntries(16, 16, quint32(pixels.size()));
    entries.append({ 34675, 7, quint32(profileBytes), QByteArray(profileBytes, '\x33') });
    return tiffFile(pixels, entries);
}

// An uncompressed RGB TIFF declaring `width` by `height` over `dataBytes` of pixels.
inline QByteArray tiffClaimingSize(quint32 width, quint32 height, qsizetype dataBytes = 768)
{
    const QByteArray pixels(dataBytes, '\x80');
    return tiffFile(pixels, tiffRgbEntries(width, height, quint32(pixels.size())));
}

// An uncompressed 64×64 RGB TIFF of 64 strips, each naming all the rows' bytes.
inline QByteArray tiffStripsNamingOneBlock()
{
    const QByteArray pixels(64 * 64 * 3, '\x80');
    QByteArray offsets;
    QByteArray counts;
    for (int i = 0; i < 64; ++i) {
        offsets += tiffLittle(8, 4);
        counts += tiffLittle(quint64(pixels.size()), 4);
    }
    return tiffFile(pixels,
        { tiffLong(256, 64), tiffLong(257, 64),
            { 258, 3, 3, tiffLittle(8, 2) + tiffLittle(8, 2) + tiffLittle(8, 2) },
            tiffShort(259, COMPRESSION_NONE), tiffShort(262, PHOTOMETRIC_RGB),
            { 273, 4, 64, offsets }, tiffShort(277, 3), tiffLong(278, 1), { 279, 4, 64, counts } });
}

// A JPEG-compressed TIFF whose one strip is `jpeg`, a whole JPEG of `width` by `height` in
// YCbCr sampled 2×2, as libjpeg writes it.
inline QByteArray tiffHoldingJpeg(const QByteArray &jpeg, quint32 width, quint32 height)
{
    return tiffFile(jpeg,
        { tiffLong(256, width), tiffLong(257, height),
            { 258, 3, 3, tiffLittle(8, 2) + tiffLittle(8, 2) + tiffLittle(8, 2) },
            tiffShort(259, COMPRESSION_JPEG), tiffShort(262, PHOTOMETRIC_YCBCR), tiffLong(273, 8),
            tiffShort(277, 3), tiffLong(278, height), tiffLong(279, quint32(jpeg.size())),
            { 530, 3, 2, tiffLittle(2, 2) + tiffLittle(2, 2) } });
}

// A JPEG-compressed TIFF whose strip is a progressive JPEG repeating its scans to `scans`.
inline QByteArray tiffWithRepeatedScans(int width, int height, int scans)
{
    const QByteArray progressive = progressiveJpeg(gradientPicture(width, height));
    return tiffHoldingJpeg(withRepeatedScans(progressive, scans), quint32(width), quint32(height));
}

// A GIF whose one frame declares `width` by `height` over the image data of a single pixel.
inline QByteArray gifFrameClaimingSize(int width, int height)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(qRgb(255, 0, 0));
    QByteArray gif = gifPicture(pixel);
    // After the header, the global palette and the frame's graphic control.
    const qsizetype descriptor = 13 + 768 + 8;
    gif[descriptor + 5] = char(width & 0xFF);
    gif[descriptor + 6] = char(width >> 8);
    gif[descriptor + 7] = char(height & 0xFF);
    gif[descriptor + 8] = char(height >> 8);
    return gif;
}

// --- BMP -----------------------------------------------------------------------------------

// A BMP with a 40-byte info header, `bits` a pixel (8: a palette of 256 colours, none of them
// black), compressed as `compression` says (0 none, 1 RLE8), followed by `pixels` as stored.
inline QByteArray bmpFile(
    int width, int height, int bits, quint32 compression, const QByteArray &pixels)
{
    QByteArray file;
    const auto put = [&file](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.append(char(value >> (8 * i)));
    };
    const quint32 colours = bits <= 8 ? 1u << bits : 0;
    const quint32 offset = 14 + 40 + 4 * colours;
    file.append("BM");
    put(offset + quint32(pixels.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(quint32(width), 4);
    put(quint32(height), 4);
    put(1, 2);
    put(quint32(bits), 2);
    put(compression, 4);
    put(quint32(pixels.size()), 4);
    put(2835, 4);
    put(2835, 4);
    put(colours, 4);
    put(0, 4);
    for (quint32 i = 0; i < colours; ++i)
        put(qRgb(int(i), 255 - int(i), 64 + int(i) / 2), 4);
    return file + pixels;
}

// The rows of a BMP of `bits` 8 or 24 showing `picture`, bottom up, each padded to four bytes.
inline QByteArray bmpRows(const QImage &picture, int bits)
{
    QByteArray rows;
    const int rowBytes = (picture.width() * bits + 31) / 32 * 4;
    for (int y = picture.height() - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (bits == 8)
                row.append(char(qGray(pixel)));
            else
                row.append(char(qBlue(pixel)))
                    .append(char(qGreen(pixel)))
                    .append(char(qRed(pixel)));
        }
        rows += row + QByteArray(rowBytes - row.size(), '\0');
    }
    return rows;
}

// A genuine uncompressed BMP of `picture`, `bits` 8 or 24.
inline QByteArray genuineBmp(const QImage &picture, int bits)
{
    return bmpFile(picture.width(), picture.height(), bits, 0, bmpRows(picture, bits));
}

// An uncompressed BMP whose data holds only its first `rows` rows (its bottom ones).
inline QByteArray bmpWithRowsCutShort(const QImage &picture, int bits, int rows)
{
    const QByteArray whole = genuineBmp(picture, bits);
    const int rowBytes = (picture.width() * bits + 31) / 32 * 4;
    const int offset = 14 + 40 + (bits <= 8 ? 4 << bits : 0);
    return whole.left(offset + rows * rowBytes);
}

// An RLE8 BMP of `side` by `side` whose coded rows are `codes`.
inline QByteArray rle8Bmp(int side, const QByteArray &codes)
{
    return bmpFile(side, side, 8, 1, codes);
}

// An RLE8 BMP that ends its bitmap after one run of four pixels.
inline QByteArray rle8BmpEndingAfterOneRun(int side)
{
    return rle8Bmp(side, QByteArray("\x04\x05\x00\x01", 4));
}

// An RLE8 BMP whose one run is followed by a delta jumping outside the picture.
inline QByteArray rle8BmpJumpingOutside(int side)
{
    return rle8Bmp(side, QByteArray("\x04\x05\x00\x02\xC8\xC8\x04\x09\x00\x01", 10));
}

} // namespace vorla::test
