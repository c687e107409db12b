/*
 * Builds the key lists for closing a window and for quitting, each led by its Ctrl shortcut and
 * followed by the desktop's own bindings, and puts a Close Window action and the shared Quit
 * action on a window.
 */
#include "views/components/window_shortcuts.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

namespace vorla {

namespace {

QList<QKeySequence> withDesktopBindings(QKeySequence first, QKeySequence::StandardKey key)
{
    // The fixed sequence stays first, so it is the action's primary shortcut; a desktop binding
    // equal to it is skipped rather than listed twice.
    QList<QKeySequence> keys { first };
    for (const QKeySequence &binding : QKeySequence::keyBindings(key)) {
        if (!keys.contains(binding))
            keys.append(binding);
    }
    return keys;
}

} // namespace

QList<QKeySequence> closeWindowKeys()
{
    return withDesktopBindings(QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence::Close);
}

QList<QKeySequence> quitKeys()
{
    return withDesktopBindings(QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence::Quit);
}

void addWindowShortcuts(QWidget *window, QAction *quit)
{
    auto *close = new QAction(
        QCoreApplication::translate("WindowShortcuts", "Close Window"), window);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcuts(closeWindowKeys());
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
    // The same action as the menu's, so quitting from here takes the same road.
    if (quit)
        window->addAction(quit);
}

} // namespace vorla
