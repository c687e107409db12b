// The one place that knows where the user's Discogs token lives: the VORLA_DISCOGS_TOKEN
// environment variable first, else the keyring. It is read once per process and cached.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vorla::DiscogsToken {

inline constexpr char kService[] = "com.vorla.app";
inline constexpr char kAccount[] = "discogs-token";

// Takes VORLA_DISCOGS_TOKEN out of the process environment and keeps it for value(), so no
// program started from here (a browser, a file manager) inherits the token. The process
// entry calls it before any thread starts; value() calls it again for a variable set later.
void takeFromEnvironment();

// The token in use, or none. A token with a control character counts as none: it would
// end up inside a request header.
std::optional<QString> value();

// Makes the token (trimmed) the one in use for the rest of the process, none when it is
// blank, and stores it in the keyring, or deletes the stored one when blank. Returns why the
// keyring did not take the change, none when it did; the token is in use either way. A token
// with a control character would end up inside a request header: it is refused with an Error,
// neither used nor stored.
std::optional<QString> set(const QString &token);

// Where the token is kept: the keyring item unless a test puts another store in place.
class Store
{
public:
    virtual ~Store();
    virtual std::optional<QString> read() = 0;
    // Stores the value, or deletes the item when it is empty; returns why that failed, none
    // on success.
    virtual std::optional<QString> save(const QString &value) = 0;
};

// Replaces the store (null: the keyring item) and forgets the cached token and the one taken
// from the environment.
void setStoreForTesting(std::shared_ptr<Store> store);

} // namespace vorla::DiscogsToken
