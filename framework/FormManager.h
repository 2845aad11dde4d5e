#pragma once

#include "framework_global.h"

#include <QList>
#include <QMap>
#include <QMdiArea>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

enum TFormStyle { fsNormal, fsMDIChild, fsModal };

using TFormParams = QList<QPair<QString, QVariant>>;

// The window classes of the program and its packages, created by class name.
//
// CreateForm hands each parameter to the new window as a property of that name (a declared
// Q_PROPERTY converts the value to its type, any other name becomes a dynamic property), then
// shows it: fsNormal as a top-level window, fsMDIChild as a tab of the MDI area the main window
// has set, fsModal as a dialog run modally (QDialog::exec) over its owner, CreateForm returning
// once it has closed. Created windows free themselves when closed; one with an owner is also
// freed with it. A modal window is freed on the next pass of the event loop after it closed, so
// its caller may still read it (its result, a selection) when CreateForm returns.
class TARVO_FRAMEWORK_EXPORT TZQFormManager
{
public:
    using Factory = std::function<QWidget *(QWidget *owner)>;
    using Classes = QMap<QString, Factory>;

    void RegisterClass(const QString &className, Factory factory);
    bool IsRegistered(const QString &className) const { return m_factories.contains(className); }
    QStringList registeredClasses() const { return m_factories.keys(); }
    // The factory of `className`; empty when unknown.
    Factory factory(const QString &className) const { return m_factories.value(className); }
    // Every registered class; the package loader keeps them to undo a package that fails.
    Classes classes() const { return m_factories; }
    void setClasses(Classes classes) { m_factories = std::move(classes); }

    // Creates and shows a window of `className`. Throws ZQException for an unknown class name,
    // a parameter the window refuses, an MDI child without an MDI area, or a modal window that
    // is no dialog.
    QWidget *CreateForm(const QString &className,
                        QWidget *owner,
                        const TFormParams &params,
                        TFormStyle style);

    // What CreateForm was given for a window it made as a tab: its class name and parameters, so
    // that the main window can open the same tab again in a later session.
    struct Creation
    {
        QString className;
        TFormParams params;
    };
    // The creation of the tab `form`; an empty className when CreateForm did not make it as a tab.
    static Creation creationOf(const QWidget *form);

    void setMdiArea(QMdiArea *area) { m_mdiArea = area; }
    QMdiArea *mdiArea() const { return m_mdiArea; }

private:
    Classes m_factories;
    QPointer<QMdiArea> m_mdiArea;
};
