/*
 * Builds the File menu's actions, each with its keyboard shortcut, and wires them to the AppState.
 * A triggered action does not open anything itself: it sets an add mode or a show flag on
 * AppState. The actions are created as children of this object, so they live and die with it.
 * addTo places them in the menu afterwards, in three groups separated by dividers.
 */
#include "app/commands/vorla_commands.h"

#include "app/app_state.h"

#include <QAction>
#include <QMenu>

namespace vorla {

VorlaCommands::VorlaCommands(AppState *appState, QObject *parent)
    : QObject(parent)
{
    scanBarcode = makeAction(tr("Scan Barcode…"), QKeySequence(Qt::CTRL | Qt::Key_B));
    // appState is the connection's context object, so the connection is removed if AppState is
    // destroyed before the action.
    connect(scanBarcode, &QAction::triggered, appState,
        [appState] { appState->setAddMode(AddMode::scan); });
    searchOnline = makeAction(tr("Search Online…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(searchOnline, &QAction::triggered, appState,
        [appState] { appState->setAddMode(AddMode::search); });
    addManually = makeAction(tr("Add Record Manually…"), QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(addManually, &QAction::triggered, appState,
        [appState] { appState->setAddMode(AddMode::manual); });
    importList
        = makeAction(tr("Import List of Records…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(importList, &QAction::triggered, appState,
        [appState] { appState->setShowBatchImport(true); });
    importPhotos = makeAction(
        tr("Import Photos of Records…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    // The sheet reads the photo flag when it opens, so it is set first.
    connect(importPhotos, &QAction::triggered, appState, [appState] {
        // Both flags end up set; the first one tells the batch sheet to pick photos rather than a
        // typed list.
        appState->setBatchImportPicksPhotos(true);
        appState->setShowBatchImport(true);
    });

    importCSV = makeAction(tr("Import CSV…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    connect(
        importCSV, &QAction::triggered, appState, [appState] { appState->setShowImporter(true); });
    exportCSV = makeAction(tr("Export CSV…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(
        exportCSV, &QAction::triggered, appState, [appState] { appState->setShowExporter(true); });
    // The doubled ampersand shows one literal "&", since a single one would mark a mnemonic; the
    // empty key sequence gives this action no shortcut.
    fetchMissing = makeAction(tr("Fetch Missing Metadata && Artwork"), QKeySequence());
    connect(fetchMissing, &QAction::triggered, appState,
        [appState] { appState->setFetchMissingRequested(true); });
}

QAction *VorlaCommands::makeAction(const QString &text, const QKeySequence &shortcut)
{
    // Parented to this object, so no action needs deleting by hand.
    auto *action = new QAction(text, this);
    action->setShortcut(shortcut);
    return action;
}

void VorlaCommands::addTo(QMenu *fileMenu) const
{
    // The order of these calls is the order of the menu items.
    fileMenu->addAction(scanBarcode);
    fileMenu->addAction(searchOnline);
    fileMenu->addAction(addManually);
    fileMenu->addSeparator();
    fileMenu->addAction(importList);
    fileMenu->addAction(importPhotos);
    fileMenu->addSeparator();
    fileMenu->addAction(importCSV);
    fileMenu->addAction(exportCSV);
    fileMenu->addSeparator();
    fileMenu->addAction(fetchMissing);
}

} // namespace vorla
