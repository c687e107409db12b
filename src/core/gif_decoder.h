// GIF pictures decoded through giflib: the first frame's rows only, on a canvas the size of the
// logical screen grown to that frame's size, cleared before the frame is put on it. The one size
// is both what the picture is judged at and what is made; the image data after the frame's last
// pixel is passed over block by block, never decoded.
#pragma once

#include "core/picture_decoding.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace vorla::GifDecoder {

// The canvas: the logical screen grown to the first frame's size; none when the data is not a
// GIF with a frame giflib can read the header of.
std::optional<PictureHeader> header(const QByteArray &data);

// The first frame on its cleared canvas at `size` (at most the canvas), in RGB32, or ARGB32 when
// the frame leaves pixels of the canvas transparent. Too large when the canvas declares more
// pixels or needs more memory than `limits` allow; damaged when the frame's data is cut short or
// corrupt.
DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate = {});

} // namespace vorla::GifDecoder
