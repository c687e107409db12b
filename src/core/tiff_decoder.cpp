#include "core/tiff_decoder.h"

#include "core/row_reducer.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace vorla::TiffDecoder {

namespace {

// What libtiff may take in one allocation besides a strip or tile: no tag's data beyond this is
// kept (libtiff passes such a tag over with a warning).
constexpr qint64 kMaxTagMemory = 8 * 1024 * 1024;
// Tags may share a few small values; genuine files never name the same large block twice.
constexpr qint64 kMostSharedTagBytes = 64 * 1024;
// A careful encoder writes a dozen progressive scans; libtiff's own limit is a hundred.
constexpr int kMaxJpegScans = 24;
constexpr qint64 kWorkingMemory = 8 * 1024 * 1024;

enum Tag : quint16 {
    imageWidth = 256,
    imageLength = 257,
    bitsPerSample = 258,
    samplesPerPixel = 277,
    rowsPerStrip = 278,
    tileWidth = 322,
    tileLength = 323,
    stripOffsets = 273,
    stripByteCounts = 279,
    tileOffsets = 324,
    tileByteCounts = 325,
};

// What the first directory declares, as read before libtiff opens the file.
struct Directory
{
    quint64 width = 0;
    quint64 height = 0;
    quint64 bitsPerSample = 1;
    quint64 samplesPerPixel = 1;
    quint64 rowsPerStrip = 0;
    quint64 tileWidth = 0;
    quint64 tileLength = 0;
    // The most data one tag names besides the places and sizes of the strips or tiles.
    quint64 largestMetadata = 0;

    // The decoded bytes of the largest strip or tile.
    qint64 chunkBytes() const
    {
        const quint64 rows = rowsPerStrip ? std::min(rowsPerStrip, height) : height;
        const quint64 pixels = tileWidth && tileLength ? tileWidth * tileLength : width * rows;
        return qint64(std::min<quint64>(
            pixels * samplesPerPixel * ((bitsPerSample + 7) / 8), quint64(1) << 50));
    }
};

class Bytes
{
public:
    Bytes(QByteArrayView data, bool bigEndian)
        : m_data(data)
        , m_bigEndian(bigEndian)
    { }
    bool holds(quint64 at, quint64 size) const
    {
        return at <= quint64(m_data.size()) && size <= quint64(m_data.size()) - at;
    }
    quint32 number(quint64 at, int size) const
    {
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value |= quint32(quint8(m_data[qsizetype(at) + i]))
                << (8 * (m_bigEndian ? size - 1 - i : i));
        return value;
    }

private:
    QByteArrayView m_data;
    bool m_bigEndian;
};

int typeSize(quint32 type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4: // LONG
    case 9: // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5: // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default: // libtiff passes over tags of other types
        return 0;
    }
}

// The first directory, when the data its tags name lies within the file, no large block is named
// twice, and all of it adds up to no more than the file holds: libtiff keeps a copy of every tag's
// data when it opens the file.
std::optional<Directory> readDirectory(QByteArrayView data)
{
    if (data.size() < 8)
        return std::nullopt;
    const bool bigEndian = data[0] == 'M';
    const Bytes bytes(data, bigEndian);
    // Classic TIFF only: libtiff would read a BigTIFF's directory unchecked.
    if ((data[0] != 'M' && data[0] != 'I') || data[1] != data[0] || bytes.number(2, 2) != 42)
        return std::nullopt;
    const quint64 start = bytes.number(4, 4);
    if (!bytes.holds(start, 2))
        return std::nullopt;
    const quint32 entries = bytes.number(start, 2);
    if (!bytes.holds(start + 2, quint64(entries) * 12))
        return std::nullopt;
    Directory directory;
    std::vector<std::pair<quint64, quint64>> blocks; // where each tag's data starts and ends
    quint64 named = 0;
    for (quint32 i = 0; i < entries; ++i) {
        const quint64 at = start + 2 + quint64(i) * 12;
        const quint32 tag = bytes.number(at, 2);
        const quint32 type = bytes.number(at + 2, 2);
        const quint64 count = bytes.number(at + 4, 4);
        const quint64 size = count * quint64(typeSize(type));
        quint64 valueAt = at + 8;
        if (size > 4) {
            valueAt = bytes.number(at + 8, 4);
            // libtiff cannot read a tag whose data lies beyond the end, and passes it over.
            if (!bytes.holds(valueAt, size))
                continue;
            blocks.emplace_back(valueAt, valueAt + size);
            named += size;
            if (tag != stripOffsets && tag != stripByteCounts && tag != tileOffsets
                && tag != tileByteCounts)
                directory.largestMetadata = std::max(directory.largestMetadata, size);
        }
        if (count == 0 || (type != 3 && type != 4))
            continue;
        const quint64 value = bytes.number(valueAt, type == 3 ? 2 : 4);
        switch (tag) {
        case imageWidth:
            directory.width = value;
            break;
        case imageLength:
            directory.height = value;
            break;
        case bitsPerSample:
            directory.bitsPerSample = value;
            break;
        case samplesPerPixel:
            directory.samplesPerPixel = value;
            break;
        case rowsPerStrip:
            directory.rowsPerStrip = value;
            break;
        case tileWidth:
            directory.tileWidth = value;
            break;
        case tileLength:
            directory.tileLength = value;
            break;
        default:
            break;
        }
    }
    if (named > quint64(data.size()))
        return std::nullopt;
    std::sort(blocks.begin(), blocks.end());
    quint64 shared = 0;
    quint64 end = 0;
    for (const auto &[from, to] : blocks) {
        if (from < end)
            shared += std::min(end, to) - from;
        end = std::max(end, to);
    }
    if (shared > quint64(kMostSharedTagBytes))
        return std::nullopt;
    return directory;
}

// libtiff reads the file from memory, mapped so strips are not copied.
struct Source
{
    const char *data;
    toff_t size;
    toff_t at;
};

tmsize_t readSource(thandle_t handle, void *out, tmsize_t length)
{
    auto *source = static_cast<Source *>(handle);
    const toff_t count = std::min<toff_t>(toff_t(std::max<tmsize_t>(length, 0)),
        source->at < source->size ? source->size - source->at : 0);
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
    return tmsize_t(count);
}

tmsize_t writeNothing(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekSource(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<Source *>(handle);
    switch (whence) {
    case SEEK_SET:
        source->at = offset;
        break;
    case SEEK_CUR:
        source->at += offset;
        break;
    case SEEK_END:
        source->at = source->size + offset;
        break;
    default:
        return toff_t(-1);
    }
    return source->at;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sourceSize(thandle_t handle)
{
    return static_cast<Source *>(handle)->size;
}

int mapSource(thandle_t handle, void **base, toff_t *size)
{
    auto *source = static_cast<Source *>(handle);
    *base = const_cast<char *>(source->data);
    *size = source->size;
    return 1;
}

void unmapNothing(thandle_t, void *, toff_t) { }

int silent(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

class File
{
public:
    File(const QByteArray &data, qint64 maxAllocation)
        : m_source { data.constData(), toff_t(data.size()), 0 }
    {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        if (!options)
            return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxAllocation));
        TIFFOpenOptionsSetErrorHandlerExtR(options, &silent, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &silent, nullptr);
        m_tiff = TIFFClientOpenExt("picture", "r", &m_source, &readSource, &writeNothing,
            &seekSource, &closeNothing, &sourceSize, &mapSource, &unmapNothing, options);
        TIFFOpenOptionsFree(options);
    }
    ~File()
    {
        if (m_tiff)
            TIFFClose(m_tiff);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    TIFF *get() const { return m_tiff; }

private:
    Source m_source;
    TIFF *m_tiff = nullptr;
};

class RgbaImage
{
public:
    explicit RgbaImage(TIFF *tiff)
    {
        char message[1024] = {};
        m_begun = tiff && TIFFRGBAImageOK(tiff, message)
            && TIFFRGBAImageBegin(&m_image, tiff, 1, message);
        // Rows in the order they are stored, as the Orientation tag describes them.
        if (m_begun)
            m_image.req_orientation = m_image.orientation;
    }
    ~RgbaImage()
    {
        if (m_begun)
            TIFFRGBAImageEnd(&m_image);
    }
    RgbaImage(const RgbaImage &) = delete;
    RgbaImage &operator=(const RgbaImage &) = delete;

    bool isBegun() const { return m_begun; }
    TIFFRGBAImage *operator->() { return &m_image; }
    TIFFRGBAImage *get() { return &m_image; }
    QSize size() const { return QSize(int(m_image.width), int(m_image.height)); }

private:
    TIFFRGBAImage m_image {};
    bool m_begun = false;
};

QImageIOHandler::Transformations transformation(TIFF *tiff)
{
    using T = QImageIOHandler::Transformation;
    // Indexed by the Orientation tag's value, as EXIF names them.
    constexpr std::array<T, 9> turns { T::TransformationNone, T::TransformationNone,
        T::TransformationMirror, T::TransformationRotate180, T::TransformationFlip,
        T::TransformationFlipAndRotate90, T::TransformationRotate90,
        T::TransformationMirrorAndRotate90, T::TransformationRotate270 };
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation < turns.size() ? turns[orientation] : T::TransformationNone;
}

// The most decoded bytes one coded byte gives under each compression; none where there is no
// such bound.
std::optional<qint64> mostInflated(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // 128 bytes in two
    case COMPRESSION_LZW:
        return 2731; // a string of 4096 bytes in a 12-bit code
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032; // 258 bytes in two bits
    case COMPRESSION_JPEG:
        return 512; // a block of 64 samples in one bit
    default:
        return std::nullopt;
    }
}

int scanCount(QByteArrayView coded)
{
    int scans = 0;
    for (qsizetype at = coded.indexOf('\xFF'); at >= 0 && at + 1 < coded.size();
         at = coded.indexOf('\xFF', at + 1)) {
        if (coded[at + 1] == '\xDA')
            ++scans;
    }
    return scans;
}

// Whether the strips or tiles can hold the rows the picture declares, and a JPEG one repeats its
// scans no further than an encoder does.
bool holdsItsRows(TIFF *tiff, const QByteArray &data, QSize size)
{
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bits = 1;
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool jpeg = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    const quint32 chunks = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    qint64 coded = 0;
    for (quint32 i = 0; i < chunks; ++i) {
        const quint64 offset = TIFFGetStrileOffset(tiff, i);
        const quint64 count = TIFFGetStrileByteCount(tiff, i);
        if (offset >= quint64(data.size()))
            continue;
        const QByteArrayView chunk = QByteArrayView(data).sliced(
            qsizetype(offset), qsizetype(std::min<quint64>(count, quint64(data.size()) - offset)));
        coded += chunk.size();
        // Strips naming the same bytes again and again would be walked again and again.
        if (coded > data.size() || (jpeg && scanCount(chunk) > kMaxJpegScans))
            return false;
    }
    const std::optional<qint64> inflated = mostInflated(compression);
    const double rowBytes = double(size.width()) * size.height() * samples * bits / 8;
    return !inflated || rowBytes <= double(coded) * double(*inflated) + 64;
}

// A pixel whose colour is premultiplied by its alpha, unpremultiplied; a colour beyond its alpha
// (corrupt data) taken as the alpha.
QRgb unpremultiplied(int red, int green, int blue, int alpha)
{
    if (alpha == 255)
        return qRgb(red, green, blue);
    return qUnpremultiply(
        qRgba(std::min(red, alpha), std::min(green, alpha), std::min(blue, alpha), alpha));
}

// libtiff's pixels, premultiplied and packed as ABGR, as unpremultiplied ARGB.
void toArgb(uint32_t *pixels, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = unpremultiplied(
            int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
    }
}

// A strip taller than this many bytes of pixels is read a row at a time where it can be.
constexpr qint64 kLargestBand = 64 * 1024 * 1024;

// Whether libtiff's scanline interface gives the rows one at a time as the samples this decoder
// turns into pixels itself: eight-bit grey, palette or RGB, with or without alpha, stored
// together in strips whose codec decodes row by row.
bool readsRowByRow(TIFF *tiff, const TIFFRGBAImage &image)
{
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planes = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planes);
    if (TIFFIsTiled(tiff) || planes != PLANARCONFIG_CONTIG || image.bitspersample != 8)
        return false;
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
        break;
    default:
        return false;
    }
    const int colours = image.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    switch (image.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_RGB:
        return image.samplesperpixel >= colours + (image.alpha ? 1 : 0);
    default:
        return false;
    }
}

// The rows one at a time, turned into pixels as libtiff's own conversion turns them.
bool readRowByRow(TIFF *tiff, const TIFFRGBAImage &image, RowReducer &reducer)
{
    const tmsize_t lineBytes = TIFFScanlineSize(tiff);
    const int width = int(image.width);
    const int samples = image.samplesperpixel;
    if (lineBytes < tmsize_t(width) * samples)
        return false;
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    std::vector<QRgb> row(static_cast<size_t>(width));
    const int colours = image.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    for (uint32_t y = 0; y < image.height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0)
            return false;
        for (int x = 0; x < width; ++x) {
            const uint8_t *sample = line.data() + size_t(x) * size_t(samples);
            int red = sample[0];
            int green = red;
            int blue = red;
            if (image.photometric == PHOTOMETRIC_RGB) {
                green = sample[1];
                blue = sample[2];
            } else if (image.photometric == PHOTOMETRIC_PALETTE) {
                red = image.redcmap[sample[0]];
                green = image.greencmap[sample[0]];
                blue = image.bluecmap[sample[0]];
            } else if (image.photometric == PHOTOMETRIC_MINISWHITE) {
                red = green = blue = 255 - sample[0];
            }
            const int alpha = image.alpha ? sample[colours] : 255;
            row[size_t(x)] = image.alpha == EXTRASAMPLE_ASSOCALPHA
                ? unpremultiplied(red, green, blue, alpha)
                : qRgba(red, green, blue, alpha);
        }
        reducer.add(row.data());
    }
    return true;
}

// A strip, or a row of tiles, at a time, each of `band` rows.
bool readBands(TIFFRGBAImage *image, uint32_t band, RowReducer &reducer)
{
    std::vector<uint32_t> raster(size_t(image->width) * band);
    for (uint32_t y = 0; y < image->height; y += band) {
        const uint32_t rows = std::min(band, image->height - y);
        image->row_offset = int(y);
        image->col_offset = 0;
        if (!TIFFRGBAImageGet(image, raster.data(), image->width, rows))
            return false;
        for (uint32_t r = 0; r < rows; ++r) {
            uint32_t *row = raster.data() + size_t(r) * image->width;
            toArgb(row, int(image->width));
            reducer.add(reinterpret_cast<const QRgb *>(row));
        }
    }
    return true;
}

} // namespace

std::optional<PictureHeader> header(const QByteArray &data)
{
    if (!readDirectory(data))
        return std::nullopt;
    const File file(data, kMaxTagMemory);
    RgbaImage image(file.get());
    if (!image.isBegun() || image.size().isEmpty())
        return std::nullopt;
    return PictureHeader { image.size(), transformation(file.get()) };
}

DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate)
{
    DecodedPicture result;
    const std::optional<Directory> directory = readDirectory(data);
    if (!directory)
        return result;
    if (directory->width * directory->height > quint64(limits.maxPixels)) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    const qint64 chunkBytes = directory->chunkBytes();
    if (chunkBytes + kWorkingMemory > limits.maxMemory) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    // libtiff is let take a strip or tile whole, and no tag as large: a larger one it passes
    // over, one that large is refused here.
    const qint64 maxAllocation = std::max(kMaxTagMemory, chunkBytes + (qint64(1) << 20));
    if (directory->largestMetadata > quint64(kMaxTagMemory)
        && directory->largestMetadata <= quint64(maxAllocation))
        return result;
    const File file(data, maxAllocation);
    RgbaImage rgba(file.get());
    if (!rgba.isBegun())
        return result;
    const QSize stored = rgba.size();
    if (const std::optional<DecodeOutcome> refused = sizeRefusal(stored, size, limits)) {
        result.outcome = *refused;
        return result;
    }

    uint32_t band = 0;
    if (TIFFIsTiled(file.get()))
        TIFFGetField(file.get(), TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(file.get(), TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<uint32_t>(band, 1, uint32_t(stored.height()));
    const qint64 chunk
        = TIFFIsTiled(file.get()) ? TIFFTileSize64(file.get()) : TIFFStripSize64(file.get());
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_COMPRESSION, &compression);
    // libjpeg holds a progressive strip's coefficients whole: six bytes a pixel at most.
    const qint64 coefficients = compression == COMPRESSION_JPEG
        ? qint64(
              TIFFIsTiled(file.get()) ? uint64_t(directory->tileWidth) : uint64_t(stored.width()))
            * band * 6
        : 0;
    const qint64 fixedMemory = qint64(size.width()) * size.height() * 4
        + RowReducer::workingMemory(stored.width(), size) + kWorkingMemory;
    const qint64 bandMemory = qint64(stored.width()) * band * 4 + chunk * 2 + coefficients;
    // A strip too large to take whole is read a row at a time where its samples allow.
    const bool rowByRow = (qint64(stored.width()) * band * 4 > kLargestBand
                              || fixedMemory + bandMemory > limits.maxMemory)
        && readsRowByRow(file.get(), *rgba.get());
    const qint64 memory = fixedMemory
        + (rowByRow ? qint64(TIFFScanlineSize64(file.get())) + qint64(stored.width()) * 4
                    : bandMemory);
    if (memory > limits.maxMemory) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    if (!holdsItsRows(file.get(), data, stored))
        return result;

    QImage image
        = pictureTarget(size, rgba->alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, allocate);
    if (image.isNull()) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    RowReducer reducer(stored.width(), stored.height(), image);
    if (!(rowByRow ? readRowByRow(file.get(), *rgba.get(), reducer)
                   : readBands(rgba.get(), band, reducer)))
        return result;
    result.image = std::move(image);
    result.outcome = DecodeOutcome::decoded;
    return result;
}

} // namespace vorla::TiffDecoder
