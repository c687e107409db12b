#include "scanner/image_file.h"

#include "core/picture_gate.h"
#include "core/quoted_file_name.h"
#include "core/raster_image.h"
#include "core/regular_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vorla {

namespace {

// Image data taken in from elsewhere has no file to name.
QString dataMessageFor(ImageFileProblem problem, const QString &format)
{
    switch (problem) {
    case ImageFileProblem::unsupportedFormat:
        return QStringLiteral("The image couldn\u2019t be read because Vorla doesn\u2019t read %1 "
                              "images, only %2.")
            .arg(format, RasterImage::formatList());
    case ImageFileProblem::damaged:
        return QStringLiteral("The image couldn\u2019t be read because it is damaged.");
    case ImageFileProblem::tooLarge:
        return QStringLiteral("The image couldn\u2019t be read because the picture is too large.");
    default:
        break;
    }
    return QStringLiteral("The image couldn\u2019t be read because it isn\u2019t in the correct "
                          "format.");
}

QString messageFor(
    ImageFileProblem problem, const QString &path, int systemError, const QString &format)
{
    using Cause = FileReadError::Cause;
    const QString name = quotedFileName(QFileInfo(path).fileName());
    switch (problem) {
    case ImageFileProblem::missing:
        return FileReadError::describe(Cause::missing, path);
    case ImageFileProblem::folder:
        return FileReadError::describe(Cause::folder, path);
    case ImageFileProblem::notRegularFile:
        return FileReadError::describe(Cause::notRegularFile, path);
    case ImageFileProblem::unreadable:
        return FileReadError::describe(Cause::unreadable, path, systemError ? systemError : EACCES);
    case ImageFileProblem::unsupportedFormat:
        return QStringLiteral("The file %1 couldn\u2019t be opened because Vorla doesn\u2019t read "
                              "%2 images, only %3.")
            .arg(name, format, RasterImage::formatList());
    case ImageFileProblem::damaged:
        return QStringLiteral("The file %1 couldn\u2019t be opened because it is damaged.")
            .arg(name);
    case ImageFileProblem::tooLarge:
        return QStringLiteral("The file %1 couldn\u2019t be opened because the picture is too "
                              "large.")
            .arg(name);
    case ImageFileProblem::notAnImage:
    case ImageFileProblem::none:
        break;
    }
    return QStringLiteral(
        "The file %1 couldn\u2019t be opened because it isn\u2019t in the correct "
        "format.")
        .arg(name);
}

using PictureGate::overCap;
using PictureGate::reducedSize;

struct HeifDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image *image) const { heif_image_release(image); }
};

// The result of reading one file: the picture, or why there is none.
struct Decoded
{
    QImage image;
    ImageFileProblem problem = ImageFileProblem::none;
    int systemError = 0;
    QString format {}; // of an unsupported picture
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

// The 4:2:0 planes of a decoded picture reduced and converted in one pass straight into the
// target image: each target pixel takes the mean of the source pixels it covers, so no
// full-size RGB copy is ever made.
QImage reducedFromYCbCr(const heif_image *image, const YCbCrMatrix &matrix, QSize target)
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
        return {};
    QImage result(target, QImage::Format_RGB32);
    if (result.isNull())
        return {};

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
    return result;
}

// Whether a decoded picture has the size its file declares. Writers disagree on whether a
// picture turned a quarter is declared at its stored or its shown size.
bool declaredAs(QSize decoded, QSize declared)
{
    return decoded == declared || decoded == declared.transposed();
}

// The primary picture of a HEIC/HEIF file, its rotation and mirroring applied by libheif.
// Its size is checked before anything is decoded. An 8-bit picture is decoded as its 4:2:0
// planes, a byte and a half a pixel, and reduced and converted from there in one pass; any
// other is converted by libheif and reduced from its one RGB buffer.
Decoded decodeHeif(const QByteArray &bytes, int maxSide)
{
    std::unique_ptr<heif_context, HeifDeleter> context(heif_context_alloc());
    if (!context)
        return { {}, ImageFileProblem::notAnImage };
    if (heif_context_read_from_memory_without_copy(
            context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code
        != heif_error_Ok)
        return { {}, ImageFileProblem::notAnImage };
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return { {}, ImageFileProblem::notAnImage };
    std::unique_ptr<heif_image_handle, HeifDeleter> handle(rawHandle);
    const QSize size(
        heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (overCap(size))
        return { {}, ImageFileProblem::tooLarge };
    // The decoder makes pictures at the sizes the coded streams give, whatever the file
    // declares: they are held to the cap, the parts a picture is put together from together.
    const QList<QSize> coded = RasterImage::heifCodedSizes(bytes);
    if (coded.isEmpty())
        return { {}, ImageFileProblem::damaged };
    qint64 partPixels = 0;
    for (qsizetype i = 1; i < coded.size(); ++i)
        partPixels += qint64(coded[i].width()) * coded[i].height();
    if (overCap(coded.first()) || partPixels > kMaxImageFilePixels)
        return { {}, ImageFileProblem::tooLarge };

    const bool eightBit = heif_image_handle_get_luma_bits_per_pixel(handle.get()) == 8
        && heif_image_handle_get_chroma_bits_per_pixel(handle.get()) == 8;
    heif_image *rawImage = nullptr;
    if (eightBit
        && heif_decode_image(
               handle.get(), &rawImage, heif_colorspace_YCbCr, heif_chroma_420, nullptr)
                .code
            == heif_error_Ok) {
        std::unique_ptr<heif_image, HeifDeleter> image(rawImage);
        const QSize decoded(heif_image_get_width(image.get(), heif_channel_Y),
            heif_image_get_height(image.get(), heif_channel_Y));
        if (!declaredAs(decoded, size))
            return { {}, ImageFileProblem::damaged };
        QImage result = reducedFromYCbCr(
            image.get(), matrixOf(image.get(), handle.get()), reducedSize(decoded, maxSide));
        if (result.isNull())
            return { {}, ImageFileProblem::damaged };
        return { result };
    }

    // Four bytes a pixel, a layout Qt scales as it stands, without a converted copy.
    if (heif_decode_image(
            handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code
        != heif_error_Ok)
        return { {}, ImageFileProblem::damaged };
    std::unique_ptr<heif_image, HeifDeleter> image(rawImage);
    int stride = 0;
    const uint8_t *pixels
        = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || !declaredAs(QSize(width, height), size))
        return { {}, ImageFileProblem::damaged };
    // Only read while the libheif image lives: the result below is always a new image.
    const QImage wrapped(pixels, width, height, stride, QImage::Format_RGBX8888);
    const QSize target = reducedSize(wrapped.size(), maxSide);
    QImage result = target == wrapped.size()
        ? wrapped.convertToFormat(QImage::Format_RGB32)
        : wrapped.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);
    if (result.isNull())
        return { {}, ImageFileProblem::tooLarge };
    return { result };
}

Decoded decode(const QByteArray &bytes, int maxSide)
{
    const PictureGate::Verdict verdict = PictureGate::check(bytes);
    if (verdict.problem != ImageFileProblem::none)
        return { {}, verdict.problem, 0, verdict.unsupportedFormat };
    if (*verdict.format == RasterImage::Format::heif) {
        Decoded decoded = decodeHeif(bytes, maxSide);
        // The HEVC decoder's threads free their tiles into malloc arenas of their own, which
        // keep the pages; handing them back keeps a HEIC photo's cost near a JPEG's.
        malloc_trim(0);
        return decoded;
    }
    PictureGate::Request request;
    request.maxSide = maxSide;
    PictureGate::Picture picture = PictureGate::decode(bytes, request);
    return { std::move(picture.image), picture.problem, 0, picture.unsupportedFormat };
}

ImageFileProblem problemFor(const FileReadError &error)
{
    switch (error.cause()) {
    case FileReadError::Cause::missing:
        return ImageFileProblem::missing;
    case FileReadError::Cause::folder:
        return ImageFileProblem::folder;
    case FileReadError::Cause::notRegularFile:
        return ImageFileProblem::notRegularFile;
    case FileReadError::Cause::tooLarge:
        return ImageFileProblem::tooLarge;
    case FileReadError::Cause::unreadable:
        break;
    }
    return ImageFileProblem::unreadable;
}

Decoded read(const QString &path, int maxSide, std::stop_token stop)
{
    QByteArray bytes;
    try {
        bytes = RegularFile::read(path, kMaxImageFileBytes, std::move(stop));
    } catch (const FileReadError &error) {
        return { {}, problemFor(error), error.systemError() };
    }
    return decode(bytes, maxSide);
}

// Why a picture was not read; "not an image" when nothing more is known.
ImageFileProblem problemOf(const Decoded &decoded)
{
    return decoded.problem == ImageFileProblem::none ? ImageFileProblem::notAnImage
                                                     : decoded.problem;
}

} // namespace

ImageFileError::ImageFileError(
    ImageFileProblem problem, const QString &path, int systemError, const QString &format)
    : Error(messageFor(problem, path, systemError, format))
    , m_problem(problem)
{ }

ImageFileError::ImageFileError(ImageFileProblem problem, const Message &message)
    : Error(message.text)
    , m_problem(problem)
{ }

ImageFileError ImageFileError::ofData(ImageFileProblem problem, const QString &format)
{
    return ImageFileError(problem, Message { dataMessageFor(problem, format) });
}

QImage loadUprightImage(const QString &path, int maxSide, std::stop_token stop)
{
    const Decoded decoded = read(path, maxSide, std::move(stop));
    if (decoded.image.isNull())
        throw ImageFileError(problemOf(decoded), path, decoded.systemError, decoded.format);
    return decoded.image;
}

QImage readUprightImage(
    const QString &path, int maxSide, ImageFileProblem *problem, std::stop_token stop)
{
    const Decoded decoded = read(path, maxSide, std::move(stop));
    if (problem)
        *problem = decoded.image.isNull() ? problemOf(decoded) : ImageFileProblem::none;
    return decoded.image;
}

QImage decodeUprightImage(const QByteArray &bytes, int maxSide)
{
    const Decoded decoded = decode(bytes, maxSide);
    if (decoded.image.isNull())
        throw ImageFileError::ofData(problemOf(decoded), decoded.format);
    return decoded.image;
}

QSize uprightImageSize(const QString &path, std::stop_token stop)
{
    QByteArray bytes;
    try {
        bytes = RegularFile::read(path, kMaxImageFileBytes, std::move(stop));
    } catch (const FileReadError &) {
        return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!RasterImage::bindReader(reader, bytes))
        return {};
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return size;
    // A quarter turn swaps the sides.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QStringList imageFilePatterns()
{
    const QStringList suffixes = RasterImage::suffixes();
    QStringList patterns;
    for (const QString &suffix : std::as_const(suffixes))
        patterns << QStringLiteral("*.") + suffix;
    return patterns;
}

} // namespace vorla
