#include "core/heif_decoder.h"

#include "core/raster_image.h"

#include <QImage>

#include <libheif/heif.h>

#include <malloc.h>

#include <algorithm>
#include <memory>

namespace vorla::HeifDecoder {

namespace {

struct HeifDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image *image) const { heif_image_release(image); }
};

// How a picture's YCbCr values turn into RGB: the weights of red and blue in luma, and whether
// the values use the full 0–255 range or the video range (16–235, chroma 16–240).
struct YCbCrMatrix
{
    double kr = 0.299;
    double kb = 0.114;
    bool fullRange = true;
};

// The picture's own matrix, as libheif would use it; BT.601 in full range when it names none.
YCbCrMatrix matrixOf(const heif_image *image, const heif_image_handle *handle)
{
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok || !nclx) {
        nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
            nclx = nullptr;
    }
    YCbCrMatrix matrix;
    if (!nclx)
        return matrix;
    matrix.fullRange = nclx->full_range_flag != 0;
    switch (nclx->matrix_coefficients) {
    case heif_matrix_coefficients_ITU_R_BT_709_5:
        matrix.kr = 0.2126;
        matrix.kb = 0.0722;
        break;
    case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
    case heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance:
        matrix.kr = 0.2627;
        matrix.kb = 0.0593;
        break;
    case heif_matrix_coefficients_SMPTE_240M:
        matrix.kr = 0.212;
        matrix.kb = 0.087;
        break;
    default:
        break;
    }
    heif_nclx_color_profile_free(nclx);
    return matrix;
}

// The 4:2:0 planes of a decoded picture reduced and converted in one pass straight into
// `result`: each target pixel takes the mean of the source pixels it covers, so no
// full-size RGB copy is ever made.
bool reduceFromYCbCr(const heif_image *image, const YCbCrMatrix &matrix, QImage &result)
{
    int yStride = 0;
    int cbStride = 0;
    int crStride = 0;
    const uint8_t *lumas = heif_image_get_plane_readonly(image, heif_channel_Y, &yStride);
    const uint8_t *blues = heif_image_get_plane_readonly(image, heif_channel_Cb, &cbStride);
    const uint8_t *reds = heif_image_get_plane_readonly(image, heif_channel_Cr, &crStride);
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    const int chromaWidth = heif_image_get_width(image, heif_channel_Cb);
    const int chromaHeight = heif_image_get_height(image, heif_channel_Cb);
    if (!lumas || !blues || !reds || width <= 0 || height <= 0 || chromaWidth <= 0
        || chromaHeight <= 0)
        return false;
    const QSize target = result.size();

    const double lumaScale = matrix.fullRange ? 1.0 : 255.0 / 219.0;
    const double lumaOffset = matrix.fullRange ? 0.0 : 16.0;
    const double chromaScale = matrix.fullRange ? 1.0 : 255.0 / 224.0;
    const double kg = 1.0 - matrix.kr - matrix.kb;
    const auto channel = [](double value) { return std::clamp(int(value + 0.5), 0, 255); };
    for (int ty = 0; ty < target.height(); ++ty) {
        const int y0 = int(qint64(ty) * height / target.height());
        const int y1 = std::max(y0 + 1, int(qint64(ty + 1) * height / target.height()));
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(ty));
        for (int tx = 0; tx < target.width(); ++tx) {
            const int x0 = int(qint64(tx) * width / target.width());
            const int x1 = std::max(x0 + 1, int(qint64(tx + 1) * width / target.width()));
            qint64 luma = 0;
            qint64 blue = 0;
            qint64 red = 0;
            for (int y = y0; y < y1; ++y) {
                const uint8_t *lumaRow = lumas + qsizetype(y) * yStride;
                const int cy = std::min(y / 2, chromaHeight - 1);
                const uint8_t *blueRow = blues + qsizetype(cy) * cbStride;
                const uint8_t *redRow = reds + qsizetype(cy) * crStride;
                for (int x = x0; x < x1; ++x) {
                    const int cx = std::min(x / 2, chromaWidth - 1);
                    luma += lumaRow[x];
                    blue += blueRow[cx];
                    red += redRow[cx];
                }
            }
            const double count = double(qint64(y1 - y0) * (x1 - x0));
            const double y = (luma / count - lumaOffset) * lumaScale;
            const double cb = (blue / count - 128.0) * chromaScale;
            const double cr = (red / count - 128.0) * chromaScale;
            const double r = y + 2.0 * (1.0 - matrix.kr) * cr;
            const double b = y + 2.0 * (1.0 - matrix.kb) * cb;
            const double g = (y - matrix.kr * r - matrix.kb * b) / kg;
            line[tx] = qRgb(channel(r), channel(g), channel(b));
        }
    }
    return true;
}

// Whether a decoded picture has the size its file declares. Writers disagree on whether a
// picture turned a quarter is declared at its stored or its shown size.
bool declaredAs(QSize decoded, QSize declared)
{
    return decoded == declared || decoded == declared.transposed();
}

struct Context
{
    std::unique_ptr<heif_context, HeifDeleter> context;
    std::unique_ptr<heif_image_handle, HeifDeleter> handle;
    QSize size;
};

std::optional<Context> open(const QByteArray &data)
{
    Context opened { std::unique_ptr<heif_context, HeifDeleter>(heif_context_alloc()), {}, {} };
    if (!opened.context
        || heif_context_read_from_memory_without_copy(
               opened.context.get(), data.constData(), size_t(data.size()), nullptr)
                .code
            != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(opened.context.get(), &handle).code != heif_error_Ok)
        return std::nullopt;
    opened.handle.reset(handle);
    opened.size = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    return opened;
}

QImage allocated(QSize size, const PictureAllocator &allocate)
{
    QImage image = allocate ? allocate(size, QImage::Format_RGB32) : QImage();
    if (image.size() != size || image.format() != QImage::Format_RGB32)
        image = QImage(size, QImage::Format_RGB32);
    return image;
}

// An 8-bit picture is decoded as its 4:2:0 planes, a byte and a half a pixel, and reduced and
// converted from there in one pass; any other is converted by libheif and reduced from its one
// RGB buffer.
DecodedPicture decodeOpened(const Context &opened, const QByteArray &data, QSize size,
    const DecodeLimits &limits, const PictureAllocator &allocate)
{
    const auto tooLarge = [&limits](QSize pixels) {
        return qint64(pixels.width()) * pixels.height() > limits.maxPixels;
    };
    if (tooLarge(opened.size))
        return { {}, DecodeOutcome::tooLarge };
    // The decoder makes pictures at the sizes the coded streams give, whatever the file
    // declares: they are held to the cap, the parts a picture is put together from together.
    const QList<QSize> coded = RasterImage::heifCodedSizes(data);
    if (coded.isEmpty())
        return { {}, DecodeOutcome::damaged };
    qint64 partPixels = 0;
    for (qsizetype i = 1; i < coded.size(); ++i)
        partPixels += qint64(coded[i].width()) * coded[i].height();
    if (tooLarge(coded.first()) || partPixels > limits.maxPixels)
        return { {}, DecodeOutcome::tooLarge };
    if (size.isEmpty())
        return { {}, DecodeOutcome::damaged };

    heif_image_handle *handle = opened.handle.get();
    const bool eightBit = heif_image_handle_get_luma_bits_per_pixel(handle) == 8
        && heif_image_handle_get_chroma_bits_per_pixel(handle) == 8;
    heif_image *rawImage = nullptr;
    if (eightBit
        && heif_decode_image(handle, &rawImage, heif_colorspace_YCbCr, heif_chroma_420, nullptr)
                .code
            == heif_error_Ok) {
        std::unique_ptr<heif_image, HeifDeleter> image(rawImage);
        const QSize decoded(heif_image_get_width(image.get(), heif_channel_Y),
            heif_image_get_height(image.get(), heif_channel_Y));
        if (!declaredAs(decoded, opened.size))
            return { {}, DecodeOutcome::damaged };
        QImage result = allocated(decoded == opened.size ? size : size.transposed(), allocate);
        if (result.isNull())
            return { {}, DecodeOutcome::tooLarge };
        if (!reduceFromYCbCr(image.get(), matrixOf(image.get(), handle), result))
            return { {}, DecodeOutcome::damaged };
        return { result, DecodeOutcome::decoded };
    }

    // Four bytes a pixel, a layout Qt scales as it stands, without a converted copy.
    if (heif_decode_image(
            handle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code
        != heif_error_Ok)
        return { {}, DecodeOutcome::damaged };
    std::unique_ptr<heif_image, HeifDeleter> image(rawImage);
    int stride = 0;
    const uint8_t *pixels
        = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || !declaredAs(QSize(width, height), opened.size))
        return { {}, DecodeOutcome::damaged };
    // Only read while the libheif image lives: the result below is always a new image.
    const QImage wrapped(pixels, width, height, stride, QImage::Format_RGBX8888);
    const QSize target = wrapped.size() == opened.size ? size : size.transposed();
    QImage result = target == wrapped.size()
        ? wrapped.convertToFormat(QImage::Format_RGB32)
        : wrapped.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);
    if (result.isNull())
        return { {}, DecodeOutcome::tooLarge };
    return { result, DecodeOutcome::decoded };
}

} // namespace

std::optional<PictureHeader> header(const QByteArray &data)
{
    const std::optional<Context> opened = open(data);
    if (!opened)
        return std::nullopt;
    return PictureHeader { opened->size };
}

DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate)
{
    DecodedPicture decoded;
    if (const std::optional<Context> opened = open(data))
        decoded = decodeOpened(*opened, data, size, limits, allocate);
    // The HEVC decoder's threads free their tiles into malloc arenas of their own, which keep
    // the pages; handing them back keeps a HEIC photo's cost near a JPEG's.
    malloc_trim(0);
    return decoded;
}

} // namespace vorla::HeifDecoder
