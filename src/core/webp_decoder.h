// WebP pictures decoded through libwebp, reduced by its own scaling while decoding; an animation
// gives its first frame on a canvas cleared first. Metadata chunks (ICC profile, EXIF, XMP) are
// never read.
#pragma once

#include "core/picture_decoding.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace vorla::WebpDecoder {

// The canvas; none when the data is not a WebP libwebp can read the header of.
std::optional<PictureHeader> header(const QByteArray &data);

// The picture, or an animation's first frame on its cleared canvas, at `size` (at most the
// canvas), in RGB32, or ARGB32 when it has alpha or leaves pixels of the canvas clear. Too large
// when the canvas declares more pixels or needs more memory than `limits` allow; damaged when the
// data is cut short or corrupt.
DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate = {});

} // namespace vorla::WebpDecoder
