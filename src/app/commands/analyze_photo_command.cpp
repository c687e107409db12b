// VORLA_ANALYZE_PHOTO: the evidence of every record found in one photo, read with the layout
// VORLA_PHOTO_LAYOUT names, with the catalog numbers, barcodes and searches each one gives.
#include "app/commands/debug_hooks.h"

#include "app/commands/image_file_problem.h"
#include "core/error.h"
#include "scanner/photo_analyzer.h"
#include "scanner/photo_matcher.h"
#include "scanner/text_recognizer.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace vorla::DebugHooks {

int analyzePhoto(const QString &path, QTextStream &out)
{
    // A missing path prints an error yet returns 0, the same status every failure of this command
    // gives.
    if (path.isEmpty()) {
        out << "Error: " << inLine(noPhotoGiven()) << '\n';
        return 0;
    }
    // An unset VORLA_PHOTO_LAYOUT, or a value that names no layout, falls back to automatic.
    const PhotoLayout layout
        = photoLayoutFromRawValue(env().value(QStringLiteral("VORLA_PHOTO_LAYOUT")))
              .value_or(PhotoLayout::automatic);
    // The timer starts after the layout is read, so the printed seconds cover the analysis alone.
    QElapsedTimer timer;
    timer.start();
    QList<PhotoEvidence> found;
    try {
        found = PhotoAnalyzer::analyze(path, layout);
    } catch (const Error &error) {
        out << "Error: " << inLine(error.message()) << '\n';
        return 0;
    }
    // Nanoseconds over 1e9 give seconds with one decimal, e.g. 1,234,000,000 ns prints as "1.2s".
    out << QString::asprintf(
        "%lld record(s) in %.1fs", qlonglong(found.size()), double(timer.nsecsElapsed()) / 1e9)
        << '\n';
    int number = 0;
    // Records are numbered from 1, each with its kind and its text lines joined on one line; the
    // cat# and barcode lines appear only when not empty, the searches line always.
    for (const PhotoEvidence &evidence : std::as_const(found)) {
        out << "  " << ++number << ". [" << rawValue(evidence.kind) << "] "
            << inLine(evidence.lines.join(u' ')) << '\n';
        const QStringList catalogNumbers = TextRecognizer::catalogNumberCandidates(evidence.lines);
        if (!catalogNumbers.isEmpty())
            out << "     cat#: " << listDescription(catalogNumbers) << '\n';
        if (!evidence.barcodes.isEmpty())
            out << "     barcode: " << listDescription(evidence.barcodes) << '\n';
        out << "     searches: " << listDescription(PhotoMatcher::keywordQueries(evidence)) << '\n';
    }
    return 0;
}

} // namespace vorla::DebugHooks
