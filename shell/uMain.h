#pragma once

#include "BaseForm.h"

#include <QHash>
#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
namespace Tarvo::Shell {
class WorkstationPresence;
}

// The one frame window of a signed-in session: every business window is a tab of its MDI area,
// the navigation window first; the status bar shows who works in which account set and period.
// It writes the login row when shown and, when it closes, closes its tabs, writes the logout
// row, purges old log rows and stops the cache listener. Beside the log it keeps its presence
// row (who is signed in from which computer) with a heartbeat while it is open.
//
// Closing: the window's own close command (title bar, Alt+F4, system menu) asks one question
// only; the tabs' own questions are suspended for it and given back when the user says No.
// "退出系统" asks each tab first and the frame's question last.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int SC_CLOSE = 0xF060;

    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    QMdiArea *TabbedMgr() const { return m_tabbedMgr; }
    QLabel *pane(const char *name) const;
    QAction *menuItem(const char *name) const;

    // A system command as the window manager sends it; SC_CLOSE closes the window.
    void WMSysCommand(int command);

    // Loads, while the login window waits for its input, what the first main window of the
    // process would otherwise load from the disk between the login click and its picture: the
    // fonts and glyphs of its texts (the Chinese ones come from a fallback font) and the
    // style's images. Changes nothing that can be seen; may be called any number of times.
    static void prepareAhead();

private slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void TabbedMgrPageChange();
    void N2Click();
    void N5Click();
    void N3Click();
    void NConsoleClick();
    void N8Click();
    void X1Click();
    // Help → "版本信息".
    void NVersionClick();
    // The console key sequence was typed.
    void FormShortCut();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void enterPresence();
    void createMenu();
    void createStatusBar();
    bool FormCloseQuery();
    void suspendTabQuestions();
    void OpenMenuModule(QAction *item);
    void ShowBillInfo(void *sender, int TranType, int InterID, const QString &BillNo);
    void updateCaption(QMdiSubWindow *active);
    void writeLog(const QStringList &batch);
    // Takes every close question away, the tabs' and the frame's own, for a close that must not
    // be stopped (operator change, upgrade).
    void dropCloseQuestions();
    // The open tabs, kept for the next sign-in of this user in this account set; and those kept
    // by the last session, opened again.
    void rememberTabs();
    void reopenTabs();
    QList<TZQBaseForm *> childForms() const;

    QMdiArea *m_tabbedMgr;
    // For each tab, the close-query handler taken from it when a window close command began.
    QHash<TZQBaseForm *, TCloseQueryEvent> FFormList;
    // The frame's own close question; taken away by the operator change.
    std::function<bool()> m_onCloseQuery;
    bool m_shown = false;
    // The close under way is an operator change: the tabs are remembered.
    bool m_operatorChange = false;
    // This window's row in the account set's list of who is signed in, from FormShow on.
    Tarvo::Shell::WorkstationPresence *m_presence = nullptr;
    bool m_presenceEntered = false;
};
