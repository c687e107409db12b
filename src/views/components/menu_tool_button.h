// A tool button that does its own action when clicked and offers other ways in a menu, with
// both in reach of the keyboard: Return and Enter click it as Space does; Alt+Down, F4,
// Shift+F10 and the Menu key open the menu.
#pragma once

#include <QToolButton>

namespace vorla {

class MenuToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit MenuToolButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace vorla
