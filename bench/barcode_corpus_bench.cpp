// Barcodes of real photos against their expected text: a folder of images, each beside a .txt
// file of the same name holding the code it shows (an EAN/UPC code, its add-on after it), read
// by the image scan (VORLA_SCAN_IMAGE) and by the photo analysis (VORLA_ANALYZE_PHOTO) of this
// build. Prints correct / none / wrong per folder and in all, and the time per image, median and
// longest, measured in this process. Without an argument it reads the real-barcodes corpus when
// it lies beside the source tree, or beside one of the folders above it
// (../shared/corpora/real-barcodes).
//
//   barcode_corpus_bench [folder] [--list]
//
// --list also prints each image that was not read correctly, with what each routine gave.
#include "scanner/barcode_scanner.h"
#include "scanner/photo_analyzer.h"
#include "scanner/text_recognizer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <exception>

using namespace vorla;
using namespace Qt::StringLiterals;

namespace {

// Photos of the corpus whose .txt names another code than the photo shows (the corpus's own
// README says so): the code the photo shows counts as the right one too.
const QMap<QString, QString> kCorrectedTruths = {
    { u"ean13-2/23"_s, u"9784872348880"_s },
    { u"ean13-2/28"_s, u"9784872348880"_s },
};

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// A UPC-E code's 8 digits as the 12 of its UPC-A form.
QString expandedUpcE(const QString &code)
{
    if (code.size() != 8)
        return {};
    const QString m = code.mid(1, 6);
    const QChar last = m[5];
    QString body;
    if (last == u'0' || last == u'1' || last == u'2')
        body = m.left(2) + last + u"0000"_s + m.mid(2, 3);
    else if (last == u'3')
        body = m.left(3) + u"00000"_s + m.mid(3, 2);
    else if (last == u'4')
        body = m.left(4) + u"00000"_s + m[4];
    else
        body = m.left(5) + u"0000"_s + last;
    return code[0] + body + code[7];
}

QString withoutLeadingZeros(QString code)
{
    while (code.startsWith(u'0'))
        code.remove(0, 1);
    return code;
}

// Whether a read payload is the expected code: as it stands, in its EAN-13 or UPC-A twin form,
// as the UPC-A form of a UPC-E code, or as the code without the add-on the text appends.
bool isExpected(const QString &payload, const QStringList &truths)
{
    QStringList forms = { payload };
    if (payload.size() == 8)
        forms.append(expandedUpcE(payload));
    for (const QString &truth : truths) {
        QStringList mains = { truth };
        // An EAN-13 (or UPC-A written as 13) followed by a 2 or 5 digit add-on.
        if (truth.size() == 15 || truth.size() == 18)
            mains.append(truth.left(13));
        for (const QString &form : std::as_const(forms)) {
            for (const QString &main : std::as_const(mains)) {
                if (!form.isEmpty() && withoutLeadingZeros(form) == withoutLeadingZeros(main))
                    return true;
            }
        }
    }
    return false;
}

enum class Outcome { correct, none, wrong };

Outcome outcomeOf(const QStringList &codes, const QStringList &truths)
{
    if (codes.isEmpty())
        return Outcome::none;
    // One wrong code among right ones is still a wrong code handed to the lookup.
    for (const QString &code : codes) {
        if (!isExpected(code, truths))
            return Outcome::wrong;
    }
    return Outcome::correct;
}

struct Tally
{
    int correct = 0;
    int none = 0;
    int wrong = 0;

    void add(Outcome outcome)
    {
        (outcome == Outcome::correct ? correct : outcome == Outcome::none ? none : wrong) += 1;
    }
};

struct Sample
{
    QString path;
    QString name; // folder/base name, relative to the corpus
    QString folder;
    QStringList truths;
};

QList<Sample> samplesOf(const QString &root)
{
    static const QStringList kImageSuffixes
        = { u"png"_s, u"jpg"_s, u"jpeg"_s, u"webp"_s, u"gif"_s, u"bmp"_s, u"tif"_s, u"tiff"_s };
    QList<Sample> samples;
    const QDir base(root);
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        if (!kImageSuffixes.contains(info.suffix().toLower()))
            continue;
        QFile text(info.dir().filePath(info.completeBaseName() + u".txt"_s));
        if (!text.open(QIODevice::ReadOnly))
            continue;
        const QString truth = digitsOf(QString::fromUtf8(text.readAll()).section(u'\n', 0, 0));
        if (truth.isEmpty())
            continue;
        Sample sample;
        sample.path = info.filePath();
        sample.folder = base.relativeFilePath(info.path());
        sample.name = base.relativeFilePath(info.dir().filePath(info.completeBaseName()));
        sample.truths = { truth };
        if (kCorrectedTruths.contains(sample.name))
            sample.truths.append(kCorrectedTruths.value(sample.name));
        samples.append(sample);
    }
    std::sort(samples.begin(), samples.end(),
        [](const Sample &a, const Sample &b) { return a.name < b.name; });
    return samples;
}

QStringList scanned(const QString &path)
{
    try {
        return BarcodeScanner::scanImage(path);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), error.what());
        return {};
    }
}

QStringList analysed(const QString &path)
{
    QStringList codes;
    try {
        for (const PhotoEvidence &evidence : PhotoAnalyzer::analyze(path, PhotoLayout::automatic))
            codes += evidence.barcodes;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), error.what());
    }
    codes.removeDuplicates();
    return codes;
}

struct Run
{
    const char *title;
    QStringList (*read)(const QString &);
    QMap<QString, Tally> perFolder;
    Tally all;
    QList<double> milliseconds;
    QMap<QString, QStringList> found;
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print(const Run &run)
{
    std::printf("\n%s\n", run.title);
    std::printf("  %-22s %7s %5s %5s\n", "folder", "correct", "none", "wrong");
    for (auto it = run.perFolder.begin(); it != run.perFolder.end(); ++it)
        std::printf(
            "  %-22s %7d %5d %5d\n", qPrintable(it.key()), it->correct, it->none, it->wrong);
    std::printf("  %-22s %7d %5d %5d   of %lld\n", "all", run.all.correct, run.all.none,
        run.all.wrong, static_cast<long long>(run.milliseconds.size()));
    const double longest = run.milliseconds.isEmpty()
        ? 0
        : *std::max_element(run.milliseconds.begin(), run.milliseconds.end());
    std::printf(
        "  time per image: median %.1f ms, max %.1f ms\n", median(run.milliseconds), longest);
}

// The corpus beside the source tree, or beside a folder holding it (a work tree of its own).
QString defaultCorpus()
{
    QDir dir(QStringLiteral(VORLA_SOURCE_DIR));
    do {
        const QString corpus = dir.filePath(u"../shared/corpora/real-barcodes"_s);
        if (QFileInfo(corpus).isDir())
            return corpus;
    } while (dir.cdUp());
    return QDir(QStringLiteral(VORLA_SOURCE_DIR)).filePath(u"../shared/corpora/real-barcodes"_s);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString root = defaultCorpus();
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--list")
            list = true;
        else
            root = argument;
    }
    root = QDir::cleanPath(root);
    const QList<Sample> samples = samplesOf(root);
    if (samples.isEmpty()) {
        std::fprintf(stderr, "No images with a .txt beside them in %s\n", qPrintable(root));
        return 1;
    }
    std::printf("%lld images in %s\n", static_cast<long long>(samples.size()), qPrintable(root));

    // The first analysis of a process starts the text engines; that is no image's time.
    TextRecognizer::warmUpOnce();
    analysed(samples.front().path);

    Run runs[] = { { "Image scan (VORLA_SCAN_IMAGE)", &scanned, {}, {}, {}, {} },
        { "Photo analysis (VORLA_ANALYZE_PHOTO)", &analysed, {}, {}, {}, {} } };
    for (Run &run : runs) {
        for (const Sample &sample : samples) {
            QElapsedTimer timer;
            timer.start();
            const QStringList codes = run.read(sample.path);
            run.milliseconds.append(double(timer.nsecsElapsed()) / 1e6);
            const Outcome outcome = outcomeOf(codes, sample.truths);
            run.perFolder[sample.folder].add(outcome);
            run.all.add(outcome);
            run.found[sample.name] = codes;
            if (list && outcome != Outcome::correct)
                std::printf("%-6s %-28s expected %s, read [%s]\n",
                    outcome == Outcome::wrong ? "WRONG" : "none", qPrintable(sample.name),
                    qPrintable(sample.truths.join(u" or "_s)), qPrintable(codes.join(u", "_s)));
        }
        print(run);
        std::fflush(stdout);
    }
    return 0;
}
