// What the collection view tests share: a few records shown through the model and the
// shared selection, the record actions written down instead of carried out, and ways to
// drive a view by mouse and to read the context menu it opens.
#pragma once

#include "views/collection/collection_model.h"
#include "views/browsing_state.h"
#include "views/collection/collection_selection.h"
#include "views/record_actions.h"
#include "views/menu_probe.h"

#include "models/model_context.h"
#include "models/record.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace vorla::test {

// What the views asked the main window to do.
struct RecordedActions
{
    QList<QUuid> edited;
    QList<QUuid> deleted;
    QList<QUuid> refreshed;

    RecordActions actions()
    {
        return { [this](const QUuid &id) { edited.append(id); },
            [this](const QList<QUuid> &ids) { deleted = ids; },
            [this](const QList<QUuid> &ids) { refreshed = ids; } };
    }
};

// Records "Record 0" … "Record n-1", shown in that order.
struct CollectionFixture
{
    ModelContext context;
    CollectionModel model { &context };
    BrowsingState state { &context };
    CollectionSelection selection { &model, &state };
    QList<Record *> records;
    RecordedActions calls;

    explicit CollectionFixture(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<Record>();
            record->setTitle(QStringLiteral("Record %1").arg(i));
            records.append(context.insert(std::move(record)));
        }
        model.setRecords(records);
    }
    QUuid id(int i) const { return records[i]->id(); }
    QSet<QUuid> ids(std::initializer_list<int> rows) const
    {
        QSet<QUuid> result;
        for (int row : rows)
            result.insert(id(row));
        return result;
    }
    // Which of the records are selected, by their index.
    QList<int> selected() const
    {
        QList<int> result;
        for (int i = 0; i < records.size(); ++i) {
            if (selection.contains(id(i)))
                result.append(i);
        }
        return result;
    }
    QList<QUuid> idList(std::initializer_list<int> rows) const
    {
        QList<QUuid> result;
        for (int row : rows)
            result.append(id(row));
        return result;
    }
};

// A double click as the window system delivers it to a widget.
inline void doubleClick(QWidget *widget, QPoint pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// A right click at `pos`: the press and release, then the context menu request. Returns the
// texts of the menu shown (empty when none) and chooses the item `choose` when given.
inline QStringList rightClick(QAbstractItemView &view, QPoint pos, const QString &choose = {})
{
    QWidget *viewport = view.viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, pos);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, pos);
    QStringList texts;
    // The menu runs its own event loop: read it from there, then close it.
    QTimer::singleShot(0, &view, [&texts, choose] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        texts = menuTexts(*menu);
        for (QAction *action : menu->actions()) {
            if (!choose.isEmpty() && action->text() == choose)
                action->trigger();
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &event);
    QCoreApplication::processEvents();
    return texts;
}

// The menu of a right click acts on the clicked record alone, or on every selected record
// the view shows (in display order) when the clicked one is selected; it never changes the
// selection. `at` gives the point of a row, `below` a point under the last one.
inline void expectMenusActOnTheRightRecords(QAbstractItemView &view, CollectionFixture &f,
    const std::function<QPoint(int row)> &at, QPoint below)
{
    f.selection.setIds(f.ids({ 0, 1, 3 }));
    EXPECT_EQ(rightClick(view, at(2), QStringLiteral("Delete…")).value(0), QStringLiteral("Edit…"));
    EXPECT_EQ(f.calls.deleted, f.idList({ 2 }));
    EXPECT_EQ(f.selected(), (QList<int> { 0, 1, 3 }));

    rightClick(view, at(3), QStringLiteral("Refresh Metadata"));
    EXPECT_EQ(f.calls.refreshed, f.idList({ 0, 1, 3 }));
    // A search hides record 1: it stays selected, but the menu leaves it out.
    f.model.setRecords({ f.records[0], f.records[2], f.records[3] });
    EXPECT_EQ(rightClick(view, at(2), QStringLiteral("Delete 2 Records…")),
        (QStringList { u"Add to Favorites"_s, u"Refresh Metadata"_s, u"---"_s, u"Delete 2 Records…"_s }));
    EXPECT_EQ(f.calls.deleted, f.idList({ 0, 3 }));
    EXPECT_EQ(f.selected(), (QList<int> { 0, 1, 3 }));

    EXPECT_TRUE(rightClick(view, below).isEmpty());
    EXPECT_EQ(f.selected(), (QList<int> { 0, 1, 3 }));
    f.model.setRecords(f.records);
}

// Tab and Shift+Tab, with or without Ctrl, take the focus out of a collection view to the
// fields beside it and leave the selection alone; the arrows still move within the view.
// `make` builds the view inside the window it is given.
inline void expectTabLeavesTheView(
    CollectionFixture &f, const std::function<QAbstractItemView *(QWidget *window)> &make)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    QAbstractItemView *view = make(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Home);
    ASSERT_EQ(f.selected(), (QList<int> { 0 }));

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *lands;
    } cases[] = {
        { Qt::Key_Tab, {}, after },
        { Qt::Key_Tab, Qt::ShiftModifier, before },
        { Qt::Key_Backtab, Qt::ShiftModifier, before },
        { Qt::Key_Tab, Qt::ControlModifier, after },
        { Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, before },
        { Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        view->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), c.lands);
        EXPECT_EQ(f.selected(), (QList<int> { 0 }));
    }
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(f.selected().size(), 1);
    EXPECT_NE(f.selected(), (QList<int> { 0 }));
}

// Shift+F10 opens the record menu as the Menu key does: for the current record, and for the
// visible selection when it holds that record. `click` clicks a row, with modifiers.
inline void expectShiftF10OpensTheRecordMenu(QAbstractItemView &view, CollectionFixture &f,
    const std::function<void(int row, Qt::KeyboardModifiers)> &click)
{
    const auto byShiftF10 = [&view] {
        return menuOpenedBy([&view] { QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier); });
    };
    const auto byMenuKey = [&view] {
        return menuOpenedBy([&view] { pressMenuKey(&view); });
    };
    click(2, {});
    const QStringList one = byShiftF10();
    EXPECT_EQ(one.value(0), u"Edit…"_s);
    EXPECT_EQ(one.value(one.size() - 1), u"Delete…"_s);
    EXPECT_EQ(one, byMenuKey());

    click(5, Qt::ControlModifier);
    const QStringList two = byShiftF10();
    EXPECT_EQ(two.value(two.size() - 1), u"Delete 2 Records…"_s);
    EXPECT_EQ(two, byMenuKey());
    EXPECT_EQ(f.selected(), (QList<int> { 2, 5 }));
}

} // namespace vorla::test
