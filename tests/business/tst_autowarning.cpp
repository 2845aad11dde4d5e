// "自动预警" (module 1009, TfrmSYS_AutoWarning of "ZQBusinessMgr.BPL") on a real account set:
// what it lists for a new account set and after each kind of problem, picked up by "刷新".
#include "BusinessFixture.h"
#include "WidgetDriver.h"

#include "FormManager.h"
#include "ModuleManager.h"

#include <QPointer>

using namespace WidgetDriver;

class tst_AutoWarning : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newAccountSet();
    void findsProblems_data();
    void findsProblems();

private:
    QWidget *open();

    std::unique_ptr<BusinessFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_boxes;
    QPointer<QWidget> m_window;
};

void tst_AutoWarning::init()
{
    m_fixture = std::make_unique<BusinessFixture>();
    QVERIFY2(m_fixture->ready(), qPrintable(m_fixture->error()));
    m_boxes = std::make_unique<ScopedDialogRecorder>();
}

void tst_AutoWarning::cleanup()
{
    delete m_window.data();
    QVERIFY((*m_boxes)->boxes.isEmpty());
    m_boxes.reset();
    m_fixture.reset();
}

QWidget *tst_AutoWarning::open()
{
    const int id = 1009;
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(id); module && !module->Loaded())
        module->Load();
    m_window = ZQFormMgr().CreateForm(ZQModuleMgr().GetValue(id, QStringLiteral("BL")), nullptr,
                                      {{QStringLiteral("BillID"), id}}, fsNormal);
    return m_window;
}

void tst_AutoWarning::newAccountSet()
{
    QWidget *window = open();
    QCOMPARE(window->windowTitle(), QStringLiteral("自动预警"));
    QCOMPARE(rowsOf(control<QTreeWidget>(window, QStringLiteral("lvWarnings"))),
             (QStringList{QStringLiteral("提示|账套|账套尚未开账，业务单据暂时不能使用。"),
                          QStringLiteral("提示|用户|用户“0001 系统管理员”没有所属部门。")}));
    QCOMPARE(control<QLabel>(window, QStringLiteral("lblSummary"))->text(), QStringLiteral("共 2 条预警。"));
}

void tst_AutoWarning::findsProblems_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("rows");

    const QString notOpened = QStringLiteral("提示|账套|账套尚未开账，业务单据暂时不能使用。");
    const QString adminWithoutDepartment = QStringLiteral("提示|用户|用户“0001 系统管理员”没有所属部门。");
    const QString openAccountSet = QStringLiteral(
        "UPDATE T_SYS_ProFile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'Closed'");
    const QString giveAdminDepartment = QStringLiteral(
        "INSERT INTO T_BI_Department (FItemID, FNumber, FName) VALUES (5, '01', N'销售部')");
    const QString adminInDepartment = QStringLiteral("UPDATE T_SYS_User SET FDeptID = 5 WHERE FNumber = '0001'");

    QTest::newRow("malformed option, listed first")
        << QStringList{QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '2O26' WHERE FCategory = 'IC' "
                                      "AND FKey = 'CurrentYear'")}
        << QStringList{QStringLiteral("错误|账套选项|“当前年度”（IC/CurrentYear）的值“2O26”不是整数，"
                                      "下次登录可能失败。请在账套选项中改正。"),
                       notOpened, adminWithoutDepartment};
    QTest::newRow("NULL option is read as 0")
        << QStringList{QStringLiteral("UPDATE T_SYS_ProFile SET FValue = NULL WHERE FCategory = 'IC' "
                                      "AND FKey = 'ZeroQty'")}
        << QStringList{notOpened, adminWithoutDepartment};
    QTest::newRow("account set opened, administrator in a department")
        << QStringList{openAccountSet, giveAdminDepartment, adminInDepartment} << QStringList();
    QTest::newRow("department that does not exist")
        << QStringList{openAccountSet, adminInDepartment} << QStringList{adminWithoutDepartment};
    QTest::newRow("user without password")
        << QStringList{openAccountSet, giveAdminDepartment, adminInDepartment,
                       Tarvo::Sql::Users::insertStatement(10, QStringLiteral("0002"), QStringLiteral("张三"), 2,
                                                       QString()),
                       QStringLiteral("UPDATE T_SYS_User SET FDeptID = 5 WHERE FNumber = '0002'")}
        << QStringList{QStringLiteral("警告|用户|用户“0002 张三”没有设置密码。")};
    QTest::newRow("deleted users and groups do not count")
        << QStringList{openAccountSet, giveAdminDepartment, adminInDepartment,
                       Tarvo::Sql::Users::insertStatement(10, QStringLiteral("0002"), QStringLiteral("张三"), 2,
                                                       QString()),
                       QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FNumber = '0002'")}
        << QStringList();
}

void tst_AutoWarning::findsProblems()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, rows);

    QWidget *window = open();
    QVERIFY(BusinessFixture::execute(statements));
    click(window, QStringLiteral("btnRefresh"));
    QCOMPARE(rowsOf(control<QTreeWidget>(window, QStringLiteral("lvWarnings"))), rows);
    QCOMPARE(control<QLabel>(window, QStringLiteral("lblSummary"))->text(),
             rows.isEmpty() ? QStringLiteral("没有需要处理的预警。")
                            : QStringLiteral("共 %1 条预警。").arg(rows.size()));
}

QTEST_MAIN(tst_AutoWarning)
#include "tst_autowarning.moc"
