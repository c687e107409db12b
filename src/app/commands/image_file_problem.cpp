#include "app/commands/image_file_problem.h"

#include "core/quoted_file_name.h"
#include "core/raster_image.h"
#include "core/regular_file.h"
#include "scanner/image_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace vorla {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ImageFileProblem", text);
}

} // namespace

QString noPhotoGiven()
{
    return tr("No photo was given.");
}

std::optional<QString> imageFileProblem(const QString &path)
{
    // An empty path names no file at all, not a file with an empty name.
    if (path.isEmpty())
        return noPhotoGiven();
    // Only a regular file is read, so a FIFO is refused instead of waited on.
    QByteArray bytes;
    try {
        bytes = RegularFile::read(path, kMaxImageFileBytes, {});
    } catch (const FileReadError &error) {
        return error.message();
    }
    // Only JPEG is decoded reduced; any other picture must fit the decoder's memory limit
    // whole.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Data in a format that is not read is refused by the image routines, with its cause.
    if (!RasterImage::bindReader(reader, bytes))
        return std::nullopt;
    const QSize size = reader.size();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limitBytes > 0 && reader.format() != "jpeg"
        && qint64(size.width()) * size.height() * 4 > limitBytes) {
        return tr("The picture %1 is too large to decode (%2 \u00d7 %3 pixels).")
            .arg(quotedFileName(QFileInfo(path).fileName()))
            .arg(size.width())
            .arg(size.height());
    }
    return std::nullopt;
}

} // namespace vorla
