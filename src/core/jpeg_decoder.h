// JPEG pictures decoded through libjpeg-turbo's own interface, held to limits it enforces itself:
// the memory its coefficient buffer may take, the number of scans it walks, and the pixels the
// frame declares, all decided before the picture's memory is taken.
#pragma once

#include "core/picture_decoding.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

#include <functional>

namespace vorla::JpegDecoder {

using Outcome = DecodeOutcome;
using Limits = DecodeLimits;
using Header = PictureHeader;
using Allocator = PictureAllocator;

struct Decoded
{
    QImage image; // stored orientation, at the fraction asked for
    Outcome outcome = Outcome::damaged;
    // The decoder warned about the data (cut short, corrupt) and filled in what was missing.
    bool warned = false;
    Header header;
};

// The header of `data`; none when it is not a JPEG libjpeg can read the header of.
std::optional<Header> header(const QByteArray &data);

// Decodes `data` at `numerator`/`denominator` of its size (the DCT's own scaling: M/8 for M from 1
// to 8, and 1/2, 1/4), in its stored orientation. Refused as too large when the frame declares more
// than `limits` allow or a genuine picture of its size would need more memory; as damaged when its
// data cannot hold what the frame declares, it repeats its scans far beyond what any picture needs,
// or the decoder fails.
Decoded decode(const QByteArray &data, int numerator, int denominator, const Limits &limits,
    const Allocator &allocate = {});

} // namespace vorla::JpegDecoder
