#include "uMain.h"

#include "CacheService.h"
#include "DBAccess.h"
#include "Dialogs.h"
#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"
#include "ShellStatements.h"
#include "Utils.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>

namespace {
const QString kSixBlanks = QStringLiteral("      ");
const QString kMainCaption = QStringLiteral("Tarvo管理系统");
} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
    , m_tabbedMgr(new QMdiArea(this))
{
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(kMainCaption);
    resize(597, 370);
    m_tabbedMgr->setObjectName(QStringLiteral("TabbedMgr"));
    m_tabbedMgr->setViewMode(QMdiArea::TabbedView);
    m_tabbedMgr->setTabsClosable(true);
    m_tabbedMgr->setTabsMovable(true);
    m_tabbedMgr->setDocumentMode(true);
    setCentralWidget(m_tabbedMgr);
    connect(m_tabbedMgr, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *active) {
        updateCaption(active);
        TabbedMgrPageChange();
    });

    createMenu();
    createStatusBar();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    if (ZQFormMgr().mdiArea() == m_tabbedMgr)
        ZQFormMgr().setMdiArea(nullptr);
}

void TfrmMain::createMenu()
{
    QMenu *system = menuBar()->addMenu(QStringLiteral("系统管理"));
    N1 = system->menuAction();
    N1->setObjectName(QStringLiteral("N1"));
    const auto item = [this, system](const char *name, const QString &caption, int tag) {
        QAction *action = system->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setData(tag);
        return action;
    };
    N2 = item("N2", QStringLiteral("账套选项"), 1001);
    N5 = item("N5", QStringLiteral("自动预警"), 1009);
    N3 = item("N3", QStringLiteral("密码管理"), 0);
    NConsole = item("NConsole", QStringLiteral("主控台编辑器"), 0);
    system->addSeparator()->setObjectName(QStringLiteral("N7"));
    N8 = item("N8", QStringLiteral("更换操作员"), 0);
    system->addSeparator()->setObjectName(QStringLiteral("N4"));
    X1 = item("X1", QStringLiteral("退出系统(&X)      "), 0);

    connect(N2, &QAction::triggered, this, &TfrmMain::N2Click);
    connect(X1, &QAction::triggered, this, &TfrmMain::X1Click);
}

void TfrmMain::createStatusBar()
{
    const auto pane = [this](const char *name, const QString &caption) {
        auto label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(name));
        label->setAccessibleName(QLatin1String(name));
        return label;
    };
    m_company = pane("rzstspnCompany", QStringLiteral("公司名称："));
    m_account = pane("rzstspnAccount", QStringLiteral("账套名称："));
    m_period = pane("rzstspnPriod", QStringLiteral("当前期间："));
    m_user = pane("rzstspnUser", QStringLiteral("当前用户："));
    m_version = pane("rzstspnVersion", QStringLiteral("当前版本："));
    // The company takes the free width; the others stand at the right edge in this order.
    statusBar()->setObjectName(QStringLiteral("RzStatusBar1"));
    statusBar()->addWidget(m_company, 1);
    for (QLabel *right : {m_account, m_period, m_user, m_version})
        statusBar()->addPermanentWidget(right);
}

void TfrmMain::FormCreate()
{
    NConsole->setVisible(false);
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQNavTrading.BPL"));

    const TZQUser &user = Global().GetUser();
    const TZQAccount &account = Global().GetAccount();
    m_version->setText(kSixBlanks + Global().GetConfiguration().GetVersion() + kSixBlanks);
    m_account->setText(kSixBlanks + account.Name + kSixBlanks);
    m_user->setText(kSixBlanks + user.Name + kSixBlanks);
    m_period->setText(kSixBlanks + QString::number(account.CurrentYear) + QStringLiteral(" 年 ")
                      + QString::number(account.CurrentPeriod) + QStringLiteral(" 期      "));
    m_company->setText(kSixBlanks + Global().GetCompany().CompanyName);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    ZQFormMgr().setMdiArea(m_tabbedMgr);
    ZQFormMgr().CreateForm(QStringLiteral("TZQNavigationFrom"), nullptr, {}, fsMDIChild);
    writeLogRow(Tarvo::Sql::loginLogText(Global().GetUser().Name));
}

void TfrmMain::writeLogRow(const QString &logText, const QString &purgeStatement)
{
    const TZQUser &user = Global().GetUser();
    QStringList batch{Tarvo::Sql::logRowStatement(user.UserID, user.SonID, GetComputer(), logText)};
    if (!purgeStatement.isEmpty())
        batch << purgeStatement;
    // A failed log write must neither keep the window from opening or closing nor be shown.
    if (const auto access = Global().GetDBAccess())
        access->ExecuteBatch(batch);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!m_closing && !DlgQuery(QStringLiteral("确定要退出本系统吗？"), QStringLiteral("询问"), 0)) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    const QList<QMdiSubWindow *> children = m_tabbedMgr->subWindowList();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QMdiSubWindow *child = *it;
        child->close();
        delete child;
    }

    const auto access = Global().GetDBAccess();
    if (access && access->GetConnected()) {
        const QDateTime base = access->GetDateTime();
        const int days = Tarvo::Sql::logKeepDays(access->GetValue(Tarvo::Sql::logClearDayQuery()));
        writeLogRow(Tarvo::Sql::logoutLogText(Global().GetUser().Name),
                    Tarvo::Sql::logPurgeStatement(base.addDays(-days).date()));
    }

    if (const auto service = Global().GetCacheService()) {
        if (auto listener = qobject_cast<ICacheListener *>(service->GetObject()))
            listener->Stop();
    }
}

void TfrmMain::TabbedMgrPageChange()
{
    // The navigation tab never closes; any other tab shows its close button while active.
    QTabBar *tabs = m_tabbedMgr->findChild<QTabBar *>();
    if (!tabs)
        return;
    const int current = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        if (QWidget *button = tabs->tabButton(i, QTabBar::RightSide))
            button->setVisible(i != 0 && i == current);
    }
}

void TfrmMain::updateCaption(QMdiSubWindow *active)
{
    setWindowTitle(active ? kMainCaption + QLatin1Char('-') + active->windowTitle() : kMainCaption);
}

void TfrmMain::OpenMenuModule(QAction *item)
{
    const int id = item->data().toInt();
    const QString className = ZQModuleMgr().GetValue(id, QStringLiteral("BL"));
    if (className.trimmed().isEmpty())
        return;
    TZQModuleItem *module = ZQModuleMgr().GetValue(id);
    if (module && !module->Loaded())
        module->Load();
    ZQFormMgr().CreateForm(className, this, {{QStringLiteral("BillID"), id}}, fsNormal);
}

void TfrmMain::N2Click()
{
    OpenMenuModule(N2);
}

void TfrmMain::X1Click()
{
    close();
}
