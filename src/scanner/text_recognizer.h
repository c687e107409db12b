// Reads the text of a still image (a label, a spine, a cover, a camera frame) and picks out the
// strings that look like catalog numbers.
#pragma once

#include "scanner/text_reader.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace vorla {

struct RecognizedText {
    // Most confident first, without repeats that differ only in case or punctuation.
    QStringList lines;
    // At most 6, best first, upper case.
    QStringList catalogNumbers;

    bool operator==(const RecognizedText &) const = default;
};

namespace TextRecognizer {

// Photos are read upright (orientation tag applied) and at most this many pixels a side.
inline constexpr int kMaxImageSide = 4096;

// Throws vorla::Error when the file cannot be read as an image. Synchronous and thread-safe:
// call it from a worker.
RecognizedText recognize(const QString &path);
RecognizedText recognize(const QString &path, const TextReader &reader);
// Never fails; an image without text gives two empty lists.
RecognizedText recognize(const QImage &image);
RecognizedText recognize(const QImage &image, const TextReader &reader);

// At most 6 catalog-number candidates from text lines, best first. Pure.
QStringList catalogNumberCandidates(const QStringList &lines);

// Which of the words (runs of letters or of digits, in text order, any case) mark a side or a
// speed rather than a release: "SIDE", a single side letter A to F next to it, "RPM", and
// "33⅓" ("33", or "33 1/3" read as "33", "1", "3"), "45" or "78" beside "RPM". They are label
// noise wherever the noise words are. Pure.
QList<bool> sideAndSpeedMarkings(const QStringList &words);

// Starts, on the first call only, a background warm-up of the text engine.
void warmUpOnce();

} // namespace TextRecognizer

} // namespace vorla
