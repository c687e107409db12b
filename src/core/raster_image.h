// The picture formats covers, thumbnails and photos are read in: those cameras, scanners and the
// record services write. The format is told by the data's own first bytes, never by a name, and
// every reader is bound to that one decoder: the others Qt has (SVG, which follows links to any
// path on the disk; MNG; icons) never see the data.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QImageReader;
class QMimeData;

namespace vorla::RasterImage {

enum class Format { jpeg, png, gif, bmp, tiff, webp, heif };

// The format the data's signature announces; none for anything else.
std::optional<Format> format(QByteArrayView data);

// Whether the data's own structure holds together where a decoder would trust it before
// reading: each PNG chunk lies within the data, its image data is no more than its rows can
// take, and a HEIF picture's coded streams decode to
// the sizes the file declares (heifCodedSizes). Decoders allocate what a length field claims
// before they find the data too short, so data that fails this is refused as damaged before
// any decoder sees it. True for data in none of the formats.
bool isSound(QByteArrayView data);

// Whether the data can hold the rows of the picture its header declares: a PNG's compressed
// image data inflates to at most 1032 times its size, a GIF's first frame to at most 4096 pixels
// a code (and to at least one). True for data of other formats, whose decoders judge it themselves (JPEG's in the
// picture gate), and for data that is not sound.
bool holdsItsRows(QByteArrayView data);

// The sizes of the pictures libheif 1.15 decodes or builds for a HEIF file's primary picture,
// as their own parameter sets or grid data say, before rotation: the picture's own first, then
// each picture it is put together from (the tiles of a grid) and every auxiliary picture (alpha,
// depth or any other) of each. Empty when the file is damaged: the boxes run past their ends,
// libheif would read them otherwise than this check (a box or entry it takes once comes twice,
// a field of a size it skips, a picture coded in anything but HEVC), or one of the sizes differs
// from the size the file declares for it.
QList<QSize> heifCodedSizes(QByteArrayView data);

// For data in none of the formats: the name of the picture format it is in ("SVG", "MNG"), when
// it is one people know; empty otherwise.
QString refusedFormatName(QByteArrayView data);

// The formats as a sentence names them: "JPEG, PNG, HEIC, WebP, TIFF, BMP and GIF".
QString formatList();

// The MIME types under which other programs offer image data in the formats (drops, clipboard).
QStringList mimeTypes();

// The first of the MIME types under which `data` offers image data, in the offerer's order, that
// is one of mimeTypes(); empty when there is none.
QString offeredMimeType(const QMimeData &data);

// The type of the encoded image data to take from `data`: the first one that is read, else the
// first other image type, which the decode then refuses with its cause; empty when none is offered.
QString encodedImageType(const QMimeData &data);

// Whether `data` offers encoded image data of any format. Asking such data for a decoded picture
// (QMimeData::imageData()) has Qt decode it with whatever decoder its content calls for, SVG
// included: only a picture this program put there itself is taken that way.
bool offersEncodedImage(const QMimeData &data);

// File name suffixes of the formats, lower case, for a file chooser's filter.
QStringList suffixes();

// Binds `reader` to the decoder of the format `data` announces, and to no other; `data` is what
// the reader's device holds. False when the data is in none of the formats, in one Qt has no
// decoder for (HEIF), or is not sound.
bool bindReader(QImageReader &reader, const QByteArray &data);

// The picture of `data`, orientation applied, through the picture gate; null when the data is
// in none of the formats Qt or libjpeg decode, is damaged or too large.
QImage decode(const QByteArray &data);

} // namespace vorla::RasterImage
