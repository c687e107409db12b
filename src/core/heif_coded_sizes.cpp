// What a HEIF file's coded streams decode to, read from its boxes and the HEVC parameter sets
// before any decoder sees them: the size a file declares is no bound on what libheif decodes.
#include "core/raster_image.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>

namespace vorla::RasterImage {

namespace {

// Big-endian fields in order; a read past the end yields zero and marks the reader failed.
class Fields
{
public:
    explicit Fields(QByteArrayView data)
        : m_data(data)
    { }

    quint64 read(int bytes)
    {
        if (bytes < 0 || bytes > remaining()) {
            m_failed = true;
            m_at = m_data.size();
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_data[m_at++]);
        return value;
    }

    QByteArrayView take(quint64 bytes)
    {
        if (bytes > quint64(remaining())) {
            m_failed = true;
            m_at = m_data.size();
            return {};
        }
        const QByteArrayView taken = m_data.sliced(m_at, qsizetype(bytes));
        m_at += qsizetype(bytes);
        return taken;
    }

    qsizetype remaining() const { return m_data.size() - m_at; }
    bool failed() const { return m_failed; }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
    bool m_failed = false;
};

struct Box
{
    QByteArrayView type;
    QByteArrayView body;
};

// The boxes one after another in `data`, their headers read as libheif reads them: a size of
// zero is no box, and a "uuid" box has its extended type in its header. None when one runs past
// its end; with `lenient`, a box running past the end ends the list instead: libheif stops
// reading a file's top-level boxes at the first it cannot read.
std::optional<QList<Box>> boxesIn(QByteArrayView data, bool lenient = false)
{
    QList<Box> boxes;
    Fields fields(data);
    while (fields.remaining() > 0) {
        const qsizetype left = fields.remaining();
        quint64 size = fields.read(4);
        const QByteArrayView type = fields.take(4);
        quint64 header = 8;
        if (size == 1) {
            size = fields.read(8);
            header = 16;
        }
        if (type == "uuid") {
            fields.take(16);
            header += 16;
        }
        if (fields.failed() || size < header || size > quint64(left)) {
            if (lenient)
                break;
            return std::nullopt;
        }
        boxes.append({ type, fields.take(size - header) });
    }
    return boxes;
}

// Whether none of the boxes of `types` comes twice in `boxes`: libheif reads the first of each
// and ignores the others, so a reader taking another would size a picture it never decodes.
bool noneTwice(const QList<Box> &boxes, std::initializer_list<QByteArrayView> types)
{
    for (const QByteArrayView type : types) {
        if (std::count_if(
                boxes.begin(), boxes.end(), [type](const Box &box) { return box.type == type; })
            > 1)
            return false;
    }
    return true;
}

// The sizes an HEVC parameter set of a sequence gives its pictures: the coded one, and the one
// shown after the conformance window's cropping.
struct HevcPictureSize
{
    QSize coded;
    QSize shown;
};

// The bits of a NAL unit's payload, without the bytes that keep it from looking like a start
// code; reads past the end yield zero and mark the reader failed.
class PayloadBits
{
public:
    explicit PayloadBits(QByteArrayView unit)
    {
        // The fields read here come within the first few hundred bytes.
        constexpr qsizetype kRead = 512;
        int zeros = 0;
        for (const char byte : unit.first(std::min(unit.size(), kRead))) {
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            m_bytes.append(byte);
        }
    }

    quint64 read(int count)
    {
        quint64 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit >= m_bytes.size() * 8) {
                m_failed = true;
                return 0;
            }
            value = (value << 1) | ((quint8(m_bytes[m_bit / 8]) >> (7 - m_bit % 8)) & 1);
            ++m_bit;
        }
        return value;
    }

    // An unsigned Exp-Golomb number.
    quint64 number()
    {
        int zeros = 0;
        while (!m_failed && read(1) == 0) {
            if (++zeros > 32) {
                m_failed = true;
                return 0;
            }
        }
        return (quint64(1) << zeros) - 1 + read(zeros);
    }

    bool failed() const { return m_failed; }

private:
    QByteArray m_bytes;
    qsizetype m_bit = 0;
    bool m_failed = false;
};

constexpr int kHevcSequenceParameterSet = 33;

// The type of a NAL unit of the base layer, the one decoded; -1 for any other.
int hevcUnitType(QByteArrayView unit)
{
    if (unit.size() < 2 || (quint8(unit[0]) & 1) || (quint8(unit[1]) >> 3))
        return -1;
    return (quint8(unit[0]) >> 1) & 0x3F;
}

// The picture size a sequence parameter set gives, the unit's two-byte header included.
std::optional<HevcPictureSize> hevcPictureSize(QByteArrayView unit)
{
    PayloadBits bits(unit.size() > 2 ? unit.sliced(2) : QByteArrayView());
    bits.read(4); // video parameter set id
    const int subLayers = int(bits.read(3));
    bits.read(1);
    bits.read(96); // the general profile, tier and level
    QList<bool> profilePresent;
    QList<bool> levelPresent;
    for (int i = 0; i < subLayers; ++i) {
        profilePresent.append(bits.read(1));
        levelPresent.append(bits.read(1));
    }
    if (subLayers > 0)
        bits.read(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        bits.read((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    bits.number(); // sequence parameter set id
    const quint64 chromaFormat = bits.number();
    const bool separatePlanes = chromaFormat == 3 && bits.read(1);
    const quint64 width = bits.number();
    const quint64 height = bits.number();
    quint64 left = 0;
    quint64 right = 0;
    quint64 top = 0;
    quint64 bottom = 0;
    if (bits.read(1)) {
        left = bits.number();
        right = bits.number();
        top = bits.number();
        bottom = bits.number();
    }
    if (bits.failed() || chromaFormat > 3 || width == 0 || height == 0 || width > INT_MAX
        || height > INT_MAX)
        return std::nullopt;
    const quint64 unitWidth = (chromaFormat == 1 || chromaFormat == 2) && !separatePlanes ? 2 : 1;
    const quint64 unitHeight = chromaFormat == 1 && !separatePlanes ? 2 : 1;
    const quint64 cropWidth = unitWidth * (left + right);
    const quint64 cropHeight = unitHeight * (top + bottom);
    if (cropWidth >= width || cropHeight >= height)
        return std::nullopt;
    return HevcPictureSize { QSize(int(width), int(height)),
        QSize(int(width - cropWidth), int(height - cropHeight)) };
}

// The parts of a HEIF file's meta box that say what its pictures are and where their data is,
// read as libheif 1.15 reads them. Where libheif would read a box or an entry other than this
// reader does (one of two, a field of a size it skips), the file is refused instead.
class HeifItems
{
public:
    bool read(QByteArrayView data);
    std::optional<QList<QSize>> codedSizes(quint32 item, int depth);
    quint32 primary() const { return m_primary; }

private:
    struct Location
    {
        int method = 0;
        QList<std::pair<quint64, quint64>> extents; // offset, length
    };
    bool readItemInfo(QByteArrayView body);
    bool readLocations(QByteArrayView body);
    bool readProperties(QByteArrayView body);
    bool readReferences(QByteArrayView body);
    bool propertiesSound(quint32 item) const;
    std::optional<Box> property(quint32 item, QByteArrayView type) const;
    std::optional<QSize> declaredSize(quint32 item) const;
    bool declares(quint32 item, QSize size) const;
    std::optional<QByteArray> itemData(quint32 item);
    std::optional<QSize> hevcSize(quint32 item);

    QByteArrayView m_data;
    QByteArrayView m_itemData; // idat
    quint32 m_primary = 0;
    bool m_hasPrimary = false;
    QHash<quint32, QByteArrayView> m_types;
    QHash<quint32, Location> m_locations;
    QList<Box> m_properties;
    QHash<quint32, QList<int>> m_associations;
    QHash<quint32, QList<quint32>> m_parts; // by the picture they make up
    QHash<quint32, QList<quint32>> m_auxiliaries; // by the picture they belong to
    QHash<quint32, std::optional<QSize>> m_hevcSizes;
    // Every byte of a file's data belongs to one item, and a picture made of more than a grid's
    // most tiles is none a camera writes: what is read for the pictures is held to both.
    qsizetype m_bytesLeft = 0;
    qsizetype m_partsLeft = 256 * 256;
};

bool HeifItems::read(QByteArrayView data)
{
    m_data = data;
    m_bytesLeft = data.size();
    // libheif keeps the last top-level meta box it reads, where a reader may take the first.
    const std::optional<QList<Box>> top = boxesIn(data, true);
    if (std::count_if(top->begin(), top->end(), [](const Box &box) { return box.type == "meta"; })
        != 1)
        return false;
    const auto meta
        = std::find_if(top->begin(), top->end(), [](const Box &box) { return box.type == "meta"; });
    if (meta->body.size() < 4)
        return false;
    const std::optional<QList<Box>> boxes = boxesIn(meta->body.sliced(4));
    if (!boxes || !noneTwice(*boxes, { "hdlr", "pitm", "iinf", "iloc", "iprp", "iref", "idat" }))
        return false;
    for (const Box &box : *boxes) {
        Fields fields(box.body);
        if (box.type == "pitm") {
            const int version = int(fields.read(1));
            fields.read(3);
            m_primary = quint32(fields.read(version == 0 ? 2 : 4));
            m_hasPrimary = !fields.failed();
        } else if (box.type == "iinf") {
            if (!readItemInfo(box.body))
                return false;
        } else if (box.type == "iloc") {
            if (!readLocations(box.body))
                return false;
        } else if (box.type == "iprp") {
            if (!readProperties(box.body))
                return false;
        } else if (box.type == "iref") {
            if (!readReferences(box.body))
                return false;
        } else if (box.type == "idat") {
            m_itemData = box.body;
        }
    }
    return m_hasPrimary;
}

bool HeifItems::readItemInfo(QByteArrayView body)
{
    Fields fields(body);
    const int version = int(fields.read(1));
    fields.read(3);
    fields.read(version == 0 ? 2 : 4);
    if (fields.failed())
        return false;
    const std::optional<QList<Box>> entries = boxesIn(body.sliced(version == 0 ? 6 : 8));
    if (!entries)
        return false;
    QSet<quint32> seen;
    for (const Box &entry : *entries) {
        if (entry.type != "infe")
            continue;
        Fields info(entry.body);
        const int entryVersion = int(info.read(1));
        info.read(3);
        const quint32 id = quint32(info.read(entryVersion >= 3 ? 4 : 2));
        // libheif takes the first entry of an item; the others would describe another item.
        if (info.failed() || seen.contains(id))
            return false;
        seen.insert(id);
        if (entryVersion < 2)
            continue;
        info.read(2);
        const QByteArrayView type = info.take(4);
        if (info.failed())
            return false;
        m_types.insert(id, type);
    }
    return true;
}

// libheif reads an offset, length or base offset only when it is 4 or 8 bytes long, and an
// extent's index only in version 2: a file laid out otherwise places its data elsewhere for it.
bool HeifItems::readLocations(QByteArrayView body)
{
    Fields fields(body);
    const int version = int(fields.read(1));
    fields.read(3);
    const int sizes = int(fields.read(2));
    const int offsetSize = sizes >> 12;
    const int lengthSize = (sizes >> 8) & 0xF;
    const int baseSize = (sizes >> 4) & 0xF;
    const int indexSize = version == 0 ? 0 : sizes & 0xF;
    const auto readable = [](int size) { return size == 0 || size == 4 || size == 8; };
    if (version > 2 || !readable(offsetSize) || !readable(lengthSize) || !readable(baseSize)
        || !readable(indexSize) || (version == 1 && indexSize != 0))
        return false;
    const quint64 count = fields.read(version < 2 ? 2 : 4);
    for (quint64 i = 0; i < count && !fields.failed(); ++i) {
        const quint32 id = quint32(fields.read(version < 2 ? 2 : 4));
        Location location;
        if (version > 0)
            location.method = int(fields.read(2) & 0xF);
        fields.read(2); // data reference
        const quint64 base = fields.read(baseSize);
        const quint64 extents = fields.read(2);
        for (quint64 e = 0; e < extents && !fields.failed(); ++e) {
            fields.read(indexSize);
            const quint64 offset = fields.read(offsetSize);
            const quint64 length = fields.read(lengthSize);
            if (offset > ~base)
                return false;
            location.extents.append({ base + offset, length });
        }
        // libheif takes the first entry of an item.
        if (m_locations.contains(id))
            return false;
        m_locations.insert(id, location);
    }
    return !fields.failed();
}

bool HeifItems::readProperties(QByteArrayView body)
{
    const std::optional<QList<Box>> boxes = boxesIn(body);
    if (!boxes || !noneTwice(*boxes, { "ipco", "ipma" }))
        return false;
    for (const Box &box : *boxes) {
        if (box.type == "ipco") {
            const std::optional<QList<Box>> properties = boxesIn(box.body);
            if (!properties)
                return false;
            m_properties = *properties;
        } else if (box.type == "ipma") {
            Fields fields(box.body);
            const int version = int(fields.read(1));
            const bool wide = fields.read(3) & 1;
            const quint64 count = fields.read(4);
            for (quint64 i = 0; i < count && !fields.failed(); ++i) {
                const quint32 id = quint32(fields.read(version < 1 ? 2 : 4));
                // libheif takes the first entry of an item.
                if (m_associations.contains(id))
                    return false;
                const int associations = int(fields.read(1));
                QList<int> &indexes = m_associations[id];
                for (int a = 0; a < associations && !fields.failed(); ++a)
                    indexes.append(int(fields.read(wide ? 2 : 1) & (wide ? 0x7FFF : 0x7F)));
            }
            if (fields.failed())
                return false;
        }
    }
    return true;
}

// libheif reads the references one after the other whatever size each says it has: they are
// read its way, and a file whose sizes say otherwise is refused.
bool HeifItems::readReferences(QByteArrayView body)
{
    Fields fields(body);
    const int version = int(fields.read(1));
    fields.read(3);
    const int idSize = version == 0 ? 2 : 4;
    QSet<std::pair<quint32, QByteArray>> seen;
    while (fields.remaining() > 0 && !fields.failed()) {
        const qsizetype start = fields.remaining();
        const quint64 size = fields.read(4);
        const QByteArray type = fields.take(4).toByteArray();
        const quint32 from = quint32(fields.read(idSize));
        const quint64 count = fields.read(2);
        QList<quint32> targets;
        for (quint64 i = 0; i < count && !fields.failed(); ++i)
            targets.append(quint32(fields.read(idSize)));
        // libheif takes the first reference of a type from an item.
        if (fields.failed() || size != quint64(start - fields.remaining())
            || seen.contains({ from, type }))
            return false;
        seen.insert({ from, type });
        if (type == "dimg") {
            m_parts[from] = targets;
        } else if (type == "auxl") {
            for (const quint32 to : std::as_const(targets))
                m_auxiliaries[to].append(from);
        }
    }
    return !fields.failed();
}

// Whether every property of the item is one the file holds, and none of those that say how big
// a picture is or how it is decoded comes twice: libheif takes the first of some, the last of
// others, and applies each turn and crop.
bool HeifItems::propertiesSound(quint32 item) const
{
    const auto associations = m_associations.constFind(item);
    if (associations == m_associations.constEnd())
        return false;
    QSet<QByteArrayView> seen;
    for (const int index : *associations) {
        if (index < 1 || index > m_properties.size())
            return false;
        const QByteArrayView type = m_properties[index - 1].type;
        if (seen.contains(type))
            return false;
        if (type == "ispe" || type == "hvcC" || type == "av1C" || type == "auxC" || type == "clap"
            || type == "irot" || type == "imir" || type == "pixi")
            seen.insert(type);
    }
    return true;
}

std::optional<Box> HeifItems::property(quint32 item, QByteArrayView type) const
{
    for (const int index : m_associations.value(item)) {
        if (index >= 1 && index <= m_properties.size() && m_properties[index - 1].type == type)
            return m_properties[index - 1];
    }
    return std::nullopt;
}

std::optional<QSize> HeifItems::declaredSize(quint32 item) const
{
    const std::optional<Box> extent = property(item, "ispe");
    if (!extent)
        return std::nullopt;
    Fields fields(extent->body);
    fields.read(4);
    const quint64 width = fields.read(4);
    const quint64 height = fields.read(4);
    if (fields.failed() || width > INT_MAX || height > INT_MAX)
        return std::nullopt;
    return QSize(int(width), int(height));
}

// Whether `size` is the size declared for the item. Some writers declare a picture turned a
// quarter by its rotation at the size it is shown at, others at the size it is stored at.
bool HeifItems::declares(quint32 item, QSize size) const
{
    const std::optional<QSize> declared = declaredSize(item);
    if (!declared)
        return false;
    if (*declared == size)
        return true;
    const std::optional<Box> rotation = property(item, "irot");
    return rotation && !rotation->body.isEmpty() && (quint8(rotation->body[0]) & 1)
        && *declared == size.transposed();
}

// An item's data, its extents one after the other; none when one lies outside the file or
// the items read add up to more than the file holds.
std::optional<QByteArray> HeifItems::itemData(quint32 item)
{
    const auto location = m_locations.constFind(item);
    if (location == m_locations.constEnd() || location->method > 1)
        return std::nullopt;
    const QByteArrayView source = location->method == 0 ? m_data : m_itemData;
    QByteArray data;
    for (const auto &[offset, length] : location->extents) {
        if (offset > quint64(source.size()))
            return std::nullopt;
        const quint64 available = quint64(source.size()) - offset;
        // libheif 1.15 reads no bytes for an extent of length zero.
        if (length > available || length > quint64(m_bytesLeft))
            return std::nullopt;
        m_bytesLeft -= qsizetype(length);
        data.append(source.sliced(qsizetype(offset), qsizetype(length)));
    }
    return data;
}

// The size an HEVC coded picture is shown at, when every sequence parameter set its decoder
// is handed (the configuration's, then any in its data) agrees with the size declared for it
// and pads it by less than a coding block.
std::optional<QSize> HeifItems::hevcSize(quint32 item)
{
    if (const auto known = m_hevcSizes.constFind(item); known != m_hevcSizes.constEnd())
        return *known;
    std::optional<QSize> &shown = m_hevcSizes[item];
    const std::optional<Box> configuration = property(item, "hvcC");
    const std::optional<QByteArray> data = itemData(item);
    if (!configuration || !data)
        return std::nullopt;
    QList<QByteArrayView> units;
    Fields fields(configuration->body);
    fields.take(22);
    const int arrays = int(fields.read(1));
    for (int a = 0; a < arrays && !fields.failed(); ++a) {
        fields.read(1);
        const quint64 count = fields.read(2);
        for (quint64 i = 0; i < count && !fields.failed(); ++i)
            units.append(fields.take(fields.read(2)));
    }
    // The decoder takes the data as units each after a four-byte length.
    Fields stream(*data);
    while (stream.remaining() > 0 && !stream.failed())
        units.append(stream.take(stream.read(4)));
    if (fields.failed() || stream.failed())
        return std::nullopt;
    constexpr int kLargestCodingBlock = 64;
    for (const QByteArrayView unit : std::as_const(units)) {
        if (hevcUnitType(unit) != kHevcSequenceParameterSet)
            continue;
        const std::optional<HevcPictureSize> size = hevcPictureSize(unit);
        if (!size || !declares(item, size->shown) || (shown && *shown != size->shown)
            || size->coded.width() - size->shown.width() > kLargestCodingBlock
            || size->coded.height() - size->shown.height() > kLargestCodingBlock) {
            shown.reset();
            break;
        }
        shown = size->shown;
    }
    return shown;
}

std::optional<QList<QSize>> HeifItems::codedSizes(quint32 item, int depth)
{
    // A picture is put together from others at most a level or two deep.
    if (depth > 3 || !propertiesSound(item))
        return std::nullopt;
    const QByteArrayView type = m_types.value(item);
    QList<QSize> sizes;
    QList<quint32> parts;
    // Only HEVC is decoded: libheif would decode an AV1 picture too, in a file of any brand.
    if (type == "hvc1") {
        const std::optional<QSize> size = hevcSize(item);
        if (!size)
            return std::nullopt;
        sizes.append(*size);
    } else if (type == "grid" || type == "iovl") {
        // libheif makes the canvas at the size its data gives, whatever the file declares.
        const std::optional<QByteArray> data = itemData(item);
        if (!data)
            return std::nullopt;
        Fields fields(*data);
        fields.read(1);
        const bool wide = fields.read(1) & 1;
        quint64 expectedParts = 0;
        if (type == "grid") {
            const quint64 rows = fields.read(1) + 1;
            expectedParts = rows * (fields.read(1) + 1);
        } else {
            fields.read(8); // the canvas fill
        }
        const quint64 width = fields.read(wide ? 4 : 2);
        const quint64 height = fields.read(wide ? 4 : 2);
        parts = m_parts.value(item);
        if (fields.failed() || width > INT_MAX || height > INT_MAX
            || !declares(item, QSize(int(width), int(height)))
            || (type == "grid" && quint64(parts.size()) != expectedParts))
            return std::nullopt;
        sizes.append(QSize(int(width), int(height)));
    } else if (type == "iden") {
        parts = m_parts.value(item);
        if (parts.size() != 1)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // libheif decodes an alpha picture with the one it belongs to whatever its name for alpha,
    // and attaches it by the size it shows at: every auxiliary picture is sized.
    parts.append(m_auxiliaries.value(item));
    m_partsLeft -= sizes.size() + parts.size();
    if (m_partsLeft < 0)
        return std::nullopt;
    for (const quint32 part : std::as_const(parts)) {
        const std::optional<QList<QSize>> partSizes = codedSizes(part, depth + 1);
        if (!partSizes)
            return std::nullopt;
        sizes.append(*partSizes);
    }
    return sizes;
}

} // namespace

QList<QSize> heifCodedSizes(QByteArrayView data)
{
    HeifItems items;
    if (format(data) != Format::heif || !items.read(data))
        return {};
    return items.codedSizes(items.primary(), 0).value_or(QList<QSize>());
}

} // namespace vorla::RasterImage
