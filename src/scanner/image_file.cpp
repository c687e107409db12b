/*
 * Turns a file path or a byte buffer into an upright, size-bounded QImage, or into an
 * ImageFileError whose message names the cause. File bytes come from RegularFile::read, capped at
 * kMaxImageFileBytes, and problemFor maps its FileReadError onto an ImageFileProblem. Decoding
 * goes through PictureGate, and a Decoded carries either the picture or the problem, errno and
 * unsupported format. loadUprightImage and decodeUprightImage throw when the picture is null,
 * while readUprightImage reports the problem through its out-parameter. A null picture with no
 * recorded problem is reported as notAnImage.
 */
#include "scanner/image_file.h"

#include "core/picture_gate.h"
#include "core/quoted_file_name.h"
#include "core/raster_image.h"
#include "core/regular_file.h"

#include <QFileInfo>

#include <cerrno>

namespace vorla {

namespace {

// Image data taken in from elsewhere has no file to name.
QString dataMessageFor(ImageFileProblem problem, const QString &format)
{
    // File-only causes such as missing, folder or unreadable, and notAnImage, fall to the default
    // and get the generic wrong-format text.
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

// Disk-level causes are worded by FileReadError::describe from the full path. The picture causes
// name only the quoted file name.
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
        // A systemError of 0 means none was recorded, so EACCES is passed and the description
        // still has an errno to explain.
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
    // Listing these keeps the switch exhaustive. They, and any value outside the enum, get the
    // closing wrong-format message.
    case ImageFileProblem::notAnImage:
    case ImageFileProblem::none:
        break;
    }
    return QStringLiteral(
        "The file %1 couldn\u2019t be opened because it isn\u2019t in the correct "
        "format.")
        .arg(name);
}

// The result of reading one file: the picture, or why there is none.
struct Decoded
{
    QImage image;
    ImageFileProblem problem = ImageFileProblem::none;
    // Set only when reading the file failed; decoding never sets it.
    int systemError = 0;
    QString format {}; // of an unsupported picture
};

// maxSide is forwarded to the gate, which reduces a large photo while decoding. No file is
// involved, so systemError stays 0.
Decoded decode(const QByteArray &bytes, int maxSide)
{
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
    // A file over the byte cap is reported like an oversized picture, so its message says the
    // picture is too large.
    case FileReadError::Cause::tooLarge:
        return ImageFileProblem::tooLarge;
    case FileReadError::Cause::unreadable:
        break;
    }
    return ImageFileProblem::unreadable;
}

// Only FileReadError is caught, so a cancellation raised through `stop` reaches the caller.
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
    // The path is passed so the message can name the file.
    if (decoded.image.isNull())
        throw ImageFileError(problemOf(decoded), path, decoded.systemError, decoded.format);
    return decoded.image;
}

QImage readUprightImage(
    const QString &path, int maxSide, ImageFileProblem *problem, std::stop_token stop)
{
    const Decoded decoded = read(path, maxSide, std::move(stop));
    // `problem` may be null. When the read succeeds it is set to none, so a reused variable never
    // keeps an old cause.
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

// Only the header is parsed. Any read failure or unreadable header gives an invalid QSize rather
// than an error.
QSize uprightImageSize(const QString &path, std::stop_token stop)
{
    QByteArray bytes;
    try {
        bytes = RegularFile::read(path, kMaxImageFileBytes, std::move(stop));
    } catch (const FileReadError &) {
        return {};
    }
    const std::optional<PictureHeader> header = PictureGate::header(bytes);
    if (!header)
        return {};
    // A quarter turn swaps the sides.
    return header->transformation.testFlag(QImageIOHandler::TransformationRotate90)
        ? header->size.transposed()
        : header->size;
}

QStringList imageFilePatterns()
{
    const QStringList suffixes = RasterImage::suffixes();
    QStringList patterns;
    // Each suffix keeps its order from RasterImage::suffixes, so "heic" becomes "*.heic".
    for (const QString &suffix : std::as_const(suffixes))
        patterns << QStringLiteral("*.") + suffix;
    return patterns;
}

} // namespace vorla
