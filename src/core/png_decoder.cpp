#include "core/png_decoder.h"

#include "core/raster_image.h"
#include "core/row_reducer.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace vorla::PngDecoder {

namespace {

// zlib's window and libpng's own rows, a few of them at up to eight bytes a pixel.
constexpr qint64 kWorkingMemory = 4 * 1024 * 1024;
constexpr qint64 kWorkingBytesPerColumn = 32;

struct Source
{
    const png_byte *data;
    size_t size;
    size_t at;
};

// libpng leaves a failed call by longjmp, which must cross only C frames and the small
// functions below, whose locals are all trivial: every C++ object is made outside them.
struct Session
{
    png_structp png;
    png_infop info;
    Source source;
};

void readSource(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<Source *>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "cut short");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void leave(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void silent(png_structp, png_const_charp) { }

bool readInfo(Session *session)
{
    if (setjmp(png_jmpbuf(session->png)))
        return false;
    png_set_read_fn(session->png, &session->source, &readSource);
    // Every ancillary chunk is passed over unread: text, profiles and the like are not used, and
    // a compressed one would be inflated.
    png_set_keep_unknown_chunks(session->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits(session->png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(session->png, session->info);
    return true;
}

// Whatever the picture's depth and colours, each row comes out as 32-bit unpremultiplied ARGB.
bool setOutput(Session *session)
{
    if (setjmp(png_jmpbuf(session->png)))
        return false;
    png_structp png = session->png;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
    png_set_interlace_handling(png);
    png_read_update_info(png, session->info);
    return png_get_rowbytes(png, session->info) == png_get_image_width(png, session->info) * 4;
}

// Rows in order, each handed on as it is made.
bool readRows(Session *session, png_bytep row, RowReducer *reducer, png_uint_32 height)
{
    if (setjmp(png_jmpbuf(session->png)))
        return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(session->png, row, nullptr);
        reducer->add(reinterpret_cast<const QRgb *>(row));
    }
    return true;
}

// Interlaced rows, which each pass fills in further, into the rows of the whole picture.
bool readPasses(Session *session, png_bytep pixels, size_t bytesPerLine, png_uint_32 height)
{
    if (setjmp(png_jmpbuf(session->png)))
        return false;
    const int passes = png_set_interlace_handling(session->png);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(session->png, pixels + size_t(y) * bytesPerLine, nullptr);
    }
    return true;
}

class Reader
{
public:
    explicit Reader(const QByteArray &data)
    {
        std::memset(&m_session, 0, sizeof m_session);
        m_session.source
            = { reinterpret_cast<const png_byte *>(data.constData()), size_t(data.size()), 0 };
        m_session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &leave, &silent);
        if (m_session.png)
            m_session.info = png_create_info_struct(m_session.png);
    }
    ~Reader()
    {
        if (m_session.png)
            png_destroy_read_struct(
                &m_session.png, m_session.info ? &m_session.info : nullptr, nullptr);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Whether the header was read.
    bool open() { return m_session.info && readInfo(&m_session); }

    Session *get() { return &m_session; }
    QSize size() const
    {
        return QSize(int(png_get_image_width(m_session.png, m_session.info)),
            int(png_get_image_height(m_session.png, m_session.info)));
    }
    bool hasAlpha() const
    {
        return (png_get_color_type(m_session.png, m_session.info) & PNG_COLOR_MASK_ALPHA)
            || png_get_valid(m_session.png, m_session.info, PNG_INFO_tRNS);
    }
    bool interlaced() const
    {
        return png_get_interlace_type(m_session.png, m_session.info) != PNG_INTERLACE_NONE;
    }

private:
    Session m_session;
};

} // namespace

std::optional<PictureHeader> header(const QByteArray &data)
{
    Reader reader(data);
    if (!reader.open() || reader.size().isEmpty())
        return std::nullopt;
    return PictureHeader { reader.size() };
}

DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate)
{
    DecodedPicture result;
    Reader reader(data);
    if (!reader.open())
        return result;
    const QSize stored = reader.size();
    if (const std::optional<DecodeOutcome> refused = sizeRefusal(stored, size, limits)) {
        result.outcome = *refused;
        return result;
    }
    // Rows the image data cannot hold, or image data that goes on far beyond them.
    if (!RasterImage::isSound(data) || !RasterImage::holdsItsRows(data))
        return result;

    // An interlaced picture is whole only after its last pass: it is held whole unless it is
    // wanted whole.
    const bool whole = reader.interlaced() && size != stored;
    const qint64 memory = qint64(size.width()) * size.height() * 4
        + (whole ? qint64(stored.width()) * stored.height() * 4 : 0)
        + qint64(stored.width()) * kWorkingBytesPerColumn
        + RowReducer::workingMemory(stored.width(), size) + kWorkingMemory;
    if (memory > limits.maxMemory) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    const QImage::Format format = reader.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (!setOutput(reader.get()))
        return result;
    QImage image = pictureTarget(size, format, allocate);
    if (image.isNull()) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    const auto height = png_uint_32(stored.height());
    if (!reader.interlaced()) {
        std::vector<png_byte> row(size_t(stored.width()) * 4);
        RowReducer reducer(stored.width(), stored.height(), image);
        if (!readRows(reader.get(), row.data(), &reducer, height))
            return result;
    } else if (!whole) {
        if (!readPasses(reader.get(), image.bits(), size_t(image.bytesPerLine()), height))
            return result;
    } else {
        QImage pixels(stored, format);
        if (pixels.isNull()) {
            result.outcome = DecodeOutcome::tooLarge;
            return result;
        }
        if (!readPasses(reader.get(), pixels.bits(), size_t(pixels.bytesPerLine()), height))
            return result;
        RowReducer reducer(stored.width(), stored.height(), image);
        for (int y = 0; y < stored.height(); ++y)
            reducer.add(reinterpret_cast<const QRgb *>(pixels.constScanLine(y)));
    }
    result.image = std::move(image);
    result.outcome = DecodeOutcome::decoded;
    return result;
}

} // namespace vorla::PngDecoder
