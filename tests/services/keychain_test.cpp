// The keyring for real: scripts/test runs the suites inside a private D-Bus session with an
// unlocked gnome-keyring. Each test uses its own service name, so parallel runs do not meet.
// Qt's `signals` keyword, brought in ahead of every test by the printers, is a field name in GLib.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "services/keychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <future>

using namespace vorla;
using namespace std::chrono_literals;

namespace {

// A fresh UUID under a fixed prefix gives each test its own service name. Item counts and teardown
// then see only that test's entries.
QString uniqueService()
{
    return QStringLiteral("com.vorla.app.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Items of that service in the keyring, counted by asking the Secret Service directly.
int itemCount(const QString &service)
{
    // On failure the bus or call error is reported and -1 is returned. Any expected count of 0 or
    // 1 then fails too.
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    const QByteArray value = service.toUtf8();
    // Matches items by the service attribute alone, whatever their account, so both accounts of a
    // service are counted.
    g_variant_builder_add(&attributes, "{ss}", "service", value.constData());
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "SearchItems", g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
        G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
    // The reply does not need the connection, so it is released before the reply is read.
    g_object_unref(bus);
    if (!reply) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    GVariant *unlocked = g_variant_get_child_value(reply, 0);
    GVariant *locked = g_variant_get_child_value(reply, 1);
    // SearchItems answers with two lists, unlocked and locked paths. Summing them counts a locked
    // item as well.
    const int count = int(g_variant_n_children(unlocked) + g_variant_n_children(locked));
    g_variant_unref(unlocked);
    g_variant_unref(locked);
    g_variant_unref(reply);
    return count;
}

// The real keyring tests need the Secret Service of a session bus.
class KeychainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a session bus there is no Secret Service to reach, so the test is skipped rather
        // than failed.
        if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus; scripts/test provides one with a keyring";
    }
    void TearDown() override
    {
        // Saving an empty string deletes, and succeeds even when nothing is stored. This clears
        // both accounts the tests use, however far a test got.
        Keychain::save(QString(), service, QStringLiteral("discogs-token"));
        Keychain::save(QString(), service, QStringLiteral("other"));
    }

    // Each test gets a new fixture object, so each test gets a new service.
    const QString service = uniqueService();
    const QString account = QStringLiteral("discogs-token");
};

} // namespace

TEST_F(KeychainTest, SavesReplacesInPlaceAndDeletes)
{
    EXPECT_EQ(Keychain::read(service, account), std::nullopt);

    ASSERT_EQ(Keychain::save(QStringLiteral("first-token"), service, account), 0)
        << "is a Secret Service running and unlocked?";
    EXPECT_EQ(Keychain::read(service, account), QStringLiteral("first-token"));

    EXPECT_EQ(Keychain::save(QStringLiteral("second-token"), service, account), 0);
    EXPECT_EQ(Keychain::read(service, account), QStringLiteral("second-token"));
    // A second save to the same account replaces the item; it does not add one.
    EXPECT_EQ(itemCount(service), 1);

    EXPECT_EQ(Keychain::save(QString(), service, account), 0);
    EXPECT_EQ(Keychain::read(service, account), std::nullopt);
    // Deleting removes the item from the keyring, not just its secret.
    EXPECT_EQ(itemCount(service), 0);
    // Nothing left to delete is still success.
    EXPECT_EQ(Keychain::save(QString(), service, account), 0);
}

TEST_F(KeychainTest, KeepsAccountsApartAndTextIntact)
{
    // Non-ASCII letters and a trailing space must come back equal, so nothing may be trimmed or
    // re-encoded along the way.
    const QString token = QStringLiteral("tökén ✓ 東京 with spaces ");
    ASSERT_EQ(Keychain::save(token, service, account), 0);
    ASSERT_EQ(Keychain::save(QStringLiteral("another"), service, QStringLiteral("other")), 0);
    EXPECT_EQ(Keychain::read(service, account), token);
    EXPECT_EQ(Keychain::read(service, QStringLiteral("other")), QStringLiteral("another"));
    // A different service sees neither account.
    EXPECT_EQ(Keychain::read(uniqueService(), account), std::nullopt);
}

TEST(Keychain, AStuckCallIsAbandonedAndLaterCallsTimeOut)
{
    std::promise<void> release;
    const auto released = release.get_future().share();
    // Releases the blocked job if the test leaves early, so the keyring thread is not held
    // forever.
    auto unblock = qScopeGuard([&] { release.set_value(); });
    const QString service = uniqueService();

    // The job blocks the keyring thread on the shared future. The call gives up after 50 ms and
    // returns false while the job keeps running.
    EXPECT_FALSE(Keychain::runOnKeyringThread([released] { released.wait(); }, 50ms));

    Keychain::setTimeoutForTesting(100ms);
    // Puts back a 3000 ms timeout for later tests, even if this one fails.
    auto restore = qScopeGuard([] { Keychain::setTimeoutForTesting(3000ms); });
    QElapsedTimer clock;
    clock.start();
    // With the thread still blocked, the read and the save wait only the 100 ms timeout. The 2000
    // ms bound checks they did not wait for the stuck job.
    EXPECT_EQ(Keychain::read(service, QStringLiteral("discogs-token")), std::nullopt);
    QString reason;
    EXPECT_EQ(Keychain::save(QString(), service, QStringLiteral("discogs-token"), &reason),
        Keychain::kTimedOut);
    EXPECT_EQ(reason, QString::fromUtf8("the keyring didn\u2019t answer in time"));
    EXPECT_LT(clock.elapsed(), 2000);

    // A promise's value can be set once only, so the guard is dismissed before setting it by hand.
    unblock.dismiss();
    release.set_value();
    // The abandoned calls ran on, and the thread still serves.
    EXPECT_TRUE(Keychain::runOnKeyringThread([] {}, 5s));
}

// Run by the test below in a process without a Secret Service.
TEST(KeychainChild, DISABLED_WithoutSecretService)
{
    // Passes only if calls fail at once with kNoSecretService rather than hanging. The 7000 ms
    // bound checks both reads and saves.
    QElapsedTimer clock;
    clock.start();
    const QString service = uniqueService();
    EXPECT_EQ(Keychain::read(service, QStringLiteral("discogs-token")), std::nullopt);
    QString reason;
    EXPECT_EQ(Keychain::save(QStringLiteral("token"), service, QStringLiteral("discogs-token"),
                  &reason),
        Keychain::kNoSecretService);
    EXPECT_EQ(reason, QStringLiteral("no keyring service (Secret Service) is running"));
    EXPECT_EQ(Keychain::save(QString(), service, QStringLiteral("discogs-token"), &reason),
        Keychain::kNoSecretService);
    EXPECT_LT(clock.elapsed(), 7000);
}

// No session bus at all, and a session bus on which nothing provides the Secret Service.
TEST(Keychain, WithoutSecretServiceReadsNothingAndSaveSaysNoneIsRunning)
{
    // A throwaway session bus with an open policy that listens on a socket in the temporary
    // directory. No Secret Service is ever started on it.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=%1</listen>\n"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n")
                       .arg(dir.filePath(QStringLiteral("bus")))
                       .toUtf8());
    }
    QProcess bus;
    // --print-address=1 writes the bus address to standard output. It is read below as the address
    // for the second case.
    bus.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    const auto stopBus = qScopeGuard([&] {
        bus.terminate();
        bus.waitForFinished();
    });
    QString emptyBus;
    // If the daemon does not start or print within 10 s, the address stays empty and that case
    // fails at the check below.
    if (bus.waitForStarted() && bus.waitForReadyRead(10'000))
        emptyBus = QString::fromUtf8(bus.readLine()).trimmed();

    const struct {
        const char *name;
        QString address;
    } cases[] = {
        {"no bus", QStringLiteral("unix:path=/nonexistent/vorla-test-bus")},
        {"a bus without the Secret Service", emptyBus},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.address.isEmpty()) {
            ADD_FAILURE() << "dbus-daemon did not start";
            continue;
        }
        // Each case reruns this same test binary as a child with the bus address replaced. The
        // child's keyring code therefore starts fresh against that bus.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), c.address);
        environment.remove(QStringLiteral("DISPLAY"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs only the disabled child test, which the filter and the also-run flag select.
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
                QStringLiteral("--gtest_filter=KeychainChild.DISABLED_WithoutSecretService")});
        // A hang in the child fails here after 30 s instead of stalling the suite.
        ASSERT_TRUE(child.waitForFinished(30'000)) << "the keyring calls hung";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        // A nonzero exit means a child expectation failed. The merged output is printed to show
        // which one.
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }
}
