// The HEIF check against the files libheif reads otherwise than a reader of their boxes might,
// and those files read through the photo loader itself.
#include "core/raster_image.h"
#include "scanner/image_file.h"

#include "app/vorla_process.h"
#include "crafted_heif_files.h"
#include "heic_writer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// A file whose one tile codes 16384 by 12800 pixels in a few bytes.
QByteArray hugeFixture()
{
    return test::readFixture(u"pictures/grid_17x13_of_a_16384x12800_tile.heic"_s);
}

} // namespace

// The check reads every crafted file as libheif does, and finds each damaged or, for a picture
// it accounts for, lists it at the size it codes.
TEST(HeifCodedSizes, ReadTheBoxesLibheifReads)
{
    for (const test::CraftedHeif &c : test::craftedHeifFiles(hugeFixture())) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RasterImage::format(c.file), RasterImage::Format::heif);
        const QList<QSize> sizes = RasterImage::heifCodedSizes(c.file);
        const bool damaged = QByteArray(c.cause) == "it is damaged";
        if (damaged)
            EXPECT_TRUE(sizes.isEmpty()) << sizes.size();
        else
            EXPECT_TRUE(sizes.contains(QSize(16384, 12800)));
        try {
            decodeUprightImage(c.file, 0);
            ADD_FAILURE() << "read";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(
                error.problem(), damaged ? ImageFileProblem::damaged : ImageFileProblem::tooLarge);
        }
    }
}

// Genuine pictures keep their sizes: a phone's HEIC, turned a quarter, with its alpha; a grid.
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

    // A grid of four of the encoder's tiles, cropped and turned as a phone's photo is.
    using namespace test;
    using namespace test::crafted_heif;
    const HevcPicture tile = pictures(hugeFixture()).small;
    Data d;
    const QByteArray grid = heifField(0, 1) + heifField(0, 1) + heifField(1, 1) + heifField(1, 1)
        + heifField(128, 2) + heifField(128, 2);
    QList<Extent> extents = { d.extent(1, grid) };
    const qsizetype tileAt = d.add(tile.data);
    for (quint32 id = 2; id <= 5; ++id)
        extents.append({ id, tileAt, tile.data.size() });
    const QByteArray gridFile = heifFile(d.bytes(),
        { { pitm(1),
            iinf({ infe(1, "grid"), infe(2, "hvc1", true), infe(3, "hvc1", true),
                infe(4, "hvc1", true), infe(5, "hvc1", true) }),
            iloc(extents),
            heifBox("iprp",
                ipco({ hvcC(tile), ispe(64, 64), ispe(128, 128), clap(120, 100),
                    heifBox("irot", QByteArray(1, 1)) })
                    + ipma({ { 1, { 3, 4, 5 } }, { 2, { 1, 2 } }, { 3, { 1, 2 } }, { 4, { 1, 2 } },
                        { 5, { 1, 2 } } })),
            iref({ reference({ "dimg", 1, { 2, 3, 4, 5 } }) }) } });
    EXPECT_EQ(RasterImage::heifCodedSizes(gridFile),
        (QList<QSize> {
            QSize(128, 128), QSize(64, 64), QSize(64, 64), QSize(64, 64), QSize(64, 64) }));
    EXPECT_EQ(decodeUprightImage(gridFile, 0).size(), QSize(100, 120));
}

// The photo command, in a process of its own whose allocator refuses any block over 100 MB,
// refuses each file before libheif decodes or builds the picture hidden in it.
TEST(HeifCodedSizes, ThePhotoLoaderRefusesBeforeDecoding)
{
    if (!test::kAddressSanitizer)
        GTEST_SKIP() << "the bound on each allocation is the address sanitizer's";
    const QString bounded = test::allocationBoundOptions(100);
    QTemporaryDir dir;
    for (const test::CraftedHeif &c : test::craftedHeifFiles(hugeFixture())) {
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
