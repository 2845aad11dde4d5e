// "账套选项" (module 1001, TfrmSYS_AccountOption of "ZQBusinessMgr.BPL"), opened as the main
// window's menu opens it and driven through its fields on a real account set.
#include "BusinessFixture.h"
#include "WidgetDriver.h"

#include "FormManager.h"
#include "ModuleManager.h"
#include "ZQConfiguration.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

using Tarvo::DataSet;

using namespace WidgetDriver;

namespace {

QString fieldName(const QString &category, const QString &key)
{
    return QStringLiteral("edt%1_%2").arg(category, key);
}

// Forwards to the real data-access layer, except that a batch statement containing `failOn`
// fails as a refused statement would.
class FailingDBAccess final : public IDBAccess
{
public:
    FailingDBAccess(std::shared_ptr<IDBAccess> inner, QString failOn)
        : m_inner(std::move(inner))
        , m_failOn(std::move(failOn))
    {}

    Tarvo::Result<> SetAccountID(int id) override { return m_inner->SetAccountID(id); }
    bool GetConnected() const override { return m_inner->GetConnected(); }
    Tarvo::Result<> SetConnected(bool connected) override { return m_inner->SetConnected(connected); }
    void SetConnectionString(const QString &text) override { m_inner->SetConnectionString(text); }
    TZQChannel GetChannel() const override { return m_inner->GetChannel(); }
    QDateTime GetDateTime() override { return m_inner->GetDateTime(); }
    void OpenDataSet(DataSet &dataSet, const QString &sql) override { m_inner->OpenDataSet(dataSet, sql); }
    Tarvo::Result<> ExecuteBatch(const QStringList &batches) override
    {
        for (const QString &batch : batches) {
            if (batch.contains(m_failOn))
                return Tarvo::failure(QStringLiteral("磁盘已满"));
            if (const auto executed = m_inner->ExecuteBatch({batch}); !executed)
                return executed;
        }
        return {};
    }
    // The real transaction, up to the poisoned statement, which the database then refuses.
    Tarvo::Result<> ExecuteInTransaction(const QStringList &batches) override
    {
        const auto poisoned = std::find_if(batches.begin(), batches.end(),
                                           [this](const QString &batch) { return batch.contains(m_failOn); });
        if (poisoned == batches.end())
            return m_inner->ExecuteInTransaction(batches);
        QStringList sent(batches.begin(), poisoned);
        sent << QStringLiteral("SELECT * FROM no_such_table");
        if (m_inner->ExecuteInTransaction(sent))
            return Tarvo::failure(QStringLiteral("the database took a refused statement"));
        return Tarvo::failure(QStringLiteral("磁盘已满"));
    }
    TAccounts GetAccounts() override { return m_inner->GetAccounts(); }
    QVariant GetValue(const QString &sql) override { return m_inner->GetValue(sql); }
    QString dateLiteral(const QDate &date) const override { return m_inner->dateLiteral(date); }

private:
    std::shared_ptr<IDBAccess> m_inner;
    QString m_failOn;
};

} // namespace

class tst_AccountOption : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsStoredOptions();
    void savesChangedOption_data();
    void savesChangedOption();
    void savesIcAndGeneralTogether();
    void insertsMissingOption();
    void refusesNonIntegerIcValue_data();
    void refusesNonIntegerIcValue();
    void nonAdministratorCannotSave();
    void failedSaveWritesNothing();
    void unreadOptionsAreNotSaved();
    void unsavedChangesAskBeforeClosing_data();
    void unsavedChangesAskBeforeClosing();

private:
    QWidget *open();
    static QVariant stored(const QString &category, const QString &key)
    {
        return BusinessFixture::value(
            QStringLiteral("SELECT FValue FROM T_SYS_ProFile WHERE FCategory = %1 AND FKey = %2")
                .arg(Tarvo::Sql::quoted(category), Tarvo::Sql::quoted(key)));
    }
    RecordingDialogService &boxes() const { return **m_boxes; }

    std::unique_ptr<BusinessFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_boxes;
    QList<QPointer<QWidget>> m_windows;
};

void tst_AccountOption::init()
{
    m_fixture = std::make_unique<BusinessFixture>();
    QVERIFY2(m_fixture->ready(), qPrintable(m_fixture->error()));
    m_boxes = std::make_unique<ScopedDialogRecorder>();
}

void tst_AccountOption::cleanup()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    m_boxes.reset();
    m_fixture.reset();
}

QWidget *tst_AccountOption::open()
{
    const int id = 1001;
    if (TZQModuleItem *module = ZQModuleMgr().GetValue(id); module && !module->Loaded())
        module->Load();
    QWidget *window = ZQFormMgr().CreateForm(ZQModuleMgr().GetValue(id, QStringLiteral("BL")), nullptr,
                                             {{QStringLiteral("BillID"), id}}, fsNormal);
    m_windows << window;
    return window;
}

void tst_AccountOption::showsStoredOptions()
{
    QWidget *window = open();
    QCOMPARE(window->windowTitle(), QStringLiteral("账套选项"));
    QCOMPARE(field(window, fieldName(QStringLiteral("IC"), QStringLiteral("QtyDigitCount")))->text(),
             QStringLiteral("2"));
    QCOMPARE(field(window, fieldName(QStringLiteral("IC"), QStringLiteral("StartYear")))->text(),
             QString::number(QDate::currentDate().year()));
    QCOMPARE(field(window, fieldName(QStringLiteral("General"), QStringLiteral("CompanyName")))->text(),
             QStringLiteral("Sales"));
    QLineEdit *version = field(window, fieldName(QStringLiteral("SYSTEM"), QStringLiteral("VERSION")));
    QCOMPARE(version->text(), Global().GetConfiguration().GetVersion());
    QVERIFY(version->isReadOnly());
    QVERIFY(!field(window, fieldName(QStringLiteral("IC"), QStringLiteral("NegBalance")))->isReadOnly());
    QVERIFY(control<QPushButton>(window, QStringLiteral("btnSave"))->isEnabled());
    QVERIFY(boxes().boxes.isEmpty());
}

void tst_AccountOption::savesChangedOption_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("IC flag") << QStringLiteral("IC") << QStringLiteral("NegBalance")
                             << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("IC number with blanks") << QStringLiteral("IC") << QStringLiteral("ListMaxRows")
                                           << QStringLiteral(" 500 ") << QStringLiteral("500");
    QTest::newRow("IC negative number") << QStringLiteral("IC") << QStringLiteral("OtherDigitCount")
                                        << QStringLiteral("-1") << QStringLiteral("-1");
    QTest::newRow("IC leading zeros") << QStringLiteral("IC") << QStringLiteral("LogClearDay")
                                      << QStringLiteral("007") << QStringLiteral("7");
    QTest::newRow("General Chinese text")
        << QStringLiteral("General") << QStringLiteral("CompanyName")
        << QStringLiteral("塔沃贸易有限公司") << QStringLiteral("塔沃贸易有限公司");
    QTest::newRow("General text with quotes")
        << QStringLiteral("General") << QStringLiteral("CompanyAddress")
        << QStringLiteral("O'Brien 路 1 号 'A' 座") << QStringLiteral("O'Brien 路 1 号 'A' 座");
    QTest::newRow("General emptied") << QStringLiteral("General") << QStringLiteral("CompanyName")
                                     << QString() << QString();
}

void tst_AccountOption::savesChangedOption()
{
    QFETCH(QString, category);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    QWidget *window = open();
    replaceText(field(window, fieldName(category, key)), typed);
    click(window, QStringLiteral("btnSave"));

    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("账套选项已保存，重新登录后生效。")});
    QCOMPARE(stored(category, key).toString(), expected);
    QCOMPARE(field(window, fieldName(category, key))->text(), expected);
    // Nothing else moved.
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("QtyDigitCount")).toString(), QStringLiteral("2"));
    QCOMPARE(BusinessFixture::value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_ProFile WHERE FKey = %1")
                                        .arg(Tarvo::Sql::quoted(key)))
                 .toInt(),
             1);
}

void tst_AccountOption::savesIcAndGeneralTogether()
{
    QWidget *window = open();
    replaceText(field(window, fieldName(QStringLiteral("IC"), QStringLiteral("PriceDigitCount"))),
                QStringLiteral("4"));
    replaceText(field(window, fieldName(QStringLiteral("General"), QStringLiteral("TaxNum"))),
                QStringLiteral("91310000MA1K"));
    click(window, QStringLiteral("btnSave"));
    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("账套选项已保存，重新登录后生效。")});

    // A window opened afterwards reads both back.
    QWidget *again = open();
    QCOMPARE(field(again, fieldName(QStringLiteral("IC"), QStringLiteral("PriceDigitCount")))->text(),
             QStringLiteral("4"));
    QCOMPARE(field(again, fieldName(QStringLiteral("General"), QStringLiteral("TaxNum")))->text(),
             QStringLiteral("91310000MA1K"));

    // Saving again without a change writes nothing and says so.
    click(again, QStringLiteral("btnSave"));
    QCOMPARE(messages(boxes()).last(), QStringLiteral("没有需要保存的修改。"));
}

void tst_AccountOption::insertsMissingOption()
{
    QVERIFY(BusinessFixture::execute({QStringLiteral(
        "DELETE FROM T_SYS_ProFile WHERE FCategory = 'IC' AND FKey IN ('ZeroQty', 'NegBalance')")}));
    QWidget *window = open();
    QLineEdit *zeroQty = field(window, fieldName(QStringLiteral("IC"), QStringLiteral("ZeroQty")));
    QVERIFY(zeroQty->text().isEmpty());
    QVERIFY(!zeroQty->placeholderText().isEmpty());

    // One missing option gets a value, the other stays missing.
    typeText(zeroQty, QStringLiteral("1"));
    click(window, QStringLiteral("btnSave"));
    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("账套选项已保存，重新登录后生效。")});
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("ZeroQty")).toString(), QStringLiteral("1"));
    QCOMPARE(BusinessFixture::value(
                 QStringLiteral("SELECT COUNT(*) FROM T_SYS_ProFile WHERE FKey = 'NegBalance'"))
                 .toInt(),
             0);
}

void tst_AccountOption::refusesNonIntegerIcValue_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("decimal") << QStringLiteral("1.5");
    QTest::newRow("emptied") << QString();
    QTest::newRow("hexadecimal") << QStringLiteral("0x10");
    QTest::newRow("beyond int") << QStringLiteral("99999999999");
    QTest::newRow("full-width digit") << QStringLiteral("１");
}

void tst_AccountOption::refusesNonIntegerIcValue()
{
    QFETCH(QString, typed);

    QWidget *window = open();
    auto pages = control<QTabWidget>(window, QStringLiteral("pcOptions"));
    QLineEdit *negBalance = field(window, fieldName(QStringLiteral("IC"), QStringLiteral("NegBalance")));
    QLineEdit *company = field(window, fieldName(QStringLiteral("General"), QStringLiteral("CompanyName")));
    replaceText(negBalance, typed);
    pages->setCurrentIndex(1);
    replaceText(company, QStringLiteral("新公司"));
    click(window, QStringLiteral("btnSave"));

    QCOMPARE(messages(boxes()),
             QStringList{QStringLiteral("“允许负库存（1 是，0 否）”必须是整数，请改正后再保存。")});
    // Nothing written, not even the valid change; everything typed is still there.
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("NegBalance")).toString(), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("General"), QStringLiteral("CompanyName")).toString(),
             QStringLiteral("Sales"));
    QCOMPARE(negBalance->text(), typed);
    QCOMPARE(company->text(), QStringLiteral("新公司"));
    // The user is taken to the field.
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(window->focusWidget(), negBalance);
}

void tst_AccountOption::nonAdministratorCannotSave()
{
    QVERIFY(BusinessFixture::execute({Tarvo::Sql::Users::insertStatement(
        10, QStringLiteral("0002"), QStringLiteral("张三"), 2, EncodeString(QStringLiteral("pw")))}));
    QVERIFY(BusinessFixture::signIn(QStringLiteral("0002"), QStringLiteral("pw")));
    QVERIFY(!Global().GetUser().IsAdmin);

    QWidget *window = open();
    QLineEdit *negBalance = field(window, fieldName(QStringLiteral("IC"), QStringLiteral("NegBalance")));
    QCOMPARE(negBalance->text(), QStringLiteral("0")); // may look
    QVERIFY(control<QLabel>(window, QStringLiteral("lblNote"))->isVisible());
    QVERIFY(!control<QPushButton>(window, QStringLiteral("btnSave"))->isEnabled());

    replaceText(negBalance, QStringLiteral("1"));
    replaceText(field(window, fieldName(QStringLiteral("General"), QStringLiteral("CompanyName"))),
                QStringLiteral("改名"));
    click(window, QStringLiteral("btnSave"));
    QCOMPARE(negBalance->text(), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("NegBalance")).toString(), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("General"), QStringLiteral("CompanyName")).toString(),
             QStringLiteral("Sales"));
    QVERIFY(boxes().boxes.isEmpty());
}

void tst_AccountOption::failedSaveWritesNothing()
{
    QWidget *window = open();
    Global().SetDBAccess(std::make_shared<FailingDBAccess>(Global().GetDBAccess(),
                                                           QStringLiteral("'CompanyName'")));
    QLineEdit *negBalance = field(window, fieldName(QStringLiteral("IC"), QStringLiteral("NegBalance")));
    QLineEdit *company = field(window, fieldName(QStringLiteral("General"), QStringLiteral("CompanyName")));
    replaceText(negBalance, QStringLiteral("1"));
    replaceText(company, QStringLiteral("新公司"));
    click(window, QStringLiteral("btnSave"));

    QCOMPARE(messages(boxes()),
             QStringList{QStringLiteral("账套选项保存失败，没有任何修改被保存：磁盘已满")});
    // The IC row went out before the failing one and was rolled back with it.
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("NegBalance")).toString(), QStringLiteral("0"));
    QCOMPARE(negBalance->text(), QStringLiteral("1"));
    QCOMPARE(company->text(), QStringLiteral("新公司"));
}

void tst_AccountOption::unreadOptionsAreNotSaved()
{
    Global().GetDBAccess()->SetConnected(false);
    QWidget *window = open();
    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("无法读取账套选项：数据库未连接。")});
    Global().GetDBAccess()->SetConnected(true);

    // Every field looks empty now; saving must not add a second row for each option typed.
    QLineEdit *negBalance = field(window, fieldName(QStringLiteral("IC"), QStringLiteral("NegBalance")));
    typeText(negBalance, QStringLiteral("1"));
    click(window, QStringLiteral("btnSave"));
    QCOMPARE(messages(boxes()).last(), QStringLiteral("账套选项没有读取成功，无法保存。请先重新读取。"));
    QCOMPARE(BusinessFixture::value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_ProFile WHERE FKey = 'NegBalance'"))
                 .toInt(),
             1);

    boxes().answers = {true};
    click(window, QStringLiteral("btnReload"));
    QCOMPARE(negBalance->text(), QStringLiteral("0"));
    replaceText(negBalance, QStringLiteral("1"));
    click(window, QStringLiteral("btnSave"));
    QCOMPARE(messages(boxes()).last(), QStringLiteral("账套选项已保存，重新登录后生效。"));
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("NegBalance")).toString(), QStringLiteral("1"));
}

void tst_AccountOption::unsavedChangesAskBeforeClosing_data()
{
    QTest::addColumn<QString>("typed"); // into NegBalance; empty: nothing changed
    QTest::addColumn<bool>("asTab");
    QTest::addColumn<QString>("closeWith"); // a button of the window, or "frame"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("closes");

    QTest::newRow("unchanged") << QString() << false << QStringLiteral("btnClose") << true << true;
    QTest::newRow("changed, stay") << QStringLiteral("1") << false << QStringLiteral("btnClose") << false
                                   << false;
    QTest::newRow("changed, leave") << QStringLiteral("1") << false << QStringLiteral("btnClose") << true
                                    << true;
    QTest::newRow("malformed, stay") << QStringLiteral("x") << false << QStringLiteral("btnClose")
                                     << false << false;
    QTest::newRow("tab closed by its frame, stay")
        << QStringLiteral("1") << true << QStringLiteral("frame") << false << false;
    QTest::newRow("tab closed by its frame, leave")
        << QStringLiteral("1") << true << QStringLiteral("frame") << true << true;
    QTest::newRow("reread, keep changes") << QStringLiteral("1") << false << QStringLiteral("btnReload")
                                          << false << false;
    QTest::newRow("reread, drop changes") << QStringLiteral("1") << false << QStringLiteral("btnReload")
                                          << true << false;
}

void tst_AccountOption::unsavedChangesAskBeforeClosing()
{
    QFETCH(QString, typed);
    QFETCH(bool, asTab);
    QFETCH(QString, closeWith);
    QFETCH(bool, answer);
    QFETCH(bool, closes);

    QMdiArea area;
    area.setViewMode(QMdiArea::TabbedView);
    area.show();
    ZQFormMgr().setMdiArea(&area);
    ZQModuleMgr().GetValue(1001)->Load();
    QPointer<QWidget> window = ZQFormMgr().CreateForm(QStringLiteral("TfrmSYS_AccountOption"), nullptr,
                                                      {{QStringLiteral("BillID"), 1001}},
                                                      asTab ? fsMDIChild : fsNormal);
    m_windows << window;
    QLineEdit *negBalance = field(window, fieldName(QStringLiteral("IC"), QStringLiteral("NegBalance")));
    if (!typed.isEmpty())
        replaceText(negBalance, typed);

    boxes().answers = {answer};
    if (closeWith == QLatin1String("frame"))
        area.subWindowList().first()->close();
    else
        click(window, closeWith);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(boxes().boxes.size(), typed.isEmpty() ? 0 : 1);
    if (closeWith == QLatin1String("btnReload")) {
        // Stays open either way; only what the fields show depends on the answer.
        QCOMPARE(negBalance->text(), answer ? QStringLiteral("0") : typed);
        return;
    }
    QCOMPARE(!window, closes);
    if (!closes) {
        QCOMPARE(negBalance->text(), typed);
        QCOMPARE(area.subWindowList().size(), asTab ? 1 : 0);
    } else {
        QVERIFY(area.subWindowList().isEmpty());
    }
    QCOMPARE(stored(QStringLiteral("IC"), QStringLiteral("NegBalance")).toString(), QStringLiteral("0"));
}

QTEST_MAIN(tst_AccountOption)
#include "tst_accountoption.moc"
