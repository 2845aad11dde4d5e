// The main window: its status bar, log rows, close coordination, tabs, system menu, key
// sequence, operator change, and the launching of modules and announced bills.
#include "Installation.h"
#include "RecordingCacheService.h"
#include "RecordingDBAccess.h"
#include "RecordingDialogService.h"

#include "uMain.h"
#include "ufrmSYS_CheckInfo.h"
#include "ufrmSYS_SQL.h"

#include "BaseForm.h"
#include "FormManager.h"
#include "ModuleManager.h"
#include "Platform.h"
#include "ShellStatements.h"
#include "ZQException.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <qpa/qwindowsysteminterface.h>

using Tarvo::DialogService;
using Tarvo::Platform;
using Tarvo::ZQException;

namespace {

class StandInPlatform final : public Platform
{
public:
    QStringList started;
    QString computerName() override { return QStringLiteral("PC'01"); }
    bool startHidden(const QString &commandLine) override
    {
        started << commandLine;
        return true;
    }
};

// A business window that records how it was made and answers its close question from a flag.
class RecordedForm final : public TZQBaseForm
{
    Q_OBJECT
    Q_PROPERTY(int BillID MEMBER billId)
    Q_PROPERTY(int InterID MEMBER interId)
    Q_PROPERTY(int Operation MEMBER operation)

public:
    explicit RecordedForm(QWidget *owner)
        : TZQBaseForm(owner), owner(owner)
    {
        made << this;
        setWindowTitle(QStringLiteral("单据%1").arg(made.size()));
    }

    static inline QList<QPointer<RecordedForm>> made;
    QWidget *owner;
    int billId = 0;
    int interId = 0;
    int operation = 0;
};

// Closes `window` as the window manager does for the title bar's close box or Alt+F4: a close
// request from the platform, delivered at once. Returns whether the window agreed to close.
bool closeFromWindowManager(QWidget *window)
{
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window->windowHandle());
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusPanes_data();
    void statusPanes();
    void loginAndLogoutRows();
    void purgeCutoff_data();
    void purgeCutoff();
    void noLogRowsWithoutConnection();
    void windowCloseCommandAsksOnce();
    void windowManagerCloseAsksOnce();
    void windowManagerCloseWaitsForModalWindow();
    void exitMenuAsksEachTabFirst();
    void closeButtonOnlyOnActiveOtherTabs();
    void captionShowsActiveTab();
    void keySequence_data();
    void keySequence();
    void autoWarningNeedsOpenedAccountSet_data();
    void autoWarningNeedsOpenedAccountSet();
    void menuLaunchPath();
    void blankWindowClassOpensNothing();
    void billNoticeLaunchPath();
    void noViewRight();
    void consoleAndPasswordWindows();
    void operatorChange();
    void operatorChangeWriteFailureChangesNothing();

private:
    std::unique_ptr<TfrmMain> showMain();
    RecordedForm *openTab(TfrmMain &main);
    // Opens `count` tabs whose close questions count themselves in `asked` and agree.
    QList<QPointer<RecordedForm>> openCountingTabs(TfrmMain &main, int count, int &asked);
    void checkLoggedOut();
    static void registerModule(int id, const QString &className)
    {
        ZQModuleMgr().RegisterModule(id, QString(), {{QStringLiteral("BL"), className}});
    }

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    RecordingDialogService &dialogs() { return **m_dialogs; }
    std::shared_ptr<RecordingDBAccess> m_db;
    std::shared_ptr<RecordingCacheService> m_cache;
    StandInPlatform *m_platform = nullptr;
    std::unique_ptr<Platform> m_previousPlatform;
};

void tst_MainWindow::init()
{
    m_installation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    auto platform = std::make_unique<StandInPlatform>();
    m_platform = platform.get();
    m_previousPlatform = Platform::install(std::move(platform));
    m_db = std::make_shared<RecordingDBAccess>();
    m_cache = std::make_shared<RecordingCacheService>();
    Global().SetDBAccess(m_db);
    Global().SetCacheService(m_cache);
    TZQUser &user = Global().GetUser();
    user.UserID = 7;
    user.SonID = 1;
    user.Name = QStringLiteral("O'Brien");
    user.IsAdmin = true;
    Global().GetAccount().Name = QStringLiteral("Sales|Sales");
    Global().GetCompany().CompanyName = QStringLiteral("星辰贸易");
    ZQFormMgr().RegisterClass(QStringLiteral("TfrmRecorded"), [](QWidget *owner) { return new RecordedForm(owner); });
    RecordedForm::made.clear();
}

void tst_MainWindow::cleanup()
{
    QApplication::closeAllWindows();
    qDeleteAll(QApplication::topLevelWidgets());
    Platform::install(std::move(m_previousPlatform));
    m_dialogs.reset();
    m_db.reset();
    m_cache.reset();
    m_installation.reset();
}

std::unique_ptr<TfrmMain> tst_MainWindow::showMain()
{
    auto main = std::make_unique<TfrmMain>();
    main->show();
    return main;
}

RecordedForm *tst_MainWindow::openTab(TfrmMain &)
{
    return static_cast<RecordedForm *>(ZQFormMgr().CreateForm(QStringLiteral("TfrmRecorded"), nullptr, {}, fsMDIChild));
}

QList<QPointer<RecordedForm>> tst_MainWindow::openCountingTabs(TfrmMain &main, int count, int &asked)
{
    QList<QPointer<RecordedForm>> tabs;
    for (int i = 0; i < count; ++i) {
        RecordedForm *tab = openTab(main);
        tab->OnCloseQuery = [&asked] {
            ++asked;
            return true;
        };
        tabs << tab;
    }
    return tabs;
}

// The logout batch reached the database and the cache listener was stopped, once each.
void tst_MainWindow::checkLoggedOut()
{
    QCOMPARE(m_db->batches.size(), 1);
    QCOMPARE(m_db->batches[0].size(), 2);
    QCOMPARE(m_db->batches[0][0], QStringLiteral(
        "Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) Values(7,0,getdate(),1,'PC''01','用户【O''Brien】退出系统')"));
    QVERIFY(m_db->batches[0][1].startsWith(QStringLiteral("Delete From t_Sys_Log Where FDate < ")));
    QCOMPARE(m_cache->object.stops, 1);
}

void tst_MainWindow::statusPanes_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("text");
    QTest::newRow("not opened") << 0 << 0 << "      0 年 0 期      ";
    QTest::newRow("opened") << 2012 << 5 << "      2012 年 5 期      ";
}

void tst_MainWindow::statusPanes()
{
    QFETCH(int, year);
    QFETCH(int, period);
    QFETCH(QString, text);
    Global().GetAccount().CurrentYear = year;
    Global().GetAccount().CurrentPeriod = period;
    auto main = showMain();
    QCOMPARE(main->pane("rzstspnPriod")->text(), text);
    QCOMPARE(main->pane("rzstspnUser")->text(), QStringLiteral("      O'Brien      "));
    QCOMPARE(main->pane("rzstspnAccount")->text(), QStringLiteral("      Sales|Sales      "));
    QCOMPARE(main->pane("rzstspnCompany")->text(), QStringLiteral("      星辰贸易"));
    QCOMPARE(main->pane("rzstspnVersion")->text(),
             QStringLiteral("      ") + Global().GetConfiguration().GetVersion() + QStringLiteral("      "));
    QCOMPARE(main->windowTitle(), QStringLiteral("Tarvo管理系统-导航"));
    QVERIFY(!main->menuItem("NConsole")->isVisible());
}

void tst_MainWindow::loginAndLogoutRows()
{
    auto main = showMain();
    QCOMPARE(m_db->batches.size(), 1);
    QCOMPARE(m_db->batches[0], QStringList{QStringLiteral(
        "Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) Values(7,0,getdate(),1,'PC''01','用户【O''Brien】登录系统')")});
    QCOMPARE(m_cache->object.handlersSet, 1);

    dialogs().answers = {true};
    main->close();
    QCOMPARE(m_db->batches.size(), 2);
    QCOMPARE(m_db->batches[1].size(), 2);
    QCOMPARE(m_db->batches[1][0], QStringLiteral(
        "Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) Values(7,0,getdate(),1,'PC''01','用户【O''Brien】退出系统')"));
    QCOMPARE(m_cache->object.stops, 1);
}

void tst_MainWindow::purgeCutoff_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("cutoff");
    // The day in the layer's own literal, which reads the same under every date setting.
    QTest::newRow("seven days from 15 March") << QVariant(QStringLiteral("7")) << "20260308";
    QTest::newRow("missing") << QVariant() << "20260213";
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << "20260213";
    QTest::newRow("negative") << QVariant(QStringLiteral("-2")) << "20260213";
}

void tst_MainWindow::purgeCutoff()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, cutoff);
    if (stored.isValid())
        m_db->values.insert(Tarvo::Sql::logClearDayQuery(), stored);
    auto main = showMain();
    dialogs().answers = {true};
    main->close();
    QCOMPARE(m_db->batches.last().last(), QStringLiteral("Delete From t_Sys_Log Where FDate < '%1'").arg(cutoff));
}

void tst_MainWindow::noLogRowsWithoutConnection()
{
    auto main = showMain();
    QPointer<RecordedForm> tab = openTab(*main);
    bool toldClosed = false;
    tab->OnClose = [&] { toldClosed = true; };
    m_db->connected = false;
    m_db->batches.clear();
    dialogs().answers = {true};
    main->close();
    QVERIFY(m_db->batches.isEmpty());
    QVERIFY(toldClosed);
    QVERIFY(!tab); // freed
    QCOMPARE(main->TabbedMgr()->subWindowList().size(), 0);
    QCOMPARE(m_cache->object.stops, 1);
}

void tst_MainWindow::windowCloseCommandAsksOnce()
{
    auto main = showMain();
    int asked = 0;
    QList<RecordedForm *> tabs;
    for (int i = 0; i < 3; ++i) {
        tabs << openTab(*main);
        tabs.last()->OnCloseQuery = [&asked] {
            ++asked;
            return true;
        };
    }

    dialogs().answers = {false};
    main->WMSysCommand(TfrmMain::SC_CLOSE);
    QCOMPARE(dialogs().boxes.size(), 1);
    QCOMPARE(dialogs().boxes[0].message, QStringLiteral("确定要退出本系统吗？"));
    QCOMPARE(dialogs().boxes[0].caption, QStringLiteral("询问"));
    QCOMPARE(asked, 0);
    QVERIFY(main->isVisible());
    // Given back: the next close asks every tab again.
    for (RecordedForm *tab : std::as_const(tabs))
        QVERIFY(bool(tab->OnCloseQuery));

    dialogs().answers = {true};
    main->WMSysCommand(TfrmMain::SC_CLOSE);
    QCOMPARE(asked, 0);
    QCOMPARE(dialogs().boxes.size(), 2);
    QVERIFY(!main->isVisible());
}

void tst_MainWindow::windowManagerCloseAsksOnce()
{
    auto main = showMain();
    int asked = 0;
    const QList<QPointer<RecordedForm>> tabs = openCountingTabs(*main, 3, asked);
    m_db->batches.clear();

    dialogs().answers = {false};
    QVERIFY(!closeFromWindowManager(main.get()));
    QCOMPARE(dialogs().boxes.size(), 1);
    QCOMPARE(dialogs().boxes[0].message, QStringLiteral("确定要退出本系统吗？"));
    QCOMPARE(dialogs().boxes[0].caption, QStringLiteral("询问"));
    QCOMPARE(dialogs().boxes[0].kind, DialogService::Kind::Query);
    QCOMPARE(asked, 0);
    QVERIFY(main->isVisible());
    QCOMPARE(main->TabbedMgr()->subWindowList().size(), 4);
    QVERIFY(m_db->batches.isEmpty());
    QCOMPARE(m_cache->object.stops, 0);

    // The tabs have their questions back: the exit command asks each of them, then the frame.
    dialogs().answers = {false};
    main->menuItem("X1")->trigger();
    QCOMPARE(asked, 3);
    QCOMPARE(dialogs().boxes.size(), 2);
    QVERIFY(main->isVisible());

    dialogs().answers = {true};
    QVERIFY(closeFromWindowManager(main.get()));
    QCOMPARE(asked, 3);
    QCOMPARE(dialogs().boxes.size(), 3);
    QVERIFY(!main->isVisible());
    for (const QPointer<RecordedForm> &tab : tabs)
        QVERIFY(!tab); // closed and freed
    checkLoggedOut();
}

void tst_MainWindow::windowManagerCloseWaitsForModalWindow()
{
    auto main = showMain();
    int asked = 0;
    const QList<QPointer<RecordedForm>> tabs = openCountingTabs(*main, 2, asked);
    m_db->batches.clear();
    QApplication::setActiveWindow(main.get());

    // The SQL console, opened modally by its key sequence, is up when the close arrives. Like a
    // frame disabled under its modal window, the main window neither asks nor closes.
    bool shownAfterClose = false;
    QString modal;
    QTimer::singleShot(0, this, [&] {
        auto console = qobject_cast<TfrmSYS_SQL *>(QApplication::activeModalWidget());
        if (!console)
            return;
        modal = QString::fromLatin1(console->metaObject()->className());
        closeFromWindowManager(main.get());
        shownAfterClose = main->isVisible();
        console->reject();
    });
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : main.get();
    QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(target, Qt::Key_L, Qt::AltModifier);
    QCOMPARE(modal, QStringLiteral("TfrmSYS_SQL"));
    QVERIFY(shownAfterClose);
    QVERIFY(dialogs().boxes.isEmpty());
    QVERIFY(main->isVisible());
    QCOMPARE(main->TabbedMgr()->subWindowList().size(), 3);
    QVERIFY(m_db->batches.isEmpty());
    QCOMPARE(m_cache->object.stops, 0);
    for (const QPointer<RecordedForm> &tab : tabs)
        QVERIFY(tab && tab->OnCloseQuery);

    // Once the modal window is gone the same close asks once and signs out.
    dialogs().answers = {true};
    QVERIFY(closeFromWindowManager(main.get()));
    QCOMPARE(dialogs().boxes.size(), 1);
    QCOMPARE(asked, 0);
    QVERIFY(!main->isVisible());
    checkLoggedOut();
}

void tst_MainWindow::exitMenuAsksEachTabFirst()
{
    auto main = showMain();
    QStringList order;
    RecordedForm *first = openTab(*main);
    RecordedForm *second = openTab(*main);
    first->OnCloseQuery = [&] {
        order << QStringLiteral("first");
        return true;
    };
    second->OnCloseQuery = [&] {
        order << QStringLiteral("second");
        return false;
    };
    main->menuItem("X1")->trigger();
    QCOMPARE(order, QStringList({"first", "second"}));
    QVERIFY(dialogs().boxes.isEmpty()); // the refusing tab stopped it before the frame's question
    QVERIFY(main->isVisible());

    second->OnCloseQuery = [&] {
        order << QStringLiteral("second");
        return true;
    };
    dialogs().answers = {true};
    main->menuItem("X1")->trigger();
    QCOMPARE(dialogs().boxes.size(), 1);
    QVERIFY(!main->isVisible());
}

void tst_MainWindow::closeButtonOnlyOnActiveOtherTabs()
{
    auto main = showMain();
    openTab(*main);
    openTab(*main);
    QTabBar *tabs = main->TabbedMgr()->findChild<QTabBar *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    for (int current : {0, 1, 2, 0}) {
        main->TabbedMgr()->setActiveSubWindow(main->TabbedMgr()->subWindowList().at(current));
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget *button = tabs->tabButton(i, QTabBar::RightSide);
            QVERIFY(button);
            QCOMPARE(button->isVisibleTo(tabs), i != 0 && i == current);
        }
    }
}

void tst_MainWindow::captionShowsActiveTab()
{
    auto main = showMain();
    openTab(*main);
    QCOMPARE(main->windowTitle(), QStringLiteral("Tarvo管理系统-单据1"));
}

void tst_MainWindow::keySequence_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<bool>("opens");
    const auto alt = [](Qt::Key key) { return QKeyCombination(Qt::AltModifier, key); };
    QTest::newRow("Alt+S Alt+L") << QList<QKeyCombination>{alt(Qt::Key_S), alt(Qt::Key_L)} << true;
    QTest::newRow("Alt+Q Alt+L") << QList<QKeyCombination>{alt(Qt::Key_Q), alt(Qt::Key_L)} << true;
    QTest::newRow("Alt+S other Alt+L") << QList<QKeyCombination>{alt(Qt::Key_S), alt(Qt::Key_X), alt(Qt::Key_L)} << false;
    QTest::newRow("Alt+S plain L") << QList<QKeyCombination>{alt(Qt::Key_S), QKeyCombination(Qt::Key_L)} << false;
    QTest::newRow("Alt+L alone") << QList<QKeyCombination>{alt(Qt::Key_L)} << false;
    QTest::newRow("S without Alt") << QList<QKeyCombination>{QKeyCombination(Qt::Key_S), alt(Qt::Key_L)} << false;
}

void tst_MainWindow::keySequence()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(bool, opens);
    auto main = showMain();
    QApplication::setActiveWindow(main.get());
    int opened = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (auto console = qobject_cast<TfrmSYS_SQL *>(QApplication::activeModalWidget())) {
            ++opened;
            console->reject();
        }
    });
    watcher.start(10);
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : main.get();
    for (const QKeyCombination &key : std::as_const(keys))
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    QCOMPARE(opened, opens ? 1 : 0);
}

void tst_MainWindow::autoWarningNeedsOpenedAccountSet_data()
{
    QTest::addColumn<int>("closed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << false;
}

void tst_MainWindow::autoWarningNeedsOpenedAccountSet()
{
    QFETCH(int, closed);
    QFETCH(bool, opens);
    registerModule(1009, QStringLiteral("TfrmRecorded"));
    Global().GetAccount().Closed = closed;
    auto main = showMain();
    main->menuItem("N5")->trigger();
    QCOMPARE(RecordedForm::made.size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(RecordedForm::made[0]->billId, 1009);
        QVERIFY(dialogs().boxes.isEmpty());
    } else {
        QCOMPARE(dialogs().boxes.size(), 1);
        QCOMPARE(dialogs().boxes[0].message, QStringLiteral("当前账套未开账无法使用！"));
        QCOMPARE(dialogs().boxes[0].caption, QStringLiteral("错误"));
        QCOMPARE(dialogs().boxes[0].kind, DialogService::Kind::Error);
    }
}

void tst_MainWindow::menuLaunchPath()
{
    registerModule(1001, QStringLiteral("TfrmRecorded"));
    auto main = showMain();
    main->menuItem("N2")->trigger();
    QCOMPARE(RecordedForm::made.size(), 1);
    RecordedForm *form = RecordedForm::made[0];
    QCOMPARE(form->billId, 1001);
    QCOMPARE(form->interId, 0);
    QCOMPARE(form->owner, main.get());
    QVERIFY(form->isWindow()); // fsNormal: a window of its own, not a tab
    QCOMPARE(main->TabbedMgr()->subWindowList().size(), 1);
}

void tst_MainWindow::blankWindowClassOpensNothing()
{
    registerModule(1001, QStringLiteral("   "));
    auto main = showMain();
    main->menuItem("N2")->trigger();
    QVERIFY(RecordedForm::made.isEmpty());
    QVERIFY(dialogs().boxes.isEmpty());
}

void tst_MainWindow::billNoticeLaunchPath()
{
    registerModule(2001, QStringLiteral("TfrmRecorded"));
    m_db->values.insert(Tarvo::Sql::billTitleQuery(2001), QStringLiteral("销售订单"));
    auto main = showMain();
    QVERIFY(m_cache->object.handler);
    m_cache->object.handler(nullptr, 2001, 88, QStringLiteral("XSDD-0001"));
    QVERIFY(m_db->queries.contains(QStringLiteral("SELECT ISNULL(FUserTitleName,'') FROM T_SYS_Menu  Where FAcctType=0 And FBillID=2001")));

    auto popups = main->findChildren<TfrmSYS_CheckInfo *>();
    QCOMPARE(popups.size(), 1);
    TfrmSYS_CheckInfo *popup = popups[0];
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->NameEx(), QStringLiteral("销售订单"));
    QCOMPARE(popup->BillNo(), QStringLiteral("XSDD-0001"));
    QCOMPARE(popup->findChild<QLabel *>(QStringLiteral("RzLabel1"))->text(), QStringLiteral("单据名称："));

    // A second notice makes a second popup; the first stays.
    m_cache->object.handler(nullptr, 2001, 89, QStringLiteral("XSDD-0002"));
    QCOMPARE(main->findChildren<TfrmSYS_CheckInfo *>().size(), 2);

    QPointer<TfrmSYS_CheckInfo> guard(popup);
    QTest::mouseClick(popup->findChild<QLabel *>(QStringLiteral("lblName")), Qt::LeftButton);
    QCOMPARE(RecordedForm::made.size(), 1);
    RecordedForm *bill = RecordedForm::made[0];
    QCOMPARE(bill->billId, 2001);
    QCOMPARE(bill->interId, 88);
    QCOMPARE(bill->operation, 4);
    QCOMPARE(bill->owner, nullptr);
    QVERIFY(qobject_cast<QMdiSubWindow *>(bill->parentWidget())); // fsMDIChild: a tab
    QTRY_VERIFY(!guard || !guard->isVisible());

    // No row for the bill type: an empty name, the number still shown.
    m_cache->object.handler(nullptr, 3003, 1, QStringLiteral("N-1"));
    TfrmSYS_CheckInfo *last = main->findChildren<TfrmSYS_CheckInfo *>().last();
    QCOMPARE(last->NameEx(), QString());
    QCOMPARE(last->BillNo(), QStringLiteral("N-1"));
}

void tst_MainWindow::noViewRight()
{
    registerModule(2001, QStringLiteral("TfrmRecorded"));
    Global().GetUser().IsAdmin = false; // and no rights table answers
    auto main = showMain();
    m_cache->object.handler(nullptr, 2001, 88, QStringLiteral("XSDD-0001"));
    QVERIFY(main->findChildren<TfrmSYS_CheckInfo *>().isEmpty());
    QVERIFY(dialogs().boxes.isEmpty());

    TfrmSYS_CheckInfo popup(main.get());
    popup.setProperty("TranType", 2001);
    popup.show();
    QTest::mouseClick(popup.findChild<QLabel *>(QStringLiteral("lblBillNO")), Qt::LeftButton);
    QCOMPARE(dialogs().boxes.size(), 1);
    QCOMPARE(dialogs().boxes[0].message, QStringLiteral("您没有查看数据的权限！"));
    QCOMPARE(dialogs().boxes[0].caption, QStringLiteral("提示"));
    QCOMPARE(dialogs().boxes[0].flags, 64);
    QVERIFY(popup.isVisible());
    QVERIFY(RecordedForm::made.isEmpty());

    // No connection: a notice is dropped even for an administrator.
    Global().GetUser().IsAdmin = true;
    m_db->connected = false;
    m_cache->object.handler(nullptr, 2001, 88, QStringLiteral("XSDD-0001"));
    QVERIFY(main->findChildren<TfrmSYS_CheckInfo *>().size() <= 1);
}

void tst_MainWindow::consoleAndPasswordWindows()
{
    ZQFormMgr().RegisterClass(QStringLiteral("TZQUserPassFrom"), [](QWidget *owner) { return new RecordedForm(owner); });
    auto main = showMain();
    main->menuItem("N3")->trigger();
    QCOMPARE(RecordedForm::made.size(), 1);
    QCOMPARE(RecordedForm::made[0]->owner, main.get());
    QVERIFY(RecordedForm::made[0]->isWindow());

    // The console comes from its own package, loaded just before; it always gets IsAdmin false.
    main->menuItem("NConsole")->trigger();
    QVERIFY(Global().IsLoaded(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl")));
    QWidget *console = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (QLatin1String(widget->metaObject()->className()) == QLatin1String("TfrmSYS_Console"))
            console = widget;
    }
    QVERIFY(console);
    QVERIFY(console->isVisible());
    QCOMPARE(console->parentWidget(), nullptr);
    QCOMPARE(console->property("UserID").toInt(), 7);
    QCOMPARE(console->property("IsAdmin").toBool(), false);
}

void tst_MainWindow::operatorChange()
{
    auto main = showMain();
    RecordedForm *tab = openTab(*main);
    bool tabAsked = false;
    tab->OnCloseQuery = [&] {
        tabAsked = true;
        return false;
    };
    int asked = 0;
    openCountingTabs(*main, 2, asked);
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/$$a$$.bat");
    QFile::remove(script);

    dialogs().answers = {false};
    main->menuItem("N8")->trigger();
    QVERIFY(!QFile::exists(script));
    QVERIFY(main->isVisible());

    dialogs().answers = {true};
    m_db->batches.clear();
    main->menuItem("N8")->trigger();
    QCOMPARE(dialogs().boxes.size(), 2);
    QCOMPARE(dialogs().boxes[1].message, QStringLiteral("确定要更换操作员吗？"));
    QVERIFY(!tabAsked);
    QCOMPARE(asked, 0);
    QVERIFY(!main->isVisible());
    checkLoggedOut(); // the logout row and the purge; the listener stopped

    QFile file(script);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QLatin1Char('\'') + QCoreApplication::applicationFilePath() + QStringLiteral("' &"));
    QCOMPARE(lines[1], QStringLiteral("clear"));
    QCOMPARE(lines[2], QStringLiteral("exit"));
    QCOMPARE(m_platform->started, QStringList{QStringLiteral("/bin/sh '") + script + QLatin1Char('\'')});
    QFile::remove(script);
}

void tst_MainWindow::operatorChangeWriteFailureChangesNothing()
{
    auto main = showMain();
    RecordedForm *tab = openTab(*main);
    int tabAsked = 0;
    tab->OnCloseQuery = [&] {
        ++tabAsked;
        return true;
    };
    tab->OnClose = [] {};
    // A folder where the script should go: the write fails, even for root.
    const QString script = QCoreApplication::applicationDirPath() + QStringLiteral("/$$a$$.bat");
    QFile::remove(script);
    QVERIFY(QDir().mkdir(script));
    const auto removeFolder = qScopeGuard([&] { QDir().rmdir(script); });

    dialogs().answers = {true};
    QVERIFY_THROWS_EXCEPTION(ZQException, QMetaObject::invokeMethod(main.get(), "N8Click"));
    QVERIFY(main->isVisible());
    QVERIFY(m_platform->started.isEmpty());
    QVERIFY(bool(tab->OnCloseQuery));
    QVERIFY(bool(tab->OnClose));

    // Every handler in place: the exit asks the tab, then the frame.
    dialogs().answers = {true};
    main->menuItem("X1")->trigger();
    QCOMPARE(tabAsked, 1);
    QCOMPARE(dialogs().boxes.last().message, QStringLiteral("确定要退出本系统吗？"));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
