// TIFF pictures decoded through libtiff from memory, a strip or a row of tiles at a time and
// reduced as they come. Its first directory is read here before libtiff opens it: tags whose
// data overlap or add up to more than the file holds are refused, and libtiff keeps no tag's
// data beyond a few megabytes (a large ICC profile is passed over).
#pragma once

#include "core/picture_decoding.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace vorla::TiffDecoder {

// The first picture's size and the turn its Orientation tag names; none when the data is not a
// TIFF whose first directory libtiff can read and turn into pixels.
std::optional<PictureHeader> header(const QByteArray &data);

// The first picture at `size` (at most its own), in stored orientation, in RGB32 or ARGB32. Too
// large when it declares more pixels or needs more memory than `limits` allow; damaged when its
// directory names data it does not hold, its strips cannot hold its rows, a JPEG strip repeats its
// scans beyond what any encoder writes, or the data is cut short or corrupt.
DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate = {});

} // namespace vorla::TiffDecoder
