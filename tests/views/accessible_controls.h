// What a screen reader meets in a window: every visible control of the accessibility tree
// (buttons, fields, pickers, switches, list rows...) with its name and role, the way an
// assistive technology reads them through the platform bridge.
#pragma once

#include <QAccessible>
#include <QMetaEnum>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace vorla::test {

struct AccessibleControl
{
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    // The object name of the nearest widget, or of the list a row belongs to.
    QString objectName;
    // The widget or row, for telling rows apart.
    QObject *object = nullptr;
};

inline QString roleName(QAccessible::Role role)
{
    static const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

inline bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// The name a screen reader says for a control. The bridge names a picker by the choice it
// shows; what it says first is the label that points at it.
inline QString spokenName(QAccessibleInterface *node)
{
    if (node->role() == QAccessible::ComboBox) {
        const auto labels = node->relations(QAccessible::Label);
        if (!labels.isEmpty() && labels.first().first)
            return labels.first().first->text(QAccessible::Name);
    }
    return node->text(QAccessible::Name);
}

inline void collectControls(QAccessibleInterface *node, QList<AccessibleControl> &controls)
{
    if (!node || !node->isValid() || node->state().invisible)
        return;
    if (isControl(node->role())) {
        QObject *object = node->object();
        QString objectName = object ? object->objectName() : QString();
        if (!object && node->parent() && node->parent()->object())
            objectName = node->parent()->object()->objectName();
        controls.append({ spokenName(node), node->role(), objectName, object });
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectControls(node->child(i), controls);
}

inline QList<AccessibleControl> accessibleControls(QWidget *window)
{
    QList<AccessibleControl> controls;
    collectControls(QAccessible::queryAccessibleInterface(window), controls);
    return controls;
}

// One line per control, "Role  Name  (objectName)": what the test shows of a screen.
inline std::string listing(const QList<AccessibleControl> &controls)
{
    std::string text;
    for (const AccessibleControl &control : controls) {
        text += roleName(control.role).leftJustified(14).toStdString() + ' '
            + (control.name.isEmpty() ? std::string("<no name>") : control.name.toStdString())
            + "  (" + control.objectName.toStdString() + ")\n";
    }
    return text;
}

// Every control has a name, and among the given controls (the rows of a list, the controls
// of repeated rows) no two names are the same.
inline void expectNamedAndDistinct(
    const QList<AccessibleControl> &controls, const QList<AccessibleControl> &rows)
{
    for (const AccessibleControl &control : controls) {
        EXPECT_FALSE(control.name.trimmed().isEmpty())
            << roleName(control.role).toStdString() << " " << control.objectName.toStdString();
    }
    QStringList seen;
    for (const AccessibleControl &row : rows) {
        EXPECT_FALSE(seen.contains(row.name)) << "twice: " << row.name.toStdString();
        seen.append(row.name);
    }
}

} // namespace vorla::test
