// "主控台编辑器" (TfrmSYS_Console of "ZQSYS_Console.bpl"), loaded and created as the main window's
// hidden console item does, driven through its controls; what it writes is checked with the
// login's own user query.
#include "BusinessFixture.h"
#include "WidgetDriver.h"

#include "ConsoleLogStatements.h"
#include "FormManager.h"

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

using Tarvo::DialogService;

using namespace WidgetDriver;

class tst_Console : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsUsersAndGroups();
    void rightsFollowTheUsersGroup_data();
    void rightsFollowTheUsersGroup();
    void addsUserWhoCanSignIn_data();
    void addsUserWhoCanSignIn();
    void refusesToAdd_data();
    void refusesToAdd();
    void deletesRestoresAndResetsPassword();
    void refusesToDeleteOwnUser();
    void refusesToRestoreTakenNumber();
    void consoleLogForAdministrators_data();
    void consoleLogForAdministrators();

private:
    QWidget *open(int userId, bool isAdmin = false);
    void addUser(QWidget *window, const QString &number, const QString &name, const QString &group,
                 const QString &password, const QString &confirmation);
    static int userCount()
    {
        return BusinessFixture::value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User")).toInt();
    }
    static QTreeWidget *users(const QWidget *window)
    {
        return control<QTreeWidget>(window, QStringLiteral("tvUsers"));
    }
    RecordingDialogService &boxes() const { return **m_boxes; }

    std::unique_ptr<BusinessFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_boxes;
    QPointer<QWidget> m_window;
    int m_adminId = 0;
};

void tst_Console::init()
{
    m_fixture = std::make_unique<BusinessFixture>();
    QVERIFY2(m_fixture->ready(), qPrintable(m_fixture->error()));
    m_adminId = Global().GetUser().UserID;
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl"));
    m_boxes = std::make_unique<ScopedDialogRecorder>();
}

void tst_Console::cleanup()
{
    delete m_window.data();
    m_boxes.reset();
    m_fixture.reset();
}

QWidget *tst_Console::open(int userId, bool isAdmin)
{
    m_window = ZQFormMgr().CreateForm(QStringLiteral("TfrmSYS_Console"), nullptr,
                                      {{QStringLiteral("UserID"), userId},
                                       {QStringLiteral("IsAdmin"), isAdmin}},
                                      fsNormal);
    return m_window;
}

void tst_Console::addUser(QWidget *window, const QString &number, const QString &name,
                          const QString &group, const QString &password, const QString &confirmation)
{
    replaceText(field(window, QStringLiteral("edtNumber")), number);
    replaceText(field(window, QStringLiteral("edtName")), name);
    auto groups = control<QComboBox>(window, QStringLiteral("cbbGroup"));
    groups->setCurrentIndex(groups->findText(group));
    replaceText(field(window, QStringLiteral("edtPassword")), password);
    replaceText(field(window, QStringLiteral("edtConfirm")), confirmation);
    click(window, QStringLiteral("btnAdd"));
}

void tst_Console::listsUsersAndGroups()
{
    QVERIFY(BusinessFixture::execute(
        {Tarvo::Sql::Users::insertStatement(10, QStringLiteral("0002"), QStringLiteral("张三"), 2, QString()),
         Tarvo::Sql::Users::insertStatement(11, QStringLiteral("0003"), QStringLiteral("李四"), 2, QString()),
         QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FUserID = 11")}));
    QWidget *window = open(m_adminId);

    QCOMPARE(window->windowTitle(), QStringLiteral("主控台编辑器"));
    QCOMPARE(rowsOf(users(window)),
             (QStringList{QStringLiteral("0001|系统管理员|系统管理员组|正常"),
                          QStringLiteral("0002|张三|普通用户组|正常"),
                          QStringLiteral("0003|李四|普通用户组|已删除")}));
    // Deleted users are no members.
    QCOMPARE(rowsOf(control<QTreeWidget>(window, QStringLiteral("tvGroups"))),
             (QStringList{QStringLiteral("系统管理员组|Administrators"),
                          QStringLiteral(">系统管理员|0001"),
                          QStringLiteral("普通用户组|Users"),
                          QStringLiteral(">张三|0002")}));
    auto groups = control<QComboBox>(window, QStringLiteral("cbbGroup"));
    QCOMPARE(groups->count(), 2);
    QCOMPARE(groups->currentText(), QStringLiteral("普通用户组"));
    QVERIFY(boxes().boxes.isEmpty());
}

void tst_Console::rightsFollowTheUsersGroup_data()
{
    QTest::addColumn<QString>("operatorNumber"); // empty: no user
    QTest::addColumn<bool>("isAdmin");
    QTest::addColumn<bool>("canEdit");

    // The main window always passes IsAdmin = false.
    QTest::newRow("administrator from the main window") << QStringLiteral("0001") << false << true;
    QTest::newRow("administrator, IsAdmin") << QStringLiteral("0001") << true << true;
    QTest::newRow("ordinary user") << QStringLiteral("0002") << false << false;
    QTest::newRow("ordinary user, IsAdmin") << QStringLiteral("0002") << true << false;
    QTest::newRow("deleted administrator") << QStringLiteral("0009") << false << false;
    QTest::newRow("nobody") << QString() << false << false;
}

void tst_Console::rightsFollowTheUsersGroup()
{
    QFETCH(QString, operatorNumber);
    QFETCH(bool, isAdmin);
    QFETCH(bool, canEdit);

    QVERIFY(BusinessFixture::execute(
        {Tarvo::Sql::Users::insertStatement(10, QStringLiteral("0002"), QStringLiteral("张三"), 2, QString()),
         Tarvo::Sql::Users::insertStatement(11, QStringLiteral("0009"), QStringLiteral("前任"), 1, QString()),
         QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FUserID = 11")}));
    QWidget *window = open(operatorNumber.isEmpty() ? 0 : BusinessFixture::userId(operatorNumber), isAdmin);
    QVERIFY(selectRow(users(window), QStringLiteral("0002")));

    QCOMPARE(window->property("IsAdmin").toBool(), isAdmin);
    QCOMPARE(control<QGroupBox>(window, QStringLiteral("gbAddUser"))->isEnabled(), canEdit);
    QCOMPARE(control<QGroupBox>(window, QStringLiteral("gbResetPassword"))->isEnabled(), canEdit);
    QCOMPARE(control<QPushButton>(window, QStringLiteral("btnDelete"))->isEnabled(), canEdit);
    QCOMPARE(control<QLabel>(window, QStringLiteral("lblNote"))->text().startsWith(QStringLiteral("您是系统管理员")),
             canEdit);

    // Whatever is clicked, a user who may not edit changes nothing.
    const int before = userCount();
    addUser(window, QStringLiteral("0100"), QStringLiteral("新人"), QStringLiteral("普通用户组"),
            QStringLiteral("pw"), QStringLiteral("pw"));
    QCOMPARE(userCount(), before + (canEdit ? 1 : 0));
    QCOMPARE(BusinessFixture::canSignIn(QStringLiteral("0100"), QStringLiteral("pw")), canEdit);
}

void tst_Console::addsUserWhoCanSignIn_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QString>("password");

    QTest::newRow("ordinary user") << QStringLiteral("0002") << QStringLiteral("张三")
                                   << QStringLiteral("普通用户组") << 2 << QStringLiteral("pw2");
    QTest::newRow("administrator") << QStringLiteral("A-07") << QStringLiteral("王五")
                                   << QStringLiteral("系统管理员组") << 1 << QStringLiteral("密码7");
    QTest::newRow("quotes in number, name and password")
        << QStringLiteral("O'1") << QStringLiteral("O'Neil") << QStringLiteral("普通用户组") << 2
        << QStringLiteral("x'y\"z");
    QTest::newRow("number reused from a deleted user")
        << QStringLiteral("0003") << QStringLiteral("新李四") << QStringLiteral("普通用户组") << 2
        << QStringLiteral("pw3");
}

void tst_Console::addsUserWhoCanSignIn()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(int, groupId);
    QFETCH(QString, password);

    QVERIFY(BusinessFixture::execute(
        {Tarvo::Sql::Users::insertStatement(11, QStringLiteral("0003"), QStringLiteral("李四"), 2, QString()),
         QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FUserID = 11")}));
    QWidget *window = open(m_adminId);
    addUser(window, number, name, group, password, password);

    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("用户“%1”已新增。").arg(number)});
    QVERIFY(BusinessFixture::canSignIn(number, password));
    QVERIFY(!BusinessFixture::canSignIn(number, password + QLatin1Char('x')));
    QVERIFY(BusinessFixture::signIn(number, password));
    QCOMPARE(Global().GetUser().Name, name);
    QCOMPARE(Global().GetUser().PrimaryGroup, groupId);
    QVERIFY(rowsOf(users(window)).contains(QStringLiteral("%1|%2|%3|正常").arg(number, name, group)));
    // The fields are cleared for the next user.
    QVERIFY(field(window, QStringLiteral("edtNumber"))->text().isEmpty());
    QVERIFY(field(window, QStringLiteral("edtPassword"))->text().isEmpty());
}

void tst_Console::refusesToAdd_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");

    QTest::newRow("no number") << QStringLiteral("  ") << QStringLiteral("张三") << QStringLiteral("pw")
                               << QStringLiteral("pw") << QStringLiteral("用户编号不能为空。");
    QTest::newRow("no name") << QStringLiteral("0002") << QString() << QStringLiteral("pw")
                             << QStringLiteral("pw") << QStringLiteral("用户名称不能为空。");
    QTest::newRow("number in use") << QStringLiteral("0001") << QStringLiteral("第二个管理员")
                                   << QStringLiteral("pw") << QStringLiteral("pw")
                                   << QStringLiteral("用户编号“0001”已被使用。");
    QTest::newRow("number of a group") << QStringLiteral("Users") << QStringLiteral("张三")
                                       << QStringLiteral("pw") << QStringLiteral("pw")
                                       << QStringLiteral("用户编号“Users”已被使用。");
    QTest::newRow("passwords differ") << QStringLiteral("0002") << QStringLiteral("张三")
                                      << QStringLiteral("pw") << QStringLiteral("pW")
                                      << QStringLiteral("两次输入的密码不一致！");
    const QString tooLong(192, QLatin1Char('p'));
    QTest::newRow("password too long") << QStringLiteral("0002") << QStringLiteral("张三") << tooLong
                                       << tooLong << QStringLiteral("密码太长，请换一个短一些的密码。");
}

void tst_Console::refusesToAdd()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);

    QWidget *window = open(m_adminId);
    const int before = userCount();
    addUser(window, number, name, QStringLiteral("普通用户组"), password, confirmation);

    QCOMPARE(messages(boxes()), QStringList{message});
    QCOMPARE(boxes().boxes.first().kind, DialogService::Kind::Error);
    QCOMPARE(userCount(), before);
    // Nothing typed is lost.
    QCOMPARE(field(window, QStringLiteral("edtNumber"))->text(), number);
    QCOMPARE(field(window, QStringLiteral("edtName"))->text(), name);
    QCOMPARE(field(window, QStringLiteral("edtPassword"))->text(), password);
}

void tst_Console::deletesRestoresAndResetsPassword()
{
    QWidget *window = open(m_adminId);
    addUser(window, QStringLiteral("0002"), QStringLiteral("张三"), QStringLiteral("普通用户组"),
            QStringLiteral("old"), QStringLiteral("old"));
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("old")));
    boxes().boxes.clear();

    // Deleting asks first; "no" leaves the user.
    QVERIFY(selectRow(users(window), QStringLiteral("0002")));
    boxes().answers = {false};
    click(window, QStringLiteral("btnDelete"));
    QCOMPARE(boxes().boxes.size(), 1);
    QCOMPARE(boxes().boxes.first().kind, DialogService::Kind::Query);
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("old")));

    click(window, QStringLiteral("btnDelete"));
    QVERIFY(!BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("old")));
    QVERIFY(rowsOf(users(window)).contains(QStringLiteral("0002|张三|普通用户组|已删除")));
    QVERIFY(!control<QPushButton>(window, QStringLiteral("btnDelete"))->isEnabled());
    QVERIFY(control<QPushButton>(window, QStringLiteral("btnRestore"))->isEnabled());

    click(window, QStringLiteral("btnRestore"));
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("old")));
    QVERIFY(rowsOf(users(window)).contains(QStringLiteral("0002|张三|普通用户组|正常")));

    QCOMPARE(control<QLabel>(window, QStringLiteral("lblSelectedUser"))->text(), QStringLiteral("0002 张三"));
    typeText(field(window, QStringLiteral("edtResetPassword")), QStringLiteral("新的"));
    typeText(field(window, QStringLiteral("edtResetConfirm")), QStringLiteral("新的"));
    click(window, QStringLiteral("btnResetPassword"));
    QCOMPARE(messages(boxes()).last(), QStringLiteral("用户“0002 张三”的密码已重置。"));
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("新的")));
    QVERIFY(!BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("old")));
    // Nobody else's password moved.
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));
}

void tst_Console::refusesToDeleteOwnUser()
{
    QVERIFY(BusinessFixture::execute({Tarvo::Sql::Users::insertStatement(
        10, QStringLiteral("0002"), QStringLiteral("二号管理员"), 1, EncodeString(QStringLiteral("pw")))}));
    QWidget *window = open(BusinessFixture::userId(QStringLiteral("0002")));
    QVERIFY(selectRow(users(window), QStringLiteral("0002")));
    click(window, QStringLiteral("btnDelete"));
    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("不能删除您自己正在使用的用户。")});
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("pw")));

    // Another administrator may go.
    QVERIFY(selectRow(users(window), QStringLiteral("0001")));
    click(window, QStringLiteral("btnDelete"));
    QVERIFY(!BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));
}

void tst_Console::refusesToRestoreTakenNumber()
{
    QVERIFY(BusinessFixture::execute(
        {Tarvo::Sql::Users::insertStatement(10, QStringLiteral("0002"), QStringLiteral("旧张三"), 2,
                                         EncodeString(QStringLiteral("old"))),
         QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FUserID = 10"),
         Tarvo::Sql::Users::insertStatement(11, QStringLiteral("0002"), QStringLiteral("新张三"), 2,
                                         EncodeString(QStringLiteral("new")))}));
    QWidget *window = open(m_adminId);
    const QList<QTreeWidgetItem *> rows = users(window)->findItems(QStringLiteral("旧张三"), Qt::MatchExactly, 1);
    QCOMPARE(rows.size(), 1);
    QTest::mouseClick(users(window)->viewport(), Qt::LeftButton, {},
                      users(window)->visualItemRect(rows.first()).center());
    click(window, QStringLiteral("btnRestore"));

    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("用户编号“0002”已被其他用户使用，无法恢复。")});
    QVERIFY(!BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("old")));
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0002"), QStringLiteral("new")));
}

void tst_Console::consoleLogForAdministrators_data()
{
    QTest::addColumn<bool>("administrator"); // the signed-in user's own flag
    QTest::addColumn<bool>("isAdmin");       // what the window is opened with
    QTest::addColumn<bool>("listed");

    QTest::newRow("administrator from the main window") << true << false << true;
    QTest::newRow("ordinary user") << false << false << false;
    QTest::newRow("ordinary user, IsAdmin") << false << true << false;
}

void tst_Console::consoleLogForAdministrators()
{
    QFETCH(bool, administrator);
    QFETCH(bool, isAdmin);
    QFETCH(bool, listed);
    namespace ConsoleLog = Tarvo::Sql::ConsoleLog;
    const auto access = Global().GetDBAccess();
    const QString day = access->dateLiteral(QDate(2026, 3, 1));
    ConsoleLog::Entry older{1,
                            QStringLiteral("系统管理员"),
                            QStringLiteral("PC-01"),
                            0,
                            ConsoleLog::startLiteral(day, QTime(9, 0, 5)),
                            1500,
                            3,
                            ConsoleLog::completed(),
                            {},
                            QStringLiteral("查询"),
                            QStringLiteral("SELECT *\nFROM T_SYS_User")};
    ConsoleLog::Entry newer{2,
                            QStringLiteral("张三"),
                            QStringLiteral("PC-02"),
                            0,
                            ConsoleLog::startLiteral(day, QTime(9, 30, 0)),
                            10020,
                            -1,
                            ConsoleLog::stopped(),
                            {},
                            QStringLiteral("执行"),
                            QStringLiteral("DELETE FROM T_Big")};
    QVERIFY(BusinessFixture::execute({ConsoleLog::schema().first(),
                                      ConsoleLog::insertStatement(older),
                                      ConsoleLog::insertStatement(newer)}));
    Global().GetUser().IsAdmin = administrator;

    QWidget *window = open(m_adminId, isAdmin);

    auto *records = window->findChild<QTreeWidget *>(QStringLiteral("tvConsoleLog"));
    QCOMPARE(records != nullptr, listed);
    if (!listed)
        return;
    QCOMPARE(window->findChild<QGroupBox *>(QStringLiteral("gbConsoleLog"))->title(),
             QStringLiteral("SQL执行记录"));
    QCOMPARE(rowsOf(records),
             (QStringList{
                 QStringLiteral(
                     "张三（2）|PC-02|2026-03-01 09:30:00|10020||已停止|执行：DELETE FROM T_Big"),
                 QStringLiteral(
                     "系统管理员（1）|PC-01|2026-03-01 09:00:05|1500|3|完成|查询：SELECT * …")}));
    QVERIFY(boxes().boxes.isEmpty());

    // A new run shows after 刷新.
    ConsoleLog::Entry failed = older;
    failed.outcome = ConsoleLog::failed();
    failed.error = QStringLiteral("no such table: T_X");
    failed.text = QStringLiteral("SELECT 1 FROM T_X");
    QVERIFY(BusinessFixture::execute({ConsoleLog::insertStatement(failed)}));
    click(window, QStringLiteral("btnConsoleLogRefresh"));
    QCOMPARE(records->topLevelItemCount(), 3);
    QCOMPARE(records->topLevelItem(0)->text(5), QStringLiteral("失败：no such table: T_X"));
}

QTEST_MAIN(tst_Console)
#include "tst_console.moc"
