/*
 * Makes each SegmentGroup a Grouping in the accessibility tree, named by the constructor's text,
 * around a horizontal row without margins or gaps.
 */
#include "views/components/segment_group.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

namespace vorla {

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("vorla::SegmentGroup") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

SegmentGroup::SegmentGroup(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    // The factory is installed once, by the first group made.
    static const bool installed = (QAccessible::installFactory(accessibleFactory), true);
    Q_UNUSED(installed);
    setAccessibleName(name);
    // Zero margins and spacing let the segments touch each other and the group's edges.
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
}

} // namespace vorla
