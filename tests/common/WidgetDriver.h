#pragma once

#include "RecordingDialogService.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

// Finding the controls of a window by name and working them as a user would.
namespace WidgetDriver {

template<typename T> T *control(const QWidget *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    if (!found)
        qFatal("%s has no control named %s", window->metaObject()->className(), qPrintable(name));
    return found;
}

inline QLineEdit *field(const QWidget *window, const QString &name)
{
    return control<QLineEdit>(window, name);
}

inline void click(const QWidget *window, const QString &buttonName)
{
    QTest::mouseClick(control<QAbstractButton>(window, buttonName), Qt::LeftButton);
}

// Types as a user would: plain keys for ASCII, an input-method commit for anything else (that is
// how Chinese text arrives).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QCoreApplication::sendEvent(widget, &commit);
        }
    }
}

inline void replaceText(QLineEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

inline QStringList messages(const RecordingDialogService &boxes)
{
    QStringList result;
    for (const auto &box : boxes.boxes)
        result << box.message;
    return result;
}

// The rows of a list as "cell|cell|…" texts; children follow their parent, indented by ">".
inline QStringList rowsOf(const QTreeWidget *list)
{
    QStringList rows;
    const auto add = [&](const QTreeWidgetItem *item, const QString &indent, const auto &self) -> void {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << item->text(column);
        rows << indent + cells.join(QLatin1Char('|'));
        for (int i = 0; i < item->childCount(); ++i)
            self(item->child(i), indent + QLatin1Char('>'), self);
    };
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        add(list->topLevelItem(i), QString(), add);
    return rows;
}

// Clicks the row whose first column reads `text`.
inline bool selectRow(QTreeWidget *list, const QString &text)
{
    const QList<QTreeWidgetItem *> found = list->findItems(text, Qt::MatchExactly, 0);
    if (found.size() != 1)
        return false;
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    return found.first()->isSelected();
}

// The controls of `window` that a user or an assistive tool works with, without the parts
// Qt builds inside composite widgets.
inline QList<QWidget *> controlsOf(const QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        const bool isControl = qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractButton *>(widget)
                               || qobject_cast<QLabel *>(widget) || qobject_cast<QGroupBox *>(widget)
                               || qobject_cast<QComboBox *>(widget) || qobject_cast<QTreeWidget *>(widget)
                               || qobject_cast<QTabWidget *>(widget);
        if (!isControl)
            continue;
        bool inner = false;
        for (QWidget *parent = widget->parentWidget(); parent && parent != window;
             parent = parent->parentWidget()) {
            if (qobject_cast<QTabBar *>(parent) || qobject_cast<QComboBox *>(parent)
                || qobject_cast<QAbstractItemView *>(parent) || qobject_cast<QAbstractSpinBox *>(parent))
                inner = true;
        }
        if (!inner)
            controls << widget;
    }
    return controls;
}

} // namespace WidgetDriver
