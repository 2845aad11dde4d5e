// Tabs that come back: the main window remembers its tabs when it closes through the operator
// change (or at every close, as the site chooses) and opens them again after the next sign-in of
// the same user into the same account set. Over the real sign-in, engine, packages and rights.
#include "Installation.h"
#include "RecordingDialogService.h"
#include "ResultVerify.h"
#include "WidgetDriver.h"

#include "OpenTabsMemory.h"
#include "ShellForms.h"
#include "uMain.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_CheckInfo.h"

#include "AccountSetAdmin.h"
#include "DBAccess.h"
#include "EmbeddedConnection.h"
#include "FormManager.h"
#include "Platform.h"
#include "ZQConfiguration.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>

using namespace Tarvo;
using namespace WidgetDriver;
using Tarvo::Shell::OpenTabsMemory;

namespace {

const QString kUserPassword = QStringLiteral("pw0002");

class StandInPlatform final : public Platform
{
public:
    bool startHidden(const QString &) override { return true; } // no second program in a test
};

// A tab as the test compares it: its window class and the parameters it was opened with.
QStringList tabsOf(const TfrmMain &main)
{
    QStringList tabs;
    for (const QMdiSubWindow *sub : main.TabbedMgr()->subWindowList(QMdiArea::CreationOrder)) {
        const QWidget *form = sub->widget();
        QString line = QString::fromLatin1(form->metaObject()->className());
        for (const char *name : {"BillID", "InterID", "Operation"}) {
            const QVariant value = form->property(name);
            if (value.isValid())
                line += QStringLiteral(" %1=%2").arg(QLatin1String(name), value.toString());
        }
        tabs << line;
    }
    return tabs;
}

const QString kNavigation = QStringLiteral("TZQNavigationFrom");
const QString kOptions = QStringLiteral("TfrmSYS_AccountOption BillID=1001");
const QString kSalesOrder
    = QStringLiteral("TfrmBill_SalesOrder BillID=2001 InterID=42 Operation=4");

} // namespace

class tst_OpenTabs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabsComeBack_data();
    void tabsComeBack();
    void notForAnotherUserOrAccountSet_data();
    void notForAnotherUserOrAccountSet();
    void tabWithoutRightIsLeftOut();

private:
    // Signs in through the direct login window; false when it did not close with OK.
    bool signIn(const QString &accountSet, const QString &user, const QString &password);
    // Opens the account set options from the navigation tab and sales order 42 from a bill
    // notice, as the user does, and makes the options tab the active one.
    void openTwoTabs(TfrmMain &main);
    // Signs in, opens the two tabs and leaves through the menu item `closedBy` ("N8": the operator
    // change, "X1": exit), answering yes.
    void workAndLeave(const QString &user, const QString &password, const char *closedBy);
    // Runs a statement on the account set's database of `accountSet`.
    void execute(const QString &database, const QString &sql);

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    std::unique_ptr<Platform> m_previousPlatform;
};

void tst_OpenTabs::init()
{
    m_installation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    m_previousPlatform = Platform::install(std::make_unique<StandInPlatform>());
    Startup::registerShellForms(ZQFormMgr());
    Database::ConnectionSettings server;
    server.host = QStringLiteral("(local)");
    server.user = QStringLiteral("sa");
    Database::AccountSetAdmin admin(Global().GetConfiguration(), server);
    for (const auto &[name, database] :
         {std::pair{QStringLiteral("Sales"), QStringLiteral("sales")},
          std::pair{QStringLiteral("Stock"), QStringLiteral("stock")}}) {
        QString error;
        QVERIFY2(Installation::addAccountSet(name, database, &error), qPrintable(error));
        QVERIFY_RESULT(
            admin.addUser(name, QStringLiteral("0002"), QStringLiteral("张三"), kUserPassword));
    }
    // 0002 is no administrator: it may view the account set options and the sales orders.
    execute(QStringLiteral("sales"),
            QStringLiteral("INSERT INTO T_SYS_UserRight (FUserID, FModuleID, FRight) "
                           "SELECT FUserID, 1001, 8 FROM T_SYS_User WHERE FNumber = '0002'"));
    execute(QStringLiteral("sales"),
            QStringLiteral("INSERT INTO T_SYS_UserRight (FUserID, FModuleID, FRight) "
                           "SELECT FUserID, 2001, 15 FROM T_SYS_User WHERE FNumber = '0002'"));
}

void tst_OpenTabs::cleanup()
{
    QApplication::closeAllWindows();
    qDeleteAll(QApplication::topLevelWidgets());
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
    Platform::install(std::move(m_previousPlatform));
    m_dialogs.reset();
    m_installation.reset();
}

void tst_OpenTabs::execute(const QString &database, const QString &sql)
{
    Database::EmbeddedConnection connection(Global().GetConfiguration().dataFolder());
    Database::ConnectionSettings settings;
    settings.database = database;
    QVERIFY_RESULT(connection.open(settings));
    QVERIFY_RESULT(connection.execute(sql));
}

bool tst_OpenTabs::signIn(const QString &accountSet, const QString &user, const QString &password)
{
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
    auto login = std::make_unique<TfrmSYS_BaseLogin>();
    login->show();
    auto *list = control<QComboBox>(login.get(), QStringLiteral("cbbList"));
    const int index = list->findText(QLatin1Char('|') + accountSet, Qt::MatchEndsWith);
    if (index < 0) {
        qWarning().noquote() << "the login window lists no" << accountSet;
        return false;
    }
    list->setCurrentIndex(index);
    replaceText(field(login.get(), QStringLiteral("edtFUser")), user);
    replaceText(field(login.get(), QStringLiteral("edtFPassWord")), password);
    click(login.get(), QStringLiteral("btnLogin"));
    return login->result() == 1;
}

void tst_OpenTabs::openTwoTabs(TfrmMain &main)
{
    auto *modules = main.TabbedMgr()->subWindowList().first()->widget()->findChild<QListWidget *>(
        QStringLiteral("lvModules"));
    QVERIFY(modules);
    const QList<QListWidgetItem *> options
        = modules->findItems(QStringLiteral("账套选项"), Qt::MatchExactly);
    QCOMPARE(options.size(), 1);
    modules->setFocus();
    modules->setCurrentItem(options.first());
    QTest::keyClick(modules, Qt::Key_Return);

    auto notice = new TfrmSYS_CheckInfo(&main);
    notice->setProperty("InterID", 42);
    notice->setProperty("TranType", 2001);
    notice->setBillNo(QStringLiteral("SO-0042"));
    notice->show();
    QTest::mouseClick(notice->findChild<QLabel *>(QStringLiteral("lblBillNO")), Qt::LeftButton);

    QCOMPARE(tabsOf(main), QStringList({kNavigation, kOptions, kSalesOrder}));
    main.TabbedMgr()->setActiveSubWindow(
        main.TabbedMgr()->subWindowList(QMdiArea::CreationOrder)[1]);
}

void tst_OpenTabs::workAndLeave(const QString &user, const QString &password, const char *closedBy)
{
    QVERIFY(signIn(QStringLiteral("Sales"), user, password));
    TfrmMain main;
    main.show();
    openTwoTabs(main);
    if (QTest::currentTestFailed())
        return;
    (**m_dialogs).answers = {true};
    main.menuItem(closedBy)->trigger();
    QVERIFY(!main.isVisible());
}

void tst_OpenTabs::tabsComeBack_data()
{
    QTest::addColumn<QString>("setting");  // [Shell] RememberTabs; empty: not set
    QTest::addColumn<QString>("closedBy"); // the menu item that closed the main window
    QTest::addColumn<bool>("back");

    QTest::newRow("operator change, default") << QString() << QStringLiteral("N8") << true;
    QTest::newRow("exit, default") << QString() << QStringLiteral("X1") << false;
    QTest::newRow("exit, always") << QStringLiteral("Always") << QStringLiteral("X1") << true;
    QTest::newRow("operator change, never")
        << QStringLiteral("Never") << QStringLiteral("N8") << false;
}

void tst_OpenTabs::tabsComeBack()
{
    QFETCH(QString, setting);
    QFETCH(QString, closedBy);
    QFETCH(bool, back);
    if (!setting.isEmpty())
        Global().GetConfiguration().SetNodeValue(QStringLiteral("Shell/RememberTabs"), setting);

    workAndLeave(QStringLiteral("0001"), QStringLiteral("admin"), closedBy.toLatin1().constData());
    if (QTest::currentTestFailed())
        return;

    QVERIFY(signIn(QStringLiteral("Sales"), QStringLiteral("0001"), QStringLiteral("admin")));
    {
        TfrmMain main;
        main.show();
        if (!back) {
            QCOMPARE(tabsOf(main), QStringList{kNavigation});
            return;
        }
        QCOMPARE(tabsOf(main), QStringList({kNavigation, kOptions, kSalesOrder}));
        QCOMPARE(main.TabbedMgr()->currentSubWindow(),
                 main.TabbedMgr()->subWindowList(QMdiArea::CreationOrder)[1]);
        QCOMPARE(main.statusBar()->currentMessage(), QString());
        (**m_dialogs).answers = {true};
        main.menuItem("X1")->trigger();
    }
    // They came back once: the next sign-in after a plain exit starts with the navigation only.
    if (setting.isEmpty()) {
        QVERIFY(signIn(QStringLiteral("Sales"), QStringLiteral("0001"), QStringLiteral("admin")));
        TfrmMain main;
        main.show();
        QCOMPARE(tabsOf(main), QStringList{kNavigation});
    }
}

void tst_OpenTabs::notForAnotherUserOrAccountSet_data()
{
    QTest::addColumn<QString>("accountSet");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("another user") << QStringLiteral("Sales") << QStringLiteral("0002")
                                  << kUserPassword;
    QTest::newRow("another account set")
        << QStringLiteral("Stock") << QStringLiteral("0001") << QStringLiteral("admin");
}

void tst_OpenTabs::notForAnotherUserOrAccountSet()
{
    QFETCH(QString, accountSet);
    QFETCH(QString, user);
    QFETCH(QString, password);

    workAndLeave(QStringLiteral("0001"), QStringLiteral("admin"), "N8");
    if (QTest::currentTestFailed())
        return;

    QVERIFY(signIn(accountSet, user, password));
    {
        TfrmMain main;
        main.show();
        QCOMPARE(tabsOf(main), QStringList{kNavigation});
        (**m_dialogs).answers = {true};
        main.menuItem("X1")->trigger();
    }
    // Still kept for their own user in their own account set.
    QVERIFY(signIn(QStringLiteral("Sales"), QStringLiteral("0001"), QStringLiteral("admin")));
    TfrmMain main;
    main.show();
    QCOMPARE(tabsOf(main), QStringList({kNavigation, kOptions, kSalesOrder}));
}

void tst_OpenTabs::tabWithoutRightIsLeftOut()
{
    workAndLeave(QStringLiteral("0002"), kUserPassword, "N8");
    if (QTest::currentTestFailed())
        return;
    const OpenTabsMemory::Owner owner{
        Global().GetAccount().Name, Global().GetUser().UserID, Global().GetUser().Number};
    // Meanwhile the administrator takes the sales orders away from 0002; and a window remembered
    // before the other two no longer exists (its package was removed).
    execute(QStringLiteral("sales"),
            QStringLiteral("DELETE FROM T_SYS_UserRight WHERE FModuleID = 2001"));
    {
        OpenTabsMemory memory;
        OpenTabsMemory::Tabs remembered = memory.takeBack(owner);
        QCOMPARE(remembered.tabs.size(), 2);
        remembered.tabs.prepend({QStringLiteral("TfrmGone"), QStringLiteral("旧窗口"), {}});
        ++remembered.active;
        QVERIFY_RESULT(memory.remember(owner, remembered));
    }

    QVERIFY(signIn(QStringLiteral("Sales"), QStringLiteral("0002"), kUserPassword));
    (**m_dialogs).boxes.clear();
    TfrmMain main;
    main.show();
    QCOMPARE(tabsOf(main), QStringList({kNavigation, kOptions}));
    QCOMPARE(main.statusBar()->currentMessage(),
             QStringLiteral("您已没有权限打开以下窗口，未重新打开：销售订单 - 42；"
                            "以下窗口未能重新打开：旧窗口"));
    QCOMPARE(main.TabbedMgr()->currentSubWindow(),
             main.TabbedMgr()->subWindowList(QMdiArea::CreationOrder)[1]);
    QCOMPARE(messages(**m_dialogs), QStringList()); // the note is all; no box interrupts the start
}

QTEST_MAIN(tst_OpenTabs)
#include "tst_opentabs.moc"
