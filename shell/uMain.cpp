#include "uMain.h"

#include "OpenTabsMemory.h"
#include "ShellLog.h"
#include "VersionPanel.h"
#include "WorkstationPresence.h"

#include "ufrmSYS_CheckInfo.h"
#include "ufrmSYS_SQL.h"

#include "Accessibility.h"
#include "AfterFirstPaint.h"
#include "AuthorMgr.h"
#include "BusyCursor.h"
#include "CacheService.h"
#include "DBAccess.h"
#include "Dialogs.h"
#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"
#include "Platform.h"
#include "ShellStatements.h"
#include "Utils.h"
#include "ZQConfiguration.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QUuid>

using Tarvo::Platform;
using Tarvo::Shell::lcShell;
using Tarvo::Shell::OpenTabsMemory;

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
    m_tabbedMgr->setDocumentMode(true);
    if (QTabBar *tabs = m_tabbedMgr->findChild<QTabBar *>())
        tabs->setExpanding(false); // tabs as wide as their titles, as business users expect
    setCentralWidget(m_tabbedMgr);
    connect(m_tabbedMgr, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *active) {
        updateCaption(active);
        TabbedMgrPageChange();
    });
    m_onCloseQuery = [this] {
        return FormCloseQuery();
    };

    createMenu();
    createStatusBar();
    // The hidden console: holding Alt, S (or Q) then L. A two-chord shortcut has exactly the
    // sequence's rule: any other key in between starts it over; modifier keys alone do not.
    for (const Qt::Key first : {Qt::Key_S, Qt::Key_Q}) {
        auto sequence = new QShortcut(QKeySequence(Qt::ALT | first, Qt::ALT | Qt::Key_L), this);
        sequence->setContext(Qt::ApplicationShortcut);
        connect(sequence, &QShortcut::activated, this, &TfrmMain::FormShortCut);
    }
    Tarvo::describeComponents(this);
    FormCreate();
}

void TfrmMain::prepareAhead()
{
    // The frame's own texts and its first tab's; the names filled in after the login share
    // their fonts.
    const QString texts
        = kMainCaption
          + QStringLiteral("系统管理账套选项自动预警密码管理主控台编辑器更换操作员退出系统"
                           "帮助版本信息公司名称账套名称当前期间当前用户当前版本年期："
                           "导航业务模块（双击打开）0123456789|-");
    QList<QFont> fonts;
    for (const char *className : {"QMainWindow",
                                  "QMenuBar",
                                  "QMenu",
                                  "QStatusBar",
                                  "QLabel",
                                  "QTabBar",
                                  "QMdiSubWindow",
                                  "QListView"}) {
        if (const QFont font = QApplication::font(className); !fonts.contains(font))
            fonts << font;
    }
    for (const QFont &font : std::as_const(fonts)) {
        const QRect bounds = QFontMetrics(font).boundingRect(texts);
        // Drawn as a window's picture is, so that the glyphs are rendered into the same cache.
        QImage picture(bounds.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.setFont(font);
        painter.drawText(-bounds.topLeft(), texts);
    }
    QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32);
}

TfrmMain::~TfrmMain()
{
    if (ZQFormMgr().mdiArea() == m_tabbedMgr)
        ZQFormMgr().setMdiArea(nullptr);
}

QLabel *TfrmMain::pane(const char *name) const
{
    return findChild<QLabel *>(QLatin1String(name));
}

QAction *TfrmMain::menuItem(const char *name) const
{
    return findChild<QAction *>(QLatin1String(name));
}

void TfrmMain::createMenu()
{
    QMenu *system = menuBar()->addMenu(QStringLiteral("系统管理"));
    system->menuAction()->setObjectName(QStringLiteral("N1"));
    const auto item
        = [this,
           system](const char *name, const QString &caption, int tag, void (TfrmMain::*handler)()) {
              QAction *action = system->addAction(caption);
              action->setObjectName(QLatin1String(name));
              action->setData(tag);
              connect(action, &QAction::triggered, this, handler);
              return action;
          };
    item("N2", QStringLiteral("账套选项"), 1001, &TfrmMain::N2Click);
    item("N5", QStringLiteral("自动预警"), 1009, &TfrmMain::N5Click);
    item("N3", QStringLiteral("密码管理"), 0, &TfrmMain::N3Click);
    item("NConsole", QStringLiteral("主控台编辑器"), 0, &TfrmMain::NConsoleClick);
    system->addSeparator()->setObjectName(QStringLiteral("N7"));
    item("N8", QStringLiteral("更换操作员"), 0, &TfrmMain::N8Click);
    system->addSeparator()->setObjectName(QStringLiteral("N4"));
    item("X1", QStringLiteral("退出系统(&X)      "), 0, &TfrmMain::X1Click);

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->menuAction()->setObjectName(QStringLiteral("NHelp"));
    QAction *version = help->addAction(QStringLiteral("版本信息"));
    version->setObjectName(QStringLiteral("NVersion"));
    connect(version, &QAction::triggered, this, &TfrmMain::NVersionClick);
}

void TfrmMain::createStatusBar()
{
    const auto newPane = [this](const char *name, const QString &caption) {
        auto label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(name));
        return label; // announced by the text it shows, which FormCreate fills
    };
    statusBar()->setObjectName(QStringLiteral("RzStatusBar1"));
    // The company takes the free width; the others stand at the right edge in this order.
    statusBar()->addWidget(newPane("rzstspnCompany", QStringLiteral("公司名称：")), 1);
    statusBar()->addPermanentWidget(newPane("rzstspnAccount", QStringLiteral("账套名称：")));
    statusBar()->addPermanentWidget(newPane("rzstspnPriod", QStringLiteral("当前期间：")));
    statusBar()->addPermanentWidget(newPane("rzstspnUser", QStringLiteral("当前用户：")));
    statusBar()->addPermanentWidget(newPane("rzstspnVersion", QStringLiteral("当前版本：")));
}

void TfrmMain::FormCreate()
{
    FFormList.clear();
    menuItem("NConsole")->setVisible(false);
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQNavTrading.BPL"));

    const TZQUser &user = Global().GetUser();
    const TZQAccount &account = Global().GetAccount();
    pane("rzstspnVersion")
        ->setText(kSixBlanks + Global().GetConfiguration().GetVersion() + kSixBlanks);
    pane("rzstspnAccount")->setText(kSixBlanks + account.Name + kSixBlanks);
    pane("rzstspnUser")->setText(kSixBlanks + user.Name + kSixBlanks);
    pane("rzstspnPriod")
        ->setText(kSixBlanks + QString::number(account.CurrentYear) + QStringLiteral(" 年 ")
                  + QString::number(account.CurrentPeriod) + QStringLiteral(" 期      "));
    pane("rzstspnCompany")->setText(kSixBlanks + Global().GetCompany().CompanyName);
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

    const TZQUser &user = Global().GetUser();
    writeLog({Tarvo::Sql::logRowStatement(
        user.UserID, user.SonID, GetComputer(), Tarvo::Sql::loginLogText(user.Name))});

    // The presence row is written once the window has been painted, so that it adds nothing to
    // the time from the login to the main window.
    namespace P = Tarvo::Sql::Presence;
    const TZQConfiguration &configuration = Global().GetConfiguration();
    const bool direct = configuration.GetConnectMode() == TZQConfiguration::DirectConnectMode;
    m_presence = new Tarvo::Shell::WorkstationPresence(
        [] { return Global().GetDBAccess(); },
        P::Entry{QUuid::createUuid().toString(QUuid::WithoutBraces),
                 user.UserID,
                 user.Name,
                 GetComputer(),
                 direct ? P::directMode() : P::middleTierMode()},
        {std::chrono::seconds(configuration.presenceIntervalSeconds()),
         std::chrono::seconds(configuration.presenceLapseSeconds())},
        this);
    Tarvo::afterFirstPaint(this, [this] { enterPresence(); });
    // Should the window not be painted soon (hidden behind a locked screen), the row is
    // written all the same.
    QTimer::singleShot(std::chrono::seconds(2), this, &TfrmMain::enterPresence);

    if (const auto service = Global().GetCacheService()) {
        if (auto notifier = qobject_cast<IBillNotifier *>(service->GetObject())) {
            notifier->SetOnBillNotify(
                [this](void *sender, int tranType, int interId, const QString &billNo) {
                    ShowBillInfo(sender, tranType, interId, billNo);
                });
        }
    }
    reopenTabs();
}

void TfrmMain::enterPresence()
{
    if (m_presenceEntered || !m_presence)
        return;
    m_presenceEntered = true;
    m_presence->enter();
}

namespace {
OpenTabsMemory::Owner signedInOwner()
{
    const TZQUser &user = Global().GetUser();
    return {Global().GetAccount().Name, user.UserID, user.Number};
}
} // namespace

void TfrmMain::reopenTabs()
{
    OpenTabsMemory memory;
    const OpenTabsMemory::Tabs remembered = memory.takeBack(signedInOwner());
    if (remembered.tabs.isEmpty())
        return;
    const OpenTabsMemory::Reopened reopened = OpenTabsMemory::reopen(remembered);
    // The note stands in place of the company pane for a minute, then the pane comes back.
    if (const QString note = reopened.note(); !note.isEmpty())
        statusBar()->showMessage(note, 60000);
}

void TfrmMain::rememberTabs()
{
    const OpenTabsMemory::When when = OpenTabsMemory::configured();
    if (when == OpenTabsMemory::When::Never
        || (when == OpenTabsMemory::When::OperatorChange && !m_operatorChange))
        return;
    OpenTabsMemory memory;
    // Failing to remember must not keep the window open; the tabs simply do not come back.
    if (const auto kept = memory.remember(signedInOwner(), OpenTabsMemory::capture(*m_tabbedMgr));
        !kept)
        qCWarning(lcShell).noquote() << "open tabs not remembered:" << kept.error();
}

void TfrmMain::writeLog(const QStringList &batch)
{
    // A failed log write must neither keep the window from opening or closing nor be shown;
    // the administrator finds it in the program's log.
    if (const auto access = Global().GetDBAccess()) {
        if (const auto written = access->ExecuteBatch(batch); !written)
            qCWarning(lcShell).noquote() << "login log row not written:" << written.error();
    }
}

QList<TZQBaseForm *> TfrmMain::childForms() const
{
    QList<TZQBaseForm *> forms;
    for (QMdiSubWindow *sub : m_tabbedMgr->subWindowList())
        forms << qobject_cast<TZQBaseForm *>(sub->widget()); // null for windows without handlers
    return forms;
}

void TfrmMain::WMSysCommand(int command)
{
    if (command == SC_CLOSE) {
        suspendTabQuestions();
        close();
    }
}

void TfrmMain::suspendTabQuestions()
{
    // The frame's question will be the only one: the tabs' questions wait in FFormList.
    FFormList.clear();
    const QList<TZQBaseForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (TZQBaseForm *form = *it) {
            FFormList.insert(form, form->OnCloseQuery);
            form->OnCloseQuery = nullptr;
        }
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The window manager's close (title bar, Alt+F4) is the window's own close command. It is
    // answered here, in place: Qt already counts the window as closing, so a close() from in
    // here would be taken as agreed and end the window without any question.
    // (While a modal window of the shell is up, Qt does not deliver the window manager's close
    // to the frame at all, as a frame disabled under its modal window.)
    if (event->spontaneous())
        suspendTabQuestions();
    // As an MDI frame does: every tab is asked first, and the first that refuses stops it all.
    for (TZQBaseForm *form : childForms()) {
        if (form && form->OnCloseQuery && !form->OnCloseQuery()) {
            event->ignore();
            return;
        }
    }
    if (m_onCloseQuery && !m_onCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfrmMain::FormCloseQuery()
{
    if (DlgQuery(QStringLiteral("确定要退出本系统吗？"), QStringLiteral("询问"), 0))
        return true;
    const QList<TZQBaseForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        TZQBaseForm *form = *it;
        const auto stored = FFormList.constFind(form);
        if (form && stored != FFormList.constEnd())
            form->OnCloseQuery = *stored;
    }
    FFormList.clear();
    return false;
}

void TfrmMain::FormClose()
{
    rememberTabs();
    const QList<QMdiSubWindow *> children = m_tabbedMgr->subWindowList();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QMdiSubWindow *child = *it;
        if (auto form = qobject_cast<TZQBaseForm *>(child->widget()))
            form->OnCloseQuery = nullptr;
        child->close(); // the tab's own close handler still runs
        delete child;
    }

    if (m_presence)
        m_presence->leave();
    const auto access = Global().GetDBAccess();
    if (access && access->GetConnected()) {
        const QDateTime base = access->GetDateTime();
        const int days = Tarvo::Sql::logKeepDays(access->GetValue(Tarvo::Sql::logClearDayQuery()));
        const TZQUser &user = Global().GetUser();
        writeLog({Tarvo::Sql::logRowStatement(
                      user.UserID, user.SonID, GetComputer(), Tarvo::Sql::logoutLogText(user.Name)),
                  Tarvo::Sql::logPurgeStatement(access->dateLiteral(base.addDays(-days).date()))});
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
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(id); module && !module->Loaded())
        module->Load();
    ZQFormMgr().CreateForm(className, this, {{QStringLiteral("BillID"), id}}, fsNormal);
}

void TfrmMain::ShowBillInfo(void *, int TranType, int InterID, const QString &BillNo)
{
    if (!ZQAuthorMgr().Verify(TranType, TZQAuthorMgr::ViewRight))
        return;
    const auto access = Global().GetDBAccess();
    if (!access || !access->GetConnected())
        return;
    const QVariant name = access->GetValue(Tarvo::Sql::billTitleQuery(TranType));
    auto popup = new TfrmSYS_CheckInfo(this);
    popup->setProperty("InterID", InterID);
    popup->setBillNo(BillNo);
    popup->setNameEx(ZQVarIsNull(name) ? QString() : name.toString());
    popup->setProperty("TranType", TranType);
    popup->show();
}

void TfrmMain::N2Click()
{
    OpenMenuModule(menuItem("N2"));
}

void TfrmMain::N5Click()
{
    if (Global().GetAccount().Closed == 1)
        OpenMenuModule(menuItem("N5"));
    else
        DlgError(QStringLiteral("当前账套未开账无法使用！"), QStringLiteral("错误"));
}

void TfrmMain::N3Click()
{
    ZQFormMgr().CreateForm(QStringLiteral("TZQUserPassFrom"), this, {}, fsNormal);
}

void TfrmMain::NConsoleClick()
{
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl"));
    ZQFormMgr().CreateForm(
        QStringLiteral("TfrmSYS_Console"),
        nullptr,
        {{QStringLiteral("UserID"), Global().GetUser().UserID}, {QStringLiteral("IsAdmin"), false}},
        fsNormal);
}

void TfrmMain::N8Click()
{
    if (!DlgQuery(QStringLiteral("确定要更换操作员吗？"), QStringLiteral("询问"), 0))
        return;
    // The script is written before anything is taken apart: should writing fail, the window
    // stays exactly as it was.
    const QString executable = QCoreApplication::applicationFilePath();
    const QString script
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("$$a$$.bat"));
    Platform &platform = Platform::instance();
    platform.writeSystemTextFile(script,
                                 platform.restartScriptLines(QDir::toNativeSeparators(executable)));

    dropCloseQuestions();
    m_operatorChange = true;
    platform.startHidden(platform.scriptCommandLine(QDir::toNativeSeparators(script)));
    close();
}

void TfrmMain::dropCloseQuestions()
{
    const QList<TZQBaseForm *> forms = childForms();
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (TZQBaseForm *form = *it) {
            form->OnClose = nullptr;
            form->OnCloseQuery = nullptr;
        }
    }
    m_onCloseQuery = nullptr;
}

void TfrmMain::NVersionClick()
{
    Tarvo::Shell::VersionReport report;
    {
        const Tarvo::BusyCursor busy;
        report = Tarvo::Shell::VersionReport::gather(Global());
    }
    Tarvo::Shell::VersionPanel panel(std::move(report), this);
    if (panel.exec() == Tarvo::Shell::VersionPanel::UpgradeStarted) {
        // The upgrader replaces the program's files and starts it again: this run ends now.
        dropCloseQuestions();
        close();
    }
}

void TfrmMain::X1Click()
{
    close();
}

void TfrmMain::FormShortCut()
{
    TfrmSYS_SQL console(this);
    console.exec();
}
