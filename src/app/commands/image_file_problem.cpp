#include "app/commands/image_file_problem.h"

#include "core/picture_gate.h"
#include "core/quoted_file_name.h"
#include "core/regular_file.h"
#include "scanner/image_file.h"

#include <QCoreApplication>
#include <QFileInfo>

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
    // Data in a format that is not read, or damaged, is refused by the image routines, with its
    // cause; a picture over the cap is named here with its size.
    const std::optional<PictureHeader> header = PictureGate::header(bytes);
    if (header && PictureGate::overCap(header->size)) {
        return tr("The picture %1 is too large to decode (%2 \u00d7 %3 pixels).")
            .arg(quotedFileName(QFileInfo(path).fileName()))
            .arg(header->size.width())
            .arg(header->size.height());
    }
    return std::nullopt;
}

} // namespace vorla
