#include "services/discogs_token.h"

#include "core/error.h"
#include "services/keychain.h"
#include "core/text_util.h"

#include <QtGlobal>

#include <algorithm>
#include <mutex>

namespace vorla::DiscogsToken {

namespace {

class KeyringStore : public Store
{
public:
    std::optional<QString> read() override
    {
        return Keychain::read(QString::fromLatin1(kService), QString::fromLatin1(kAccount));
    }
    std::optional<QString> save(const QString &value) override
    {
        QString reason;
        if (Keychain::save(value, QString::fromLatin1(kService), QString::fromLatin1(kAccount),
                &reason)
            == 0)
            return std::nullopt;
        return reason;
    }
};

constexpr char kVariable[] = "VORLA_DISCOGS_TOKEN";

std::mutex lock;
// Outer optional: loaded yet; inner: a token.
std::optional<std::optional<QString>> cached;
// What VORLA_DISCOGS_TOKEN held before it was taken out of the environment; none when unset.
std::optional<QString> fromEnvironment;
std::shared_ptr<Store> store = std::make_shared<KeyringStore>();

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A usable token from a stored or configured text, or none.
std::optional<QString> usable(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString token = TextUtil::trimmedSpacesAndTabs(*text);
    if (token.isEmpty() || hasControlCharacter(token))
        return std::nullopt;
    return token;
}

// Under the lock.
void takeVariable()
{
    if (!qEnvironmentVariableIsSet(kVariable))
        return;
    fromEnvironment = qEnvironmentVariable(kVariable);
    qunsetenv(kVariable);
}

} // namespace

Store::~Store() = default;

void takeFromEnvironment()
{
    std::lock_guard guard(lock);
    takeVariable();
}

std::optional<QString> value()
{
    std::lock_guard guard(lock);
    if (cached)
        return *cached;
    takeVariable();
    std::optional<QString> token = usable(fromEnvironment);
    // Held under the lock, so two first readers do not both ask the keyring.
    if (!token)
        token = usable(store->read());
    cached = token;
    return token;
}

std::optional<QString> set(const QString &token)
{
    const QString trimmed = TextUtil::trimmedWhitespaceAndNewlines(token);
    if (hasControlCharacter(trimmed))
        throw Error(QStringLiteral(
            "A token can\u2019t contain control characters. The token in use is unchanged."));
    std::shared_ptr<Store> target;
    {
        std::lock_guard guard(lock);
        // What the user typed is what this run uses, whatever the keyring makes of it.
        cached = usable(trimmed);
        target = store;
    }
    return target->save(trimmed);
}

void setStoreForTesting(std::shared_ptr<Store> replacement)
{
    std::lock_guard guard(lock);
    store = replacement ? std::move(replacement) : std::make_shared<KeyringStore>();
    cached.reset();
    fromEnvironment.reset();
}

} // namespace vorla::DiscogsToken
