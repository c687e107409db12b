#include "scanner/image_file.h"

#include "core/regular_file.h"
#include "models/quoted_file_name.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace vorla {

namespace {

QString messageFor(ImageFileProblem problem, const QString &path, int systemError)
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

bool tooLarge(QSize size)
{
    return size.isValid() && qint64(size.width()) * size.height() > kMaxImageFilePixels;
}

// The size a picture of `size` is decoded at for a reader that needs at most `maxSide`.
QSize reducedSize(QSize size, int maxSide)
{
    if (maxSide > 0 && std::max(size.width(), size.height()) > maxSide)
        size.scale(maxSide, maxSide, Qt::KeepAspectRatio);
    return size;
}

QImage reducedTo(QImage image, int maxSide)
{
    if (maxSide > 0 && std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Whether the bytes hold a HEIC/HEIF picture that libheif reads (Qt has no reader for them).
bool isHeif(const QByteArray &bytes)
{
    const heif_filetype_result type
        = heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()),
            int(std::min<qsizetype>(bytes.size(), 64)));
    return type == heif_filetype_yes_supported;
}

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
};

// The primary picture of a HEIC/HEIF file, its rotation and mirroring applied by libheif.
// Its size is checked before anything is decoded; the decoded pixels are the one full-size
// buffer, wrapped without a copy and reduced from there.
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
    if (tooLarge(size))
        return { {}, ImageFileProblem::tooLarge };
    heif_image *rawImage = nullptr;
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
    if (!pixels || width <= 0 || height <= 0)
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
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        if (isHeif(bytes))
            return decodeHeif(bytes, maxSide);
        return { {}, ImageFileProblem::notAnImage };
    }
    const QSize stored = reader.size();
    if (tooLarge(stored))
        return { {}, ImageFileProblem::tooLarge };
    if (stored.isValid() && reducedSize(stored, maxSide) != stored) {
        // The orientation is applied after decoding, so the stored size is what is scaled.
        reader.setScaledSize(reducedSize(stored, maxSide));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        // Formats that cannot decode reduced are refused above Qt's allocation limit.
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        const bool overLimit
            = stored.isValid() && limit > 0 && qint64(stored.width()) * stored.height() * 4 > limit;
        return { {}, overLimit ? ImageFileProblem::tooLarge : ImageFileProblem::damaged };
    }
    return { reducedTo(image, maxSide) };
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

} // namespace

ImageFileError::ImageFileError(ImageFileProblem problem, const QString &path, int systemError)
    : Error(messageFor(problem, path, systemError))
    , m_problem(problem)
{ }

QImage loadUprightImage(const QString &path, int maxSide, std::stop_token stop)
{
    Decoded decoded = read(path, maxSide, std::move(stop));
    if (decoded.image.isNull()) {
        throw ImageFileError(decoded.problem == ImageFileProblem::none
                ? ImageFileProblem::notAnImage
                : decoded.problem,
            path, decoded.systemError);
    }
    return decoded.image;
}

QImage readUprightImage(
    const QString &path, int maxSide, ImageFileProblem *problem, std::stop_token stop)
{
    Decoded decoded = read(path, maxSide, std::move(stop));
    if (decoded.image.isNull() && decoded.problem == ImageFileProblem::none)
        decoded.problem = ImageFileProblem::notAnImage;
    if (problem)
        *problem = decoded.problem;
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
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return size;
    // A quarter turn swaps the sides.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

} // namespace vorla
