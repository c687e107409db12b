// Picture data as the program takes it in: a pasted or dropped photo, a cover or a thumbnail
// from a service. The input is the image data; its length picks the largest side asked for.
// Every picture a road makes must be the size the gate judged from its header; any other aborts.
// The decoders are system libraries without coverage feedback, so PNG, the format with
// checksums, has a mutation and coverage counters of its own.

#include "core/error.h"
#include "core/picture_gate.h"
#include "core/raster_image.h"
#include "scanner/image_file.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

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

void setBigEndian32(uint8_t *data, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[i] = uint8_t(value >> (24 - 8 * i));
}

bool isPng(const uint8_t *data, size_t size)
{
    static constexpr uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    return size >= sizeof kSignature
        && std::equal(std::begin(kSignature), std::end(kSignature), data);
}

// The chunk types after the header that libpng reads.
constexpr std::array<const char *, 20> kTypes { "PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP",
    "sBIT", "bKGD", "hIST", "pHYs", "sPLT", "tIME", "tEXt", "zTXt", "iTXt", "eXIf", "oFFs", "pCAL",
    "sCAL", "acTL" };

// Where the PNG's chunks start, as far as their lengths hold.
std::vector<size_t> pngChunks(const uint8_t *data, size_t size)
{
    std::vector<size_t> chunks;
    for (size_t at = 8; at + 12 <= size;) {
        const size_t length = bigEndian32(data + at);
        if (length > size - at - 12)
            break;
        chunks.push_back(at);
        at += 12 + length;
    }
    return chunks;
}

// PNG's chunks carry checksums that libpng checks before it reads most of them, and the sizes
// that decide its allocations sit in fields a byte-wise mutation seldom hits whole. Nor does
// the corpus keep the chunks libpng reads, since they cover none of Vorla's code. So a mutated
// PNG now and then gets a chunk of a type libpng reads put in after its header, or a chunk's
// length or one of its numbers set to a value at the edge of a range, and always checksums
// made right. Returns the new size.
size_t mutatePng(uint8_t *data, size_t size, size_t maxSize, std::minstd_rand &random)
{
    static constexpr std::array<quint32, 8> kEdges { 0, 1, 0x7FFF, 0xFFFF, 0x01000000, 0x7FFFFFFF,
        0x80000000, 0xFFFFFFFF };
    std::vector<size_t> chunks = pngChunks(data, size);
    if (!chunks.empty() && random() % 8 == 0) {
        const size_t length = random() % 17;
        if (size + 12 + length <= maxSize) {
            const size_t at = chunks[0] + 12 + bigEndian32(data + chunks[0]);
            std::memmove(data + at + 12 + length, data + at, size - at);
            setBigEndian32(data + at, quint32(length));
            std::memcpy(data + at + 4, kTypes[random() % kTypes.size()], 4);
            for (size_t i = 0; i < length; ++i)
                data[at + 8 + i] = uint8_t(random());
            size += 12 + length;
            chunks = pngChunks(data, size);
        }
    }
    if (!chunks.empty() && random() % 4 == 0) {
        const size_t at = chunks[random() % chunks.size()];
        const size_t length = bigEndian32(data + at);
        const quint32 edge = kEdges[random() % kEdges.size()];
        if (random() % 2 == 0 || length < 4)
            setBigEndian32(data + at, edge); // runs past the end: no checksum to fix
        else
            setBigEndian32(data + at + 8 + random() % (length - 3), edge);
        chunks = pngChunks(data, size);
    }
    for (const size_t at : chunks) {
        const size_t length = bigEndian32(data + at);
        setBigEndian32(data + at + 8 + length, crc32(data + at + 4, length + 4));
    }
    return size;
}

// libFuzzer's own coverage stops at libpng, so every PNG looks alike to it and the corpus would
// keep one. These counters tell it which chunk types a PNG holds, whole or cut off by the end.
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t pngChunkCounters[2 * kTypes.size()];

void countPngChunks(const uint8_t *data, size_t size)
{
    if (!isPng(data, size))
        return;
    const auto count = [](const uint8_t *type, size_t offset) {
        for (size_t i = 0; i < kTypes.size(); ++i) {
            if (std::equal(type, type + 4, kTypes[i]) && pngChunkCounters[offset + i] < 255)
                ++pngChunkCounters[offset + i];
        }
    };
    size_t at = 8;
    for (const size_t chunk : pngChunks(data, size)) {
        count(data + chunk + 4, 0);
        at = chunk + 12 + bigEndian32(data + chunk);
    }
    if (at + 8 <= size)
        count(data + at + 4, kTypes.size());
}

// Aborts unless `image`, when one was made, is the size the gate judged for `request`: the
// header's size reduced as asked, turned when upright. libheif turns a HEIF picture itself, and
// a writer may declare one turned at its stored size.
void holdToJudgedSize(
    const QImage &image, const QByteArray &bytes, const vorla::PictureGate::Request &request)
{
    if (image.isNull())
        return;
    const std::optional<vorla::PictureHeader> header = vorla::PictureGate::header(bytes);
    if (!header)
        std::abort();
    QSize size = vorla::PictureGate::decodedSize(header->size, request);
    if (request.upright && header->transformation.testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    const bool heif = vorla::RasterImage::format(bytes) == vorla::RasterImage::Format::heif;
    if (image.size() != size && !(heif && image.size() == size.transposed()))
        std::abort();
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(
    uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (isPng(data, size)) {
        std::minstd_rand random(seed);
        size = mutatePng(data, size, maxSize, random);
    }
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
    countPngChunks(data, size);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int side = kMaxSides[size % kMaxSides.size()];
    vorla::PictureGate::Request photo;
    photo.maxSide = side;
    try {
        holdToJudgedSize(vorla::decodeUprightImage(bytes, side), bytes, photo);
    } catch (const vorla::Error &) { }
    holdToJudgedSize(vorla::RasterImage::decode(bytes), bytes, {});
    // A library cover: reduced by the fraction that still covers a grid tile, as stored.
    vorla::PictureGate::Request cover;
    cover.coverSide = side;
    cover.upright = false;
    holdToJudgedSize(vorla::PictureGate::decode(bytes, cover).image, bytes, cover);
    return 0;
}
