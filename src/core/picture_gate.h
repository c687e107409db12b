// The one gate every picture taken in from outside passes: files, drops and pastes, services'
// covers and thumbnails, covers read back from the library. It decides the format, whether the
// data holds together, whether the picture is within the pixel cap, and what memory and time
// its decode may take; the decoders themselves are held to those limits.
#pragma once

#include "core/picture_decoding.h"
#include "core/raster_image.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace vorla {

enum class ImageFileProblem {
    none,
    missing,
    folder,
    notRegularFile,
    unreadable,
    notAnImage,
    // A picture in a format that is not read, such as SVG, whose links could name any file.
    unsupportedFormat,
    damaged,
    tooLarge,
};

// Pictures holding more pixels than this are refused before they are decoded.
inline constexpr qint64 kMaxImageFilePixels = 200'000'000;

namespace PictureGate {

// What one decode may take at most, whatever the picture: a genuine picture within the pixel
// cap needs less.
inline constexpr qint64 kMaxDecodeMemory = qint64(1) << 30;

// Whether a picture of `size` holds more pixels than the cap.
bool overCap(QSize size);

// The size a picture of `size` is decoded at for a reader that needs at most `maxSide` pixels on
// its longer side (0: as stored).
QSize reducedSize(QSize size, int maxSide);

// How the picture is wanted.
struct Request;

// The size a picture stored at `stored` is decoded at for `request`, before it is turned.
QSize decodedSize(QSize stored, const Request &request);

struct Request
{
    // At most this many pixels on the longer side, reduced smoothly (0: as stored).
    int maxSide = 0;
    // Decoded at the smallest of a half, a quarter or an eighth of its size that still covers a
    // square of this many pixels, and not scaled further (0: not reduced so).
    int coverSide = 0;
    // The orientation the picture's own data names applied.
    bool upright = true;
    // Makes the image a picture of the given size and format is decoded into, when it can.
    std::function<QImage(QSize, QImage::Format)> allocate;
};

struct Verdict
{
    std::optional<RasterImage::Format> format;
    ImageFileProblem problem = ImageFileProblem::none;
    // The name of a known format that is not read ("SVG").
    QString unsupportedFormat {};
};

// The gate's judgement of the data before any decoder reads it: the format its signature
// announces, and whether its structure holds together. A HEIF picture's coded sizes are judged
// by its decode.
Verdict check(QByteArrayView data);

// The picture's header as the decoder of its format reads it: the size judged against the cap
// and allocated, and the orientation its own data names. None when the data is in none of the
// formats or its header cannot be read.
std::optional<PictureHeader> header(const QByteArray &data);

struct Picture
{
    QImage image;
    ImageFileProblem problem = ImageFileProblem::none;
    QString unsupportedFormat {};
};

// The picture of `data` as `request` wants it, or why there is none. Each format is decoded by
// its own decoder, held to the cap and kMaxDecodeMemory; an image of another size than the one
// judged is damaged. Thread-safe.
Picture decode(const QByteArray &data, const Request &request);

} // namespace PictureGate

} // namespace vorla
