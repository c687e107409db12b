// What every picture decoder shares: the limits the picture gate holds it to, how it is given
// the image to decode into, and how a decode ended. A decoder allocates exactly the size its
// header declares (or the reduced size it is asked for), never more.
#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <functional>

namespace vorla {

enum class DecodeOutcome { decoded, damaged, tooLarge };

struct DecodeLimits
{
    // Pictures declaring more pixels than this are refused before anything is decoded.
    qint64 maxPixels = 0;
    // What the decoder and the picture it makes may take together.
    qint64 maxMemory = 0;
};

// Makes the image a picture is decoded into; a null image when there is no memory for it.
using PictureAllocator = std::function<QImage(QSize, QImage::Format)>;

// The picture a file's header declares, and how its own orientation turns it upright.
struct PictureHeader
{
    QSize size;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
};

struct DecodedPicture
{
    QImage image; // stored orientation
    DecodeOutcome outcome = DecodeOutcome::damaged;
};

} // namespace vorla
