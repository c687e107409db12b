/*
 * Resolves the library file from VORLA_STORE or the user's data folder, and opens it as a
 * ModelContext, first refusing a VORLA_STORE path that ends in a slash.
 */
#include "models/persistence.h"

#include "core/error.h"
#include "core/private_files.h"
#include "core/quoted_file_name.h"
#include "models/model_context.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vorla::Persistence {

QUrl storeURL()
{
    const QString override = qEnvironmentVariable("VORLA_STORE");
    if (!override.isEmpty())
        return QUrl::fromLocalFile(QFileInfo(override).absoluteFilePath());
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A failure here shows up as the store failing to open.
    PrivateFiles::makeFolders(data, QStringLiteral("Vorla"));
    return QUrl::fromLocalFile(data + QStringLiteral("/Vorla/Vorla.store"));
}

QString storePathProblem()
{
    const QString override = qEnvironmentVariable("VORLA_STORE");
    // An unset or empty VORLA_STORE never ends in a slash, so it yields the empty text.
    if (!override.endsWith(u'/'))
        return {};
    return QStringLiteral("%1 ends in a slash, but a library is a file: name it without the slash.")
        .arg(quotedFileName(override));
}

std::unique_ptr<ModelContext> makeContainer()
{
    // Checked before storeURL, whose absolute path would no longer show the slash.
    const QString problem = storePathProblem();
    if (!problem.isEmpty())
        throw StoreError(problem);
    return std::make_unique<ModelContext>(storeURL().toLocalFile());
}

} // namespace vorla::Persistence
