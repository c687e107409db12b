// The keys a window of Vorla answers as the main window does: Ctrl+W closes it, and Quit
// (Ctrl+Q) quits from it too, while a sheet or Settings is the active window.
#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

namespace vorla {

// Ctrl+W and Ctrl+Q first, then whatever else the desktop binds to closing a window and to
// quitting: some desktops bind neither letter, and an action takes only the first binding of
// a standard key.
QList<QKeySequence> closeWindowKeys();
QList<QKeySequence> quitKeys();

// `quit` is the application's own Quit action, which stays its owner's; null adds none.
void addWindowShortcuts(QWidget *window, QAction *quit);

} // namespace vorla
