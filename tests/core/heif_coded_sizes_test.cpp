// HEIF files that libheif reads otherwise than a reader of their boxes might: each box or entry
// libheif takes once comes twice, a field is of a size libheif skips, a picture hides where
// only libheif looks. Put together around genuine coded pictures, and read through the photo
// loader itself.
#include "core/raster_image.h"
#include "scanner/image_file.h"

#include "app/vorla_process.h"
#include "heic_writer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;
using test::heifBox;
using test::heifField;
using test::heifFullBox;
using test::HevcPicture;

namespace {

QByteArray pitm(quint32 id)
{
    return heifFullBox("pitm", 0, 0, heifField(id, 2));
}

QByteArray infe(quint32 id, const char *type, bool hidden = false)
{
    return heifFullBox("infe", 2, hidden ? 1 : 0,
        heifField(id, 2) + heifField(0, 2) + QByteArray(type, 4) + QByteArray(1, '\0'));
}

QByteArray iinf(const QList<QByteArray> &entries)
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
QByteArray iloc(const QList<Extent> &extents)
{
    QByteArray body = heifField(0x4400, 2) + heifField(quint64(extents.size()), 2);
    for (const Extent &e : extents)
        body += heifField(e.item, 2) + heifField(0, 2) + heifField(0, 2) + heifField(1, 2)
            + heifField(quint64(e.offset), 4) + heifField(quint64(e.length), 4);
    return heifFullBox("iloc", 1, 0, body);
}

QByteArray ipco(const QList<QByteArray> &properties)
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

QByteArray ipma(const QList<Association> &associations)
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
QByteArray reference(const Reference &r, const QByteArray &padding = {})
{
    QByteArray body = heifField(r.from, 2) + heifField(quint64(r.to.size()), 2);
    for (const quint32 to : r.to)
        body += heifField(to, 2);
    return heifBox(r.type, body + padding);
}

QByteArray iref(const QList<QByteArray> &references)
{
    QByteArray body;
    for (const QByteArray &r : references)
        body += r;
    return heifFullBox("iref", 0, 0, body);
}

QByteArray hvcC(const HevcPicture &picture)
{
    return heifBox("hvcC", picture.configuration);
}

QByteArray ispe(int width, int height)
{
    return heifFullBox("ispe", 0, 0, heifField(quint64(width), 4) + heifField(quint64(height), 4));
}

QByteArray auxC(const char *urn)
{
    return heifFullBox("auxC", 0, 0, QByteArray(urn) + QByteArray(1, '\0'));
}

QByteArray clap(int width, int height)
{
    return heifBox("clap",
        heifField(quint64(width), 4) + heifField(1, 4) + heifField(quint64(height), 4)
            + heifField(1, 4) + heifField(0, 4) + heifField(1, 4) + heifField(0, 4)
            + heifField(1, 4));
}

// A grid's data: one row and column, its canvas in four-byte fields.
QByteArray gridData(int width, int height)
{
    return heifField(0, 1) + heifField(1, 1) + heifField(0, 2) + heifField(quint64(width), 4)
        + heifField(quint64(height), 4);
}

constexpr const char *kHevcAlpha = "urn:mpeg:hevc:2015:auxid:1";
constexpr const char *kAvcAlpha = "urn:mpeg:avc:2015:auxid:1";
constexpr const char *kHevcDepth = "urn:mpeg:hevc:2015:auxid:2";

// Genuine coded pictures: 64 by 64 from libheif's encoder, 1024 by 768 likewise, and one that
// codes 16384 by 12800 (210 MP, over the cap) in a few bytes.
struct Pictures
{
    HevcPicture small;
    HevcPicture medium;
    HevcPicture huge;
};

const Pictures &pictures()
{
    static const Pictures made = [] {
        QTemporaryDir dir;
        const auto encoded = [&dir](int width, int height) {
            QImage picture(height, width, QImage::Format_RGB32); // stored turned a quarter
            picture.fill(Qt::darkCyan);
            const QString path = dir.filePath(u"picture.heic"_s);
            EXPECT_TRUE(test::writeHeic(picture, path));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            return test::hevcPictureOf(file.readAll());
        };
        return Pictures { encoded(64, 64), encoded(1024, 768),
            test::hevcPictureOf(
                test::readFixture(u"pictures/grid_17x13_of_a_16384x12800_tile.heic"_s)) };
    }();
    return made;
}

// The file's data, put together piece by piece at known offsets.
class Data
{
public:
    qsizetype add(const QByteArray &piece)
    {
        const qsizetype at = test::kHeifDataStart + m_bytes.size();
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

struct Crafted
{
    const char *name;
    QByteArray file;
    const char *cause; // what the loader says, as the photo command prints it
};

// One file for each way a file may have libheif decode or build a picture other than the one
// the file's own boxes declare, each small; in every one libheif would decode or build a
// picture far larger than the 64 by 64 declared, or larger than the cap.
QList<Crafted> craftedFiles()
{
    const Pictures &p = pictures();
    const QByteArray smallData = p.small.data;
    // The huge picture's parameter sets in its data: with the small one's configuration, it
    // declares 64 by 64 as far as its properties go.
    const QByteArray hugeData = test::hevcParameterSetsInline(p.huge);
    const QByteArray mediumData = test::hevcParameterSetsInline(p.medium);
    const QByteArray small64 = ipco({ hvcC(p.small), ispe(64, 64) });
    QList<Crafted> files;

    {
        Data d;
        const Extent huge = d.extent(1, hugeData);
        const Extent small = d.extent(2, smallData);
        files.append({ "two pitm",
            test::heifFile(d.bytes(),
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
            test::heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "hvc1") }), iloc({ huge, small }),
                    heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
        files.append({ "two iloc boxes",
            test::heifFile(d.bytes(),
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
            test::heifFile(d.bytes(),
                { QList<QByteArray> {
                      pitm(1), iinf({ infe(1, "hvc1"), infe(1, "iden"), infe(2, "hvc1", true) }) }
                    + rest }),
            "it is damaged" });
        files.append({ "a second iinf",
            test::heifFile(d.bytes(),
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
            test::heifFile(d.bytes(),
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
        return test::heifFile(d.bytes(),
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
            test::heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "hvc1") }),
                    heifFullBox("iloc", 1, 0, heifField(0x4404, 2) + heifField(1, 2) + entry),
                    heifBox("iprp", small64 + ipma({ { 1, { 1, 2 } } })) } }),
            "it is damaged" });
    }
    {
        Data d;
        const Extent data = d.extent(1, QByteArray(64, '\x11'));
        files.append({ "an AV1 primary picture",
            test::heifFile(d.bytes(),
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
        files.append({ "a last meta box", test::heifFile(d.bytes(), { smallMeta, gridMeta }),
            "it is damaged" });
        files.append({ "a grid canvas far bigger than declared",
            test::heifFile(d.bytes(),
                { { pitm(1), iinf({ infe(1, "grid"), infe(2, "hvc1", true) }),
                    iloc({ grid, small }),
                    heifBox("iprp", small64 + ipma({ { 1, { 2 } }, { 2, { 1, 2 } } })),
                    iref({ reference({ "dimg", 1, { 2 } }) }) } }),
            "it is damaged" });
        // libheif reads a dimg hidden in the padding of a reference another reader skips
        // whole: the identity picture is of the grid for libheif, of the small picture for the
        // other reader.
        const Extent identity { 3, test::kHeifDataStart, 0 };
        files.append({ "a dimg hidden in iref padding",
            test::heifFile(d.bytes(),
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
            test::heifFile(d.bytes(),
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

} // namespace

// The check reads every file above as libheif does, and finds each damaged or, for a picture
// it accounts for, lists it at the size it codes.
TEST(HeifCodedSizes, ReadTheBoxesLibheifReads)
{
    for (const Crafted &c : craftedFiles()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RasterImage::format(c.file), RasterImage::Format::heif);
        const QList<QSize> sizes = RasterImage::heifCodedSizes(c.file);
        if (QByteArray(c.cause) == "it is damaged")
            EXPECT_TRUE(sizes.isEmpty()) << sizes.size();
        else
            EXPECT_TRUE(sizes.contains(QSize(16384, 12800)));
    }
}

// Genuine pictures keep their sizes: a phone's HEIC, turned a quarter, with its alpha.
TEST(HeifCodedSizes, GenuinePicturesAreListedWithTheirAlpha)
{
    QTemporaryDir dir;
    QImage picture(128, 96, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 200, 128));
    const QString path = dir.filePath(u"alpha.heic"_s);
    ASSERT_TRUE(test::writeHeic(picture, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    EXPECT_EQ(RasterImage::heifCodedSizes(data), (QList<QSize> { QSize(96, 128), QSize(96, 128) }));
    EXPECT_EQ(decodeUprightImage(data, 0).size(), QSize(128, 96));
}

// The photo command, in a process of its own whose allocator refuses any block over 100 MB,
// refuses each file before libheif decodes or builds the picture hidden in it.
TEST(HeifCodedSizes, ThePhotoLoaderRefusesBeforeDecoding)
{
    if (!test::kAddressSanitizer)
        GTEST_SKIP() << "the bound on each allocation is the address sanitizer's";
    const QString bounded = test::allocationBoundOptions(100);
    QTemporaryDir dir;
    for (const Crafted &c : craftedFiles()) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"IMG_0001.HEIC"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.file);
        file.close();
        const test::VorlaRun run
            = test::runVorla({ { u"VORLA_SCAN_IMAGE"_s, path }, { u"ASAN_OPTIONS"_s, bounded } });
        EXPECT_EQ(run.exitStatus, 0) << run.standardError.right(2000).toStdString();
        EXPECT_EQ(run.lines,
            QStringList {
                u"Error: The file \u201CIMG_0001.HEIC\u201D couldn\u2019t be opened because "_s
                + QString::fromUtf8(c.cause) + u"."_s });
    }
}
