#include "scanner/text_recognizer.h"

#include "core/error.h"
#include "scanner/image_file.h"
#include "recognition_fixtures.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

QStringList candidates(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list.append(QString::fromUtf8(line));
    return TextRecognizer::catalogNumberCandidates(list);
}

enum class Turn { up, right, left, other };

// Scripted readings per orientation. The recognizer's input carries a dark marker pixel in
// its top-left corner, so where the marker lands tells which turn the reader was given.
class OrientationReader : public TextReader
{
public:
    QList<TextObservation> read(const QImage &image, double minimumTextHeight) const override
    {
        std::lock_guard guard(lock);
        heights.append(minimumTextHeight);
        return readings.value(turnOf(image));
    }

    static QImage markedImage(int width, int height)
    {
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        image.setPixel(0, 0, 0);
        return image;
    }

    static Turn turnOf(const QImage &image)
    {
        auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
        const int r = image.width() - 1;
        const int b = image.height() - 1;
        if (dark(0, 0))
            return Turn::up;
        if (dark(r, 0))
            return Turn::right; // a quarter turn clockwise
        if (dark(0, b))
            return Turn::left;
        return Turn::other;
    }

    QHash<Turn, QList<TextObservation>> readings;
    mutable std::mutex lock;
    mutable QList<double> heights;
};

} // namespace

TEST(TextRecognizer, CatalogNumberCandidatesOfTheDocumentedExamples)
{
    const struct {
        const char *name;
        QStringList lines;
        QStringList expected;
    } cases[] = {
        {"prefix words", {u"Catalogue No. abc 123"_s}, {u"ABC 123"_s}},
        {"noise words", {u"LP 33"_s, u"Side 12"_s}, {}},
        {"no pattern matches", {u"Side 2"_s, u"33 RPM STEREO"_s}, {}},
        {"spellings of one number", {u"QRS 4410"_s, u"qrs-4410"_s, u"QRS4410"_s}, {u"QRS 4410"_s}},
        {"a run inside a longer key", {u"3K 512 16384"_s}, {u"3K 512 16384"_s}},
        {"letters first", {u"16384"_s, u"ST 1234"_s}, {u"ST 1234"_s, u"16384"_s}},
        {"a 12-digit barcode", {u"036000291452"_s}, {}},
        {"a 12-digit run with a wrong check digit", {u"036000291453"_s}, {u"036000291453"_s}},
        {"a 13-digit run", {u"4006381333931"_s}, {}},
        {"13 digits, wrong check digit", {u"4006381333932"_s}, {}},
        // "NO" and "CATNO" are noise too, so the number itself is the candidate.
        {"Cat. No.", {u"Cat. No. 12345"_s}, {u"12345"_s}},
        {"CATNO", {u"CATNO 55123"_s}, {u"55123"_s}},
        {"empty", {}, {}},
        // Every run of letters a noise word: a label line, not a catalog number.
        {"noise runs", {u"STEREO 33 RPM"_s, u"LP 45 RPM"_s, u"SIDE B 12"_s}, {}},
        {"noise runs beside a number", {u"STEREO 33 RPM"_s, u"SHVL 804"_s}, {u"SHVL 804"_s}},
        {"one run that is no noise word keeps the match", {u"LP 3345 XB"_s}, {u"LP 3345 XB"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextRecognizer::catalogNumberCandidates(c.lines), c.expected);
    }
}

// Side and speed markings are label noise, not catalog numbers.
TEST(TextRecognizer, SideAndSpeedMarkingsAreNoCatalogNumbers)
{
    const struct {
        const char *name;
        QStringList lines;
        QStringList expected;
    } cases[] = {
        {"side and speed", {u"SIDE A 45 RPM"_s, u"Side A 33 rpm"_s, u"SIDE B 78 RPM"_s}, {}},
        {"the last side letter", {u"SIDE F 45 RPM"_s}, {}},
        {"a third of a turn", {u"SIDE A 33\u2153 RPM"_s, u"SIDE-A 33 1/3 RPM"_s}, {}},
        {"beside a real number", {u"SIDE A 45 RPM"_s, u"XK-8157"_s}, {u"XK-8157"_s}},
        // Controls: G is no side letter, a letter away from "SIDE" is no side, and a prefix
        // that is no marking keeps its match.
        {"no side letter", {u"SIDE G 45 RPM"_s}, {u"SIDE G 45 RPM"_s}},
        {"a letter without a side", {u"A 45"_s}, {u"A 45"_s}},
        {"a prefix before the speed", {u"XA 45 RPM"_s}, {u"XA 45 RPM"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextRecognizer::catalogNumberCandidates(c.lines), c.expected);
    }
}

TEST(TextRecognizer, SideAndSpeedMarkingsAreFoundInTheirPlace)
{
    const auto marked = [](const QStringList &words) {
        return TextRecognizer::sideAndSpeedMarkings(words);
    };
    EXPECT_TRUE(marked({}).isEmpty());
    EXPECT_EQ(marked({u"SIDE"_s, u"A"_s, u"45"_s, u"RPM"_s}), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(marked({u"side"_s, u"b"_s, u"33"_s, u"1"_s, u"3"_s, u"rpm"_s}),
              (QList<bool>{true, true, true, true, true, true}));
    EXPECT_EQ(marked({u"33\u2153"_s, u"Rpm"_s}), (QList<bool>{true, true}));
    EXPECT_EQ(marked({u"331"_s, u"3"_s, u"RPM"_s}), (QList<bool>{true, true, true}));
    EXPECT_EQ(marked({u"RPM"_s, u"78"_s}), (QList<bool>{true, true}));
    // "A SIDE" as well as "SIDE A"; only A to F, one letter.
    EXPECT_EQ(marked({u"a"_s, u"side"_s}), (QList<bool>{true, true}));
    EXPECT_EQ(marked({u"side"_s, u"g"_s}), (QList<bool>{true, false}));
    EXPECT_EQ(marked({u"side"_s, u"ab"_s}), (QList<bool>{true, false}));
    // Speeds only beside "RPM": the other numbers and letters stay.
    EXPECT_EQ(marked({u"low"_s, u"a"_s, u"45"_s}), (QList<bool>{false, false, false}));
    EXPECT_EQ(marked({u"45"_s, u"33"_s, u"rpm"_s}), (QList<bool>{false, true, true}));
    EXPECT_EQ(marked({u"rpm"_s, u"46"_s}), (QList<bool>{true, false}));
}

TEST(TextRecognizer, CatalogNumberCandidatesAreCappedAtSixAfterOrdering)
{
    const QStringList found = candidates(
        {"AB 11", "CD 2222", "EF 333", "GH 44444", "IJ 55", "KL 666666", "MN 7777", "98765"});
    EXPECT_EQ(found, (QStringList{u"KL 666666"_s, u"GH 44444"_s, u"CD 2222"_s, u"MN 7777"_s,
                                  u"EF 333"_s, u"AB 11"_s}));
}

TEST(TextRecognizer, MergesTheThreeOrientationsByBestConfidence)
{
    OrientationReader reader;
    reader.readings[Turn::up] = {{u"ab"_s, 0.9}, {u"SPINE 204"_s, 0.6}, {u"A"_s, 0.99},
                                 {u" -- "_s, 0.99}, {u"quiet"_s, 0.49}, {u"edge"_s, 0.5}};
    reader.readings[Turn::right] = {{u"AB"_s, 0.8}, {u"SPINE 204"_s, 0.9}, {u"  padded \n"_s, 0.8}};
    reader.readings[Turn::left] = {{u"once"_s, 0.8}};
    const RecognizedText text = TextRecognizer::recognize(OrientationReader::markedImage(40, 30), reader);
    // Equal confidences keep the order of reading: up, then right, then left.
    // "ab" and "SPINE 204" tie at 0.9: "ab" was read first.
    EXPECT_EQ(text.lines, (QStringList{u"ab"_s, u"SPINE 204"_s, u"padded"_s, u"once"_s, u"edge"_s}));
    EXPECT_EQ(text.catalogNumbers, QStringList{u"SPINE 204"_s});
    EXPECT_EQ(reader.heights, (QList<double>{0.015, 0.015, 0.015}));
}

namespace {

// Scripted readings of a record photographed whole: the label cut out along its rim comes as a
// square picture, the photo (and its turns) as any other.
class LabelReader : public TextReader
{
public:
    QList<TextObservation> read(const QImage &image, double) const override
    {
        std::lock_guard guard(lock);
        sizes.append(image.size());
        return image.width() == image.height() ? label : whole;
    }
    QList<TextObservation> label;
    QList<TextObservation> whole;
    mutable std::mutex lock;
    mutable QList<QSize> sizes;
};

} // namespace

TEST(TextRecognizer, ARecordPhotographedWholeIsReadByItsLabelFirst)
{
    LabelReader reader;
    reader.label = { { u"MOONSHINE VALLEY"_s, 0.8 }, { u"MSVR 464"_s, 0.9 } };
    // Read whole, the black disc around the label leaves scraps of the catalog number.
    reader.whole = { { u"464"_s, 0.95 }, { u"No"_s, 0.9 }, { u"Moonshine Valley"_s, 0.7 },
        { u"VALLEY RECORDS 1971"_s, 0.6 } };
    const RecognizedText text = TextRecognizer::recognize(
        test::recordPhoto({ u"MOONSHINE VALLEY"_s, u"MSVR 464"_s }, 20), reader);
    EXPECT_EQ(text.lines,
        (QStringList {
            u"MSVR 464"_s, u"MOONSHINE VALLEY"_s, u"464"_s, u"No"_s, u"VALLEY RECORDS 1971"_s }));
    EXPECT_EQ(text.catalogNumbers.value(0), u"MSVR 464"_s);
    // Three turns of the label, then three of the photo.
    ASSERT_EQ(reader.sizes.size(), 6);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(reader.sizes[i].width(), reader.sizes[i].height());
    for (qsizetype i = 3; i < 6; ++i)
        EXPECT_NE(reader.sizes[i].width(), reader.sizes[i].height());

    // A photo of no record is read whole, as it always was.
    LabelReader plain;
    plain.whole = reader.whole;
    const RecognizedText page = TextRecognizer::recognize(test::photoBackground(1200, 900), plain);
    EXPECT_EQ(page.lines,
        (QStringList { u"464"_s, u"No"_s, u"Moonshine Valley"_s, u"VALLEY RECORDS 1971"_s }));
    EXPECT_EQ(plain.sizes.size(), 3);
}

TEST(TextRecognizer, TiesAreOrderedTheSameWayEveryTime)
{
    OrientationReader reader;
    reader.readings[Turn::up] = {{u"zeta"_s, 0.7}, {u"alpha"_s, 0.7}};
    reader.readings[Turn::left] = {{u"mid"_s, 0.7}};
    reader.readings[Turn::right] = {{u"beta"_s, 0.7}};
    const QStringList expected = {u"zeta"_s, u"alpha"_s, u"beta"_s, u"mid"_s};
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(TextRecognizer::recognize(OrientationReader::markedImage(30, 20), reader).lines, expected);
}

TEST(TextRecognizer, ImagesWithoutTextAndUnreadableFiles)
{
    OrientationReader reader;
    EXPECT_EQ(TextRecognizer::recognize(QImage(), reader), RecognizedText{});
    EXPECT_EQ(TextRecognizer::recognize(OrientationReader::markedImage(20, 20), reader), RecognizedText{});

    QTemporaryDir dir;
    const QString text = dir.filePath(u"notes.txt"_s);
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Cat. No. ABC 123\n");
    file.close();
    for (const QString &path : {text, dir.filePath(u"missing.png"_s)}) {
        try {
            TextRecognizer::recognize(path, reader);
            ADD_FAILURE() << "no error";
        } catch (const Error &error) {
            EXPECT_TRUE(error.message().startsWith(u"The file \u201C"_s)) << error.message().toStdString();
        }
    }
}

TEST(TextRecognizer, PhotosAreReadUprightAndAtMost4096PixelsASide)
{
    QTemporaryDir dir;
    // A label photographed upside down, stored with the orientation tag that turns it upright.
    const QImage upright = OrientationReader::markedImage(60, 40);
    const QString tagged = dir.filePath(u"tagged.jpg"_s);
    QImageWriter writer(tagged, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate180);
    ASSERT_TRUE(writer.write(upright.transformed(QTransform().rotate(180))));
    const QImage read = readUprightImage(tagged, TextRecognizer::kMaxImageSide);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(OrientationReader::turnOf(read), Turn::up);

    OrientationReader reader;
    reader.readings[Turn::up] = {{u"upright"_s, 0.9}};
    EXPECT_EQ(TextRecognizer::recognize(tagged, reader).lines, QStringList{u"upright"_s});

    // A huge photo is decoded reduced.
    QImage wide(6000, 300, QImage::Format_Grayscale8);
    wide.fill(Qt::white);
    const QString widePath = dir.filePath(u"wide.png"_s);
    ASSERT_TRUE(wide.save(widePath));
    const QSize reduced = readUprightImage(widePath, TextRecognizer::kMaxImageSide).size();
    EXPECT_EQ(reduced.width(), 4096);
    EXPECT_NEAR(reduced.height(), 205, 1);
}

TEST(TextRecognizer, ConfidenceScale)
{
    EXPECT_DOUBLE_EQ(confidenceFromTesseract(100), 1.0);
    EXPECT_DOUBLE_EQ(confidenceFromTesseract(-1), 0.0);
    EXPECT_LT(confidenceFromTesseract(70), 0.5);
    EXPECT_GE(confidenceFromTesseract(85), 0.5);
    // Higher scores stay higher: the most confident line comes first.
    for (float c = 60; c < 100; c += 0.5f)
        EXPECT_LT(confidenceFromTesseract(c), confidenceFromTesseract(c + 0.5f)) << c;
}

// The calibration of the scale: Tesseract's line scores of 30 generated spines (the tests'
// spine pictures with their text both ways, every third one blurred and noisy, every third
// one blurred, noisy and saved as JPEG at quality 55), each read turned right way up and
// upside down, as it is and with its print made dark on white. Right way: the best line that
// reads the spine's text (none where the spine was misread). Wrong way: the best line of three
// or more letters and digits read upside down.
TEST(TextRecognizer, ConfidenceScaleKeepsSpinesReadRightWayUpAndDropsThoseReadUpsideDown)
{
    const struct
    {
        int spine;
        float rightWay; // -1: not read
        float wrongWay; // -1: nothing of three letters or digits
    } table[] = {
        { 0, -1, 47.9f }, { 1, 96.1f, 46.7f }, { 2, 91.3f, 73.4f }, { 3, -1, 12.4f },
        { 4, 95.7f, 24.3f }, { 5, 89.7f, 11.9f }, { 6, -1, 62.5f }, { 7, 95.7f, 57.9f },
        { 8, 93.9f, 72.1f }, { 9, -1, -1 }, { 10, 95.9f, 39.6f }, { 11, -1, 31.2f },
        { 12, -1, -1 }, { 13, 95.0f, 37.7f }, { 14, 93.2f, 59.3f }, { 15, -1, -1 },
        { 16, 94.1f, 41.4f }, { 17, 94.7f, 50.0f }, { 18, -1, 32.3f }, { 19, 95.0f, 63.9f },
        { 20, 85.7f, 50.4f }, { 21, -1, -1 }, { 22, 96.2f, 68.6f }, { 23, 96.1f, 56.2f },
        { 24, -1, 50.6f }, { 25, 96.3f, 62.8f }, { 26, 95.7f, 57.3f }, { 27, 94.2f, 48.4f },
        { 28, 96.5f, 42.3f }, { 29, 96.0f, 54.3f },
    };
    int rightWay = 0;
    int wrongWay = 0;
    for (const auto &row : table) {
        SCOPED_TRACE(row.spine);
        if (row.rightWay >= 0) {
            ++rightWay;
            EXPECT_GE(confidenceFromTesseract(row.rightWay), 0.4);
        }
        if (row.wrongWay >= 0) {
            ++wrongWay;
            EXPECT_LT(confidenceFromTesseract(row.wrongWay), 0.4);
        }
    }
    EXPECT_GE(rightWay, 20);
    EXPECT_GE(wrongWay, 20);
}

TEST(TextRecognizer, WarmUpStartsOneEngineForEachOrientationOnce)
{
    const std::shared_ptr<const TextReader> reader = tesseractTextReader();
    // Earlier readings in this process may have started engines of their own; the warm-up's
    // three readings borrow those first.
    const int expected = std::max(reader->parallelism(), 3);
    TextRecognizer::warmUpOnce();
    TextRecognizer::warmUpOnce();
    QDeadlineTimer deadline(120'000);
    while (reader->parallelism() < expected && !deadline.hasExpired())
        QThread::msleep(20);
    QThread::msleep(200);
    // A second call started nothing more: three engines, not six.
    EXPECT_EQ(reader->parallelism(), expected);
}

namespace {

// A spine as it stands on the shelf: one line of print on a long narrow strip.
QImage spine(const QString &text)
{
    return test::label({text}, 34, QSize(720, 60));
}

} // namespace

TEST(TextRecognizer, RealEngineReadsLabelsAndSpinesButNotUpsideDownPrint)
{
    const QImage label = test::label({u"Cat. No. SHVL 804"_s, u"Pink Floyd"_s}, 32, QSize(520, 140));
    QImage askew = test::photoBackground(900, 520, 4);
    test::place(askew, label, {450, 260}, 5);
    test::blurAndNoise(askew, 0.9, 8, 4);
    QImage noise = test::photoBackground(500, 400, 8);
    test::blurAndNoise(noise, 0, 70, 8);
    QImage blank(500, 400, QImage::Format_RGB32);
    blank.fill(QColor(238, 232, 214));

    QImage record = test::recordPhoto(
        { u"MOONSHINE VALLEY"_s, u"SIDE A"_s, u"MSVR 464"_s, u"33 RPM STEREO"_s }, 25,
        QSize(1600, 1200));
    test::blurAndNoise(record, 0.8, 6, 5);

    const struct {
        const char *name;
        QImage image;
        QStringList catalogNumbers;
        QString line; // one line that must be read, when set
        bool noLines = false;
    } cases[] = {
        { "label askew, soft and noisy", askew, { u"SHVL 804"_s }, u"Pink Floyd"_s },
        // The label of a record photographed whole, turned, read by itself.
        { "record photographed whole", record, { u"MSVR 464"_s }, u"MOONSHINE VALLEY"_s },
        // Spines read top to bottom and bottom to top.
        { "spine turned right", test::rotated(spine(u"Keith Jarrett ECM 1064"_s), 90),
            { u"ECM 1064"_s }, u"Keith Jarrett ECM 1064"_s },
        { "spine turned left", test::rotated(spine(u"Miles Davis BLP 1501"_s), -90),
            { u"BLP 1501"_s }, u"Miles Davis BLP 1501"_s },
        // No orientation reads print that is upside down; what comes out is noise.
        { "label upside down", test::rotated(label, 180), {}, {} },
        { "sensor noise", noise, {}, {}, true },
        { "blank", blank, {}, {}, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RecognizedText text = TextRecognizer::recognize(c.image);
        EXPECT_EQ(text.catalogNumbers, c.catalogNumbers) << text.lines.join(u" | "_s).toStdString();
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(text.lines.contains(c.line)) << text.lines.join(u" | "_s).toStdString();
        }
        if (c.noLines) {
            EXPECT_EQ(text.lines, QStringList{});
        }
    }
}
