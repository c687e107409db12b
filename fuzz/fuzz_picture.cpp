// Picture data as the program takes it in: a pasted or dropped photo, a cover or a thumbnail
// from a service. The input is the image data; its length picks the largest side asked for.
// The decoders are system libraries without coverage feedback: the mutations stay valid where
// a checksum would otherwise refuse them.

#include "core/error.h"
#include "core/raster_image.h"
#include "scanner/image_file.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

quint32 crc32(const uint8_t *data, size_t size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

quint32 bigEndian32(const uint8_t *data)
{
    return quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
}

// A PNG's chunks carry checksums that libpng checks before it reads most of them: mutated
// chunks get theirs made right, or the decoder's insides are never reached.
void fixPngChecksums(uint8_t *data, size_t size)
{
    static constexpr uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (size < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), data))
        return;
    for (size_t at = sizeof kSignature; at + 12 <= size;) {
        const size_t length = bigEndian32(data + at);
        if (length > size - at - 12)
            return;
        const quint32 sum = crc32(data + at + 4, length + 4);
        uint8_t *stored = data + at + 8 + length;
        for (int i = 0; i < 4; ++i)
            stored[i] = uint8_t(sum >> (24 - 8 * i));
        at += 12 + length;
    }
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int)
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    fixPngChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt finds its image plugins through the application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char *argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The sides the program asks for: the photo's own size, the cover editor's, a thumbnail.
    constexpr std::array<int, 3> kMaxSides { 0, 1200, 64 };
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        vorla::decodeUprightImage(bytes, kMaxSides[size % kMaxSides.size()]);
    } catch (const vorla::Error &) { }
    vorla::RasterImage::decode(bytes);
    return 0;
}
