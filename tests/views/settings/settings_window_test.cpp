/*
 * Tests drive a SettingsWindow built with a fake Discogs identity check and a reveal callback that
 * records each URL it is asked to show. They check the token field, the keyring and DiscogsToken,
 * the currency picker, the MusicBrainz switch, showing the library file and the tab order. SetUp
 * installs a FakeKeyring as the token store and a US English locale, and TearDown undoes both and
 * clears the environment variables tests set. FakeIdentity's shared State lets a test hold a check
 * in the checking state, choose its answer and read which tokens it was given.
 */
#include "views/settings/settings_window.h"

#include "isolated_settings.h"
#include "support/fake_keyring.h"

#include "app/app_settings.h"
#include "models/persistence.h"
#include "services/discogs_token.h"
#include "services/keychain.h"
#include "services/lookup_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace vorla;

namespace {

// Discogs' identity answer, held back until the test lets it through.
struct FakeIdentity
{
    // Shared between the test and whatever runs the check, so it is reached through a shared_ptr.
    struct State
    {
        // Guards only tokens; userName and rejects are set by tests before a check runs.
        std::mutex lock;
        QStringList tokens;
        QString userName = QStringLiteral("collector42");
        bool rejects = false;
        // Atomic because the test writes it while the check polls it; false holds every check
        // back.
        std::atomic<bool> open { true };
    };
    // The check lambda copies this pointer, so State outlives a FakeIdentity destroyed while a
    // check is still running.
    std::shared_ptr<State> state = std::make_shared<State>();

    // Records the token, then sleeps in 1 ms steps while the gate is closed. A stop request ends
    // the wait early, but the check still throws or returns the name afterwards.
    SettingsWindow::IdentityCheck check() const
    {
        return [state = state](const QString &token, std::stop_token stop) {
            {
                std::lock_guard guard(state->lock);
                state->tokens.append(token);
            }
            // The stop_token check lets the window cancel a held-back check instead of waiting on
            // a gate the test never reopens.
            while (!state->open && !stop.stop_requested())
                QThread::msleep(1);
            if (state->rejects)
                throw LookupError::unauthorized();
            return state->userName;
        };
    }
    // Returns a copy taken under the lock, so the caller never reads the list while a check
    // appends to it.
    QStringList tokens()
    {
        std::lock_guard guard(state->lock);
        return state->tokens;
    }
};

class SettingsWindowTest : public testing::Test
{
protected:
    // With no environment token, DiscogsToken reads the fake keyring. The fixed locale keeps
    // status texts and currency names in English.
    void SetUp() override
    {
        qunsetenv("VORLA_DISCOGS_TOKEN");
        DiscogsToken::setStoreForTesting(keyring);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        qunsetenv("VORLA_DISCOGS_TOKEN");
        qunsetenv("VORLA_STORE");
        DiscogsToken::setStoreForTesting(nullptr);
        QLocale::setDefault(QLocale::system());
    }
    // The reveal callback reads fileManagerAnswers at each call, through this, so a test can
    // change the answer between clicks. It calls done before returning.
    std::unique_ptr<SettingsWindow> makeWindow()
    {
        auto window = std::make_unique<SettingsWindow>(settings, identity.check(),
            [this](const QUrl &file, std::function<void(bool)> done) {
                revealed.append(file);
                done(fileManagerAnswers);
            });
        window->show();
        return window;
    }
    static QLineEdit *tokenField(SettingsWindow &window)
    {
        return window.findChild<QLineEdit *>(QStringLiteral("tokenField"));
    }
    static QPushButton *saveButton(SettingsWindow &window)
    {
        return window.findChild<QPushButton *>(QStringLiteral("saveTokenButton"));
    }
    static QString statusText(SettingsWindow &window)
    {
        return window.findChild<QLabel *>(QStringLiteral("tokenStatusText"))->text();
    }
    // The stored token reaches the field later, so this polls for up to 5 s. A failed ASSERT here
    // ends only this helper, not the test.
    static void waitForField(SettingsWindow &window, const QString &text)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return tokenField(window)->text() == text; }, 5000));
    }
    static void waitUntilChecked(SettingsWindow &window)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.tokenStatus() != SettingsWindow::TokenStatus::checking; }, 5000));
    }
    // Returns only once the status has left checking, so the check must not be held back when this
    // is used.
    void saveToken(SettingsWindow &window, const QString &text)
    {
        tokenField(window)->setText(text);
        saveButton(window)->click();
        waitUntilChecked(window);
    }

    // Declared first, so it is constructed before settings binds to AppSettings::shared().
    vorla::test::IsolatedSettings isolated;
    AppSettings &settings = AppSettings::shared();
    std::shared_ptr<test::FakeKeyring> keyring = std::make_shared<test::FakeKeyring>();
    FakeIdentity identity;
    QList<QUrl> revealed;
    bool fileManagerAnswers = true;
};

} // namespace

TEST_F(SettingsWindowTest, ShowsTheStoredTokenMaskedAndVerifiesNothingOnOpening)
{
    keyring->item = QStringLiteral("stored-token");
    auto window = makeWindow();
    EXPECT_EQ(tokenField(*window)->echoMode(), QLineEdit::Password);
    waitForField(*window, QStringLiteral("stored-token"));
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::unknown);
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("tokenStatus"))->isHidden());
    EXPECT_TRUE(identity.tokens().isEmpty());
}

TEST_F(SettingsWindowTest, ValidTokenIsStoredTrimmedAndConnected)
{
    auto window = makeWindow();
    // Closing the gate first keeps the window in the checking state long enough to inspect it
    // after the click.
    identity.state->open = false;
    // Leading spaces and a trailing CR LF are stripped before the token is saved and checked.
    tokenField(*window)->setText(QStringLiteral("  abc123 \r\n"));
    saveButton(*window)->click();
    EXPECT_EQ(tokenField(*window)->text(), QStringLiteral("abc123"));
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::checking);
    EXPECT_EQ(statusText(*window), QStringLiteral("Checking…"));
    EXPECT_FALSE(saveButton(*window)->isEnabled());
    // Reopening the gate lets the held-back check return collector42.
    identity.state->open = true;
    waitUntilChecked(*window);
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::valid);
    EXPECT_EQ(statusText(*window), QStringLiteral("Connected as collector42"));
    EXPECT_TRUE(saveButton(*window)->isEnabled());
    // savedValues lists every save attempt; here there was exactly one, with the trimmed text.
    EXPECT_EQ(keyring->savedValues(), QStringList { QStringLiteral("abc123") });
    EXPECT_EQ(identity.tokens(), QStringList { QStringLiteral("abc123") });
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("abc123"));
}

TEST_F(SettingsWindowTest, RejectedTokenStaysStored)
{
    // Set before the window exists, so the check throws LookupError::unauthorized. The window
    // shows invalid, yet the token stays in the keyring.
    identity.state->rejects = true;
    auto window = makeWindow();
    saveToken(*window, QStringLiteral("wrong"));
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::invalid);
    // Said here, the rejection needs no pointer to Settings.
    EXPECT_EQ(statusText(*window), QStringLiteral("Discogs rejected the access token."));
    EXPECT_EQ(keyring->item, QStringLiteral("wrong"));
}

TEST_F(SettingsWindowTest, BlankTokenRemovesTheStoredOne)
{
    keyring->item = QStringLiteral("old");
    auto window = makeWindow();
    waitForField(*window, QStringLiteral("old"));
    // Whitespace alone counts as an empty token: it removes the stored one, and no check is run.
    saveToken(*window, QStringLiteral(" \n\t "));
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::saved);
    EXPECT_EQ(statusText(*window), QStringLiteral("Token removed"));
    EXPECT_EQ(tokenField(*window)->text(), QString());
    EXPECT_EQ(keyring->item, std::nullopt);
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
    EXPECT_TRUE(identity.tokens().isEmpty());
}

TEST_F(SettingsWindowTest, ATokenTheKeyringRefusesIsUsedUntilVorlaQuits)
{
    keyring->item = QStringLiteral("old");
    // With a refusal set, the save is still recorded in savedValues (see below), but item keeps
    // "old".
    keyring->refusal = QStringLiteral("The collection is locked.");
    auto window = makeWindow();
    waitForField(*window, QStringLiteral("old"));
    saveToken(*window, QStringLiteral(" new "));
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::invalid);
    EXPECT_EQ(statusText(*window),
        QStringLiteral("Couldn't save the token in your system keyring: The collection is locked. "
                       "It will be used until Vorla quits."));
    // The attempt is recorded, the keyring keeps "old", yet DiscogsToken uses "new" in memory. No
    // identity check runs.
    EXPECT_EQ(keyring->savedValues(), QStringList { QStringLiteral("new") });
    EXPECT_EQ(keyring->item, QStringLiteral("old"));
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("new"));
    EXPECT_TRUE(identity.tokens().isEmpty());

    // Removing it fails alike: no token is used until Vorla quits.
    saveToken(*window, QString());
    EXPECT_EQ(statusText(*window),
        QStringLiteral("Couldn't remove the token from your system keyring: The collection is "
                       "locked. It won't be used until Vorla quits."));
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
    EXPECT_EQ(keyring->item, QStringLiteral("old"));
}

TEST_F(SettingsWindowTest, ATokenWithAControlCharacterIsNeitherUsedNorStored)
{
    keyring->item = QStringLiteral("old");
    auto window = makeWindow();
    waitForField(*window, QStringLiteral("old"));
    // The tab sits inside the text, so trimming keeps it. The token is refused before any save,
    // and "old" stays in use.
    saveToken(*window, QStringLiteral("abc\tdef"));
    EXPECT_EQ(window->tokenStatus(), SettingsWindow::TokenStatus::invalid);
    EXPECT_EQ(statusText(*window),
        QString::fromUtf8("A token can\u2019t contain control characters. The token in use is "
                          "unchanged."));
    EXPECT_TRUE(keyring->savedValues().isEmpty());
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("old"));
}

TEST_F(SettingsWindowTest, EnvironmentTokenIsNotCopiedIntoTheKeyring)
{
    qputenv("VORLA_DISCOGS_TOKEN", "from-environment");
    DiscogsToken::setStoreForTesting(keyring);
    {
        auto window = makeWindow();
        waitForField(*window, QStringLiteral("from-environment"));
        window->close();
    }
    // Gives work queued by closing the window a chance to touch the keyring before the test checks
    // that nothing was written.
    QTest::qWait(20);
    EXPECT_TRUE(keyring->savedValues().isEmpty());
    EXPECT_EQ(keyring->item, std::nullopt);
}

TEST_F(SettingsWindowTest, CurrencyRowsAndChoice)
{
    EXPECT_EQ(SettingsWindow::currencyRowText(QStringLiteral("EUR")), QStringLiteral("EUR — Euro"));
    // Both the US and Swedish lists have 11 codes.
    EXPECT_EQ(
        SettingsWindow::currencies(QLocale(QLocale::English, QLocale::UnitedStates)).size(), 11);
    EXPECT_EQ(SettingsWindow::currencies(QLocale(QLocale::Swedish, QLocale::Sweden)).size(), 11);
    const QStringList brazil
        = SettingsWindow::currencies(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Brazil's list is one longer: BRL comes last and USD stays first.
    ASSERT_EQ(brazil.size(), 12);
    EXPECT_EQ(brazil.last(), QStringLiteral("BRL"));
    EXPECT_EQ(brazil.first(), QStringLiteral("USD"));

    // Set before the window is built, so the picker opens on GBP.
    settings.setCurrencyCode(QStringLiteral("GBP"));
    auto window = makeWindow();
    auto *picker = window->findChild<QComboBox *>(QStringLiteral("currencyPicker"));
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("GBP"));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("USD — US Dollar"));
    const int chf = picker->findData(QStringLiteral("CHF"));
    // setCurrentIndex does not emit activated, so the test emits it to stand for a user's choice.
    picker->setCurrentIndex(chf);
    emit picker->activated(chf);
    EXPECT_EQ(settings.currencyCode(), QStringLiteral("CHF"));
    // The picker follows a currency set elsewhere while the window is open.
    settings.setCurrencyCode(QStringLiteral("JPY"));
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("JPY"));
}

TEST_F(SettingsWindowTest, MusicBrainzSwitchWritesTheSetting)
{
    auto window = makeWindow();
    auto *toggle = window->findChild<QCheckBox *>(QStringLiteral("useMusicBrainzToggle"));
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(settings.useMusicBrainz());
    // The value is also written to QSettings, not just held by AppSettings.
    EXPECT_FALSE(QSettings().value(QStringLiteral("useMusicBrainz")).toBool());
}

TEST_F(SettingsWindowTest, ShowInFileManagerRevealsTheLibraryInUse)
{
    // VORLA_STORE moves the library file. The revealed URL must match both this path and
    // Persistence::storeURL().
    qputenv("VORLA_STORE", "/tmp/elsewhere/Mine.store");
    auto window = makeWindow();
    auto *button = window->findChild<QPushButton *>(QStringLiteral("showLibraryButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(
        revealed, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/elsewhere/Mine.store")) });
    EXPECT_EQ(revealed.first(), Persistence::storeURL());
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("revealFailure"))->isHidden());
}

TEST_F(SettingsWindowTest, WithoutAFileManagerTheLibrarysPlaceIsGiven)
{
    qputenv("VORLA_STORE", "/tmp/elsewhere/Mine.store");
    // Makes the reveal callback report failure through done(false).
    fileManagerAnswers = false;
    auto window = makeWindow();
    auto *button = window->findChild<QPushButton *>(QStringLiteral("showLibraryButton"));
    auto *failure = window->findChild<QWidget *>(QStringLiteral("revealFailure"));
    EXPECT_TRUE(failure->isHidden());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(failure->isVisible());
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("revealFailureText"))->text(),
        QStringLiteral("No file manager could be opened. The library is kept in this file:"));
    // The path can be selected and copied, also from the keyboard.
    auto *location = window->findChild<QLineEdit *>(QStringLiteral("libraryLocation"));
    EXPECT_EQ(location->text(), QStringLiteral("/tmp/elsewhere/Mine.store"));
    EXPECT_TRUE(location->isReadOnly());
    EXPECT_NE(location->focusPolicy(), Qt::NoFocus);
    location->setFocus();
    // Ctrl+A selects the whole path. The later X keypress leaves the text unchanged because the
    // field is read-only.
    QTest::keyClick(location, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(location->selectedText(), QStringLiteral("/tmp/elsewhere/Mine.store"));
    QTest::keyClick(location, Qt::Key_X);
    EXPECT_EQ(location->text(), QStringLiteral("/tmp/elsewhere/Mine.store"));

    // Once a file manager answers, the note goes.
    fileManagerAnswers = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(failure->isHidden());
    // Both clicks reached the callback; the second one succeeded, which hid the note.
    EXPECT_EQ(revealed.size(), 2);
}

TEST_F(SettingsWindowTest, TabReachesTheTokenPageLink)
{
    auto window = makeWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *link = window->findChild<QLabel *>(QStringLiteral("tokenPageLink"));
    ASSERT_NE(link, nullptr);
    // The link is drawn in a smaller font than the window's.
    EXPECT_LT(link->font().pointSizeF(), window->font().pointSizeF());
    // A disabled button cannot take focus, so it is enabled before Tab is pressed from it.
    saveButton(*window)->setEnabled(true);
    saveButton(*window)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), link);
    // The next Tab leaves the link for the next control, and Shift+Tab comes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("useMusicBrainzToggle"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), link);
    // The link itself has the focus, so Return would open the page at once.
    EXPECT_EQ(link->selectedText(), QStringLiteral("Generate a token at www.discogs.com/settings/developers"));
}
