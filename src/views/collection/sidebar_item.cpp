/*
 * Turns sidebar choices into display titles and hashes them so they can serve as keys in Qt hash
 * containers.
 */
#include "views/collection/sidebar_item.h"

#include <QCoreApplication>
#include <QHash>

namespace vorla {

QString decadeTitle(int decade)
{
    // Appends a plain "s", so 1970 gives "1970s".
    return QString::number(decade) + u's';
}

QString sidebarTitle(const std::optional<SidebarItem> &item)
{
    // An empty optional is read as the All Records choice.
    const SidebarItem choice = item.value_or(SidebarItem::all());
    switch (choice.kind) {
    case SidebarItem::Kind::all:
        return QCoreApplication::translate("Sidebar", "All Records");
    case SidebarItem::Kind::favorites:
        return QCoreApplication::translate("Sidebar", "Favorites");
    case SidebarItem::Kind::recent:
        return QCoreApplication::translate("Sidebar", "Recently Added");
    case SidebarItem::Kind::ungraded:
        return QCoreApplication::translate("Sidebar", "Not Graded");
    case SidebarItem::Kind::genre:
        return choice.genre;
    case SidebarItem::Kind::decade:
        return decadeTitle(choice.decade);
    }
    // Reached only by a kind value outside the enum's listed cases.
    return {};
}

size_t qHash(const SidebarItem &item, size_t seed)
{
    // Hashes the same three fields that the defaulted equality compares, so equal items always
    // hash equally.
    return qHashMulti(seed, static_cast<int>(item.kind), item.genre, item.decade);
}

} // namespace vorla
