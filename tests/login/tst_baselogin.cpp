// The direct login window over the real embedded engine: the stored settings, the catalogue
// list and its selection, the sign-in with every refusal, and what a successful login leaves.
#include "Installation.h"
#include "ResultVerify.h"
#include "RecordingDialogService.h"

#include "ZQAccountConfigure.h"
#include "ufrmSYS_BaseAccount.h"
#include "ufrmSYS_BaseLogin.h"

#include "AccountSetSchema.h"
#include "DBAccess.h"
#include "EmbeddedConnection.h"
#include "PackageLoader.h"
#include "PasswordEncoding.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "StringCodec.h"
#include "UserStatements.h"
#include "ZQException.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using Tarvo::ZQException;

using namespace Tarvo;

class tst_BaseLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsWhenNothingStored();
    void masterConnectionString_data();
    void masterConnectionString();
    void dialogSettingsKeepDataBase();
    void handEditedSettingsString();
    void isWinNTSpellings_data();
    void isWinNTSpellings();
    void catalogueCreatedAndListed();
    void unreachableCatalogueServer();
    void profileSelectsItsEntry_data();
    void profileSelectsItsEntry();
    void settingsDialogSelection_data();
    void settingsDialogSelection();
    void loginRefusals_data();
    void loginRefusals();
    void quotesInNumberAndPassword();
    void isAdminOnlyForGroupOne_data();
    void isAdminOnlyForGroupOne();
    void successfulLogin();
    void earlierFormPasswords_data();
    void earlierFormPasswords();
    void malformedOptionStopsLogin();
    void linkHover();
    void optionLinkOpensOnPrimaryButtonOnly_data();
    void optionLinkOpensOnPrimaryButtonOnly();

private:
    std::unique_ptr<TfrmSYS_BaseLogin> showLogin();
    QLineEdit *edit(QWidget *window, const char *name) { return window->findChild<QLineEdit *>(QLatin1String(name)); }
    QComboBox *list(QWidget *window) { return window->findChild<QComboBox *>(QStringLiteral("cbbList")); }
    void clickLogin(QWidget *window);
    void exec(const QString &database, const QString &sql);
    void addAccountSet(const QString &name, const QString &database);

    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    RecordingDialogService &dialogs() { return **m_dialogs; }
};

void tst_BaseLogin::init()
{
    m_installation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
}

void tst_BaseLogin::cleanup()
{
    m_dialogs.reset();
    m_installation.reset();
}

std::unique_ptr<TfrmSYS_BaseLogin> tst_BaseLogin::showLogin()
{
    auto login = std::make_unique<TfrmSYS_BaseLogin>();
    login->show();
    return login;
}

void tst_BaseLogin::clickLogin(QWidget *window)
{
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnLogin")), Qt::LeftButton);
}

void tst_BaseLogin::exec(const QString &database, const QString &sql)
{
    Database::EmbeddedConnection connection(Global().GetConfiguration().dataFolder());
    Database::ConnectionSettings settings;
    settings.database = database;
    QVERIFY_RESULT(connection.open(settings));
    QVERIFY_RESULT(connection.execute(sql));
}

void tst_BaseLogin::addAccountSet(const QString &name, const QString &database)
{
    QString error;
    QVERIFY2(Installation::addAccountSet(name, database, &error), qPrintable(error));
}

void tst_BaseLogin::defaultsWhenNothingStored()
{
    auto login = showLogin();
    QCOMPARE(Global().GetConfiguration().GetConStr(), QStringLiteral("DataBase=master;PassWord=;Host=(local);User=sa"));
    QCOMPARE(login->property("User").toString(), QStringLiteral("sa"));
    QCOMPARE(login->property("Host").toString(), QStringLiteral("(local)"));
    QCOMPARE(login->property("DataBase").toString(), QStringLiteral("master"));
    QCOMPARE(login->property("PassWord").toString(), QString());
    QCOMPARE(login->property("IsWinNT").toBool(), false);
    QCOMPARE(login->GetCurrentConStr(),
             QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=master;Data Source=(local)"));
    QVERIFY(dialogs().boxes.isEmpty());
    QCOMPARE(edit(login.get(), "edtFUser")->text(), QStringLiteral("0001"));
    QCOMPARE(login->focusWidget(), edit(login.get(), "edtFPassWord"));
}

void tst_BaseLogin::masterConnectionString_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank password") << "User=sa;PassWord=   ;Host=(local);IsWinNT=False"
                                    << "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=master;Data Source=(local)";
    QTest::newRow("padded password copied") << "User=sa;PassWord= pw ;Host=(local);IsWinNT=False"
                                            << "Provider=SQLOLEDB.1;Password= pw ;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data Source=(local)";
    QTest::newRow("value cut at =") << "User=sa;PassWord=a=b;Host=srv"
                                    << "Provider=SQLOLEDB.1;Password=a;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data Source=srv";
}

void tst_BaseLogin::masterConnectionString()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    Global().GetConfiguration().SetConStr(stored);
    auto login = showLogin();
    QCOMPARE(login->GetCurrentConStr(), expected);
}

void tst_BaseLogin::dialogSettingsKeepDataBase()
{
    // The settings dialog writes four keys; DataBase keeps whatever it had (empty at first).
    Global().GetConfiguration().SetConStr(QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False"));
    auto login = showLogin();
    QCOMPARE(login->property("DataBase").toString(), QString());
    QVERIFY(dialogs().boxes.isEmpty()); // master was still reached
    QCOMPARE(Global().GetConfiguration().GetConStr(), QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False"));
}

void tst_BaseLogin::handEditedSettingsString()
{
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    // An administrator sets a workstation up by writing Tarvo.ini: the settings in plain text,
    // beside the site's key.
    const QString settings = QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=True;DataBase=master");
    const QString siteKey = QString::fromLatin1(Global().GetConfiguration().siteKey());
    {
        QFile file(Global().GetConfiguration().fileName());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((QStringLiteral("[General]\nConnectMode=1001\nConStr=") + settings
                    + QStringLiteral("\n\n[Security]\nSiteKey=") + siteKey + QLatin1Char('\n')).toUtf8());
    }
    ZQApplication::Initialize(m_installation->path());

    auto login = showLogin();
    QVERIFY(dialogs().boxes.isEmpty());
    QCOMPARE(login->property("IsWinNT").toBool(), true); // read, not replaced by the defaults
    QCOMPARE(list(login.get())->count(), 1);
    QCOMPARE(Global().GetConfiguration().GetConStr(), settings);
}

void tst_BaseLogin::isWinNTSpellings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("tRUE") << "tRUE" << true;
    QTest::newRow("FALSE") << "FALSE" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("7") << "7" << true;
    QTest::newRow("-1") << "-1" << true;
}

void tst_BaseLogin::isWinNTSpellings()
{
    QFETCH(QString, value);
    QFETCH(bool, expected);
    Global().GetConfiguration().SetConStr(QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=") + value);
    auto login = showLogin();
    QCOMPARE(login->property("IsWinNT").toBool(), expected);
}

void tst_BaseLogin::catalogueCreatedAndListed()
{
    {
        auto login = showLogin();
        QCOMPARE(list(login.get())->count(), 0); // a new master gets an empty catalogue
    }
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    addAccountSet(QStringLiteral("销售二部"), QStringLiteral("sales2"));
    auto login = showLogin();
    QComboBox *accounts = list(login.get());
    QCOMPARE(accounts->count(), 2);
    QCOMPARE(accounts->itemText(0), QStringLiteral("Sales|Sales"));
    QCOMPARE(accounts->itemData(0).toString(), QStringLiteral("1"));
    QCOMPARE(accounts->itemText(1), QStringLiteral("销售二部|销售二部"));
    QCOMPARE(accounts->itemData(1).toString(), QStringLiteral("2"));
    QVERIFY(!accounts->isEditable());

    accounts->setCurrentIndex(1);
    QCOMPARE(login->GetConStr(), QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=sales2"));
    accounts->setCurrentIndex(-1);
    QCOMPARE(login->GetConStr(), QString());
}

void tst_BaseLogin::unreachableCatalogueServer()
{
    Global().GetConfiguration().SetConStr(QStringLiteral("User=sa;PassWord=;Host=db.example;IsWinNT=False"));
    auto login = showLogin();
    QCOMPARE(dialogs().boxes.size(), 1);
    QCOMPARE(dialogs().boxes[0].message, QStringLiteral("账套数据连接失败，请重新设置连接属性！"));
    QCOMPARE(dialogs().boxes[0].caption, QStringLiteral("错误"));
    QVERIFY(!dialogs().boxes[0].underBusyCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(list(login.get())->count(), 0);

    // The manager and the wizard refuse with the same box.
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("btnAcctMgr")), Qt::LeftButton);
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("btnCreate")), Qt::LeftButton);
    QCOMPARE(dialogs().boxes.size(), 3);
    QCOMPARE(dialogs().boxes[2].message, QStringLiteral("账套数据连接失败，请重新设置连接属性！"));
    QVERIFY(!Global().IsLoaded(Global().GetAppPath() + QStringLiteral("ZQSYS_AccountMgr.bpl")));
}

void tst_BaseLogin::profileSelectsItsEntry_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("selected");
    QTest::newRow("Sales2|Sales2") << "Sales2|Sales2" << "Sales2|Sales2";
    QTest::newRow("Sales|Sales") << "Sales|Sales" << "Sales|Sales";
    QTest::newRow("other case") << "sales|sales" << "Sales|Sales";
    QTest::newRow("no match") << "Stock|Stock" << "";
}

void tst_BaseLogin::profileSelectsItsEntry()
{
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    // Sales2 stands before Sales in the list.
    addAccountSet(QStringLiteral("Sales2"), QStringLiteral("sales2"));
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    TZQAccountConfiguration().setAccount(stored);
    auto login = showLogin();
    QCOMPARE(list(login.get())->currentText(), selected);
}

void tst_BaseLogin::settingsDialogSelection_data()
{
    QTest::addColumn<QString>("chosen"); // empty: nothing selected in the dialog
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("user");
    QTest::newRow("Sales2") << "Sales2" << true << "Sales2|Sales2" << "0001";
    QTest::newRow("Sales finds Sales2 first") << "Sales" << true << "Sales2|Sales2" << "0001";
    QTest::newRow("nothing chosen") << "" << true << "" << "0001";
    QTest::newRow("cancel") << "Sales" << false << "Sales|Sales" << "0042";
}

void tst_BaseLogin::settingsDialogSelection()
{
    QFETCH(QString, chosen);
    QFETCH(bool, ok);
    QFETCH(QString, selected);
    QFETCH(QString, user);
    addAccountSet(QStringLiteral("Sales2"), QStringLiteral("sales2"));
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    TZQAccountConfiguration profile;
    profile.setAccount(QStringLiteral("Sales|Sales"));
    profile.setUser(QStringLiteral("0042"));
    auto login = showLogin();
    QCOMPARE(list(login.get())->currentText(), QStringLiteral("Sales|Sales"));

    bool acted = false;
    QTimer::singleShot(0, this, [&] {
        auto dialog = qobject_cast<TfrmSYS_BaseAccount *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        acted = true;
        auto server = dialog->findChild<QComboBox *>(QStringLiteral("cbbServer"));
        server->setEditText(QStringLiteral("(local)"));
        QTest::keyClick(server->lineEdit(), Qt::Key_Return);
        QTreeWidget *preview = dialog->lvList();
        for (int i = 0; i < preview->topLevelItemCount(); ++i) {
            if (preview->topLevelItem(i)->text(0) == chosen) {
                preview->setCurrentItem(preview->topLevelItem(i));
                preview->topLevelItem(i)->setSelected(true);
            }
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(ok ? QStringLiteral("btnOK") : QStringLiteral("btnExit")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(login->findChild<QLabel *>(QStringLiteral("lblOption")), Qt::LeftButton);
    QVERIFY(acted);
    QCOMPARE(list(login.get())->currentText(), selected);
    QCOMPARE(edit(login.get(), "edtFUser")->text(), user);
}

void tst_BaseLogin::loginRefusals_data()
{
    QTest::addColumn<QString>("userNumber");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("account");   // entry to select; empty selects none
    QTest::addColumn<QString>("setup");     // statement on the account set "sales" first
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("focus");     // control that must hold the focus; empty: unchanged

    QTest::newRow("blank user number") << "   " << "admin" << "Sales|Sales" << "" << "用户名称不能为空，请重新输入！" << "提示" << "edtFUser";
    QTest::newRow("no account set") << "0001" << "admin" << "" << "" << "账套不能为空，请选择！" << "提示" << "cbbList";
    QTest::newRow("newer database") << "0001" << "admin" << "Sales|Sales"
                                    << "UPDATE T_SYS_ProFile SET FValue = '1.0.0.2' WHERE FKey = 'VERSION'"
                                    << "客户端版本与数据库版本不一致，无法继续操作！" << "提示" << "";
    QTest::newRow("wrong password") << "0001" << "Admin" << "Sales|Sales" << "" << "用户名称或密码不正确，请重新输入！" << "提示" << "";
    QTest::newRow("number with blanks") << " 0001 " << "admin" << "Sales|Sales" << "" << "用户名称或密码不正确，请重新输入！" << "提示" << "";
    QTest::newRow("unreachable database") << "0001" << "admin" << "Gone|Gone" << ""
                                          << "无法连接账套数据库：数据库“gone”不存在。" << "错误" << "";
}

void tst_BaseLogin::loginRefusals()
{
    QFETCH(QString, userNumber);
    QFETCH(QString, password);
    QFETCH(QString, account);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, focus);

    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    addAccountSet(QStringLiteral("Gone"), QStringLiteral("gone"));
    QVERIFY(QFile::remove(Global().GetConfiguration().dataFolder() + QStringLiteral("/gone.db")));
    if (!setup.isEmpty())
        exec(QStringLiteral("sales"), setup);

    auto login = showLogin();
    list(login.get())->setCurrentIndex(list(login.get())->findText(account));
    edit(login.get(), "edtFUser")->setText(userNumber);
    edit(login.get(), "edtFPassWord")->setText(password);
    QWidget *focusBefore = login->focusWidget();
    QCOMPARE(focusBefore->objectName(), QStringLiteral("edtFPassWord"));
    // Enter in the password edit: the default button signs in without taking the focus.
    QTest::keyClick(focusBefore, Qt::Key_Return);

    QCOMPARE(dialogs().boxes.size(), 1);
    QCOMPARE(dialogs().boxes[0].message, message);
    QCOMPARE(dialogs().boxes[0].caption, caption);
    QVERIFY(!dialogs().boxes[0].underBusyCursor); // the hourglass is gone while the box is up
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(login->result(), 0);
    QVERIFY(login->isVisible());
    if (!focus.isEmpty())
        QCOMPARE(login->focusWidget()->objectName(), focus);
    else
        QCOMPARE(login->focusWidget(), focusBefore);
    // Edits are kept for the next attempt.
    QCOMPARE(edit(login.get(), "edtFUser")->text(), userNumber);
    QCOMPARE(edit(login.get(), "edtFPassWord")->text(), password);
    QVERIFY(!Global().IsLoaded(Global().GetAppPath() + QStringLiteral("ZQCache.BPL")));
}

void tst_BaseLogin::quotesInNumberAndPassword()
{
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    exec(QStringLiteral("sales"), Sql::Users::insertStatement(10, QStringLiteral("O'Neil"), QStringLiteral("奥尼尔"), 2,
                                                           EncodeString(QStringLiteral("it's"))));
    auto login = showLogin();
    list(login.get())->setCurrentIndex(0);
    edit(login.get(), "edtFUser")->setText(QStringLiteral("O'Neil"));
    edit(login.get(), "edtFPassWord")->setText(QStringLiteral("it's"));
    clickLogin(login.get());
    QVERIFY2(dialogs().boxes.isEmpty(), dialogs().boxes.isEmpty() ? "" : qPrintable(dialogs().boxes[0].message));
    QCOMPARE(login->result(), 1);
    QCOMPARE(Global().GetUser().Name, QStringLiteral("奥尼尔"));
}

void tst_BaseLogin::isAdminOnlyForGroupOne_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("isAdmin");
    QTest::newRow("group 1") << 1 << true;
    QTest::newRow("group 2") << 2 << false;
    QTest::newRow("group 11") << 11 << false;
}

void tst_BaseLogin::isAdminOnlyForGroupOne()
{
    QFETCH(int, group);
    QFETCH(bool, isAdmin);
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    exec(QStringLiteral("sales"), Sql::Users::insertStatement(10, QStringLiteral("0010"), QStringLiteral("x"), group,
                                                           EncodeString(QStringLiteral("p"))));
    auto login = showLogin();
    list(login.get())->setCurrentIndex(0);
    edit(login.get(), "edtFUser")->setText(QStringLiteral("0010"));
    edit(login.get(), "edtFPassWord")->setText(QStringLiteral("p"));
    clickLogin(login.get());
    QCOMPARE(login->result(), 1);
    QCOMPARE(Global().GetUser().IsAdmin, isAdmin);
    QCOMPARE(Global().GetUser().PrimaryGroup, group);
}

void tst_BaseLogin::successfulLogin()
{
    addAccountSet(QStringLiteral("Sales2"), QStringLiteral("sales2"));
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    exec(QStringLiteral("sales"), QStringLiteral("INSERT INTO T_BI_Department VALUES (5, 'D5', '财务部')"));
    exec(QStringLiteral("sales"), QStringLiteral("INSERT INTO T_SYS_User VALUES (10, '0002', '张三', 5, 77, 1, 2, 0, %1)")
                                      .arg(Sql::quoted(EncodeString(QStringLiteral("pw")))));
    exec(QStringLiteral("sales"), QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '1' WHERE FKey = 'Closed';"
                                                 "UPDATE T_SYS_ProFile SET FValue = '2012' WHERE FKey = 'CurrentYear';"
                                                 "UPDATE T_SYS_ProFile SET FValue = '5' WHERE FKey = 'CurrentPeriod';"
                                                 "UPDATE T_SYS_ProFile SET FValue = '星辰贸易' WHERE FKey = 'CompanyName'"));
    {
        auto login = showLogin();
        list(login.get())->setCurrentIndex(list(login.get())->findText(QStringLiteral("Sales|Sales")));
        edit(login.get(), "edtFUser")->setText(QStringLiteral("0002"));
        edit(login.get(), "edtFPassWord")->setText(QStringLiteral("pw"));
        clickLogin(login.get());
        QVERIFY(dialogs().boxes.isEmpty());
        QCOMPARE(login->result(), 1);
    }

    const TZQUser &user = Global().GetUser();
    QCOMPARE(user.Number, QStringLiteral("0002"));
    QCOMPARE(user.Name, QStringLiteral("张三"));
    QCOMPARE(user.UserID, 10);
    QCOMPARE(user.DeptName, QStringLiteral("财务部"));
    QCOMPARE(user.SonID, 77);
    QCOMPARE(user.SonNumber, QString());
    QCOMPARE(user.PrimaryGroupName, QStringLiteral("普通用户组"));
    QCOMPARE(user.OwnBillOnly, true);
    QCOMPARE(Global().GetAccount().Name, QStringLiteral("Sales|Sales"));
    QCOMPARE(Global().GetAccount().Closed, 1);
    QCOMPARE(Global().GetAccount().CurrentYear, 2012);
    QCOMPARE(Global().GetAccount().CurrentPeriod, 5);
    QCOMPARE(Global().GetCompany().CompanyName, QStringLiteral("星辰贸易"));
    QVERIFY(Global().GetDBAccess()->GetConnected());

    // The packages, in their order, after the data layer the window itself loaded.
    QStringList loaded;
    for (const QString &path : Global().packages().loaded())
        loaded << QFileInfo(path).fileName();
    QCOMPARE(loaded, QStringList({"ZQDB.BPL", "ZQCache.BPL", "ZQCacheMgr.BPL", "ZQBillCommon.BPL", "ZQBusinessMgr.BPL"}));
    QVERIFY(Global().GetCacheService());

    // The next start offers the same user and account set again.
    auto next = showLogin();
    QCOMPARE(edit(next.get(), "edtFUser")->text(), QStringLiteral("0002"));
    QCOMPARE(list(next.get())->currentText(), QStringLiteral("Sales|Sales"));
}

// Passwords an earlier version stored: the user still signs in with the one they had, and an
// administrator is told once what is left to rewrite.
void tst_BaseLogin::earlierFormPasswords_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("administrator") << 1 << QStringLiteral("pw-9") << true;
    QTest::newRow("user") << 2 << QStringLiteral("pw-9") << true;
    // Same length, so the same keystream in the earlier form: still no way in.
    QTest::newRow("wrong password") << 1 << QStringLiteral("pw-8") << false;
}

void tst_BaseLogin::earlierFormPasswords()
{
    QFETCH(int, group);
    QFETCH(QString, typed);
    QFETCH(bool, signedIn);
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    const StringCodec codec(Global().GetConfiguration().siteKey());
    exec(QStringLiteral("sales"),
         Sql::Users::insertStatement(10,
                                     QStringLiteral("0010"),
                                     QStringLiteral("x"),
                                     group,
                                     codec.encodeLegacy(QStringLiteral("pw-9"))));
    exec(QStringLiteral("sales"),
         Sql::Users::insertStatement(11,
                                     QStringLiteral("0011"),
                                     QStringLiteral("y"),
                                     2,
                                     codec.encodeLegacy(QStringLiteral("other"))));
    exec(QStringLiteral("master"),
         QStringLiteral("UPDATE T_SYS_AccountList SET FPassWord = %1")
             .arg(Sql::quoted(codec.encodeLegacy(QStringLiteral("db")))));
    auto login = showLogin();
    list(login.get())->setCurrentIndex(0);
    edit(login.get(), "edtFUser")->setText(QStringLiteral("0010"));
    edit(login.get(), "edtFPassWord")->setText(typed);
    clickLogin(login.get());
    QCOMPARE(login->result(), signedIn ? 1 : 0);
    QStringList hints;
    for (const auto &box : dialogs().boxes)
        hints << box.message;
    if (!signedIn) {
        QCOMPARE(hints, QStringList{QStringLiteral("用户名称或密码不正确，请重新输入！")});
        return;
    }
    QCOMPARE(Global().GetUser().Number, QStringLiteral("0010"));
    if (group == 1) {
        QCOMPARE(hints.size(), 1);
        QVERIFY2(hints[0].contains(QStringLiteral("本账套的 2 个用户密码"))
                     && hints[0].contains(QStringLiteral("账套目录中的 1 个数据库登录密码"))
                     && hints[0].contains(QStringLiteral("tarvo-admin reencode")),
                 qPrintable(hints[0]));
    } else {
        QCOMPARE(hints, QStringList());
    }
}

void tst_BaseLogin::malformedOptionStopsLogin()
{
    addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"));
    exec(QStringLiteral("sales"), QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '2 月' WHERE FKey = 'StartPeriod'"));
    auto login = showLogin();
    list(login.get())->setCurrentIndex(0);
    edit(login.get(), "edtFPassWord")->setText(QStringLiteral("admin"));
    try {
        QMetaObject::invokeMethod(login.get(), "btnLoginClick");
        QFAIL("a malformed option must stop the login");
    } catch (const ZQException &error) {
        QVERIFY2(error.message().contains(QStringLiteral("StartPeriod")) && error.message().contains(QStringLiteral("2 月")),
                 qPrintable(error.message()));
    }
    QCOMPARE(login->result(), 0);
    // The cache package was loaded before the options were read, the business packages not.
    QVERIFY(Global().IsLoaded(Global().GetAppPath() + QStringLiteral("ZQCache.BPL")));
    QVERIFY(!Global().IsLoaded(Global().GetAppPath() + QStringLiteral("ZQCacheMgr.BPL")));

    // Mended, the next click signs in.
    exec(QStringLiteral("sales"), QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '2' WHERE FKey = 'StartPeriod'"));
    clickLogin(login.get());
    QCOMPARE(login->result(), 1);
    QCOMPARE(Global().GetAccount().StartPeriod, 2);
}

// The link as drawn: orange (255, 104, 1) and bold while the mouse is on it, black and regular
// otherwise; the hand cursor over it.
void tst_BaseLogin::linkHover()
{
    auto login = showLogin();
    QVERIFY(QTest::qWaitForWindowExposed(login.get()));
    QLabel *link = login->findChild<QLabel *>(QStringLiteral("lblOption"));
    struct Drawn
    {
        int orange = 0; // pixels of the link's orange
        int black = 0;  // pixels of black text
        int ink = 0;    // pixels of any text, half-covered edges included
    };
    const auto drawn = [link] {
        const QImage image = link->grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        Drawn seen;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 70 && c.green() < 140 && c.blue() < 60)
                    ++seen.orange;
                else if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                    ++seen.black;
                if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                        + qAbs(c.blue() - background.blue()) > 120)
                    ++seen.ink;
            }
        }
        return seen;
    };
    const QPoint outside = link->mapTo(login.get(), QPoint(-30, -30));
    QTest::mouseMove(login.get(), outside);
    const Drawn plain = drawn();
    QCOMPARE(plain.orange, 0);
    QVERIFY(plain.black > 10);

    QTest::mouseMove(link, link->rect().center());
    QTRY_VERIFY(link->underMouse());
    const Drawn pointed = drawn();
    QVERIFY2(pointed.orange > 10, qPrintable(QString::number(pointed.orange)));
    QCOMPARE(pointed.black, 0);
    QVERIFY2(pointed.ink > plain.ink * 11 / 10, // bold strokes
             qPrintable(QStringLiteral("%1 against %2").arg(pointed.ink).arg(plain.ink)));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseMove(login.get(), outside);
    QTRY_VERIFY(!link->underMouse());
    const Drawn again = drawn();
    QCOMPARE(again.orange, 0);
    QCOMPARE(again.ink, plain.ink);
}

void tst_BaseLogin::optionLinkOpensOnPrimaryButtonOnly_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void tst_BaseLogin::optionLinkOpensOnPrimaryButtonOnly()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, opens);
    auto login = showLogin();
    int opened = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (auto dialog = qobject_cast<TfrmSYS_BaseAccount *>(QApplication::activeModalWidget())) {
            ++opened;
            dialog->reject();
        }
    });
    watcher.start(10);
    QTest::mouseClick(login->findChild<QLabel *>(QStringLiteral("lblOption")), button);
    QCOMPARE(opened, opens ? 1 : 0);
}

QTEST_MAIN(tst_BaseLogin)
#include "tst_baselogin.moc"
