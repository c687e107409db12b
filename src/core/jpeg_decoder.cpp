#include "core/jpeg_decoder.h"

#include "core/image_util.h"

#include <QTransform>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <cstring>

#include <jpeglib.h>

namespace vorla::JpegDecoder {

namespace {

// A genuine progressive photo has about ten scans, an elaborate one a few dozen, and each scan
// walks every block of the picture however little data it holds. So the blocks walked are held
// to about forty passes over a 64 MP photo: a picture may have more scans the smaller it is,
// never fewer than a careful encoder writes, and never more than the 500 libjpeg-turbo's own
// tools allow.
constexpr qint64 kMaxScanBlocks = qint64(64) << 20;
constexpr int kMinScans = 24;
constexpr int kMaxScans = 500;

// What the decoder needs besides its coefficients: tables and buffers of a few rows.
constexpr qint64 kWorkingMemory = 16 * 1024 * 1024;

// libjpeg leaves a failed call by longjmp, which must cross only C frames and the small
// functions below, whose locals are all trivial: every C++ object is made outside them.
struct ErrorManager
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool warned;
};

struct ScanLimit
{
    jpeg_progress_mgr manager;
    int maxScans;
    bool exceeded;
};

struct Session
{
    jpeg_decompress_struct info;
    ErrorManager error;
    ScanLimit scans;
};

void leave(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings (level -1) are corrupt or missing data, which the decoder fills in; the rest is
// tracing.
void note(j_common_ptr info, int level)
{
    if (level < 0)
        reinterpret_cast<ErrorManager *>(info->err)->warned = true;
}

void silent(j_common_ptr) { }

// Called for every row of blocks the decoder absorbs, so a scan beyond the limit is refused
// as it starts.
void countScans(j_common_ptr common)
{
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    auto *limit = reinterpret_cast<ScanLimit *>(common->progress);
    if (info->input_scan_number > limit->maxScans) {
        limit->exceeded = true;
        leave(common);
    }
}

bool readHeader(Session *session, const unsigned char *data, unsigned long size)
{
    if (setjmp(session->error.jump))
        return false;
    jpeg_create_decompress(&session->info);
    jpeg_mem_src(&session->info, data, size);
    jpeg_save_markers(&session->info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&session->info, TRUE) == JPEG_HEADER_OK;
}

bool calculateOutput(Session *session)
{
    if (setjmp(session->error.jump))
        return false;
    jpeg_calc_output_dimensions(&session->info);
    return true;
}

bool readRows(Session *session, unsigned char *pixels, size_t bytesPerLine)
{
    if (setjmp(session->error.jump))
        return false;
    if (!jpeg_start_decompress(&session->info))
        return false;
    while (session->info.output_scanline < session->info.output_height) {
        JSAMPROW row = pixels + size_t(session->info.output_scanline) * bytesPerLine;
        if (jpeg_read_scanlines(&session->info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&session->info);
    return true;
}

class Decompressor
{
public:
    Decompressor()
    {
        std::memset(&m_session, 0, sizeof m_session);
        m_session.info.err = jpeg_std_error(&m_session.error.manager);
        m_session.error.manager.error_exit = &leave;
        m_session.error.manager.emit_message = &note;
        m_session.error.manager.output_message = &silent;
        m_session.scans.manager.progress_monitor = &countScans;
        m_session.scans.maxScans = kMaxScans;
    }
    ~Decompressor() { jpeg_destroy_decompress(&m_session.info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    Session *operator->() { return &m_session; }
    Session *get() { return &m_session; }

private:
    Session m_session;
};

quint32 readNumber(const uchar *at, int size, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(at[i]) << (8 * (bigEndian ? size - 1 - i : i));
    return value;
}

// The orientation the first EXIF block names in its first directory, as cameras write it.
QImageIOHandler::Transformations orientation(const jpeg_decompress_struct &info)
{
    for (const jpeg_marker_struct *marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 14
            || std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        const uchar *tiff = marker->data + 6;
        const quint32 length = marker->data_length - 6;
        bool bigEndian = false;
        if (std::memcmp(tiff, "MM", 2) == 0)
            bigEndian = true;
        else if (std::memcmp(tiff, "II", 2) != 0)
            return QImageIOHandler::TransformationNone;
        if (readNumber(tiff + 2, 2, bigEndian) != 42)
            return QImageIOHandler::TransformationNone;
        const quint32 directory = readNumber(tiff + 4, 4, bigEndian);
        if (directory > length || length - directory < 2)
            return QImageIOHandler::TransformationNone;
        const quint32 entries = readNumber(tiff + directory, 2, bigEndian);
        for (quint32 i = 0; i < entries; ++i) {
            const quint64 at = quint64(directory) + 2 + quint64(i) * 12;
            if (at + 12 > length)
                break;
            if (readNumber(tiff + at, 2, bigEndian) != 0x0112)
                continue;
            switch (readNumber(tiff + at + 8, 2, bigEndian)) {
            case 2:
                return QImageIOHandler::TransformationMirror;
            case 3:
                return QImageIOHandler::TransformationRotate180;
            case 4:
                return QImageIOHandler::TransformationFlip;
            case 5:
                return QImageIOHandler::TransformationFlipAndRotate90;
            case 6:
                return QImageIOHandler::TransformationRotate90;
            case 7:
                return QImageIOHandler::TransformationMirrorAndRotate90;
            case 8:
                return QImageIOHandler::TransformationRotate270;
            default:
                return QImageIOHandler::TransformationNone;
            }
        }
        return QImageIOHandler::TransformationNone;
    }
    return QImageIOHandler::TransformationNone;
}

qint64 blockCount(const jpeg_decompress_struct &info)
{
    qint64 blocks = 0;
    for (int i = 0; i < info.num_components; ++i)
        blocks += qint64(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
    return blocks;
}

// Adobe's CMYK, stored inverted, as Qt's own reader converts it.
void convertCmyk(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const auto *in = reinterpret_cast<const uchar *>(line);
        for (int x = 0; x < image.width(); ++x) {
            const int k = in[4 * x + 3];
            line[x] = qRgb(k * in[4 * x] / 255, k * in[4 * x + 1] / 255, k * in[4 * x + 2] / 255);
        }
    }
}

} // namespace

std::optional<Header> header(const QByteArray &data)
{
    Decompressor decompressor;
    if (data.isEmpty()
        || !readHeader(decompressor.get(), reinterpret_cast<const uchar *>(data.constData()),
            static_cast<unsigned long>(data.size())))
        return std::nullopt;
    const jpeg_decompress_struct &info = decompressor->info;
    return Header { QSize(int(info.image_width), int(info.image_height)), orientation(info) };
}

Decoded decode(const QByteArray &data, int numerator, int denominator, const Limits &limits,
    const Allocator &allocate)
{
    Decoded result;
    Decompressor decompressor;
    if (data.isEmpty()
        || !readHeader(decompressor.get(), reinterpret_cast<const uchar *>(data.constData()),
            static_cast<unsigned long>(data.size())))
        return result;
    jpeg_decompress_struct &info = decompressor->info;
    result.header = { QSize(int(info.image_width), int(info.image_height)), orientation(info) };
    if (qint64(info.image_width) * info.image_height > limits.maxPixels) {
        result.outcome = Outcome::tooLarge;
        return result;
    }
    // Every block of every component costs at least one bit of coded data; the data the frame
    // is followed by must hold at least that much.
    const qint64 blocks = blockCount(info);
    if (blocks > qint64(info.src->bytes_in_buffer) * 8)
        return result;

    info.scale_denom = unsigned(std::clamp(denominator, 1, 8));
    info.scale_num = unsigned(std::clamp(numerator, 1, int(info.scale_denom)));
    info.dct_method = JDCT_ISLOW;
    QImage::Format format = QImage::Format_RGB32;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        break;
    default:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.out_color_space = JCS_EXT_BGRA;
#else
        info.out_color_space = JCS_EXT_ARGB;
#endif
        break;
    }
    if (!calculateOutput(decompressor.get()))
        return result;
    if (info.output_components != (format == QImage::Format_Grayscale8 ? 1 : 4))
        return result;

    // A multi-scan picture holds every coefficient of the whole picture, two bytes each.
    const qint64 coefficients
        = jpeg_has_multiple_scans(&info) ? blocks * qint64(sizeof(JBLOCK)) : 0;
    const QSize size(int(info.output_width), int(info.output_height));
    const qint64 pixelBytes = qint64(size.width()) * size.height() * info.output_components;
    if (coefficients + pixelBytes + kWorkingMemory > limits.maxMemory) {
        result.outcome = Outcome::tooLarge;
        return result;
    }
    decompressor->info.mem->max_memory_to_use = long(coefficients + kWorkingMemory);
    decompressor->scans.maxScans = int(
        std::clamp<qint64>(kMaxScanBlocks / std::max<qint64>(blocks, 1), kMinScans, kMaxScans));
    decompressor->info.progress = &decompressor->scans.manager;

    QImage image = allocate ? allocate(size, format) : QImage();
    if (image.size() != size || image.format() != format)
        image = QImage(size, format);
    if (image.isNull()) {
        result.outcome = Outcome::tooLarge;
        return result;
    }
    if (!readRows(decompressor.get(), image.bits(), size_t(image.bytesPerLine())))
        return result;
    if (info.out_color_space == JCS_CMYK)
        convertCmyk(image);
    result.warned = decompressor->error.warned;
    if (result.warned)
        ImageUtil::DecoderWarnings::note();
    result.image = std::move(image);
    result.outcome = Outcome::decoded;
    return result;
}

} // namespace vorla::JpegDecoder
