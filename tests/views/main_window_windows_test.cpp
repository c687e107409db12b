// The windows the main window presents, driven through their own window events: Settings
// reached from the add-record sheet's token message, and the keys that close a window or quit
// from Settings and from the batch import sheet.
#include "views/main_window.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/batch/batch_matcher.h"
#include "app/metadata_refresher.h"
#include "app/quit_guard.h"
#include "models/model_context.h"
#include "models/record.h"
#include "services/discogs_token.h"
#include "services/lookup_error.h"
#include "views/add_record/add_record_search_pane.h"
#include "views/add_record/add_record_sheet.h"
#include "views/batch/batch_import_sheet.h"
#include "views/settings/settings_window.h"

#include "isolated_settings.h"
#include "support/fake_keyring.h"
#include "support/scripted_transport.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorla;
using namespace vorla::test;

namespace {

// Where the key is pressed, and what it should do there.
enum class Opened { settings, settingsOverSheet, batchSheet };
// One key to press in an opened window, and whether it should quit the application or only close
// that window.
struct KeyCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool quits;
};
// Escape and Ctrl+W only close the active window. Ctrl+Q quits.
const KeyCase kKeyCases[] = {
    { "Escape", Qt::Key_Escape, {}, false },
    { "Ctrl+W", Qt::Key_W, Qt::ControlModifier, false },
    { "Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, true },
};

// The single search hit served for the good token. The first test expects its candidate title as
// "Harbor Lights".
const QByteArray kHit = R"({"results": [
    {"id": 31, "title": "Marta Quill - Harbor Lights", "format": ["Vinyl", "LP"], "catno": "HL-1"}]})";
// The only token the scripted handler accepts.
constexpr char kGoodToken[] = "good-token";

class MainWindowWindowsTest : public testing::Test
{
protected:
    MainWindowWindowsTest()
    {
        // Cleared so the token can come only from the fake keyring installed next.
        qunsetenv("VORLA_DISCOGS_TOKEN");
        DiscogsToken::setStoreForTesting(keyring);
        AppSettings::shared().setUseMusicBrainz(false);
        // Quitting closes every window; the test program goes on.
        QApplication::setQuitOnLastWindowClosed(false);
        // Discogs answers a search only with the good token, and names its owner.
        transport.setHandler([](const HttpRequest &request) {
            // Only the exact header "Discogs token=good-token" counts as good.
            const bool good = request.header("Authorization")
                == QByteArray("Discogs token=") + kGoodToken;
            const QString path = request.url.path();
            // Any path the handler does not know gets 404 with an empty body.
            int status = 404;
            QByteArray body;
            if (path == u"/database/search" && good) {
                status = 200;
                body = kHit;
            } else if (path == u"/oauth/identity" && good) {
                status = 200;
                body = readFixture(QStringLiteral("discogs/identity.json"));
            } else if (path == u"/database/search" || path == u"/oauth/identity") {
                status = 401;
            }
            // Every request is answered.
            return std::optional(ScriptedTransport::Answer(status, body));
        });
    }
    ~MainWindowWindowsTest() override
    {
        // The window goes first, before the token store is detached and the quit-on-last-window
        // default is restored.
        window.reset();
        DiscogsToken::setStoreForTesting(nullptr);
        QApplication::setQuitOnLastWindowClosed(true);
    }

    MainWindow &showWindow()
    {
        // Each call builds a fresh window over the same context, state and refresher, replacing
        // any earlier one.
        window = std::make_unique<MainWindow>(context.get(), &appState, &refresher);
        window->setBatchMatcher(&matcher);
        guard = std::make_unique<QuitGuard>(window.get(), context.get());
        // Off the test screen's top corner, so that "over the main window" tells; at its left
        // edge, since the smallest window is wider than the 800-pixel test screen.
        window->setGeometry(0, 90, 660, 560);
        window->show();
        // Waits until the window is active, so the keys sent later reach it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    AddRecordSheet *openSearchSheet()
    {
        // Setting the add mode makes the window open the sheet. EXPECT rather than ASSERT, so a
        // missing sheet comes back as null for the caller to assert on.
        appState.setAddMode(AddMode::search);
        auto *sheet = window->findChild<AddRecordSheet *>();
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        }
        return sheet;
    }
    // Typed as keys into whatever has the keyboard in the window.
    static void type(QWidget *window, const QString &text)
    {
        // Each character is sent as a key through the window handle. Only Latin-1 text types as
        // written.
        for (const QChar c : text)
            QTest::keyClick(window->windowHandle(), char(c.toLatin1()));
    }
    static void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }
    static QPushButton *visibleButton(QWidget *window, const QString &name)
    {
        // Several buttons can share the name; the first visible one is taken, or null if none is
        // visible.
        for (QPushButton *button : window->findChildren<QPushButton *>(name)) {
            if (button->isVisible())
                return button;
        }
        return nullptr;
    }
    bool isCentredOnTheWindow(QWidget *other) const
    {
        const QPoint offset = other->frameGeometry().center() - window->frameGeometry().center();
        // Within the window frame's own margins.
        return std::abs(offset.x()) <= 8 && std::abs(offset.y()) <= 8;
    }
    // The application's focus follows the active window a moment later.
    static bool hasKeyboard(QWidget *widget)
    {
        // Polls for up to two seconds.
        return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; }, 2000);
    }
    static void click(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // The search through the sheet's own window: Return in the search field.
    static void searchAndWait(AddRecordSheet *sheet)
    {
        // Waits up to five seconds, for either results or a status that has stopped working and is
        // not idle, such as an error.
        press(sheet, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([sheet] {
            const AddRecordState::Status &status = sheet->state()->status();
            return sheet->state()->phase() == AddRecordState::Phase::results
                || (!status.isWorking() && status.kind != AddRecordState::Status::Kind::idle);
        }, 5000));
    }
    // Opens the window in a new main window and presses the key in it.
    void pressInFreshWindow(Opened opened, const KeyCase &c);
    QList<QByteArray> searchTokens() const
    {
        QList<QByteArray> tokens;
        // In request order. A search sent without a header adds an empty entry, so first() shows
        // the token state of the first search.
        for (const HttpRequest &request : transport.requests()) {
            if (request.url.path() == u"/database/search")
                tokens.append(request.header("Authorization").value_or(QByteArray()));
        }
        return tokens;
    }

    IsolatedSettings isolated;
    // Declared before the context, whose store path is built from dir while the members are
    // initialised.
    QTemporaryDir dir;
    std::unique_ptr<ModelContext> context
        = std::make_unique<ModelContext>(dir.filePath(QStringLiteral("Vorla.store")));
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    ScriptedTransport transport;
    VirtualLimiterTime time;
    AppState appState;
    MetadataRefresher refresher { [] {
        return [](std::optional<qint64>, std::optional<QString>, QString,
                   std::stop_token) -> std::optional<RecordDraft> { return std::nullopt; };
    } };
    BatchMatcher matcher;
    // The window is shared by the helpers and rebuilt by each showWindow call.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QuitGuard> guard;
};

} // namespace

TEST_F(MainWindowWindowsTest, SettingsFromTheSheetTakesTheTokenAndTheSearchGoesOnWithIt)
{
    showWindow();
    AddRecordSheet *sheet = openSearchSheet();
    ASSERT_NE(sheet, nullptr);
    QLineEdit *query = sheet->findChild<AddRecordSearchPane *>()->field();
    // The sheet opens with the keyboard in its query field.
    ASSERT_EQ(sheet->focusWidget(), query);
    type(sheet, QStringLiteral("harbor lights"));
    searchAndWait(sheet);
    // No token in the keyring, so the search ends with the missing-token message.
    EXPECT_EQ(sheet->state()->status().message,
        LookupError::errorDescription(LookupError::Kind::missingToken));

    auto *note = sheet->findChild<QLabel *>(QStringLiteral("searchNote"));
    EXPECT_TRUE(note->text().contains(u"Add a Discogs token in Settings"));
    QPushButton *link = visibleButton(sheet, QStringLiteral("statusOpenSettings"));
    ASSERT_NE(link, nullptr);
    click(link);
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    EXPECT_TRUE(settings->isVisible());
    // Opened from the sheet, Settings still centres on the main window.
    EXPECT_TRUE(isCentredOnTheWindow(settings));
    auto *tokenField = settings->findChild<QLineEdit *>(QStringLiteral("tokenField"));
    EXPECT_TRUE(hasKeyboard(tokenField));

    // Typed, then replaced by a pasted token, and saved with Return.
    type(settings, QStringLiteral("typo"));
    EXPECT_EQ(tokenField->text(), QStringLiteral("typo"));
    // Select-all, then paste, replaces the typed "typo" with the clipboard token.
    QApplication::clipboard()->setText(QString::fromLatin1(kGoodToken));
    press(settings, Qt::Key_A, Qt::ControlModifier);
    press(settings, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tokenField->text(), QString::fromLatin1(kGoodToken));
    // Return saves the token and checks it. The identity fixture supplies the owner name shown as
    // the detail.
    press(settings, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [settings] { return settings->tokenStatus() == SettingsWindow::TokenStatus::valid; },
        5000));
    EXPECT_EQ(settings->tokenStatusDetail(), QStringLiteral("crate_digger"));
    EXPECT_EQ(keyring->item, QString::fromLatin1(kGoodToken));

    // Closing Settings goes back to the sheet as it was left; Return searches with the token.
    press(settings, Qt::Key_Escape);
    EXPECT_FALSE(settings->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Back in the sheet, focus and the query text are as they were, and the note updates once a
    // token is present.
    EXPECT_TRUE(hasKeyboard(query));
    EXPECT_EQ(query->text(), QStringLiteral("harbor lights"));
    EXPECT_TRUE(QTest::qWaitFor([note] { return note->text() == u"Results come from Discogs."; }, 5000))
        << qPrintable(note->text());
    searchAndWait(sheet);
    ASSERT_EQ(sheet->state()->phase(), AddRecordState::Phase::results);
    ASSERT_EQ(sheet->state()->candidates().size(), 1);
    EXPECT_EQ(sheet->state()->candidates().first().title, QStringLiteral("Harbor Lights"));
    const QList<QByteArray> tokens = searchTokens();
    ASSERT_FALSE(tokens.isEmpty());
    // The first search went out with no Authorization header, and the last one with the saved
    // token.
    EXPECT_EQ(tokens.first(), QByteArray());
    EXPECT_EQ(tokens.last(), QByteArray("Discogs token=") + kGoodToken);

    // Leaving the sheet leaves Settings with the main window, as the menu opens it.
    press(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->findChild<AddRecordSheet *>(); }, 5000));
    ASSERT_EQ(window->settingsWindow(), settings);
    // With the sheet gone, Settings belongs to the main window and stays non-modal.
    EXPECT_EQ(settings->parentWidget(), window.get());
    EXPECT_FALSE(settings->isModal());
}

TEST_F(MainWindowWindowsTest, ARejectedTokenLeadsToSettingsToo)
{
    // Placed in the keyring before the window exists, so the first search sends it and gets 401.
    keyring->item = QStringLiteral("stale-token");
    showWindow();
    AddRecordSheet *sheet = openSearchSheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet, QStringLiteral("harbor lights"));
    searchAndWait(sheet);
    EXPECT_EQ(sheet->state()->status().message,
        LookupError::errorDescription(LookupError::Kind::unauthorized));
    QPushButton *link = visibleButton(sheet, QStringLiteral("statusOpenSettings"));
    ASSERT_NE(link, nullptr);
    click(link);
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    auto *tokenField = settings->findChild<QLineEdit *>(QStringLiteral("tokenField"));
    // The field loads the stored token, possibly after a delay, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokenField->text() == u"stale-token"; }, 5000));
    EXPECT_TRUE(hasKeyboard(tokenField));
    // Selected, so what is typed or pasted replaces it.
    EXPECT_EQ(tokenField->selectedText(), QStringLiteral("stale-token"));

    // Checked inside Settings, a rejection needs no pointer to Settings.
    press(settings, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [settings] { return settings->tokenStatus() == SettingsWindow::TokenStatus::invalid; },
        5000));
    // The check is made inside Settings and reports the rejection there.
    EXPECT_EQ(settings->tokenStatusDetail(), QStringLiteral("Discogs rejected the access token."));

    // Ctrl+A selects the stale text, so the typed token replaces it.
    press(settings, Qt::Key_A, Qt::ControlModifier);
    type(settings, QString::fromLatin1(kGoodToken));
    EXPECT_EQ(tokenField->text(), QString::fromLatin1(kGoodToken));
    press(settings, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [settings] { return settings->tokenStatus() == SettingsWindow::TokenStatus::valid; },
        5000));
    // Ctrl+W closes Settings and returns to the sheet, which now searches with the new token.
    press(settings, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(settings->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    searchAndWait(sheet);
    EXPECT_EQ(sheet->state()->phase(), AddRecordState::Phase::results);
}

TEST_F(MainWindowWindowsTest, SettingsIsADialogOverTheMainWindow)
{
    showWindow();
    window->showSettings();
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    EXPECT_FALSE(settings->isModal());
    EXPECT_TRUE(isCentredOnTheWindow(settings));
    // The accessible role and name are what a screen reader announces.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(settings);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Dialog);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Settings"));
}

// Escape and Ctrl+W close the active window and leave the rest; Ctrl+Q quits the way the
// File menu does, so the main window saves pending edits as it closes.
void MainWindowWindowsTest::pressInFreshWindow(Opened opened, const KeyCase &c)
{
    // Saved straight away, so the store starts with no changes and the edit below is the only
    // pending one.
    Record *record = context->insert(std::make_unique<Record>());
    context->save();
    showWindow();
    // Closed sheets delete themselves.
    QPointer<QWidget> active;
    QPointer<QWidget> sheet;
    switch (opened) {
    case Opened::settings:
        window->showSettings();
        active = window->settingsWindow();
        break;
    case Opened::settingsOverSheet:
        sheet = openSearchSheet();
        ASSERT_NE(sheet, nullptr);
        // Passing the sheet opens Settings over it instead of over the main window.
        window->showSettings(sheet);
        active = window->settingsWindow();
        break;
    case Opened::batchSheet:
        // The batch sheet opens through the app state flag.
        appState.setShowBatchImport(true);
        active = window->findChild<BatchImportSheet *>();
        break;
    }
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(active));

    // An unsaved edit, used to tell whether quitting saved it.
    record->setTitle(QStringLiteral("edited"));
    ASSERT_TRUE(context->hasChanges());
    press(active, c.key, c.modifiers);
    // The active window must be hidden or already deleted.
    EXPECT_TRUE(!active || !active->isVisible());
    EXPECT_EQ(window->isVisible(), !c.quits);
    // A quit closes the main window and saves the edit. A close-only key leaves both the window
    // and the change in place.
    EXPECT_EQ(context->hasChanges(), !c.quits);
    if (opened == Opened::settingsOverSheet) {
        // Closing Settings alone leaves the sheet under it showing. Quitting closes that too.
        EXPECT_EQ(sheet && sheet->isVisible(), !c.quits);
    }
    if (sheet && !c.quits) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    }
    // Tears down the window and lets pending events run, including deferred deletions. The add
    // mode and batch flag are reset and the store saved, so the next case starts clean.
    window.reset();
    QTest::qWait(0);
    appState.setAddMode(std::nullopt);
    appState.setShowBatchImport(false);
    context->save();
}

TEST_F(MainWindowWindowsTest, CloseAndQuitKeysFromSettings)
{
    // Each key is tried in a fresh window, for both ways of opening Settings. The traces label any
    // failure with the case.
    for (const Opened opened : { Opened::settings, Opened::settingsOverSheet }) {
        for (const KeyCase &c : kKeyCases) {
            SCOPED_TRACE(opened == Opened::settings ? "Settings" : "Settings over the sheet");
            SCOPED_TRACE(c.name);
            pressInFreshWindow(opened, c);
        }
    }
}

TEST_F(MainWindowWindowsTest, CloseAndQuitKeysFromTheBatchSheet)
{
    for (const KeyCase &c : kKeyCases) {
        SCOPED_TRACE(c.name);
        // The same three keys, pressed in the batch import sheet.
        pressInFreshWindow(Opened::batchSheet, c);
    }
}
