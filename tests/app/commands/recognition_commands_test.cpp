// The image-scan, photo-analysis and text-reading commands, in process and as the real vorla
// binary.
#include "app/commands/debug_hooks.h"
#include "app/commands/image_file_problem.h"

#include "app/vorla_process.h"
#include "fifo.h"
#include "scanner/photo_fixtures.h"
#include "scanner/recognition_fixtures.h"
#include "test_images.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// Writes a file that holds a barcode's digits as text, so the commands meet bytes that are not an
// image. It uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions only work in
// functions that return void.
QString writeTextFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"notes.txt"_s);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("4006381333931\n");
    return path;
}

} // namespace

// Renders an EAN-13 symbol onto a photo background and saves it as JPEG. scanImage then runs in
// process on it, on a background with no code, on a text file and on an empty path. Each case's
// expected lines are joined with newlines and end with one.
TEST(ScanImageCommand, PrintsTheCodesOrTheMessage)
{
    QTemporaryDir dir;
    QImage photo = test::photoBackground(1000, 700);
    test::place(photo, test::barcodeSymbol(ZXing::BarcodeFormat::EAN13, "4006381333931", 3),
        { 500, 350 }, 10);
    const QString photoPath = dir.filePath(u"sleeve.jpg"_s);
    ASSERT_TRUE(photo.save(photoPath, "JPEG", 90));
    const QString plainPath = dir.filePath(u"plain.png"_s);
    ASSERT_TRUE(test::photoBackground(300, 200).save(plainPath));

    const struct
    {
        QString path;
        QStringList lines;
    } cases[] = {
        { photoPath, { u"4006381333931"_s } },
        { plainPath, { u"No barcodes found"_s } },
        { writeTextFile(dir),
            { u"Error: The file \u201Cnotes.txt\u201D couldn\u2019t be opened because it isn\u2019t in the correct format."_s } },
        // An empty path names no file.
        { u""_s, { u"Error: No photo was given."_s } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString output;
        QTextStream out(&output);
        // Failures are printed, not returned: scanImage returns 0 in every case.
        EXPECT_EQ(DebugHooks::scanImage(c.path, out), 0);
        out.flush();
        EXPECT_EQ(output, c.lines.join(u'\n') + u'\n');
    }

    // The real binary, without a display, prints the same and nothing on standard error.
    const test::VorlaRun run = test::runVorla({ { u"VORLA_SCAN_IMAGE"_s, photoPath } });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.lines, QStringList { u"4006381333931"_s });
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

// Renders a two-line label, one line with a catalogue number and one with a name, and reads it
// with the built program. The output is three lines: the catalogue numbers found, the recognised
// lines, and the search built from them. The search starts with an empty artist, so the name on
// the label is not taken as the artist.
TEST(ReadTextCommand, PrintsCatalogNumbersLinesAndTheSearch)
{
    QTemporaryDir dir;
    const QString labelPath = dir.filePath(u"label.png"_s);
    // The real engine, once, on a small label: it is slow to start under the sanitizers.
    ASSERT_TRUE(test::label({ u"Cat. No. SHVL 804"_s, u"Pink Floyd"_s }, 32, QSize(520, 140))
                    .save(labelPath));

    const test::VorlaRun run = test::runVorla({ { u"VORLA_READ_TEXT"_s, labelPath } }, 280000);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.lines.size(), 3) << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(run.lines[0], u"Catalog numbers: [\"SHVL 804\"]"_s);
    EXPECT_TRUE(run.lines[1].startsWith(u"Lines: [\""_s)) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines[1].contains(u"\"Pink Floyd\""_s)) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines[2].startsWith(u"Search: ReleaseQuery(artist: \"\", "_s))
        << run.lines[2].toStdString();
    EXPECT_TRUE(run.lines[2].contains(u"SHVL"_s)) << run.lines[2].toStdString();
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();

    // In process, readText on the text file gives the same format error as scanImage.
    QString output;
    QTextStream out(&output);
    EXPECT_EQ(DebugHooks::readText(writeTextFile(dir), out), 0);
    out.flush();
    EXPECT_EQ(output,
        u"Error: The file \u201Cnotes.txt\u201D couldn\u2019t be opened because it isn\u2019t in the correct format.\n"_s);
}

namespace {

// CRC-32 as PNG chunks carry it. It starts from all ones, folds each byte into the low end and
// shifts it out bit by bit, then inverts the result. 0u - (crc & 1u) is all ones when the low bit
// is set and zero otherwise, so the polynomial is XORed in without a branch.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk: the data length as four big-endian bytes, then the type, the data, and the CRC over
// type and data but not the length. IEND with no data gives 12 bytes.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    const auto appendNumber = [&chunk](quint32 value) {
        // Shifts of 24, 16, 8 and 0 emit the most significant byte first.
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((value >> shift) & 0xFF));
    };
    appendNumber(quint32(data.size()));
    chunk += type + data;
    appendNumber(crc32Of(type + data));
    return chunk;
}

// A PNG claiming `width` by `height` pixels, with hardly any pixel data after its header.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The header chunk's data: width and height as four big-endian bytes each, then five fixed
    // bytes, 13 bytes in all.
    QByteArray header;
    for (quint32 value : { width, height }) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((value >> shift) & 0xFF));
    }
    header.append("\x08\x02\x00\x00\x00", 5);
    // The IDAT chunk holds only two bytes, so the file states its size while carrying no pixels;
    // the 40000 × 40000 in the expected message comes from the header's numbers alone.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray("\x78\x9c", 2)) + pngChunk("IEND", {});
}

} // namespace

// Each reason a file cannot be read is named; none is called a wrong format.
TEST(ImageCommands, NameEachReasonAFileCannotBeRead)
{
    // Written in its own scope so the QFile is closed and its bytes are in the file before the
    // commands open the path.
    QTemporaryDir dir;
    const QString huge = dir.filePath(u"huge.png"_s);
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngHeader(40000, 40000));
    }
    // A missing file, a missing name holding a line feed, a folder, the oversized PNG and an empty
    // path. The line feed shows as backslash-n, which keeps the message on one line. The oversized
    // picture is named with its size: 40000 × 40000 is 1.6 billion pixels.
    const struct
    {
        QString path;
        QString expected;
    } cases[] = {
        { dir.filePath(u"gone.png"_s),
            u"Error: The file \u201Cgone.png\u201D couldn\u2019t be opened because there is no such file.\n"_s },
        { dir.filePath(u"a\nb.png"_s),
            u"Error: The file \u201Ca\\nb.png\u201D couldn\u2019t be opened because there is no such file.\n"_s },
        { dir.path(),
            u"Error: The file \u201C%1\u201D couldn\u2019t be opened because it is a folder.\n"_s
                .arg(QFileInfo(dir.path()).fileName()) },
        { huge,
            u"Error: The picture \u201Chuge.png\u201D is too large to decode (40000 \u00d7 40000 pixels).\n"_s },
        { u""_s, u"Error: No photo was given.\n"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both commands convert to DebugHooks::Command and must print the very same message for
        // each case.
        for (DebugHooks::Command command : { &DebugHooks::scanImage, &DebugHooks::readText }) {
            QString output;
            QTextStream out(&output);
            EXPECT_EQ(command(c.path, out), 0);
            out.flush();
            EXPECT_EQ(output, c.expected);
        }
    }
}

// A genuine picture within the cap is no problem before it is read, however many bytes a pixel
// its decode takes: 6000 by 6000 was called too large to decode when Qt's reader decided.
TEST(ImageCommands, APictureWithinTheCapIsNotTooLarge)
{
    // 6000 × 6000 is 36 million pixels; imageFileProblem returning nullopt means it finds no
    // problem with the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"scan.png"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::encodedImage(6000, 6000));
    }
    EXPECT_EQ(imageFileProblem(path), std::nullopt);
}

// libpng's own error messages never reach the commands' standard error.
TEST(ImageCommands, DamagedImagesLeaveStandardErrorEmpty)
{
    // A 200 × 200 PNG is encoded in memory and only its first half is written, which gives a
    // truncated file. The built program prints one Error line and exits with 0.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"damaged.png"_s);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(test::photoBackground(200, 200).save(&buffer, "PNG"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png.left(png.size() / 2));
    file.close();
    const test::VorlaRun run = test::runVorla({ { u"VORLA_SCAN_IMAGE"_s, path } });
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines.value(0).startsWith(u"Error: "_s));
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

// A cover carrying a title, an artist, a catalogue number and an EAN-13 barcode is placed in a
// table photo; a flat wall-coloured picture and an empty folder are made as well. In process, each
// failure prints one Error line and the wall yields zero records. The patterns allow any elapsed
// time given with one decimal, and the anchors around the literal newline admit exactly one line.
TEST(AnalyzePhotoCommand, PrintsEachRecordWithItsCatalogNumbersBarcodesAndSearches)
{
    QTemporaryDir dir;
    const QImage cover = test::coverImage(
        { u"Low Harbour"_s, u"Ana Lua"_s, u"ABC 1234"_s }, 480, 0, "4006381333931");
    const QString photoPath = dir.filePath(u"cover.png"_s);
    ASSERT_TRUE(test::tablePhoto({ cover }, { QPointF(330, 300) }, 480, 660, 600, 0.03, 12)
                    .save(photoPath));
    QImage wall(300, 200, QImage::Format_RGB32);
    wall.fill(QColor(214, 208, 196));
    const QString wallPath = dir.filePath(u"wall.png"_s);
    ASSERT_TRUE(wall.save(wallPath));
    const QString folder = dir.filePath(u"Shelf"_s);
    ASSERT_TRUE(QDir().mkpath(folder));

    // Failures and an empty photo, in process.
    const struct
    {
        QString path;
        QString pattern;
    } cases[] = {
        { dir.filePath(u"gone.jpg"_s),
            u"^Error: The file \u201Cgone.jpg\u201D couldn\u2019t be opened because there is no such file.\n$"_s },
        { writeTextFile(dir),
            u"^Error: The file \u201Cnotes.txt\u201D couldn\u2019t be opened because it isn\u2019t in the correct format.\n$"_s },
        { folder,
            u"^Error: The file \u201CShelf\u201D couldn\u2019t be opened because it is a folder.\n$"_s },
        { wallPath, u"^0 record\\(s\\) in \\d+\\.\\ds\n$"_s },
        { u""_s, u"^Error: No photo was given\\.\n$"_s },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString output;
        QTextStream out(&output);
        EXPECT_EQ(DebugHooks::analyzePhoto(c.path, out), 0);
        out.flush();
        EXPECT_TRUE(QRegularExpression(c.pattern).match(output).hasMatch()) << output.toStdString();
    }

    // The real binary, with a layout named; a cover with a barcode.
    const test::VorlaRun run = test::runVorla(
        { { u"VORLA_ANALYZE_PHOTO"_s, photoPath }, { u"VORLA_PHOTO_LAYOUT"_s, u"covers"_s } });
    // With the covers layout named, the one cover gives five lines: the count with elapsed time,
    // the record tagged [cover] with its title, its catalogue numbers, its barcodes, and searches
    // that begin with the lowercased title.
    EXPECT_EQ(run.exitStatus, 0);
    const std::string printed = run.lines.join(u'\n').toStdString();
    ASSERT_EQ(run.lines.size(), 5) << printed;
    EXPECT_TRUE(
        QRegularExpression(u"^1 record\\(s\\) in \\d+\\.\\ds$"_s).match(run.lines[0]).hasMatch())
        << printed;
    EXPECT_TRUE(run.lines[1].startsWith(u"  1. [cover] Low Harbour "_s)) << printed;
    EXPECT_EQ(run.lines[2], u"     cat#: [\"ABC 1234\"]"_s) << printed;
    EXPECT_EQ(run.lines[3], u"     barcode: [\"4006381333931\"]"_s) << printed;
    EXPECT_TRUE(run.lines[4].startsWith(u"     searches: [\"low harbour"_s)) << printed;
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
}

// Every command that reads a file named to it refuses a FIFO by its type and answers at once,
// in process and as the real binary (which the time limit fails rather than waits for).
TEST(ImageCommands, AFifoIsNotARegularFile)
{
    // All three in-process commands print the same single line, which names the FIFO by its file
    // name alone.
    QTemporaryDir dir;
    const test::Fifo fifo(dir.filePath(u"f.png"_s));
    const QString expected = u"Error: \u201Cf.png\u201D is not a regular file."_s;
    test::finishesWithin(fifo, [&] {
        for (DebugHooks::Command command :
            { &DebugHooks::scanImage, &DebugHooks::readText, &DebugHooks::analyzePhoto }) {
            QString output;
            QTextStream out(&output);
            EXPECT_EQ(command(fifo.path(), out), 0);
            out.flush();
            EXPECT_EQ(output, expected + u'\n');
        }
    });
    // VORLA_CSV_ROUNDTRIP joins the three image commands here and must print the same line.
    for (const QString &variable : { u"VORLA_SCAN_IMAGE"_s, u"VORLA_READ_TEXT"_s,
             u"VORLA_ANALYZE_PHOTO"_s, u"VORLA_CSV_ROUNDTRIP"_s }) {
        SCOPED_TRACE(variable.toStdString());
        const test::VorlaRun run = test::runVorla({ { variable, fifo.path() } }, 30000);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.lines, QStringList { expected });
    }
}

// Qt's SVG decoder opens whatever a drawing's link names; /dev/ptmx never answers a read. The
// commands run as the real binary, each within a time limit that fails the test instead of
// hanging it, and say why the drawing is not read.
TEST(ImageCommands, AnSvgShowingADeviceIsRefusedAtOnce)
{
    // Writes an SVG whose link names /dev/ptmx, and a damaged MNG file.
    QTemporaryDir dir;
    const QString svg = dir.filePath(u"pty.svg"_s);
    const QString mng = dir.filePath(u"animation.mng"_s);
    for (const auto &[path, data] : { std::pair { svg, test::svgShowing(u"/dev/ptmx"_s) },
             std::pair { mng, test::damagedMng() } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Builds the expected refusal for a file name and a format; the refusal ends with the list of
    // formats the program does read.
    const auto refusal = [](const QString &name, const QString &format) {
        return u"Error: The file \u201C"_s + name
            + u"\u201D couldn\u2019t be opened because Vorla "
              u"doesn\u2019t read "_s
            + format + u" images, only JPEG, PNG, HEIC, WebP, TIFF, BMP and GIF."_s;
    };
    // Each of the three commands refuses the SVG by its format, with the same single line.
    for (const QString &variable :
        { u"VORLA_SCAN_IMAGE"_s, u"VORLA_READ_TEXT"_s, u"VORLA_ANALYZE_PHOTO"_s }) {
        SCOPED_TRACE(variable.toStdString());
        const test::VorlaRun run = test::runVorla({ { variable, svg } }, 60000);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.lines, QStringList { refusal(u"pty.svg"_s, u"SVG"_s) });
    }
    // The damaged MNG is also refused by its format, rather than reported as a broken picture.
    const test::VorlaRun run = test::runVorla({ { u"VORLA_SCAN_IMAGE"_s, mng } }, 60000);
    EXPECT_EQ(run.lines, QStringList { refusal(u"animation.mng"_s, u"MNG"_s) });
}
