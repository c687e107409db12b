// Reads a web service's JSON answer into Qt's JSON values in one pass, keeping only a bounded
// part of it: an answer of 30 MiB with millions of entries costs a scan, not millions of
// objects. What lies beyond a bound is still read for its syntax, so a broken answer fails.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace vorla::json {

// What a release keeps of an answer, far above any real one (the largest real box set has a
// few hundred tracklist rows, a dozen genres, a handful of credited artists) and small
// enough that every text of a record fits a collection file's cell.
// Tracklist rows, or tracks over all media.
inline constexpr qsizetype kMaxTracks = 5000;
// Genres, styles, credited artists.
inline constexpr qsizetype kMaxNames = 100;
// A text built from several texts of the answer: an artist credit, a format.
inline constexpr qsizetype kMaxJoinedText = 16 * 1024;

struct Limits
{
    // A text keeps at most maxTextLength UTF-16 units. parseBounded() gives a longer one more
    // than that (its first maxTextLength + 1 or + 2, never half a surrogate pair), so that
    // a cut text is known as cut; json::Object cuts it to the bound.
    qsizetype maxTextLength = 4096;
    // A list keeps its first maxListSize entries; the rest are skipped.
    qsizetype maxListSize = 1000;
    // Bounds of the lists held by members of these names, in place of maxListSize.
    QHash<QString, qsizetype> listSizes;
    // An answer that would keep more values than this is refused as a whole.
    qsizetype maxValues = 250'000;
    // Deeper nesting is refused.
    int maxDepth = 64;
};

// The answer's top-level object. Throws DecodingError when the bytes are not JSON, not an
// object, nested too deeply or hold too many values within the bounds.
QJsonObject parseBounded(const QByteArray &bytes, const Limits &limits);

} // namespace vorla::json
