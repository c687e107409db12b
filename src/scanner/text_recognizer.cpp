#include "scanner/text_recognizer.h"

#include "core/error.h"
#include "core/text_util.h"
#include "scanner/image_file.h"
#include "scanner/label_circle.h"
#include "services/barcode.h"

#include <QCoreApplication>
#include <QFuture>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <mutex>

namespace vorla::TextRecognizer {

namespace {

constexpr double kMinimumTextHeight = 0.015;
constexpr double kMinimumConfidence = 0.5;
constexpr qsizetype kMaxCatalogNumbers = 6;
// The engine's layout analysis grows with the pixel count; print at least 1.5 % of the
// height stays well readable at this size.
constexpr int kReadingSide = 2400;

const QList<QRegularExpression> &patterns()
{
    static const QList<QRegularExpression> compiled = [] {
        const char *sources[] = {
            R"(\b[A-Z]{1,6}[ .\-]?[A-Z]?[ .\-]?\d{2,7}(?:[ .\-]?[A-Z0-9]{1,4})?\b)",
            R"(\b\d[A-Z]{1,2}[ .\-]?\d{3}[ .\-]?\d{3,6}\b)",
            R"(\b\d{5,12}\b)",
        };
        QList<QRegularExpression> list;
        for (const char *source : sources) {
            QRegularExpression expression(QString::fromLatin1(source),
                                          QRegularExpression::UseUnicodePropertiesOption);
            if (expression.isValid())
                list.append(expression);
        }
        return list;
    }();
    return compiled;
}

// Words that are never catalog numbers on their own; "NO" and "CATNO" keep "Cat. No. 12345"
// from yielding "NO. 12345".
const QSet<QString> &noise()
{
    static const QSet<QString> words = {
        QStringLiteral("RPM"),  QStringLiteral("LP"),    QStringLiteral("EP"),
        QStringLiteral("STEREO"), QStringLiteral("MONO"), QStringLiteral("SIDE"),
        QStringLiteral("SIDEA"), QStringLiteral("SIDEB"), QStringLiteral("TRACK"),
        QStringLiteral("VOL"),  QStringLiteral("NO"),    QStringLiteral("CATNO")};
    return words;
}

QString key(const QString &text)
{
    QString result;
    for (QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            result.append(c);
    }
    return result;
}

QStringList dedupedIgnoringCase(const QStringList &texts)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &text : texts) {
        const QString k = key(text);
        if (seen.contains(k))
            continue;
        seen.insert(k);
        result.append(text);
    }
    return result;
}

// A match whose letters, all together or run by run, are only noise words or side and
// speed markings: "LP 33", the label line "STEREO 33 RPM", whose letters "STEREORPM" are no
// one word, and "SIDE A 45 RPM".
bool isNoise(const QString &match)
{
    // Runs of letters and runs of numbers, in order; anything else only ends a run.
    QStringList runs;
    QList<bool> ofLetters;
    QString letters;
    bool inRun = false;
    for (QChar c : match) {
        const bool letter = c.isLetter();
        if (!letter && !c.isNumber()) {
            inRun = false;
            continue;
        }
        if (letter)
            letters.append(c);
        if (!inRun || ofLetters.back() != letter) {
            runs.append(QString());
            ofLetters.append(letter);
        }
        runs.back().append(c);
        inRun = true;
    }
    if (letters.isEmpty())
        return false;
    if (noise().contains(letters))
        return true;
    const QList<bool> markings = sideAndSpeedMarkings(runs);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (ofLetters[i] && !markings[i] && !noise().contains(runs[i]))
            return false;
    }
    return true;
}

bool hasLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The picture as the reader sees it in one orientation; "right" and "left" are the EXIF
// orientations 6 and 8, whose upright view is the stored image turned a quarter clockwise and
// counter-clockwise.
QImage oriented(const QImage &image, int quarterTurnsClockwise)
{
    if (quarterTurnsClockwise == 0)
        return image;
    return image.transformed(QTransform().rotate(90.0 * quarterTurnsClockwise));
}

QThreadPool &readingPool()
{
    static QThreadPool pool;
    static std::once_flag configured;
    std::call_once(configured, [] {
        pool.setMaxThreadCount(3);
        // A warm-up still running at quit must end before the engines are released.
        qAddPostRoutine([] { readingPool().waitForDone(); });
    });
    return pool;
}

// The texts of the picture read up, turned right and turned left, most confident first.
QStringList textsOf(const QImage &source, const TextReader &reader)
{
    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    if (std::max(image.width(), image.height()) > kReadingSide)
        image = image.scaled(kReadingSide, kReadingSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // Up, right, left; read side by side, merged in this order.
    const std::array<int, 3> turns = {0, 1, 3};
    std::array<QList<TextObservation>, 3> readings;
    if (reader.parallelism() >= static_cast<int>(turns.size())) {
        std::array<QFuture<void>, 3> running;
        for (size_t i = 0; i < turns.size(); ++i) {
            running[i] = QtConcurrent::run(&readingPool(), [&, i] {
                readings[i] = reader.read(oriented(image, turns[i]), kMinimumTextHeight);
            });
        }
        for (QFuture<void> &future : running)
            future.waitForFinished();
    } else {
        for (size_t i = 0; i < turns.size(); ++i)
            readings[i] = reader.read(oriented(image, turns[i]), kMinimumTextHeight);
    }

    // Texts in order of first reading, each with its best confidence.
    QStringList texts;
    QHash<QString, double> confidence;
    for (const QList<TextObservation> &observations : readings) {
        for (const TextObservation &observation : observations) {
            if (observation.confidence < kMinimumConfidence)
                continue;
            const QString text = observation.text.trimmed();
            if (text.size() < 2
                || std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                continue;
            auto found = confidence.find(text);
            if (found == confidence.end()) {
                texts.append(text);
                confidence.insert(text, observation.confidence);
            } else {
                *found = std::max(*found, observation.confidence);
            }
        }
    }
    // Equal confidences keep the order of first reading, so one image always reads the same.
    std::stable_sort(texts.begin(), texts.end(), [&](const QString &a, const QString &b) {
        return confidence.value(a) > confidence.value(b);
    });
    return texts;
}

} // namespace

RecognizedText recognize(const QString &path)
{
    return recognize(path, *tesseractTextReader());
}

RecognizedText recognize(const QString &path, const TextReader &reader)
{
    return recognize(loadUprightImage(path, kMaxImageSide), reader);
}

RecognizedText recognize(const QImage &image)
{
    return recognize(image, *tesseractTextReader());
}

RecognizedText recognize(const QImage &source, const TextReader &reader)
{
    RecognizedText result;
    if (source.isNull())
        return result;
    // A record photographed whole is read by its label first: around the label, the black
    // disc makes the engine lose the label's small print.
    QStringList label;
    if (const std::optional<LabelCircle> circle = findLabelCircle(source))
        label = textsOf(labelCutOut(source, *circle), reader);
    const QStringList texts = textsOf(source, reader);
    result.lines = dedupedIgnoringCase(label + texts);
    result.catalogNumbers = label.isEmpty() ? catalogNumberCandidates(texts)
                                            : dedupedIgnoringCase(catalogNumberCandidates(label)
                                                + catalogNumberCandidates(label + texts))
                                                  .mid(0, kMaxCatalogNumbers);
    return result;
}

QStringList catalogNumberCandidates(const QStringList &lines)
{
    QStringList raw;
    for (const QString &line : lines) {
        const QString upper = line.toUpper();
        for (const QRegularExpression &pattern : patterns()) {
            QRegularExpressionMatchIterator matches = pattern.globalMatch(upper);
            while (matches.hasNext()) {
                const QString match = TextUtil::trimmedSpacesAndTabs(matches.next().captured(0));
                if (isNoise(match))
                    continue;
                const bool allNumbers =
                    std::all_of(match.begin(), match.end(), [](QChar c) { return c.isNumber(); });
                if (allNumbers && Barcode::hasValidChecksum(match))
                    continue;
                raw.append(match);
            }
        }
    }

    const QStringList unique = dedupedIgnoringCase(raw);
    QStringList keys;
    for (const QString &candidate : unique)
        keys.append(key(candidate));
    QStringList survivors;
    for (qsizetype i = 0; i < unique.size(); ++i) {
        bool inside = false;
        for (qsizetype j = 0; j < unique.size() && !inside; ++j)
            inside = j != i && keys[j].size() > keys[i].size() && keys[j].contains(keys[i]);
        if (!inside)
            survivors.append(unique[i]);
    }
    std::stable_sort(survivors.begin(), survivors.end(), [](const QString &a, const QString &b) {
        const bool lettersA = hasLetter(a);
        const bool lettersB = hasLetter(b);
        if (lettersA != lettersB)
            return lettersA;
        return a.size() > b.size();
    });
    return survivors.mid(0, kMaxCatalogNumbers);
}

QList<bool> sideAndSpeedMarkings(const QStringList &words)
{
    const qsizetype count = words.size();
    QList<bool> marked(count, false);
    const auto is = [&](qsizetype i, QStringView word) {
        return i >= 0 && i < count && words[i].compare(word, Qt::CaseInsensitive) == 0;
    };
    // A speed as the reader may give it, longest first.
    static const QList<QStringList> speeds = { { QStringLiteral("33"), QStringLiteral("1"),
                                                    QStringLiteral("3") },
        { QStringLiteral("331"), QStringLiteral("3") }, { QStringLiteral("33\u2153") },
        { QStringLiteral("33") }, { QStringLiteral("45") }, { QStringLiteral("78") } };
    const auto markSpeed = [&](qsizetype rpm, bool before) {
        for (const QStringList &speed : speeds) {
            const qsizetype first = before ? rpm - speed.size() : rpm + 1;
            bool fits = first >= 0 && first + speed.size() <= count;
            for (qsizetype j = 0; fits && j < speed.size(); ++j)
                fits = words[first + j] == speed[j];
            if (fits) {
                for (qsizetype j = 0; j < speed.size(); ++j)
                    marked[first + j] = true;
                return;
            }
        }
    };
    for (qsizetype i = 0; i < count; ++i) {
        if (is(i, u"side")) {
            marked[i] = true;
        } else if (is(i, u"rpm")) {
            marked[i] = true;
            markSpeed(i, true);
            markSpeed(i, false);
        } else if (words[i].size() == 1) {
            const char16_t letter = words[i].front().toUpper().unicode();
            if (letter >= u'A' && letter <= u'F' && (is(i - 1, u"side") || is(i + 1, u"side")))
                marked[i] = true;
        }
    }
    return marked;
}

void warmUpOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Side by side, so the engines the three orientations of a first reading borrow are
        // started already.
        const struct { int width; int height; double minimumHeight; } blanks[] = {
            {64, 64, kMinimumTextHeight}, {300, 1200, 0}, {1200, 300, 0}};
        for (const auto &blank : blanks) {
            readingPool().start([blank, reader = tesseractTextReader()] {
                QImage image(blank.width, blank.height, QImage::Format_Grayscale8);
                image.fill(Qt::white);
                reader->read(image, blank.minimumHeight);
            });
        }
    });
}

} // namespace vorla::TextRecognizer
