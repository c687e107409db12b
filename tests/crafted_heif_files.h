// HEIF files that libheif reads otherwise than a reader of their boxes might: a box or entry
// libheif takes once comes twice, a field is of a size libheif skips, a picture hides where only
// libheif looks. Each is put together box by box around genuine coded pictures, and each is
// small but has libheif decode or build a picture far larger than it declares.
#pragma once

#include "heic_writer.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QTemporaryDir>

namespace vorla::test {

namespace crafted_heif {

inline QByteArray pitm(quint32 id)
{
    return heifFullBox("pitm", 0, 0, heifField(id, 2));
}

inline QByteArray infe(quint32 id, const char *type, bool hidden = false)
{
    return heifFullBox("infe", 2, hidden ? 1 : 0,
        heifField(id, 2) + heifField(0, 2) + QByteArray(type, 4) + QByteArray(1, '\0'));
}

inline QByteArray iinf(const QList<QByteArray> &entries)
{
    QByteArray body = heifField(quint64(entries.size()), 2);
    for (const QByteArray &entry : entries)
        body += entry;
    return heifFullBox("iinf", 0, 0, body);
}

struct Extent
{
    quint32 item;
    qsizetype offset;
    qsizetype length;
};

// Version 1, four-byte offsets and lengths, one extent an item, in the file's data.
inline QByteArray iloc(const QList<Extent> &extents)
{
    QByteArray body = heifField(0x4400, 2) + heifField(quint64(extents.size()), 2);
    for (const Extent &e : extents)
        body += heifField(e.item, 2) + heifField(0, 2) + heifField(0, 2) + heifField(1, 2)
            + heifField(quint64(e.offset), 4) + heifField(quint64(e.length), 4);
    return heifFullBox("iloc", 1, 0, body);
}

inline QByteArray ipco(const QList<QByteArray> &properties)
{
    QByteArray body;
    for (const QByteArray &property : properties)
        body += property;
    return heifBox("ipco", body);
}

struct Association
{
    quint32 item;
    QList<int> properties; // 1-based
};

inline QByteArray ipma(const QList<Association> &associations)
{
    QByteArray body = heifField(quint64(associations.size()), 4);
    for (const Association &a : associations) {
        body += heifField(a.item, 2) + heifField(quint64(a.properties.size()), 1);
        for (const int index : a.properties)
            body += heifField(quint64(index), 1);
    }
    return heifFullBox("ipma", 0, 0, body);
}

struct Reference
{
    const char *type;
    quint32 from;
    QList<quint32> to;
};

// With `padding` after its entries, inside its size.
inline QByteArray reference(const Reference &r, const QByteArray &padding = {})
{
    QByteArray body = heifField(r.from, 2) + heifField(quint64(r.to.size()), 2);
    for (const quint32 to : r.to)
        body += heifField(to, 2);
    return heifBox(r.type, body + padding);
}

inline QByteArray iref(const QList<QByteArray> &references)
{
    QByteArray body;
    for (const QByteArray &r : references)
        body += r;
    return heifFullBox("iref", 0, 0, body);
}

inline QByteArray hvcC(const HevcPicture &picture)
{
    return heifBox("hvcC", picture.configuration);
}

inline QByteArray ispe(int width, int height)
{
    return heifFullBox("ispe", 0, 0, heifField(quint64(width), 4) + heifField(quint64(height), 4));
}

inline QByteArray auxC(const char *urn)
{
    return heifFullBox("auxC", 0, 0, QByteArray(urn) + QByteArray(1, '\0'));
}

inline QByteArray clap(int width, int height)
{
    return heifBox("clap",
        heifField(quint64(width), 4) + heifField(1, 4) + heifField(quint64(height), 4)
            + heifField(1, 4) + heifField(0, 4) + heifField(1, 4) + heifField(0, 4)
            + heifField(1, 4));
}

// A grid's data: one row and column, its canvas in four-byte fields.
inline QByteArray gridData(int width, int height)
{
    return heifField(0, 1) + heifField(1, 1) + heifField(0, 2) + heifField(quint64(width), 4)
        + heifField(quint64(height), 4);
}

inline constexpr const char *kHevcAlpha = "urn:mpeg:hevc:2015:auxid:1";
inline constexpr const char *kAvcAlpha = "urn:mpeg:avc:2015:auxid:1";
inline constexpr const char *kHevcDepth = "urn:mpeg:hevc:2015:auxid:2";

// Genuine coded pictures: 64 by 64 from libheif's encoder, 1024 by 768 likewise, and one that
// codes 16384 by 12800 (210 MP, over the cap) in a few bytes.
struct Pictures
{
    HevcPicture small;
    HevcPicture medium;
    HevcPicture huge;
};

inline const Pictures &pictures(const QByteArray &hugeFixture)
{
    static const Pictures made = [&hugeFixture] {
        QTemporaryDir dir;
        const auto encoded = [&dir](int width, int height) {
            QImage picture(height, width, QImage::Format_RGB32); // stored turned a quarter
            picture.fill(Qt::darkCyan);
            const QString path = dir.filePath(QStringLiteral("picture.heic"));
            QFile file(path);
            if (!writeHeic(picture, path) || !file.open(QIODevice::ReadOnly))
                return HevcPicture();
            return hevcPictureOf(file.readAll());
        };
        return Pictures { encoded(64, 64), encoded(1024, 768), hevcPictureOf(hugeFixture) };
    }();
    return made;
}

// The file's data, put together piece by piece at known offsets.
class Data
{
public:
    qsizetype add(const QByteArray &piece)
    {
        const qsizetype at = kHeifDataStart + m_bytes.size();
        m_bytes += piece;
        return at;
    }
    Extent extent(quint32 item, const QByteArray &piece)
    {
        return { item, add(piece), piece.size() };
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

struct CraftedHeif
{
    const char *name;
    QByteArray file;
    const char *cause; // what the loader says, as the photo command prints it
};

// One file for each way a file may have libheif decode or build a picture other than the one
// the file's own boxes declare, each small; in every one libheif would decode or build a
// picture far larger than the 64 by 64 declared, or larger than the cap.
inline QList<CraftedHeif> craftedHeifFiles(const QByteArray &hugeFixture)
{
    const Pictures &p = pictures(hugeFixture);
    const QByteArray smallData = p.small.data;
    // The huge picture's parameter sets in its data: with the small one's configuration, it
    // declares 64 by 64 as far as its properties go.
    const QByteArray hugeData = hevcParameterSetsInline(p.huge);
    const QByteArray mediumData = hevcParameterSetsInline(p.medium);
    const QByteArray small64 = ipco({ hvcC(p.small), ispe(64, 64) });
    QList<CraftedHeif> files;

    {
        Data d;
        const Extent huge = d.extent(1, hugeData);
        const Extent small = d.extent(2, smallData);
        files.append({ "two pitm",
            heifFile(d.bytes(),
                { { pitm(1), pitm(2), iinf({ infe(1, "hvc1"), infe(2, "hvc1") }),
                    iloc({ huge, small }),
                    heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } }, { 2, { 1, 2 } } })) } }),
            "it is damaged" });
    }
    {
        Data d;
        const Extent huge = d.extent(1, hugeData);
        const Extent small = d.extent(1, smallData);
        files.append({ "two iloc entries for one item",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "hvc1") }), iloc({ huge, small }),
                    heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
        files.append({ "two iloc boxes",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "hvc1") }), iloc({ huge }), iloc({ small }),
                    heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
    }
    {
        // libheif reads the first entry, a coded picture; another reader the second, an
        // identity picture of a small one.
        Data d;
        const Extent huge = d.extent(1, hugeData);
        const Extent small = d.extent(2, smallData);
        const QList<QByteArray> rest = { iloc({ huge, small }),
            heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } }, { 2, { 1, 2 } } })),
            iref({ reference({ "dimg", 1, { 2 } }) }) };
        files.append({ "two infe for one item",
            heifFile(d.bytes(),
                { QList<QByteArray> {
                      pitm(1), iinf({ infe(1, "hvc1"), infe(1, "iden"), infe(2, "hvc1", true) }) }
                    + rest }),
            "it is damaged" });
        files.append({ "a second iinf",
            heifFile(d.bytes(),
                { QList<QByteArray> { pitm(1), iinf({ infe(1, "hvc1") }),
                      iinf({ infe(1, "iden"), infe(2, "hvc1", true) }) }
                    + rest }),
            "it is damaged" });
    }
    {
        // libheif reads the first, the huge picture's configuration.
        Data d;
        const Extent data = d.extent(1, p.huge.data);
        files.append({ "two ipco",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "hvc1") }), iloc({ data }),
                    heifBox("iprp",
                        ipco({ hvcC(p.huge), ispe(64, 64) }) + small64
                            + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
    }
    // An alpha picture of the small one, of the given data and properties.
    const auto withAlpha = [&](const QByteArray &alphaData,
                               const QList<QByteArray> &alphaProperties) {
        Data d;
        const Extent small = d.extent(1, smallData);
        const Extent alpha = d.extent(2, alphaData);
        QList<QByteArray> properties = { hvcC(p.small), ispe(64, 64) };
        QList<int> indexes;
        for (const QByteArray &property : alphaProperties) {
            properties.append(property);
            indexes.append(int(properties.size()));
        }
        return heifFile(d.bytes(),
            { { pitm(1), iinf({ infe(1, "hvc1"), infe(2, "hvc1", true) }), iloc({ small, alpha }),
                heifBox("iprp", ipco(properties) + ipma({ { 1, { 1, 2 } }, { 2, indexes } })),
                iref({ reference({ "auxl", 2, { 1 } }) }) } });
    };
    // libheif takes an item's last auxC.
    files.append({ "two auxC on one item",
        withAlpha(hugeData, { hvcC(p.small), ispe(64, 64), auxC(kHevcDepth), auxC(kHevcAlpha) }),
        "it is damaged" });
    files.append({ "alpha named by urn:mpeg:avc:2015:auxid:1",
        withAlpha(hugeData, { hvcC(p.small), ispe(64, 64), auxC(kAvcAlpha) }), "it is damaged" });
    // The alpha declares what it codes, and a crop brings it to the picture's size.
    files.append({ "alpha over the cap cropped to the picture's size",
        withAlpha(p.huge.data, { hvcC(p.huge), ispe(16384, 12800), auxC(kAvcAlpha), clap(64, 64) }),
        "the picture is too large" });
    files.append({ "alpha coded 1024x768 declared 64x64",
        withAlpha(mediumData, { hvcC(p.small), ispe(64, 64), auxC(kAvcAlpha) }), "it is damaged" });
    {
        // libheif 1.15 reads the extent index in version 2 only: in version 1 it takes the
        // index as the offset, the offset as the length, and so on.
        Data d;
        const qsizetype hugeAt = d.add(hugeData);
        const qsizetype smallAt = d.add(smallData);
        const QByteArray entry = heifField(1, 2) + heifField(0, 2) + heifField(0, 2)
            + heifField(2, 2) + heifField(quint64(hugeAt), 4)
            + heifField(quint64(hugeData.size()), 4) + heifField(0, 4) + heifField(0, 4)
            + heifField(quint64(smallAt), 4) + heifField(quint64(smallData.size()), 4);
        files.append({ "iloc version 1 with an index size",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "hvc1") }),
                    heifFullBox("iloc", 1, 0, heifField(0x4404, 2) + heifField(1, 2) + entry),
                    heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
    }
    {
        Data d;
        const Extent data = d.extent(1, QByteArray(64, '\x11'));
        files.append({ "an AV1 primary picture",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "av01") }), iloc({ data }),
                    heifBox("iprp",
                        ipco({ heifBox("av1C", QByteArray::fromHex("81000c00")), ispe(64, 64) })
                            + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
    }
    {
        // Grids whose canvas libheif builds at 16385 by 12800 (210 MP), declared small.
        Data d;
        const Extent small = d.extent(2, smallData);
        const Extent grid = d.extent(1, gridData(16385, 12800));
        const QList<QByteArray> gridMeta
            = { pitm(1), iinf({ infe(1, "grid"), infe(2, "hvc1", true) }), iloc({ grid, small }),
                  heifBox("iprp",
                      ipco({ hvcC(p.small), ispe(64, 64), ispe(16385, 12800), clap(64, 64) })
                          + ipma({ { 1, { 3, 4 } }, { 2, { 1, 2 } } })),
                  iref({ reference({ "dimg", 1, { 2 } }) }) };
        const QList<QByteArray> smallMeta = { pitm(2), iinf({ infe(2, "hvc1") }), iloc({ small }),
            heifBox("iprp", small64 + ipma({ { 2, { 1, 2 } } })) };
        // libheif keeps the last meta box.
        files.append(
            { "a last meta box", heifFile(d.bytes(), { smallMeta, gridMeta }), "it is damaged" });
        files.append({ "a grid canvas far bigger than declared",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "grid"), infe(2, "hvc1", true) }),
                    iloc({ grid, small }),
                    heifBox("iprp", small64 + ipma({ { 1, { 2 } }, { 2, { 1, 2 } } })),
                    iref({ reference({ "dimg", 1, { 2 } }) }) } }),
            "it is damaged" });
        // libheif reads a dimg hidden in the padding of a reference another reader skips
        // whole: the identity picture is of the grid for libheif, of the small picture for the
        // other reader.
        const Extent identity { 3, kHeifDataStart, 0 };
        files.append({ "a dimg hidden in iref padding",
            heifFile(d.bytes(),
                { { pitm(3),
                    iinf({ infe(1, "grid", true), infe(2, "hvc1", true), infe(3, "iden") }),
                    iloc({ grid, small, identity }),
                    heifBox("iprp",
                        ipco({ hvcC(p.small), ispe(64, 64), ispe(16385, 12800), clap(64, 64) })
                            + ipma({ { 1, { 3, 4 } }, { 2, { 1, 2 } }, { 3, { 2 } } })),
                    iref({ reference({ "cdsc", 9, { 2 } }, reference({ "dimg", 3, { 1 } })),
                        reference({ "dimg", 3, { 2 } }), reference({ "dimg", 1, { 2 } }) }) } }),
            "it is damaged" });
    }
    {
        // An iloc offset size of 3: libheif reads no offset and takes the length from the
        // offset's bytes and the length's first, so it reads the grid data one byte before
        // where another reader does. The same bytes are a 16385 by 12800 grid to libheif and a
        // 64 by 256 one read a byte on.
        Data d;
        const qsizetype gridAt = d.add(gridData(16385, 12800) + QByteArray(256, '\0'));
        const QByteArray entries = heifField(2, 2) + heifField(0, 2) + heifField(0, 4)
            + heifField(0, 2) // the tile: no extents
            + heifField(1, 2) + heifField(0, 2) + heifField(quint64(gridAt), 4) + heifField(1, 2)
            + heifField(1, 3) + heifField(12, 4);
        files.append({ "iloc offset size 3",
            heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "grid"), infe(2, "hvc1", true) }),
                    heifFullBox("iloc", 0, 0, heifField(0x3440, 2) + heifField(2, 2) + entries),
                    heifBox("iprp",
                        ipco({ hvcC(p.small), ispe(64, 64), ispe(64, 256) })
                            + ipma({ { 1, { 3 } }, { 2, { 1, 2 } } })),
                    iref({ reference({ "dimg", 1, { 2 } }) }) } }),
            "it is damaged" });
    }
    return files;
}

} // namespace crafted_heif

using crafted_heif::CraftedHeif;
using crafted_heif::craftedHeifFiles;

} // namespace vorla::test
