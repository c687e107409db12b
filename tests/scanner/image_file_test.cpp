#include "scanner/image_file.h"

#include "app/vorla_process.h"
#include "fifo.h"
#include "heic_writer.h"
#include "test_images.h"
#include "test_support.h"
#include "watchdog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace vorla;
using vorla::test::writeHeic;
using namespace Qt::StringLiterals;

namespace {

// A picture whose top-left quarter is dark, so its orientation can be told after loading.
QImage markedPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(10, 10, 10));
    return image;
}

bool darkTopLeft(const QImage &image)
{
    return qGray(image.pixel(image.width() / 8, image.height() / 8)) < 80
        && qGray(image.pixel(image.width() * 7 / 8, image.height() * 7 / 8)) > 180;
}

QByteArray brokenPng()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    markedPicture(64, 64).save(&buffer, "PNG");
    return bytes.left(40) + QByteArray(200, 'x');
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// An 80 by 60 marked picture as a JPEG stored upside down with the orientation tag that turns
// it upright.
QString writeTaggedJpeg(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"tagged.jpg"_s);
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate180);
    EXPECT_TRUE(writer.write(markedPicture(80, 60).transformed(QTransform().rotate(180))));
    return path;
}

} // namespace

TEST(ImageFile, EachFailureHasItsOwnCause)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Photos"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        QString path;
        ImageFileProblem problem;
        QString message;
    } cases[] = {
        { dir.filePath(u"gone.jpg"_s), ImageFileProblem::missing,
            u"The file \u201Cgone.jpg\u201D couldn\u2019t be opened because there is no such file."_s },
        { folder, ImageFileProblem::folder,
            u"The file \u201CPhotos\u201D couldn\u2019t be opened because it is a folder."_s },
        { write(dir, u"notes.txt"_s, "Cat. No. ABC 123\n"), ImageFileProblem::notAnImage,
            u"The file \u201Cnotes.txt\u201D couldn\u2019t be opened because it isn\u2019t in the correct format."_s },
        { write(dir, u"empty.jpg"_s, {}), ImageFileProblem::notAnImage, {} },
        // A PNG signature and header, then garbage: it reads as a PNG until it is decoded.
        { write(dir, u"broken.png"_s, brokenPng()), ImageFileProblem::damaged,
            u"The file \u201Cbroken.png\u201D couldn\u2019t be opened because it is damaged."_s },
        { write(dir, u"huge.png"_s, vorla::test::pngClaimingSize(40000, 40000)),
            ImageFileProblem::tooLarge,
            u"The file \u201Chuge.png\u201D couldn\u2019t be opened because the picture is too large."_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ImageFileProblem problem = ImageFileProblem::none;
        EXPECT_TRUE(readUprightImage(c.path, 4096, &problem).isNull());
        EXPECT_EQ(problem, c.problem);
        try {
            loadUprightImage(c.path, 4096);
            ADD_FAILURE() << "no error";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.problem(), c.problem);
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message);
            }
        }
    }

    // A file the user may not read; root reads everything, so there it cannot be shown.
    const QString locked = write(dir, u"locked.png"_s, {});
    ASSERT_TRUE(markedPicture(20, 20).save(locked));
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (geteuid() != 0) {
        ImageFileProblem problem = ImageFileProblem::none;
        EXPECT_TRUE(readUprightImage(locked, 4096, &problem).isNull());
        EXPECT_EQ(problem, ImageFileProblem::unreadable);
    }
}

// Only the formats cameras, scanners and the record services write are read, told by the data
// itself: an SVG's link to a device that never answers must not hang the read, and one to a
// private picture must not show it.
TEST(ImageFile, OtherFormatsAreRefusedWithTheirCauseWhateverTheirName)
{
    const vorla::test::Watchdog watchdog("reading SVG and MNG files");
    QTemporaryDir dir;
    const QString secret = dir.filePath(u"secret.png"_s);
    ASSERT_TRUE(markedPicture(32, 32).save(secret));
    const QString only = u"only JPEG, PNG, HEIC, WebP, TIFF, BMP and GIF."_s;
    const struct
    {
        QString name;
        QByteArray data;
        QString format;
    } cases[] = {
        { u"pty.svg"_s, vorla::test::svgShowing(u"/dev/ptmx"_s), u"SVG"_s },
        { u"secret.svg"_s, vorla::test::svgShowing(secret), u"SVG"_s },
        // Named as a photo: the name decides nothing.
        { u"cover.jpg"_s, vorla::test::svgShowing(u"/dev/ptmx"_s), u"SVG"_s },
        { u"animation.mng"_s, vorla::test::damagedMng(), u"MNG"_s },
        { u"favicon.ico"_s, vorla::test::encodedImage(16, 16, "ICO"), u"icon"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = write(dir, c.name, c.data);
        try {
            loadUprightImage(path, 4096);
            ADD_FAILURE() << "no error";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.problem(), ImageFileProblem::unsupportedFormat);
            EXPECT_EQ(error.message(),
                u"The file \u201C"_s + c.name
                    + u"\u201D couldn\u2019t be opened because Vorla "
                      u"doesn\u2019t read "_s
                    + c.format + u" images, "_s + only);
        }
        try {
            decodeUprightImage(c.data, 4096);
            ADD_FAILURE() << "no error";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.problem(), ImageFileProblem::unsupportedFormat);
            EXPECT_EQ(error.message(),
                u"The image couldn\u2019t be read because Vorla doesn\u2019t read "_s + c.format
                    + u" images, "_s + only);
        }
        EXPECT_FALSE(uprightImageSize(path).isValid());
    }

    // A picture in a format that is read opens under any name.
    const QString png = write(dir, u"drawing.svg"_s, vorla::test::encodedImage(30, 20));
    EXPECT_EQ(loadUprightImage(png, 4096).size(), QSize(30, 20));
    EXPECT_EQ(uprightImageSize(png), QSize(30, 20));
}

TEST(ImageFile, PhotosComeUprightAndWithinTheCap)
{
    QTemporaryDir dir;
    const QString jpeg = writeTaggedJpeg(dir);
    const QImage upright = loadUprightImage(jpeg, 4096);
    EXPECT_EQ(upright.size(), QSize(80, 60));
    EXPECT_TRUE(darkTopLeft(upright));

    // A large photo is decoded reduced to the cap; a small one keeps its size.
    const QString large = dir.filePath(u"large.png"_s);
    ASSERT_TRUE(markedPicture(3000, 1000).save(large));
    EXPECT_EQ(loadUprightImage(large, 1200).size(), QSize(1200, 400));
    EXPECT_EQ(loadUprightImage(large, 0).size(), QSize(3000, 1000));
    EXPECT_EQ(uprightImageSize(large), QSize(3000, 1000));
}

TEST(ImageFile, HeicPhotosAreReadThroughLibheif)
{
    ASSERT_TRUE(heif_have_encoder_for_format(heif_compression_HEVC));
    QTemporaryDir dir;
    // Named as a phone names it; Qt has no reader for it.
    const QString path = dir.filePath(u"IMG_0001.HEIC"_s);
    ASSERT_TRUE(writeHeic(markedPicture(128, 96), path));

    const QImage image = loadUprightImage(path, 4096);
    EXPECT_EQ(image.size(), QSize(128, 96));
    EXPECT_TRUE(darkTopLeft(image));
    EXPECT_EQ(loadUprightImage(path, 64).size(), QSize(64, 48));

    // A file that only pretends to be HEIC is not an image.
    const QString fake = write(dir, u"fake.heic"_s,
        QByteArray("\0\0\0\x18"
                   "ftypheic",
            12)
            + QByteArray(40, 'x'));
    ImageFileProblem problem = ImageFileProblem::none;
    EXPECT_TRUE(readUprightImage(fake, 4096, &problem).isNull());
    EXPECT_EQ(problem, ImageFileProblem::notAnImage);
}

// Image data is read as the file holding it is: upright, reduced, HEIC included.
TEST(ImageFile, ImageDataIsReadAsItsFileIs)
{
    QTemporaryDir dir;
    const QString jpeg = writeTaggedJpeg(dir);
    const QString heic = dir.filePath(u"IMG_0001.HEIC"_s);
    ASSERT_TRUE(writeHeic(markedPicture(128, 96), heic));
    for (const QString &path : { jpeg, heic }) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QImage fromData = decodeUprightImage(bytes, 64);
        EXPECT_EQ(fromData.size(), loadUprightImage(path, 64).size());
        EXPECT_EQ(fromData.width(), 64);
        EXPECT_TRUE(darkTopLeft(fromData));
    }
    try {
        decodeUprightImage(brokenPng(), 64);
        ADD_FAILURE() << "no error";
    } catch (const ImageFileError &error) {
        EXPECT_EQ(error.problem(), ImageFileProblem::damaged);
        EXPECT_EQ(error.message(), u"The image couldn\u2019t be read because it is damaged."_s);
    }
}

// A HEIC photo whose header claims more pixels than the cap is refused as too large before
// anything is decoded, as every other format is.
TEST(ImageFile, AHeicClaimingTooManyPixelsIsTooLarge)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(u"small.heic"_s);
    ASSERT_TRUE(writeHeic(markedPicture(64, 48), small));
    QFile in(small);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // Every image's spatial extent property: a version and flags, then width and height.
    const auto put = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    int patched = 0;
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        put(at + 8, 20000);
        put(at + 12, 15000);
        ++patched;
    }
    ASSERT_GT(patched, 0);
    const QString huge = write(dir, u"IMG_0002.HEIC"_s, bytes);

    ImageFileProblem problem = ImageFileProblem::none;
    EXPECT_TRUE(readUprightImage(huge, 4096, &problem).isNull());
    EXPECT_EQ(problem, ImageFileProblem::tooLarge);
    try {
        loadUprightImage(huge, 4096);
        ADD_FAILURE() << "no error";
    } catch (const ImageFileError &error) {
        EXPECT_EQ(error.message(),
            u"The file \u201CIMG_0002.HEIC\u201D couldn\u2019t be opened because the picture is "
            u"too large."_s);
    }
}

// A photo that is a FIFO is refused by its type at once, never waited on; so is the size.
TEST(ImageFile, AFifoIsNotARegularFile)
{
    QTemporaryDir dir;
    const vorla::test::Fifo fifo(dir.filePath(u"f.png"_s));
    vorla::test::finishesWithin(fifo, [&] {
        ImageFileProblem problem = ImageFileProblem::none;
        EXPECT_TRUE(readUprightImage(fifo.path(), 4096, &problem).isNull());
        EXPECT_EQ(problem, ImageFileProblem::notRegularFile);
        try {
            loadUprightImage(fifo.path(), 4096);
            ADD_FAILURE() << "no error";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.message(), u"\u201Cf.png\u201D is not a regular file."_s);
        }
        EXPECT_FALSE(uprightImageSize(fifo.path()).isValid());
    });
}

// HEIC photos are converted from their YCbCr planes by the loader itself, reduced in the same
// pass; the colours are libheif's own conversion's, full size and reduced.
TEST(ImageFile, HeicColoursMatchLibheifsOwnConversion)
{
    QTemporaryDir dir;
    QImage picture(160, 120, QImage::Format_RGB32);
    const QColor colours[] = { QColor(220, 30, 40), QColor(30, 180, 60), QColor(40, 60, 210),
        QColor(240, 220, 40), QColor(128, 128, 128), QColor(250, 250, 250) };
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            picture.setPixelColor(x, y, colours[(y / 60) * 3 + x * 3 / 160]);
    const QString path = dir.filePath(u"colours.heic"_s);
    ASSERT_TRUE(writeHeic(picture, path));

    // libheif's own RGB conversion of the same file.
    heif_context *context = heif_context_alloc();
    ASSERT_EQ(
        heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code,
        heif_error_Ok);
    heif_image_handle *handle = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
    heif_image *decoded = nullptr;
    ASSERT_EQ(heif_decode_image(
                  handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                  .code,
        heif_error_Ok);
    int stride = 0;
    const uint8_t *plane
        = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const QImage reference = QImage(plane, heif_image_get_width(decoded, heif_channel_interleaved),
        heif_image_get_height(decoded, heif_channel_interleaved), stride, QImage::Format_RGB888)
                                 .copy();
    heif_image_release(decoded);
    heif_image_handle_release(handle);
    heif_context_free(context);

    const QImage full = loadUprightImage(path, 0);
    const QImage reduced = loadUprightImage(path, 80);
    ASSERT_EQ(full.size(), reference.size());
    ASSERT_EQ(reduced.size(), QSize(80, 60));
    for (int block = 0; block < 6; ++block) {
        SCOPED_TRACE(block);
        const QPoint centre(160 * (2 * (block % 3) + 1) / 6, 120 * (2 * (block / 3) + 1) / 4);
        const QColor expected = reference.pixelColor(centre);
        for (const QColor actual : { full.pixelColor(centre), reduced.pixelColor(centre / 2) }) {
            EXPECT_NEAR(actual.red(), expected.red(), 4);
            EXPECT_NEAR(actual.green(), expected.green(), 4);
            EXPECT_NEAR(actual.blue(), expected.blue(), 4);
        }
    }
}

// The decoder makes a HEIC's picture at the size its coded stream gives: one that differs from
// the size the file declares would pass the cap on a size it never has.
TEST(ImageFile, AHeicWhoseCodedSizeIsNotTheDeclaredOneIsDamaged)
{
    const struct
    {
        const char *fixture;
        const char *shown;
    } cases[] = {
        { "pictures/declares_16x12_holds_640x480.heic", "declares_16x12_holds_640x480.heic" },
        // The file's decoder configuration agrees with it; the coded data's own parameter sets
        // do not.
        { "pictures/stream_sets_640x480_over_declared_128x96.heic",
            "stream_sets_640x480_over_declared_128x96.heic" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = test::fixturePath(QString::fromUtf8(c.fixture));
        ImageFileProblem problem = ImageFileProblem::none;
        EXPECT_TRUE(readUprightImage(path, 0, &problem).isNull());
        EXPECT_EQ(problem, ImageFileProblem::damaged);
        try {
            loadUprightImage(path, 4096);
            ADD_FAILURE() << "no error";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.message(),
                u"The file \u201C"_s + QString::fromUtf8(c.shown)
                    + u"\u201D couldn\u2019t be opened because it is damaged."_s);
        }
        try {
            decodeUprightImage(test::readFile(path), 0);
            ADD_FAILURE() << "no error";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.problem(), ImageFileProblem::damaged);
        }
    }
}

// A grid declared 17 by 13 whose one tile codes 16384 by 12800 pixels: the decoder would make
// the tile whole. The cap holds for the pictures a picture is put together from.
TEST(ImageFile, AHeicTileOverTheCapIsTooLarge)
{
    const QString path = test::fixturePath(u"pictures/grid_17x13_of_a_16384x12800_tile.heic"_s);
    ImageFileProblem problem = ImageFileProblem::none;
    EXPECT_TRUE(readUprightImage(path, 0, &problem).isNull());
    EXPECT_EQ(problem, ImageFileProblem::tooLarge);
}

// Readers allocate what a chunk claims before they find the data short. The photo command, run
// as a process of its own whose allocator refuses any block over 100 MB, tells these small
// files damaged or too large instead of ending on the allocation.
TEST(ImageFile, NoPictureCostsMoreThanItsBytesJustify)
{
    if (!test::kAddressSanitizer)
        GTEST_SKIP() << "the bound on each allocation is the address sanitizer's";
    const QString bounded = test::allocationBoundOptions(100);
    const struct
    {
        const char *fixture;
        const char *cause;
    } cases[] = {
        { "pictures/text_claiming_2_gib.png", "it is damaged" },
        { "pictures/ztxt_claiming_2_gib.png", "it is damaged" },
        { "pictures/itxt_claiming_2_gib.png", "it is damaged" },
        { "pictures/exif_claiming_2_gib.png", "it is damaged" },
        { "pictures/pcal_claiming_2_gib.png", "it is damaged" },
        { "pictures/scal_claiming_2_gib.png", "it is damaged" },
        { "pictures/splt_claiming_2_gib.png", "it is damaged" },
        { "pictures/text_claiming_2_gib_as_fuzzed.png", "it is damaged" },
        { "pictures/grid_17x13_of_a_16384x12800_tile.heic", "the picture is too large" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString path = test::fixturePath(QString::fromUtf8(c.fixture));
        const test::VorlaRun run
            = test::runVorla({ { u"VORLA_SCAN_IMAGE"_s, path }, { u"ASAN_OPTIONS"_s, bounded } });
        EXPECT_EQ(run.exitStatus, 0) << run.standardError.toStdString();
        EXPECT_EQ(run.lines,
            QStringList { u"Error: The file \u201C"_s + QFileInfo(path).fileName()
                + u"\u201D couldn\u2019t be opened because "_s + QString::fromUtf8(c.cause)
                + u"."_s });
    }
}
