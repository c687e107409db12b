/*
 * Wraps QSettings behind one shared instance. Each read and each write opens a fresh QSettings, so
 * the object keeps no values of its own and every read sees the last write. Writes go through
 * setValue or remove, which skip unchanged or absent keys and otherwise call announce, so
 * valueChanged fires only on a real change and currencyCodeChanged follows it for the currency
 * key. The typed accessors turn stored text back into enums or numbers and fall back to fixed
 * defaults when a value is missing or unreadable.
 */
#include "app/app_settings.h"

#include "core/private_files.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace vorla {

AppSettings::AppSettings()
{
    // The settings tell what the collection holds and how it is kept: the file is its owner's
    // alone, and QSettings keeps the mode of the file it rewrites.
    PrivateFiles::makeFolders(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QCoreApplication::organizationName());
    PrivateFiles::makeFile(QSettings().fileName());
}

AppSettings &AppSettings::shared()
{
    // A function-local static is built once, on the first call, so the folders and the settings
    // file are prepared before the first read or write through shared().
    static AppSettings settings;
    return settings;
}

QVariant AppSettings::value(const QString &key, const QVariant &defaultValue) const
{
    return QSettings().value(key, defaultValue);
}

bool AppSettings::contains(const QString &key) const
{
    return QSettings().contains(key);
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    QSettings settings;
    // The INI backend gives values back as text; compare in that form.
    if (settings.contains(key) && settings.value(key).toString() == value.toString())
        return;
    // For example, a stored true comes back as the text "true", and QVariant(true).toString() is
    // also "true", so setting it again writes nothing and announces nothing.
    settings.setValue(key, value);
    announce(key);
}

void AppSettings::remove(const QString &key)
{
    QSettings settings;
    // Removing an absent key announces nothing, the same rule setValue keeps: only real changes
    // emit.
    if (!settings.contains(key))
        return;
    settings.remove(key);
    announce(key);
}

void AppSettings::announce(const QString &key)
{
    emit valueChanged(key);
    // The currency signal carries currencyCode() rather than the raw value, so after a removal it
    // carries the fallback code, not an empty string.
    if (key == currencyCodeKey)
        emit currencyCodeChanged(currencyCode());
}

ViewMode AppSettings::viewMode() const
{
    // Missing or unknown text makes the parser return nullopt, which value_or turns into grid.
    return viewModeFromRawValue(value(viewModeKey).toString()).value_or(ViewMode::grid);
}

void AppSettings::setViewMode(ViewMode mode)
{
    setValue(viewModeKey, rawValue(mode));
}

SortKey AppSettings::sortKey() const
{
    return sortKeyFromRawValue(value(sortKeyKey).toString()).value_or(SortKey::artist);
}

void AppSettings::setSortKey(SortKey key)
{
    setValue(sortKeyKey, rawValue(key));
}

bool AppSettings::sortAscending() const
{
    return value(sortAscendingKey, true).toBool();
}

void AppSettings::setSortAscending(bool ascending)
{
    setValue(sortAscendingKey, ascending);
}

double AppSettings::tileSize() const
{
    bool ok = false;
    const double size = value(tileSizeKey).toDouble(&ok);
    return ok ? size : kDefaultTileSize;
}

void AppSettings::setTileSize(double size)
{
    setValue(tileSizeKey, size);
}

QString AppSettings::currencyCode() const
{
    const QString stored = value(currencyCodeKey).toString();
    // An empty stored code counts as unset, so storing "" brings back the locale's code.
    if (!stored.isEmpty())
        return stored;
    const QString local = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return local.isEmpty() ? QStringLiteral("USD") : local;
}

void AppSettings::setCurrencyCode(const QString &code)
{
    setValue(currencyCodeKey, code);
}

bool AppSettings::useMusicBrainz() const
{
    // How the stored value is read, including when it is unset, is left to MetadataService, so
    // both read this key the same way.
    return MetadataService::useMusicBrainzSetting(value(useMusicBrainzKey));
}

void AppSettings::setUseMusicBrainz(bool use)
{
    setValue(useMusicBrainzKey, use);
}

} // namespace vorla
