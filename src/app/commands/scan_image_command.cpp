// VORLA_SCAN_IMAGE: the barcodes of one image file, one per line.
#include "app/commands/debug_hooks.h"

#include "app/commands/image_file_problem.h"
#include "core/error.h"
#include "scanner/barcode_scanner.h"

#include <QTextStream>

namespace vorla::DebugHooks {

int scanImage(const QString &path, QTextStream &out)
{
    // An unreadable file is reported before scanning, with its own cause, and the status stays 0,
    // as for a failed scan.
    if (const auto problem = imageFileProblem(path)) {
        out << "Error: " << inLine(*problem) << '\n';
        return 0;
    }
    try {
        const QStringList codes = BarcodeScanner::scanImage(path);
        // An empty result gets its own line, so no barcodes is distinguishable from no output.
        if (codes.isEmpty())
            out << "No barcodes found\n";
        else
            for (const QString &code : codes)
                out << inLine(code) << '\n';
    } catch (const Error &error) {
        // The scanner's failure replaces the codes; nothing is printed for codes already found.
        out << "Error: " << inLine(error.message()) << '\n';
    }
    return 0;
}

} // namespace vorla::DebugHooks
