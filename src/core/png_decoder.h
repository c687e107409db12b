// PNG pictures decoded through libpng row by row, reduced as the rows come, so a large picture
// asked for small is never held whole; the image data is read no further than its last row, and
// no ancillary chunk (text, ICC profile) is kept.
#pragma once

#include "core/picture_decoding.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace vorla::PngDecoder {

// The picture's size; none when the data is not a PNG libpng can read the header of.
std::optional<PictureHeader> header(const QByteArray &data);

// The picture at `size` (at most its own), in unpremultiplied RGB32 or ARGB32. Too large when
// it declares more pixels or needs more memory than `limits` allow; damaged when its image data
// cannot hold its rows or holds more than they can take, is cut short or corrupt.
DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate = {});

} // namespace vorla::PngDecoder
