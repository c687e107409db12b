// Photo analysis on photos as a phone takes them, in three levels (tests/scanner/
// phone_photo_fixtures.h), against what Tesseract and ZXing alone read from the true outline of
// every spine and sleeve on the same photos. Prints, per level and in all: records found as
// entries of their own, catalog numbers read and false ones, barcodes read and wrong ones, and
// cover titles; and in all, Vorla's share of what the engines alone read against the goal.
//
//   photo_levels_bench [photos per level and kind, default 2] [first seed, default 1]
#include "scanner/photo_analyzer.h"
#include "scanner/photo_geometry.h"
#include "scanner/text_recognizer.h"

#include "../tests/scanner/phone_photo_fixtures.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <tesseract/baseapi.h>

#include <cstdio>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// Lowercases and keeps only letters and digits, so "ABC-1234" and "abc 1234" both become
// "abc1234"; every comparison of read text against truth goes through it.
QString key(const QString &text)
{
    QString result;
    for (QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            result.append(c);
    }
    return result;
}

// Counts for one photo, or summed over photos; score fills them for Vorla and reference for the
// engines alone.
struct Figures
{
    int records = 0;
    int found = 0; // as entries of their own
    // Every record adds one here and one to records, so the two always match; catalogRead counts
    // those whose number was read and catalogFalse counts candidates matching no true number.
    int catalogNumbers = 0;
    int catalogRead = 0;
    int catalogFalse = 0;
    // Only records with a barcode count in barcodes, and only records that are not spines count in
    // covers; titles counts the covers whose title was read.
    int barcodes = 0;
    int barcodesRead = 0;
    int barcodesWrong = 0;
    int covers = 0;
    int titles = 0;

    // Field by field; a field added to Figures must be added here too, or the level and overall
    // sums leave it out.
    Figures &operator+=(const Figures &o)
    {
        records += o.records;
        found += o.found;
        catalogNumbers += o.catalogNumbers;
        catalogRead += o.catalogRead;
        catalogFalse += o.catalogFalse;
        barcodes += o.barcodes;
        barcodesRead += o.barcodesRead;
        barcodesWrong += o.barcodesWrong;
        covers += o.covers;
        titles += o.titles;
        return *this;
    }
};

// Whether a text read on one record names `truth`: its title or its catalog number.
bool names(const QString &readKey, const test::RecordTruth &truth)
{
    // Containment on keys: a reading keyed "lowharbourabc1234" names a record titled "Low Harbour"
    // and one numbered "ABC 1234".
    return readKey.contains(key(truth.title)) || readKey.contains(key(truth.catalogNumber));
}

// Scores Vorla's evidence for one photo against its truth.
Figures score(const QList<PhotoEvidence> &evidence, const test::PhonePhoto &photo)
{
    Figures f;
    // True numbers are kept as keys; true barcodes stay as their digit strings.
    QStringList truthNumbers;
    QStringList truthCodes;
    for (const test::RecordTruth &t : photo.records) {
        truthNumbers.append(key(t.catalogNumber));
        if (!t.barcode.empty())
            truthCodes.append(QString::fromStdString(t.barcode));
    }
    // One key per evidence entry, from its joined lines; candidates and codes are deduplicated
    // across all entries, so a number read on two entries is counted once.
    QList<QString> keys;
    QStringList candidates;
    QStringList codes;
    for (const PhotoEvidence &e : evidence) {
        keys.append(key(e.lines.join(u' ')));
        for (const QString &c : TextRecognizer::catalogNumberCandidates(e.lines)) {
            if (!candidates.contains(key(c)))
                candidates.append(key(c));
        }
        for (const QString &code : e.barcodes) {
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    for (const test::RecordTruth &t : photo.records) {
        ++f.records;
        ++f.catalogNumbers;
        // Found when one entry names it and no other record.
        for (const QString &k : std::as_const(keys)) {
            if (!names(k, t))
                continue;
            const bool alone = std::none_of(photo.records.begin(), photo.records.end(),
                [&](const test::RecordTruth &other) { return &other != &t && names(k, other); });
            if (alone) {
                ++f.found;
                break;
            }
        }
        // The bool adds one or zero, as do the other bool sums below.
        f.catalogRead += candidates.contains(key(t.catalogNumber));
        if (!t.barcode.empty()) {
            ++f.barcodes;
            f.barcodesRead += codes.contains(QString::fromStdString(t.barcode));
        }
        // A cover's title must be read on an entry of the cover kind to count.
        if (!t.spine) {
            ++f.covers;
            const bool title
                = std::any_of(evidence.begin(), evidence.end(), [&](const PhotoEvidence &e) {
                      return e.kind == PhotoEvidence::Kind::cover
                          && key(e.lines.join(u' ')).contains(key(t.title));
                  });
            f.titles += title;
        }
    }
    // A candidate is false when it matches no record's true number on the photo.
    for (const QString &c : std::as_const(candidates))
        f.catalogFalse += !truthNumbers.contains(c);
    for (const QString &code : std::as_const(codes))
        f.barcodesWrong += !truthCodes.contains(code);
    return f;
}

// The Tesseract command's reading (page segmentation 3, dictionaries on, as `tesseract
// image stdout` reads) and ZXing's, of each record cut out along its true outline.
Figures reference(const test::PhonePhoto &photo, tesseract::TessBaseAPI &engine)
{
    // Unlike score, found here needs only that the cut's text names the record, with no check
    // against other records.
    Figures f;
    const ZXingBarcodeDetector zxing(ZXingBarcodeDetector::Options { 0, true, true, 4 });
    // The grey image has one byte per pixel, and bytesPerLine is passed because Qt's rows may be
    // padded. GetUTF8Text returns a buffer the caller must delete[], freed here by the unique_ptr;
    // a null result reads as empty.
    auto read = [&](const QImage &image) {
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        engine.SetImage(gray.constBits(), gray.width(), gray.height(), 1, gray.bytesPerLine());
        engine.SetSourceResolution(300);
        std::unique_ptr<char[]> text(engine.GetUTF8Text());
        return text ? QString::fromUtf8(text.get()) : QString();
    };
    for (const test::RecordTruth &t : photo.records) {
        DetectedRectangle outline;
        // The true outline's pixel corners are normalized in the order top left, top right, bottom
        // right, bottom left; when no cut comes back, the text stays empty and the barcode is
        // skipped.
        auto normalized
            = [&](QPointF p) { return PhotoGeometry::fromPixels(p, photo.photo.size()); };
        outline.topLeft = normalized(t.outline[0]);
        outline.topRight = normalized(t.outline[1]);
        outline.bottomRight = normalized(t.outline[2]);
        outline.bottomLeft = normalized(t.outline[3]);
        const std::optional<QImage> cut = perspectiveCorrected(photo.photo, outline);
        QString text;
        if (cut) {
            // A spine's text may run either way, so it is read turned both ways and the two
            // readings are joined.
            if (t.spine) {
                text = read(cut->transformed(QTransform().rotate(-90))) + u'\n'
                    + read(cut->transformed(QTransform().rotate(90)));
            } else {
                text = read(*cut);
            }
        }
        ++f.records;
        ++f.catalogNumbers;
        const QString readKey = key(text);
        f.found += names(readKey, t);
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        QStringList candidates;
        for (const QString &c : TextRecognizer::catalogNumberCandidates(lines))
            candidates.append(key(c));
        f.catalogRead += candidates.contains(key(t.catalogNumber));
        // Candidates are not deduplicated here, and each one differing from this record's own
        // number counts as false.
        for (const QString &c : std::as_const(candidates))
            f.catalogFalse += c != key(t.catalogNumber);
        if (!t.spine) {
            ++f.covers;
            f.titles += readKey.contains(key(t.title));
        }
        // Every EAN-13 decoded from the cut counts as either read or wrong.
        if (!t.barcode.empty() && cut) {
            ++f.barcodes;
            const QList<DetectedBarcode> codes = zxing.detect(*cut, { BarcodeSymbology::ean13 });
            for (const DetectedBarcode &code : codes) {
                if (code.payload == QString::fromStdString(t.barcode))
                    ++f.barcodesRead;
                else
                    ++f.barcodesWrong;
            }
        }
    }
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-10s records %3d/%3d  catalog numbers %3d/%3d (%d false)  barcodes %2d/%2d "
                "(%d wrong)  cover titles %2d/%2d\n",
        what, f.found, f.records, f.catalogRead, f.catalogNumbers, f.catalogFalse, f.barcodesRead,
        f.barcodes, f.barcodesWrong, f.titles, f.covers);
}

// Vorla against the goal: at least 70 % of what the engines alone read from the true outlines,
// no wrong barcode, at most one false catalog number per ten read.
void printGoal(const Figures &vorla, const Figures &alone)
{
    // When the engines alone read none, the share is 100, so that goal is met; 14 of 20 gives 70,
    // which is met.
    auto share = [](int mine, int theirs) { return theirs > 0 ? 100.0 * mine / theirs : 100.0; };
    auto mark = [](bool met) { return met ? "met" : "MISSED"; };
    const double records = share(vorla.found, alone.found);
    const double numbers = share(vorla.catalogRead, alone.catalogRead);
    const double codes = share(vorla.barcodesRead, alone.barcodesRead);
    const double titles = share(vorla.titles, alone.titles);
    // At most one false per ten read: 3 false with 30 read gives 30 <= 30, met; with none read the
    // max makes it 1, so a single false misses.
    const bool fewFalse = 10 * vorla.catalogFalse <= std::max(vorla.catalogRead, 1);
    std::printf("  goal       records %.0f %% (%s)  catalog numbers %.0f %% (%s), %d false per %d "
                "read (%s)  barcodes %.0f %% (%s), %d wrong (%s)  cover titles %.0f %% (%s)\n",
        records, mark(records >= 70), numbers, mark(numbers >= 70), vorla.catalogFalse,
        vorla.catalogRead, mark(fewFalse), codes, mark(codes >= 70), vorla.barcodesWrong,
        mark(vorla.barcodesWrong == 0), titles, mark(titles >= 70));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // A count that is not a number reads as 0 and is raised to 1.
    const int perLevel = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const quint32 seed = argc > 2 ? quint32(std::atoi(argv[2])) : 1;
    const bool verbose = qEnvironmentVariableIsSet("PHOTO_LEVELS_VERBOSE");
    // "shelves" or "tables" for one kind of photo only.
    const QString kind = qEnvironmentVariable("PHOTO_LEVELS_KIND");

    // One engine, English, with automatic page segmentation, serves every reference reading;
    // without language data the program exits with 1.
    tesseract::TessBaseAPI engine;
    if (engine.Init(nullptr, "eng") != 0) {
        std::printf("no Tesseract language data\n");
        return 1;
    }
    engine.SetPageSegMode(tesseract::PSM_AUTO);

    Figures vorlaAll;
    Figures referenceAll;
    double seconds = 0;
    for (int level = 1; level <= 3; ++level) {
        Figures vorla;
        Figures alone;
        // PHOTO_LEVELS_KIND=tables zeroes the first count and shelves the second; each level's
        // seed is offset by 1000, so seed 1 gives 1001 for level 1.
        for (const test::PhonePhoto &photo :
            test::phonePhotos(level, kind == u"tables"_s ? 0 : perLevel,
                kind == u"shelves"_s ? 0 : perLevel, seed + quint32(level) * 1000)) {
            // The file name takes the first three space-separated fields of the photo's name,
            // drops '#' and turns spaces into dashes, so "level 1 #2 shelf" is saved as
            // level-1-2.jpg.
            if (const QString dir = qEnvironmentVariable("PHOTO_LEVELS_SAVE"); !dir.isEmpty())
                photo.photo.save(dir + u'/'
                        + photo.name.section(u' ', 0, 2).remove(u'#').replace(u' ', u'-')
                        + u".jpg"_s,
                    "JPEG", 90);
            // Only Vorla's analysis is timed; the reference reading is not counted in seconds.
            QElapsedTimer timer;
            timer.start();
            const QList<PhotoEvidence> evidence = PhotoAnalyzer::analyze(
                photo.photo, PhotoLayout::automatic, PhotoAnalyzer::defaultEngines());
            seconds += timer.nsecsElapsed() / 1e9;
            const Figures mine = score(evidence, photo);
            const Figures theirs = reference(photo, engine);
            vorla += mine;
            alone += theirs;
            if (verbose) {
                std::printf("%s\n", qPrintable(photo.name));
                print("Vorla", mine);
                print("alone", theirs);
                for (const PhotoEvidence &e : evidence)
                    std::printf("    [%s] %s / %s\n", qPrintable(rawValue(e.kind)),
                        qPrintable(e.lines.join(u" | "_s)), qPrintable(e.barcodes.join(u',')));
            }
            std::fflush(stdout);
        }
        std::printf("level %d\n", level);
        print("Vorla", vorla);
        print("alone", alone);
        vorlaAll += vorla;
        referenceAll += alone;
    }
    std::printf("all levels (%.1f s of analysis)\n", seconds);
    print("Vorla", vorlaAll);
    print("alone", referenceAll);
    // The goal is judged on the totals over all levels only.
    printGoal(vorlaAll, referenceAll);
    return 0;
}
