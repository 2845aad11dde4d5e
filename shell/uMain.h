#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;

// The one frame window of a signed-in session: every business window is a tab of its MDI area,
// the navigation window first; the status bar shows who works in which account set and period.
// It writes the login row when shown and, when it closes, closes its tabs, writes the logout
// row, purges old log rows and stops the cache listener.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    QMdiArea *TabbedMgr() const { return m_tabbedMgr; }
    QLabel *rzstspnUser() const { return m_user; }
    QLabel *rzstspnPriod() const { return m_period; }
    QLabel *rzstspnCompany() const { return m_company; }
    QLabel *rzstspnAccount() const { return m_account; }
    QLabel *rzstspnVersion() const { return m_version; }

private slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void TabbedMgrPageChange();
    void N2Click();
    void X1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenu();
    void createStatusBar();
    void OpenMenuModule(QAction *item);
    void updateCaption(QMdiSubWindow *active);
    void writeLogRow(const QString &logText, const QString &purgeStatement = {});

    QMdiArea *m_tabbedMgr;
    QLabel *m_user = nullptr;
    QLabel *m_period = nullptr;
    QLabel *m_company = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_version = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N5 = nullptr;
    QAction *N3 = nullptr;
    QAction *NConsole = nullptr;
    QAction *N8 = nullptr;
    QAction *X1 = nullptr;
    bool m_shown = false;
    bool m_closing = false;
};
