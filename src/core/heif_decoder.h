// HEIC and HEIF pictures, a phone's default, decoded through libheif: the primary picture, its
// rotation and mirroring applied by libheif itself, its coded sizes held to the cap before
// anything is decoded.
#pragma once

#include "core/picture_decoding.h"

#include <QByteArray>
#include <QSize>

#include <optional>

namespace vorla::HeifDecoder {

// The primary picture's size as libheif declares it, turned as it is shown; none when libheif
// cannot read the file's boxes. libheif turns the picture itself, so no orientation is left.
std::optional<PictureHeader> header(const QByteArray &data);

// Decodes the primary picture, upright, reduced to `size` (at most the header's size, or that
// size turned a quarter: writers disagree on whether a turned picture is declared at its stored
// or its shown size, and the result then comes turned so too). tooLarge: the declared size or a
// coded one exceeds limits.maxPixels; damaged: a coded size is not the one declared, or libheif
// fails.
DecodedPicture decode(const QByteArray &data, QSize size, const DecodeLimits &limits,
    const PictureAllocator &allocate = {});

} // namespace vorla::HeifDecoder
