// HEIF files read both ways: by the check that sizes their pictures before anything decodes
// them (RasterImage::heifCodedSizes) and by libheif itself. Whenever the check accepts a file,
// no picture libheif decodes or builds from it may be larger than the largest the check listed,
// and the picture it makes no larger than the one listed first: an allocation past that bound
// aborts. Only files whose listed pictures are small are decoded, so each run stays quick.
// The mutator works on the boxes as well as the bytes: it copies, drops, swaps and edits whole
// boxes and keeps every size that contains them right, the way a divergence between two readers
// of the boxes is made.

#include "core/raster_image.h"

#include <QByteArray>
#include <QList>
#include <QSize>

#include <libheif/heif.h>
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Files whose pictures together hold more than this are not decoded.
constexpr qint64 kMaxDecodedPixels = 4'000'000;

std::atomic<bool> g_watching { false };
std::atomic<size_t> g_largest { 0 };

void watchAllocation(const volatile void *, size_t size)
{
    if (!g_watching.load(std::memory_order_relaxed))
        return;
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size)) { }
}

// The sanitizer takes a pair of hooks or none.
void ignoreFree(const volatile void *) { }

// --- The boxes, as a tree whose sizes are written afresh.

struct Node
{
    QByteArray type;
    QByteArray prefix; // what a container holds before its children
    QByteArray body; // a leaf's
    std::vector<Node> children;
    bool container = false;
};

quint32 bigEndian32(const char *data)
{
    return quint32(quint8(data[0])) << 24 | quint32(quint8(data[1])) << 16
        | quint32(quint8(data[2])) << 8 | quint8(data[3]);
}

std::vector<Node> parseBoxes(const QByteArray &data, bool *ok);

// The bytes ahead of the children of the boxes that hold others; -1 for the rest.
int prefixSize(const QByteArray &type, const QByteArray &body)
{
    if (type == "meta" || type == "iref")
        return 4;
    if (type == "iinf")
        return body.isEmpty() ? -1 : (body[0] == 0 ? 6 : 8);
    if (type == "iprp" || type == "ipco" || type == "dinf")
        return 0;
    return -1;
}

std::vector<Node> parseBoxes(const QByteArray &data, bool *ok)
{
    std::vector<Node> nodes;
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        const quint32 size = bigEndian32(data.constData() + at);
        if (size < 8 || size > data.size() - at)
            break;
        Node node;
        node.type = data.mid(at + 4, 4);
        const QByteArray body = data.mid(at + 8, size - 8);
        const int prefix = prefixSize(node.type, body);
        bool childrenOk = false;
        if (prefix >= 0 && prefix <= body.size()) {
            node.children = parseBoxes(body.mid(prefix), &childrenOk);
            node.prefix = body.left(prefix);
        }
        node.container = childrenOk;
        if (!childrenOk) {
            node.children.clear();
            node.body = body;
        }
        nodes.push_back(std::move(node));
        at += size;
    }
    *ok = at == data.size();
    if (!*ok && nodes.empty())
        return {};
    return nodes;
}

QByteArray serialized(const std::vector<Node> &nodes)
{
    QByteArray out;
    for (const Node &node : nodes) {
        const QByteArray body
            = node.container ? node.prefix + serialized(node.children) : node.body;
        const quint32 size = quint32(body.size() + 8);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(size >> shift));
        out += node.type + body;
    }
    return out;
}

// Every list of boxes in the tree, the top one first.
void collectLists(std::vector<Node> &nodes, std::vector<std::vector<Node> *> &lists)
{
    lists.push_back(&nodes);
    for (Node &node : nodes) {
        if (node.container)
            collectLists(node.children, lists);
    }
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(
    uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    bool ok = false;
    std::vector<Node> top
        = parseBoxes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &ok);
    std::vector<std::vector<Node> *> lists;
    collectLists(top, lists);
    if (top.empty() || random() % 4 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<Node> &list = *lists[random() % lists.size()];
    if (list.empty())
        return LLVMFuzzerMutate(data, size, maxSize);
    const size_t at = random() % list.size();
    switch (random() % 5) {
    case 0: // copy a box beside itself, or beside another
        list.insert(list.begin() + qsizetype(random() % (list.size() + 1)), list[at]);
        break;
    case 1:
        list.erase(list.begin() + qsizetype(at));
        break;
    case 2:
        std::swap(list[at], list[random() % list.size()]);
        break;
    default: { // edit a leaf's bytes, its size kept right
        Node &node = list[at];
        QByteArray &bytes = node.container ? node.prefix : node.body;
        const size_t room = 64;
        const size_t used = size_t(bytes.size());
        bytes.resize(qsizetype(used + room));
        const size_t edited
            = LLVMFuzzerMutate(reinterpret_cast<uint8_t *>(bytes.data()), used, used + room);
        bytes.resize(qsizetype(edited));
        break;
    }
    }
    const QByteArray out = serialized(top);
    if (size_t(out.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.constData(), size_t(out.size()));
    return size_t(out.size());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (__sanitizer_install_malloc_and_free_hooks(watchAllocation, ignoreFree) == 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QSize> sizes = vorla::RasterImage::heifCodedSizes(bytes);
    if (sizes.isEmpty())
        return 0;
    qint64 pixels = 0;
    int widest = 0;
    int tallest = 0;
    for (const QSize &s : sizes) {
        pixels += qint64(s.width()) * s.height();
        widest = std::max(widest, s.width());
        tallest = std::max(tallest, s.height());
    }
    if (pixels > kMaxDecodedPixels)
        return 0;

    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(
        heif_context_alloc(), heif_context_free);
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code
        != heif_error_Ok)
        return 0;
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return 0;
    // A side either way, padded by less than a coding block, at eight bytes a pixel (16-bit
    // RGBA, the widest picture libheif makes), beside the file's own data.
    const int side = std::max(widest, tallest) + 128;
    const size_t bound = size_t(side) * size_t(side) * 8 + size + 256 * 1024;
    g_largest = 0;
    g_watching = true;
    heif_image *image = nullptr;
    const heif_error decoded = heif_decode_image(
        handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    g_watching = false;
    if (g_largest > bound) {
        std::fprintf(stderr,
            "libheif allocated %zu bytes; the largest picture the check listed is %dx%d\n",
            g_largest.load(), widest, tallest);
        std::abort();
    }
    if (decoded.code == heif_error_Ok) {
        const qint64 made = qint64(heif_image_get_width(image, heif_channel_interleaved))
            * heif_image_get_height(image, heif_channel_interleaved);
        if (made > qint64(sizes.first().width()) * sizes.first().height()) {
            std::fprintf(stderr, "libheif made a %dx%d picture; the check listed %dx%d first\n",
                heif_image_get_width(image, heif_channel_interleaved),
                heif_image_get_height(image, heif_channel_interleaved), sizes.first().width(),
                sizes.first().height());
            std::abort();
        }
        heif_image_release(image);
    }
    heif_image_handle_release(handle);
    return 0;
}
