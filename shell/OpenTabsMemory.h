#pragma once

#include "FormManager.h"
#include "Result.h"

#include <QList>
#include <QString>
#include <QStringList>

class QMdiArea;

namespace Tarvo::Shell {

// The tabs a user had open in an account set, kept in the site's Profile folder so that the
// same user signing in to the same account set gets them back.
//
// A tab is remembered as the form manager made it: the window class and the parameters it was
// given ("BillID" names its module, "InterID" and "Operation" a bill), in tab order, with the
// active one; the navigation tab is always opened anyway and is left out. The file holds one
// entry per account set and user; taking an entry back removes it, so tabs come back once.
// The file is replaced whole (QSaveFile), so a crash leaves the old or the new one.
//
// When tabs are remembered is a site setting, [Shell] RememberTabs of Tarvo.ini:
// "OperatorChange" (the default: when the main window closes through "更换操作员"), "Always"
// (at every close of the main window) or "Never".
class OpenTabsMemory final
{
public:
    enum class When { OperatorChange, Always, Never };

    struct Tab
    {
        QString className;
        QString caption; // the tab's title when it was remembered; names it in messages
        TFormParams params;
        // The module the tab belongs to ("BillID"); 0 for none.
        int moduleId() const;
    };

    struct Tabs
    {
        QList<Tab> tabs;
        int active = -1; // index into tabs; -1 when the navigation tab was active
    };

    // Whose tabs: the account set's text as the login stored it, and the user.
    struct Owner
    {
        QString account;
        int userId = 0;
        QString userNumber;
    };

    // What reopening achieved.
    struct Reopened
    {
        int opened = 0;
        QStringList refused; // captions of the tabs the user's rights no longer allow
        QStringList failed;  // captions of the tabs that could not be opened
        // The note for the status bar; empty when every tab came back.
        QString note() const;
    };

    explicit OpenTabsMemory(QString fileName = defaultFileName());

    // "Profile/OpenTabs.json" in the site folder.
    static QString defaultFileName();
    static When configured();

    // The tabs of `area` that the form manager made, in tab order.
    static Tabs capture(const QMdiArea &area);
    // Opens `tabs` again as tabs of the form manager's area, after those already there: each
    // only when the user holds the view right on its module (the check of the navigation's
    // launcher), its package loaded first. One that fails does not stop the others. The
    // remembered active tab is made active.
    static Reopened reopen(const Tabs &tabs);

    // Stores `tabs` for `owner`, replacing what was stored for it; an owner without tabs has
    // its entry removed.
    Result<> remember(const Owner &owner, const Tabs &tabs);
    // The tabs stored for `owner`, removed from the file; none when nothing was stored.
    Tabs takeBack(const Owner &owner);

private:
    QString m_fileName;
};

} // namespace Tarvo::Shell
