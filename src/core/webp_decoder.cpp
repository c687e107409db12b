/*
 * Decodes a WebP picture, or an animation's first frame, into a QImage at a requested size. decode
 * reads the file's features and refuses sizes the limits forbid. FirstFrame then picks the
 * bitstream: the whole data for a still picture, or the first ANMF frame of a shortened copy that
 * firstFrameFile builds for the demuxer. The frame's place on the canvas is checked and memory is
 * estimated with decoderMemory. libwebp then writes straight into the target image's rows, inside
 * the rectangle scaledRect gives, scaling as it decodes.
 */
#include "core/webp_decoder.h"

#include "core/row_reducer.h"

#include <QByteArrayView>
#include <QRect>

#include <algorithm>
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

namespace vorla::WebpDecoder {

namespace {

// libwebp's row caches and tables besides the planes it holds whole.
constexpr qint64 kWorkingMemory = 4 * 1024 * 1024;
// Added once per column of the frame's width: a frame 1000 pixels wide adds 256,000 bytes.
constexpr qint64 kWorkingBytesPerColumn = 256;

// RIFF chunk sizes are stored least significant byte first; `at` must have four readable bytes
// from it on.
quint32 littleEndian32(const uchar *at)
{
    return quint32(at[0]) | quint32(at[1]) << 8 | quint32(at[2]) << 16 | quint32(at[3]) << 24;
}

// An animation cut down to what its first frame needs: its VP8X chunk without the flags of the
// metadata left out, its ANIM chunk and its first ANMF chunk. The demuxer then keeps no record of
// the chunks and frames that follow, however many there are.
QByteArray firstFrameFile(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    // RIFF chunks start at even offsets. A chunk of odd size (header included, so with an odd
    // payload) gets one zero byte, so the rebuilt file keeps that rule.
    const auto padded = [](QByteArrayView chunk) {
        QByteArray copy = chunk.toByteArray();
        if (copy.size() % 2)
            copy += '\0';
        return copy;
    };
    QByteArray vp8x;
    QByteArray anim;
    // Starts after the 12-byte RIFF header and stops when fewer than 8 bytes remain for a chunk's
    // tag and size.
    for (qsizetype at = 12; data.size() - at >= 8;) {
        // Computed in 64 bits so a declared size near 4 GiB cannot wrap. A chunk that runs past
        // the data ends the walk, and without an ANMF chunk before it the result is empty.
        const qint64 end = at + 8 + qint64(littleEndian32(bytes + at + 4));
        if (end > data.size())
            break;
        const QByteArrayView chunk = QByteArrayView(data).sliced(at, qsizetype(end - at));
        // Only the first VP8X and the first ANIM chunk are kept; the length check makes sure the
        // flags byte at index 8 exists before it is masked.
        if (chunk.startsWith("VP8X") && vp8x.isEmpty() && chunk.size() >= 9) {
            vp8x = padded(chunk);
            vp8x[8] = char(quint8(vp8x[8]) & 0x12); // the animation and alpha flags only
        } else if (chunk.startsWith("ANIM") && anim.isEmpty()) {
            anim = padded(chunk);
        } else if (chunk.startsWith("ANMF")) {
            // The first ANMF chunk completes the file: nothing after it is copied, so later frames
            // and metadata never reach the demuxer.
            const QByteArray file = vp8x + anim + padded(chunk);
            // The RIFF size counts everything after itself: the 4 bytes of "WEBP" plus the chunks,
            // so chunks of 18, 14 and 100 bytes give 136.
            const quint32 size = quint32(file.size() + 4);
            QByteArray header("RIFF");
            for (int i = 0; i < 4; ++i)
                header += char((size >> (8 * i)) & 0xFF);
            return header + "WEBP" + file;
        }
        // Skips the pad byte after an odd chunk: a chunk ending at 27 is followed by the next one
        // at 28.
        at = qsizetype(end + (end & 1));
    }
    return {};
}

// The memory libwebp takes to decode a bitstream of `frame` pixels: a lossless one holds all its
// pixels, a lossy one with alpha its alpha plane.
qint64 decoderMemory(const WebPBitstreamFeatures &features)
{
    // 64-bit, so width times height cannot overflow an int.
    const qint64 pixels = qint64(features.width) * features.height;
    const bool lossy = features.format == 1;
    // A lossless 1000×1000 frame needs 4,000,000 + 256,000 + 4,194,304 bytes; a lossy one without
    // alpha needs only the last two terms.
    return (lossy ? (features.has_alpha ? pixels : 0) : pixels * 4)
        + qint64(features.width) * kWorkingBytesPerColumn + kWorkingMemory;
}

// The frame to decode: its place on the canvas and its own bitstream.
struct Frame
{
    QRect rect;
    // Points into the caller's data or into FirstFrame's rebuilt copy, so it is valid only while
    // both live; null when no frame could be found.
    const uint8_t *bytes = nullptr;
    size_t size = 0;
};

// Owns the shortened file, the demuxer and the iterator behind an animation's first frame. It
// leaves frame() empty with null bytes when any step fails, and decode refuses such a frame.
class FirstFrame
{
public:
    FirstFrame(const QByteArray &data, const WebPBitstreamFeatures &features)
    {
        // A still picture is its own bitstream, placed over the whole canvas.
        if (!features.has_animation) {
            m_frame = { QRect(0, 0, features.width, features.height),
                reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()) };
            return;
        }
        m_file = firstFrameFile(data);
        const WebPData file { reinterpret_cast<const uint8_t *>(m_file.constData()),
            size_t(m_file.size()) };
        // The demuxer reads m_file in place, so m_file must not change while the demuxer lives; an
        // empty copy is not demuxed at all.
        m_demuxer = m_file.isEmpty() ? nullptr : WebPDemux(&file);
        if (!m_demuxer)
            return;
        // Frame 1 is the first frame in libwebp's numbering.
        if (!WebPDemuxGetFrame(m_demuxer, 1, &m_iterator))
            return;
        // Marks the iterator for release in the destructor; that happens only once the iterator
        // has been filled.
        m_iterated = true;
        // A frame cut short is not decoded; its bytes stay null.
        if (!m_iterator.complete)
            return;
        m_frame = { QRect(m_iterator.x_offset, m_iterator.y_offset, m_iterator.width,
                        m_iterator.height),
            m_iterator.fragment.bytes, m_iterator.fragment.size };
    }
    ~FirstFrame()
    {
        if (m_iterated)
            WebPDemuxReleaseIterator(&m_iterator);
        WebPDemuxDelete(m_demuxer);
    }
    // A copy would release the iterator and delete the demuxer a second time, and its frame bytes
    // would point into the source's copy.
    FirstFrame(const FirstFrame &) = delete;
    FirstFrame &operator=(const FirstFrame &) = delete;

    const Frame &frame() const { return m_frame; }

private:
    QByteArray m_file;
    WebPDemuxer *m_demuxer = nullptr;
    WebPIterator m_iterator {};
    bool m_iterated = false;
    Frame m_frame;
};

// The part of a target of `target` pixels a frame at `rect` on a canvas of `canvas` covers.
QRect scaledRect(QRect rect, QSize canvas, QSize target)
{
    // Rounds down; used for the left and top edges.
    const auto scaled = [](qint64 at, int from, int to) { return int(at * to / from); };
    // Rounds up, so a frame edge that falls inside a target pixel still covers that pixel.
    const auto scaledUp
        = [](qint64 at, int from, int to) { return int((at * to + from - 1) / from); };
    // Canvas 100 wide, target 30, frame at x 15 with width 10: left is 450/100 rounded down to 4,
    // right is 750/100 rounded up to 8, a width of 4.
    const int left = scaled(rect.x(), canvas.width(), target.width());
    const int top = scaled(rect.y(), canvas.height(), target.height());
    // Clamped so the rectangle is at least one pixel wide and tall and never passes the target's
    // edge.
    const int right
        = std::clamp(scaledUp(qint64(rect.x()) + rect.width(), canvas.width(), target.width()),
            left + 1, target.width());
    const int bottom
        = std::clamp(scaledUp(qint64(rect.y()) + rect.height(), canvas.height(), target.height()),
            top + 1, target.height());
    // QRect's two-point form takes inclusive corners, hence the minus one.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

std::optional<PictureHeader> header(const QByteArray &data)
{
    WebPBitstreamFeatures features;
    // Only the file's own header is read, so an animation reports its canvas; a zero or negative
    // size is refused.
    if (data.isEmpty()
        || WebPGetFeatures(
               reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), &features)
            != VP8_STATUS_OK
        || features.width <= 0 || features.height <= 0)
        return std::nullopt;
    return PictureHeader { QSize(features.width, features.height) };
}

DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate)
{
    DecodedPicture result;
    WebPBitstreamFeatures features;
    if (data.isEmpty()
        || WebPGetFeatures(
               reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()), &features)
            != VP8_STATUS_OK)
        return result;
    // The canvas of the whole file, checked against the limits before any frame is demuxed.
    const QSize canvas(features.width, features.height);
    if (const std::optional<DecodeOutcome> refused = sizeRefusal(canvas, size, limits)) {
        result.outcome = *refused;
        return result;
    }
    // Must live until WebPDecode returns, since the frame's bytes may point into it.
    const FirstFrame first(data, features);
    const Frame &frame = first.frame();
    WebPDecoderConfig config;
    // Refused when no frame was found, when it lies outside the canvas, or when the bitstream's
    // own size differs from the frame's place. WebPGetFeatures also fills config.input for the
    // decode.
    if (!frame.bytes || frame.rect.isEmpty() || !QRect(QPoint(), canvas).contains(frame.rect)
        || !WebPInitDecoderConfig(&config)
        || WebPGetFeatures(frame.bytes, frame.size, &config.input) != VP8_STATUS_OK
        || QSize(config.input.width, config.input.height) != frame.rect.size())
        return result;
    // Four bytes per target pixel plus the decoder's own memory: a 500×500 target adds 1,000,000
    // bytes.
    const qint64 memory = qint64(size.width()) * size.height() * 4 + decoderMemory(config.input);
    if (memory > limits.maxMemory) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }

    // Always true for a still picture, whose frame is the whole canvas.
    const bool covered = frame.rect == QRect(QPoint(), canvas);
    // The uncovered part of the canvas is transparent, so it needs an alpha channel even when the
    // frame has none.
    const bool alpha = config.input.has_alpha || !covered;
    QImage image
        = pictureTarget(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, allocate);
    // The allocator could not provide the image; this is reported as too large.
    if (image.isNull()) {
        result.outcome = DecodeOutcome::tooLarge;
        return result;
    }
    const QRect target = covered ? QRect(QPoint(), size) : scaledRect(frame.rect, canvas, size);
    // The canvas is clear where the frame does not cover it; over a clear canvas a blended frame
    // is the frame itself.
    if (!covered)
        image.fill(Qt::transparent);
    config.options.use_threads = 0;
    // libwebp scales only when the frame's share of the target differs from the frame's own size.
    if (target.size() != frame.rect.size()) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // QImage's 32-bit formats hold 0xAARRGGBB words. These lie in memory as B, G, R, A on
    // little-endian machines and as A, R, G, B on big-endian ones.
    config.output.colorspace = MODE_BGRA;
#else
    config.output.colorspace = MODE_ARGB;
#endif
    // libwebp writes into the image's own buffer rather than into one it allocates.
    config.output.is_external_memory = 1;
    const size_t stride = size_t(image.bytesPerLine());
    // Starts at the target rectangle's top-left pixel, 4 bytes per pixel.
    config.output.u.RGBA.rgba = image.scanLine(target.y()) + size_t(target.x()) * 4;
    config.output.u.RGBA.stride = int(stride);
    // Counts full strides for every row but the last, and only the target's width on the last row,
    // so a rectangle at the image's right and bottom edge claims no bytes past the buffer. Stride
    // 2000 and a 300×200 target give 2000×199 + 1200 = 399,200.
    config.output.u.RGBA.size = stride * size_t(target.height() - 1) + size_t(target.width()) * 4;
    const VP8StatusCode status = WebPDecode(frame.bytes, frame.size, &config);
    // Called whether or not the decode succeeded.
    WebPFreeDecBuffer(&config.output);
    // A failed decode drops the image and returns result with its default outcome.
    if (status != VP8_STATUS_OK)
        return result;
    result.image = std::move(image);
    result.outcome = DecodeOutcome::decoded;
    return result;
}

} // namespace vorla::WebpDecoder
