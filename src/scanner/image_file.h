// The one loader of photos, from disk or from image data: upright (orientation applied) and at a
// bounded size, so a huge photo is decoded reduced; HEIC/HEIF photos, a phone's default, through
// libheif. Every picture passes the picture gate, which refuses with the problems below
// (ImageFileProblem, kMaxImageFilePixels).
#pragma once

#include "core/error.h"
#include "core/picture_gate.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <stop_token>

namespace vorla {

// A photo that could not be loaded; the message names the file and the cause.
class ImageFileError : public Error
{
public:
    // `systemError` is the errno of an unreadable file; `format` names the format of an
    // unsupported one ("SVG").
    ImageFileError(ImageFileProblem problem, const QString &path, int systemError = 0,
        const QString &format = {});
    // Image data taken in from elsewhere has no file to name: the message speaks of the image.
    static ImageFileError ofData(ImageFileProblem problem, const QString &format = {});
    ImageFileProblem problem() const { return m_problem; }

private:
    struct Message
    {
        QString text;
    };
    ImageFileError(ImageFileProblem problem, const Message &message);

    ImageFileProblem m_problem;
};

// Image files larger than this are not read at all.
inline constexpr qint64 kMaxImageFileBytes = qint64(256) * 1024 * 1024;

// The image at `path`, at most `maxSide` pixels on its longer side (0: its own size). Only a
// regular file is read, off the caller's thread, so a FIFO is refused and a read that never
// returns ends the wait when `stop` is requested (CancelledError). Throws ImageFileError.
// Thread-safe; never call it on the GUI thread.
QImage loadUprightImage(const QString &path, int maxSide, std::stop_token stop = {});

// The same, as a null image when the file cannot be read; `problem` then says why. Throws
// only CancelledError.
QImage readUprightImage(const QString &path, int maxSide, ImageFileProblem *problem = nullptr,
    std::stop_token stop = {});

// Image data taken in from elsewhere (a drop, the clipboard), read as a file is: upright, at
// most `maxSide` pixels on its longer side, held to the same pixel cap. Throws ImageFileError
// (not an image, damaged or too large). Thread-safe.
QImage decodeUprightImage(const QByteArray &bytes, int maxSide);

// The upright size of the stored picture, without decoding it; invalid when unknown.
QSize uprightImageSize(const QString &path, std::stop_token stop = {});

// File name patterns of the pictures loadUprightImage reads, HEIC and HEIF included, by their
// lower-case suffixes ("*.heic"), for the name filter of a file chooser that matches names in
// any letter case.
QStringList imageFilePatterns();

} // namespace vorla
