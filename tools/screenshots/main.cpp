// Photographs the shell's windows on a demonstration installation: the middle-tier login and
// its channel settings, the login window, the settings dialog with a preview, the main window
// with two tabs, a bill notice, the password window, the SQL console with a result, the
// administrator console's list of who is signed in, the version panel and the main window with
// its tabs back after the next sign-in.
#include "AccountSetAdmin.h"
#include "AccountSetOptions.h"
#include "AccountSetSchema.h"
#include "BillNotifier.h"
#include "CacheService.h"
#include "DBAccess.h"
#include "DialogService.h"
#include "ErrorHandlingApplication.h"
#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"
#include "PatchService.h"
#include "PresenceStatements.h"
#include "ShellForms.h"
#include "WorkstationPresence.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ZQException.h"
#include "uMain.h"
#include "ufrmSYS_BaseAccount.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_CheckInfo.h"
#include "ufrmSYS_ROBaseChannel.h"
#include "ufrmSYS_ROBaseLogin.h"
#include "ufrmSYS_SQL.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>
#include <QWindow>

using Tarvo::BillNotifier;
using Tarvo::DataSet;
using Tarvo::DialogService;
using Tarvo::ErrorHandlingApplication;
using Tarvo::ZQException;
using Tarvo::Startup::registerShellForms;

namespace {

QDir out;

void settle(int ms = 400)
{
    QTest::qWait(ms);
}

// The window with its frame, as the user sees it.
void photograph(QWidget *window, const QString &name)
{
    settle();
    // The frame as the window manager drew it, asked of the native window: the widget's own
    // idea of it stays unset for a window that waited in its show handler.
    const auto frameOf = [window] {
        return window->windowHandle() ? window->windowHandle()->frameGeometry()
                                      : window->frameGeometry();
    };
    QTest::qWaitFor([&] { return frameOf() != window->geometry(); }, 3000);
    const QRect frame = frameOf();
    QScreen *screen = window->screen();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    shot.save(out.filePath(name));
}

void photographScreen(const QString &name)
{
    settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(out.filePath(name));
}

class AnswerYes final : public DialogService
{
public:
    bool show(Kind, const QString &, const QString &, int) override { return true; }
};

// An application server as the middle-tier login sees it before anyone signs in: connected,
// offering the two account sets. Nothing is signed in to it.
class DemoServer final : public IDBAccess
{
public:
    Tarvo::Result<> SetAccountID(int) override { return {}; }
    bool GetConnected() const override { return true; }
    Tarvo::Result<> SetConnected(bool) override { return {}; }
    void SetConnectionString(const QString &) override {}
    TZQChannel GetChannel() const override
    {
        return {QStringLiteral("127.0.0.1"), QByteArray(16, '\x01')};
    }
    QDateTime GetDateTime() override { return QDateTime::currentDateTime(); }
    void OpenDataSet(DataSet &, const QString &) override
    {
        throw ZQException(QStringLiteral("demonstration only"));
    }
    Tarvo::Result<> ExecuteBatch(const QStringList &) override
    {
        return Tarvo::failure(QStringLiteral("demonstration only"));
    }
    Tarvo::Result<> ExecuteInTransaction(const QStringList &) override
    {
        return Tarvo::failure(QStringLiteral("demonstration only"));
    }
    TAccounts GetAccounts() override
    {
        return {{1, TAccount{QStringLiteral("01"), QStringLiteral("星辰贸易")}},
                {2, TAccount{QStringLiteral("02"), QStringLiteral("星辰贸易分公司")}}};
    }
    QVariant GetValue(const QString &) override
    {
        throw ZQException(QStringLiteral("demonstration only"));
    }
    QString dateLiteral(const QDate &date) const override
    {
        return date.toString(QStringLiteral("''yyyy-MM-dd''"));
    }
};

// The middle-tier login with the version its patch service announces, and its channel settings.
void photographMiddleTier()
{
    TZQConfiguration &configuration = Global().GetConfiguration();
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    const std::shared_ptr<IDBAccess> direct = Global().GetDBAccess();
    Global().SetDBAccess(std::make_shared<DemoServer>());
    Tarvo::Patch::PatchService patchService(configuration.GetVersion());
    patchService.listen(QHostAddress::LocalHost);
    configuration.SetNodeValue(QStringLiteral("PatchPort"),
                               QString::number(patchService.serverPort()));
    configuration.SetConStr(
        QStringLiteral("Host=appserver.xingchen.local;Port=8095;Organ=星辰贸易;OrganPass=secret"));
    {
        TfrmSYS_ROBaseLogin login;
        login.show();
        login.findChild<QComboBox *>(QStringLiteral("cbbList"))->setCurrentIndex(0);
        login.findChild<QLineEdit *>(QStringLiteral("edtFPassWord"))
            ->setText(QStringLiteral("admin"));
        photograph(&login, QStringLiteral("midtier-login.png"));
        TfrmSYS_ROBaseChannel channel(&login);
        channel.show();
        photograph(&channel, QStringLiteral("channel-dialog.png"));
    }
    configuration.SetConStr(QString());
    Global().SetDBAccess(direct);
}

} // namespace

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QTemporaryDir dir;
    const QDir built(QStringLiteral(APPDIR));
    for (const QString &entry :
         built.entryList({QStringLiteral("*.BPL"), QStringLiteral("*.bpl")}, QDir::Files))
        QFile::link(built.filePath(entry), dir.filePath(entry));
    ZQApplication::Initialize(dir.path());
    ZQApplication::SetTitle(QStringLiteral("Tarvo管理系统"));
    registerShellForms(ZQFormMgr());
    photographMiddleTier();

    Tarvo::Database::ConnectionSettings server;
    server.host = QStringLiteral("(local)");
    server.user = QStringLiteral("sa");
    Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), server);
    for (const QString &name : {QStringLiteral("星辰贸易"), QStringLiteral("星辰贸易分公司")}) {
        Tarvo::Database::NewAccountSet set;
        set.name = name;
        set.database = name == QStringLiteral("星辰贸易") ? QStringLiteral("xingchen")
                                                          : QStringLiteral("branch");
        set.number
            = name == QStringLiteral("星辰贸易") ? QStringLiteral("01") : QStringLiteral("02");
        set.companyName = QStringLiteral("星辰贸易有限公司");
        set.server = server;
        set.adminPassword = QStringLiteral("admin");
        if (!admin.createAccountSet(set))
            return 1;
    }

    {
        // The settings dialog as the user fills it: a server typed and Enter, a set chosen.
        TfrmSYS_BaseAccount settings;
        settings.show();
        settings.findChild<QLineEdit *>(QStringLiteral("edtFPassWord"))
            ->setText(QStringLiteral("secret"));
        auto server = settings.findChild<QComboBox *>(QStringLiteral("cbbServer"));
        server->setEditText(QStringLiteral("(local)"));
        QTest::keyClick(server->lineEdit(), Qt::Key_Return);
        if (QTreeWidgetItem *first = settings.lvList()->topLevelItem(0))
            settings.lvList()->setCurrentItem(first);
        settle();
        settings.grab().save(out.filePath(QStringLiteral("settings-dialog.png")));
    }

    TfrmSYS_BaseLogin login;
    login.show();
    login.findChild<QLineEdit *>(QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    login.findChild<QComboBox *>(QStringLiteral("cbbList"))->setCurrentIndex(0);
    photograph(&login, QStringLiteral("login.png"));
    login.findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
    if (login.result() != 1)
        return 1;
    login.close();

    const auto access = Global().GetDBAccess();
    access->ExecuteBatch({Tarvo::Sql::Options::updateOptionStatement(Tarvo::Sql::Options::IC,
                                                                     Tarvo::Sql::Options::Closed,
                                                                     QStringLiteral("1")),
                          Tarvo::Sql::menuRowStatement(2001, QStringLiteral("销售订单"))});
    Global().GetAccount().Closed = 1;
    Global().GetAccount().CurrentYear = QDate::currentDate().year();
    Global().GetAccount().CurrentPeriod = QDate::currentDate().month();

    auto main = static_cast<TfrmMain *>(ZQFormMgr().factory(QStringLiteral("TfrmMain"))(nullptr));
    main->showMaximized();
    settle();
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(2001); module && !module->Loaded())
        module->Load();
    ZQFormMgr().CreateForm(ZQModuleMgr().GetValue(2001, QStringLiteral("BL")),
                           nullptr,
                           {{QStringLiteral("BillID"), 2001},
                            {QStringLiteral("InterID"), 1024},
                            {QStringLiteral("Operation"), 4}},
                           fsMDIChild);
    photographScreen(QStringLiteral("main-window.png"));

    if (auto notifier = qobject_cast<BillNotifier *>(Global().GetCacheService()->GetObject()))
        notifier->announce(2001, 1025, QStringLiteral("XSDD-2026-0042"));
    settle();
    photographScreen(QStringLiteral("bill-popup.png"));
    for (TfrmSYS_CheckInfo *popup : main->findChildren<TfrmSYS_CheckInfo *>())
        popup->close();

    Global().Load(Global().GetAppPath() + QStringLiteral("ZQBillCommon.BPL"));
    if (QWidget *password
        = ZQFormMgr().CreateForm(QStringLiteral("TZQUserPassFrom"), main, {}, fsNormal)) {
        password->findChild<QLineEdit *>(QStringLiteral("edtOldPass"))
            ->setText(QStringLiteral("admin"));
        password->findChild<QLineEdit *>(QStringLiteral("edtNewPass"))
            ->setText(QStringLiteral("secret"));
        photograph(password, QStringLiteral("password.png"));
        password->close();
    }

    {
        TfrmSYS_SQL console(main); // gone before main, whose child it is
        console.show();
        console.edtSQL()->setPlainText(
            QStringLiteral("SELECT FUserID, FNumber, FName, FPrimarygroup FROM T_SYS_User\n"
                           "ORDER BY FUserID"));
        console.findChild<QAction *>(QStringLiteral("actExecute"))->trigger();
        (void) QTest::qWaitFor([&console] { return !console.isRunning(); }, 10000);
        photograph(&console, QStringLiteral("sql-console.png"));

        // A query that only ends when it is stopped, photographed while it runs.
        console.edtSQL()->setPlainText(QStringLiteral(
            "WITH c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000000000)\n"
            "SELECT COUNT(*) AS total FROM c"));
        console.findChild<QAction *>(QStringLiteral("actExecute"))->trigger();
        settle(2500);
        photograph(&console, QStringLiteral("sql-console-running.png"));
        console.actStop()->trigger();
        (void) QTest::qWaitFor([&console] { return !console.isRunning(); }, 10000);
        console.close();
    }

    // The console package's window with the record of those runs, as an administrator sees it.
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl"));
    if (QWidget *users
        = ZQFormMgr().CreateForm(QStringLiteral("TfrmSYS_Console"),
                                 nullptr,
                                 {{QStringLiteral("UserID"), Global().GetUser().UserID},
                                  {QStringLiteral("IsAdmin"), false}},
                                 fsNormal)) {
        users->resize(1000, 720);
        if (auto pages = users->findChild<QTabWidget *>(QStringLiteral("pcPages")))
            pages->setCurrentWidget(users->findChild<QWidget *>(QStringLiteral("gbConsoleLog")));
        photograph(users, QStringLiteral("console-sql-log.png"));
        users->close();
        delete users;
    }

    {
        // Two more workstations signed in beside this one (whose row the main window has written).
        namespace P = Tarvo::Sql::Presence;
        const auto colleague
            = [](const QString &computer, int userId, const QString &name, const QString &mode) {
                  auto presence = std::make_unique<Tarvo::Shell::WorkstationPresence>(
                      [] { return Global().GetDBAccess(); },
                      P::Entry{QUuid::createUuid().toString(QUuid::WithoutBraces),
                               userId,
                               name,
                               computer,
                               mode},
                      Tarvo::Shell::WorkstationPresence::Timing{});
                  presence->enter();
                  return presence;
              };
        const auto sales
            = colleague(QStringLiteral("XS-PC07"), 4, QStringLiteral("张三"), P::directMode());
        const auto store
            = colleague(QStringLiteral("CK-PC02"), 5, QStringLiteral("李四"), P::middleTierMode());
        Global().Load(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl"));
        if (QWidget *admin
            = ZQFormMgr().CreateForm(QStringLiteral("TfrmSYS_Console"),
                                     nullptr,
                                     {{QStringLiteral("UserID"), Global().GetUser().UserID},
                                      {QStringLiteral("IsAdmin"), false}},
                                     fsNormal)) {
            if (auto pages = admin->findChild<QTabWidget *>())
                pages->setCurrentIndex(pages->count() - 1);
            photograph(admin, QStringLiteral("console-online-users.png"));
            admin->close();
        }
    }

    // Help → "版本信息" over the session: it runs modally, so it is photographed from inside.
    QTimer::singleShot(0, main, [] {
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (QWidget *panel = QApplication::activeModalWidget()) {
            photograph(panel, QStringLiteral("version-panel.png"));
            panel->close();
        }
    });
    main->findChild<QAction *>(QStringLiteral("NVersion"))->trigger();

    // Tabs that come back: a second tab, the bill active; the main window closes remembering its
    // tabs (as the operator change does, which would start a second program here) and the next
    // main window of the same user in the same account set opens them again.
    Global().GetConfiguration().SetNodeValue(QStringLiteral("Shell/RememberTabs"),
                                             QStringLiteral("Always"));
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(1001); module && !module->Loaded())
        module->Load();
    ZQFormMgr().CreateForm(ZQModuleMgr().GetValue(1001, QStringLiteral("BL")),
                           nullptr,
                           {{QStringLiteral("BillID"), 1001}},
                           fsMDIChild);
    main->TabbedMgr()->setActiveSubWindow(
        main->TabbedMgr()->subWindowList(QMdiArea::CreationOrder).value(1));
    DialogService::install(std::make_unique<AnswerYes>());
    main->close();
    main = static_cast<TfrmMain *>(ZQFormMgr().factory(QStringLiteral("TfrmMain"))(nullptr));
    main->showMaximized();
    photographScreen(QStringLiteral("main-window-tabs-back.png"));
    Global().GetConfiguration().SetNodeValue(QStringLiteral("Shell/RememberTabs"), QString());

    main->close();
    ZQApplication::Finalize();
    return 0;
}
