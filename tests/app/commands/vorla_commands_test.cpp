/*
 * Tests that VorlaCommands builds the File menu in a fixed order with fixed shortcuts, and that
 * triggering each action sets the matching AppState mode or flag. Each test makes its own AppState
 * and a VorlaCommands over it, passing nullptr as the second constructor argument, then reads the
 * state back or watches its change signals.
 */
#include "app/commands/vorla_commands.h"

#include "app/app_state.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vorla;

namespace {

// A single ampersand in action text marks a mnemonic, so a literal one is written doubled; undoing
// that lets "Fetch Missing Metadata & Artwork" compare equal to the plain expected text.
QString plainText(const QAction *action)
{
    QString text = action->text();
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

TEST(VorlaCommands, FileMenuItemsInOrderWithShortcuts)
{
    AppState state;
    VorlaCommands commands(&state, nullptr);
    QMenu file;
    commands.addTo(&file);

    // An empty text stands for a separator; shortcuts are compared in the portable text form that
    // QKeySequence::toString gives.
    const struct
    {
        const char *text;
        const char *shortcut;
    } expected[] = {
        { "Scan Barcode…", "Ctrl+B" },
        { "Search Online…", "Ctrl+Shift+F" },
        { "Add Record Manually…", "Ctrl+N" },
        { "", "" },
        { "Import List of Records…", "Ctrl+Shift+L" },
        { "Import Photos of Records…", "Ctrl+Shift+P" },
        { "", "" },
        { "Import CSV…", "Ctrl+Shift+I" },
        { "Export CSV…", "Ctrl+Shift+E" },
        { "", "" },
        { "Fetch Missing Metadata & Artwork", "" },
    };
    const QList<QAction *> actions = file.actions();
    // Asserted rather than expected, so the indexed loop below never reads past either list.
    ASSERT_EQ(actions.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        // An item is a separator exactly when its expected text is empty.
        EXPECT_EQ(actions[i]->isSeparator(), *expected[i].text == '\0');
        if (actions[i]->isSeparator())
            continue;
        EXPECT_EQ(plainText(actions[i]), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(actions[i]->shortcut().toString(), QString::fromUtf8(expected[i].shortcut));
        // Every real item is enabled in a freshly made state.
        EXPECT_TRUE(actions[i]->isEnabled());
    }
}

TEST(VorlaCommands, AddCommandsSetTheAddMode)
{
    AppState state;
    VorlaCommands commands(&state, nullptr);
    QSignalSpy changes(&state, &AppState::addModeChanged);

    commands.addManually->trigger();
    EXPECT_EQ(state.addMode(), AddMode::manual);
    commands.searchOnline->trigger();
    EXPECT_EQ(state.addMode(), AddMode::search);
    commands.scanBarcode->trigger();
    EXPECT_EQ(state.addMode(), AddMode::scan);
    // Choosing scan again while the scan sheet is open changes nothing.
    commands.scanBarcode->trigger();
    // Three changes, not four: the second scan trigger finds the mode already set to scan.
    EXPECT_EQ(changes.count(), 3);
}

TEST(VorlaCommands, PhotoImportSetsThePickerBeforeOpening)
{
    AppState state;
    VorlaCommands commands(&state, nullptr);
    bool picksWhenOpened = false;
    // The handler copies the picker flag at the moment the sheet opens, so the test proves the
    // flag is set before showBatchImport turns true, not after.
    QObject::connect(&state, &AppState::showBatchImportChanged, [&] {
        if (state.showBatchImport())
            picksWhenOpened = state.batchImportPicksPhotos();
    });
    commands.importPhotos->trigger();
    EXPECT_TRUE(state.showBatchImport());
    EXPECT_TRUE(picksWhenOpened);

    // The main window resets both when the sheet closes; the list command then opens it
    // without the picker.
    state.setShowBatchImport(false);
    state.setBatchImportPicksPhotos(false);
    commands.importList->trigger();
    EXPECT_TRUE(state.showBatchImport());
    // The list command's opening overwrote the captured flag with false.
    EXPECT_FALSE(picksWhenOpened);
}

TEST(VorlaCommands, FileAndFetchRequests)
{
    AppState state;
    VorlaCommands commands(&state, nullptr);
    commands.importCSV->trigger();
    EXPECT_TRUE(state.showImporter());
    commands.exportCSV->trigger();
    EXPECT_TRUE(state.showExporter());

    int fetches = 0;
    // The handler clears the request the way a consumer would, so each trigger is a fresh
    // false-to-true change and both are counted.
    QObject::connect(&state, &AppState::fetchMissingRequestedChanged, [&] {
        if (state.fetchMissingRequested()) {
            state.setFetchMissingRequested(false);
            ++fetches;
        }
    });
    commands.fetchMissing->trigger();
    commands.fetchMissing->trigger();
    EXPECT_EQ(fetches, 2);
}
