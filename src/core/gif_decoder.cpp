#include "core/gif_decoder.h"

#include "core/row_reducer.h"

#include <QRect>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace vorla::GifDecoder {

namespace {

constexpr qint64 kWorkingMemory = 1024 * 1024;
// An LZW code of at least nine bits stands for at most 4096 pixels.
constexpr qint64 kMostPixelsPerByte = 4096 * 8 / 9 + 1;

struct Source
{
    const GifByteType *data;
    size_t size;
    size_t at;
};

int readSource(GifFileType *file, GifByteType *out, int length)
{
    auto *source = static_cast<Source *>(file->UserData);
    const size_t count = std::min(size_t(std::max(length, 0)), source->size - source->at);
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
    return int(count);
}

struct Frame
{
    QRect rect;
    bool interlaced = false;
    int transparent = -1;
};

// A GIF opened up to its first frame's descriptor, the frame's image data next.
class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : m_source { reinterpret_cast<const GifByteType *>(data.constData()), size_t(data.size()),
            0 }
    {
        int error = 0;
        m_file = DGifOpen(&m_source, &readSource, &error);
        m_open = m_file && readUpToFrame();
    }
    ~Reader()
    {
        if (m_file)
            DGifCloseFile(m_file, nullptr);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool isOpen() const { return m_open; }
    const Frame &frame() const { return m_frame; }
    // The logical screen, grown to the first frame's size when that is larger; the frame's
    // offset never grows it (a few bytes could place a pixel 65535 pixels out), and what lies
    // outside is not drawn.
    QSize canvas() const
    {
        return QSize(std::max(m_file->SWidth, m_frame.rect.width()),
            std::max(m_file->SHeight, m_frame.rect.height()));
    }

    // The frame's colours by index, the transparent one clear; indices the map lacks are black.
    std::vector<QRgb> colours() const
    {
        std::vector<QRgb> colours(256, qRgb(0, 0, 0));
        const ColorMapObject *map
            = m_file->Image.ColorMap ? m_file->Image.ColorMap : m_file->SColorMap;
        for (int i = 0; map && i < std::min(map->ColorCount, 256); ++i)
            colours[size_t(i)]
                = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        if (m_frame.transparent >= 0)
            colours[size_t(m_frame.transparent)] = 0;
        return colours;
    }

    // The bytes after the frame's descriptor: its image data and what follows.
    qint64 remainingBytes() const { return qint64(m_source.size - m_source.at); }

    bool readLine(GifPixelType *line)
    {
        return DGifGetLine(m_file, line, m_frame.rect.width()) == GIF_OK;
    }

private:
    bool readUpToFrame()
    {
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(m_file, &type) == GIF_ERROR)
                return false;
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(m_file) == GIF_ERROR)
                    return false;
                const GifImageDesc &image = m_file->Image;
                m_frame.rect = QRect(image.Left, image.Top, image.Width, image.Height);
                m_frame.interlaced = image.Interlace;
                return true;
            }
            if (type != EXTENSION_RECORD_TYPE)
                return false;
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(m_file, &code, &block) == GIF_ERROR)
                return false;
            // The graphic control before the frame names its transparent colour.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                const bool transparent = block[1] & 0x01;
                m_frame.transparent = transparent ? block[4] : -1;
            }
            while (block) {
                if (DGifGetExtensionNext(m_file, &block) == GIF_ERROR)
                    return false;
            }
        }
    }

    Source m_source;
    GifFileType *m_file = nullptr;
    bool m_open = false;
    Frame m_frame;
};

} // namespace

std::optional<PictureHeader> header(const QByteArray &data)
{
    Reader reader(data);
    if (!reader.isOpen() || reader.canvas().isEmpty())
        return std::nullopt;
    return PictureHeader { reader.canvas() };
}

DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate)
{
    DecodedPicture result;
    Reader reader(data);
    if (!reader.isOpen())
        return result;
    const QSize canvas = reader.canvas();
    if (const std::optional<DecodeOutcome> refused = sizeRefusal(canvas, size, limits)) {
        result.outcome = *refused;
        return result;
    }
    const Frame &frame = reader.frame();
    // A frame its image data cannot fill.
    if (qint64(frame.rect.width()) * frame.rect.height()
        > reader.remainingBytes() * kMostPixelsPerByte + 4096)
        return result;
    // The frame's indices are read whole before the canvas is made, so data that breaks off
    // is refused before a canvas of the size it claims is taken; interlaced rows come in four
    // passes anyway.
    const qint64 held = qint64(frame.rect.width()) * frame.rect.height();
    const qint64 memory = qint64(size.width()) * size.height() * 4 + held
        + qint64(canvas.width()) * 5 + RowReducer::workingMemory(canvas.width(), size)
        + kWorkingMemory;
    if (memory > limits.maxMemory) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    const int width = frame.rect.width();
    // Every index is read before it is used.
    const auto indices = std::make_unique_for_overwrite<GifPixelType[]>(size_t(held));
    constexpr int starts[] = { 0, 4, 2, 1 };
    constexpr int steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < (frame.interlaced ? 4 : 1); ++pass) {
        const int start = frame.interlaced ? starts[pass] : 0;
        const int step = frame.interlaced ? steps[pass] : 1;
        for (int y = start; y < frame.rect.height(); y += step) {
            if (!reader.readLine(indices.get() + size_t(y) * size_t(width)))
                return result;
        }
    }
    const QRect drawn = frame.rect.intersected(QRect(QPoint(0, 0), canvas));
    const bool covered = drawn == QRect(QPoint(0, 0), canvas) && frame.transparent < 0;
    QImage image
        = pictureTarget(size, covered ? QImage::Format_RGB32 : QImage::Format_ARGB32, allocate);
    if (image.isNull()) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }

    const std::vector<QRgb> colours = reader.colours();
    std::vector<QRgb> row(size_t(canvas.width()), 0);
    RowReducer reducer(canvas.width(), canvas.height(), image);
    for (int y = 0; y < canvas.height(); ++y) {
        std::fill(row.begin(), row.end(), 0);
        if (y >= drawn.top() && y <= drawn.bottom()) {
            const GifPixelType *line = indices.get() + size_t(y - frame.rect.y()) * size_t(width);
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                row[size_t(x)] = colours[line[x - frame.rect.x()]];
        }
        reducer.add(row.data());
    }
    result.image = std::move(image);
    result.outcome = DecodeOutcome::decoded;
    return result;
}

} // namespace vorla::GifDecoder
