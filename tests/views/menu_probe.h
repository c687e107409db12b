// Reading the menus a test opens: their items' texts, and the menu a key or a request pops
// up, closed again once read.
#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace vorla::test {

inline QStringList menuTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// The texts of the menu that `open` pops up, or none; the menu is closed again.
inline QStringList menuOpenedBy(const std::function<void()> &open)
{
    QStringList texts;
    // A menu may run its own event loop: read it from there.
    QTimer::singleShot(0, [&texts] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            texts = menuTexts(*menu);
            menu->close();
        }
    });
    open();
    QCoreApplication::processEvents();
    return texts;
}

// What the window system sends the focused widget for the Menu key.
inline void pressMenuKey(QWidget *widget)
{
    const QPoint centre = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &event);
}

} // namespace vorla::test
