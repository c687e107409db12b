#include "services/discogs_token.h"
#include "support/fake_keyring.h"

#include "core/error.h"
#include "services/keychain.h"

#include <QProcess>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace vorla;

namespace {

using FakeStore = test::FakeKeyring;

class DiscogsTokenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qunsetenv("VORLA_DISCOGS_TOKEN");
        DiscogsToken::setStoreForTesting(store);
    }
    void TearDown() override
    {
        qunsetenv("VORLA_DISCOGS_TOKEN");
        DiscogsToken::setStoreForTesting(nullptr);
    }

    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
};

} // namespace

TEST_F(DiscogsTokenTest, EnvironmentComesFirstAndIsTrimmed)
{
    store->item = QStringLiteral("from-keyring");
    qputenv("VORLA_DISCOGS_TOKEN", "from-env \t");
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("from-env"));
    EXPECT_EQ(store->reads, 0);
}

TEST_F(DiscogsTokenTest, BlankOrUnsafeEnvironmentFallsBackToTheKeyring)
{
    const char *values[] = {"   ", "\t", "", "abc\ndef", "abc\r", "tok\x7f"};
    for (const char *env : values) {
        SCOPED_TRACE(testing::PrintToString(env));
        DiscogsToken::setStoreForTesting(store);
        store->item = QStringLiteral(" keyring-token\t");
        qputenv("VORLA_DISCOGS_TOKEN", env);
        EXPECT_EQ(DiscogsToken::value(), QStringLiteral("keyring-token"));
    }
}

// Taken at start, so that nothing the process starts later (xdg-open and the browser it
// starts) inherits the token; the process itself still uses it.
TEST_F(DiscogsTokenTest, TheTokenLeavesTheEnvironmentAndNoChildSeesIt)
{
    qputenv("VORLA_DISCOGS_TOKEN", "secret-token-1234");
    DiscogsToken::takeFromEnvironment();
    EXPECT_FALSE(qEnvironmentVariableIsSet("VORLA_DISCOGS_TOKEN"));

    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    ASSERT_TRUE(child.waitForFinished(10'000));
    const QByteArray environment = child.readAllStandardOutput();
    EXPECT_TRUE(environment.contains("PATH=")) << environment.toStdString();
    EXPECT_FALSE(environment.contains("VORLA_DISCOGS_TOKEN"));
    EXPECT_FALSE(environment.contains("secret-token-1234"));

    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("secret-token-1234"));
    EXPECT_EQ(store->reads, 0);
    // Taking it again finds nothing, and keeps what was taken.
    DiscogsToken::takeFromEnvironment();
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("secret-token-1234"));
}

TEST_F(DiscogsTokenTest, IsReadOnceAndNotReloaded)
{
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
    store->item = QStringLiteral("added-by-another-program");
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
    EXPECT_EQ(store->reads, 1);

    EXPECT_EQ(std::nullopt, DiscogsToken::set(QStringLiteral("mine")));
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("mine"));
    EXPECT_EQ(store->reads, 1);
}

TEST_F(DiscogsTokenTest, KeyringTokenWithControlCharacterCountsAsAbsent)
{
    store->item = QStringLiteral("abc\ndef");
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
}

TEST_F(DiscogsTokenTest, SetTrimsStoresAndReplacesTheEnvironmentToken)
{
    qputenv("VORLA_DISCOGS_TOKEN", "from-env");
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("from-env"));

    EXPECT_EQ(std::nullopt, DiscogsToken::set(QStringLiteral("  new-token \r\n")));
    EXPECT_EQ(store->saved, QStringList{QStringLiteral("new-token")});
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("new-token"));
}

TEST_F(DiscogsTokenTest, SetOfBlankDeletesTheToken)
{
    store->item = QStringLiteral("old");
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("old"));
    EXPECT_EQ(std::nullopt, DiscogsToken::set(QStringLiteral(" \n\t ")));
    EXPECT_EQ(store->saved, QStringList{QString()});
    EXPECT_EQ(store->item, std::nullopt);
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
}

TEST_F(DiscogsTokenTest, RefusedSaveKeepsTheStoredTokenButUsesTheTypedOne)
{
    store->item = QStringLiteral("old");
    store->refusal = QStringLiteral("the keyring is locked");
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("old"));
    EXPECT_EQ(DiscogsToken::set(QStringLiteral(" new\n")), QStringLiteral("the keyring is locked"));
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("new"));
    EXPECT_EQ(store->item, QStringLiteral("old"));
    // Removing fails the same way: no token is used for the rest of this run.
    EXPECT_EQ(DiscogsToken::set(QString()), QStringLiteral("the keyring is locked"));
    EXPECT_EQ(DiscogsToken::value(), std::nullopt);
    EXPECT_EQ(store->item, QStringLiteral("old"));
}

TEST_F(DiscogsTokenTest, RefusesTokensWithControlCharacters)
{
    const QString tokens[] = {
        QStringLiteral("abc\r\nX-Injected: 1"),
        QStringLiteral("abc\ndef"),
        QString(QStringLiteral("abc")) + QChar(0) + QStringLiteral("def"),
        QStringLiteral("abc\x1b" "def"),
        QStringLiteral("abc\x7f"),
        QStringLiteral("abc\u0085def"),
    };
    store->item = QStringLiteral("old");
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("old"));
    for (const QString &token : tokens) {
        SCOPED_TRACE(token.toStdString());
        EXPECT_THROW(DiscogsToken::set(token), Error);
    }
    EXPECT_TRUE(store->saved.isEmpty());
    EXPECT_EQ(store->item, QStringLiteral("old"));
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("old"));
}

TEST_F(DiscogsTokenTest, ConcurrentFirstReadersAskTheKeyringOnce)
{
    store->item = QStringLiteral("shared");
    std::vector<std::optional<QString>> values(16);
    {
        std::vector<std::jthread> threads;
        for (auto &value : values)
            threads.emplace_back([&value] { value = DiscogsToken::value(); });
    }
    for (const auto &value : values)
        EXPECT_EQ(value, QStringLiteral("shared"));
    EXPECT_EQ(store->reads, 1);
}

// The keyring item for real, under a service name of this test (scripts/test's keyring).
TEST(DiscogsTokenKeyring, StoresTheTokenInTheKeyring)
{
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus; scripts/test provides one with a keyring";
    class TestKeyring : public DiscogsToken::Store
    {
    public:
        std::optional<QString> read() override { return Keychain::read(service, account); }
        std::optional<QString> save(const QString &value) override
        {
            QString reason;
            if (Keychain::save(value, service, account, &reason) == 0)
                return std::nullopt;
            return reason;
        }
        const QString service = QStringLiteral("com.vorla.app.tests.") + QUuid::createUuid().toString();
        const QString account = QString::fromLatin1(DiscogsToken::kAccount);
    };
    auto keyring = std::make_shared<TestKeyring>();
    qunsetenv("VORLA_DISCOGS_TOKEN");
    DiscogsToken::setStoreForTesting(keyring);

    EXPECT_EQ(std::nullopt, DiscogsToken::set(QStringLiteral(" real-token\n")));
    EXPECT_EQ(Keychain::read(keyring->service, keyring->account), QStringLiteral("real-token"));
    DiscogsToken::setStoreForTesting(keyring); // forgets the cache: the next read asks the keyring
    EXPECT_EQ(DiscogsToken::value(), QStringLiteral("real-token"));
    EXPECT_EQ(std::nullopt, DiscogsToken::set(QString()));
    EXPECT_EQ(Keychain::read(keyring->service, keyring->account), std::nullopt);
    DiscogsToken::setStoreForTesting(nullptr);
}
