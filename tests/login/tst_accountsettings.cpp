// The account set's options copied into the framework's objects after a login.
#include "AccountSetFixture.h"

#include "AccountSettingsLoader.h"
#include "ZQException.h"

using Tarvo::DataSet;
using Tarvo::ZQException;

namespace AccountSettingsLoader = Tarvo::Login::AccountSettingsLoader;

class tst_AccountSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void currentPeriodFollowsClosed_data();
    void currentPeriodFollowsClosed();
    void missingKeysKeepPreviousValues();
    void keysAreSpelledExactly();
    void otherCategoriesAreNotRead();
    void firstOfTwinRowsWins();
    void companyTexts();
    void malformedValueNamesKeyAndValue_data();
    void malformedValueNamesKeyAndValue();

private:
    void exec(const QString &sql)
    {
        const auto executed = m_db->ExecuteBatch({sql});
        QVERIFY2(executed, qPrintable(Tarvo::errorOf(executed)));
    }
    void setOption(const QString &key, const QString &value)
    {
        exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '%1' WHERE FCategory = 'IC' AND FKey = '%2'").arg(value, key));
    }

    std::unique_ptr<AccountSetFixture> m_fixture;
    std::shared_ptr<IDBAccess> m_db;
    DataSet m_adsTemp;
};

void tst_AccountSettings::init()
{
    m_fixture = std::make_unique<AccountSetFixture>();
    QString error;
    QVERIFY2(m_fixture->createSales(&error), qPrintable(error));
    m_db = m_fixture->connect();
}

void tst_AccountSettings::cleanup()
{
    m_db.reset();
    m_fixture.reset();
}

void tst_AccountSettings::currentPeriodFollowsClosed_data()
{
    QTest::addColumn<QString>("closed");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("period");
    QTest::newRow("opened") << "1" << 2012 << 5;
    QTest::newRow("not opened") << "0" << 0 << 0;
    QTest::newRow("other value counts as opened") << "2" << 2012 << 5;
}

void tst_AccountSettings::currentPeriodFollowsClosed()
{
    QFETCH(QString, closed);
    QFETCH(int, year);
    QFETCH(int, period);
    setOption(QStringLiteral("Closed"), closed);
    setOption(QStringLiteral("CurrentYear"), QStringLiteral("2012"));
    setOption(QStringLiteral("CurrentPeriod"), QStringLiteral("5"));
    Global().GetAccount().CurrentYear = 1999;
    AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
    QCOMPARE(Global().GetAccount().Closed, closed.toInt());
    QCOMPARE(Global().GetAccount().CurrentYear, year);
    QCOMPARE(Global().GetAccount().CurrentPeriod, period);
}

void tst_AccountSettings::missingKeysKeepPreviousValues()
{
    exec(QStringLiteral("DELETE FROM T_SYS_ProFile WHERE FCategory = 'IC'"));
    TZQAccount &account = Global().GetAccount();
    account.StartYear = 2020;
    account.CurrentYear = 2021;
    account.CurrentPeriod = 3;
    Global().GetOperation().ListMaxRows = 77;
    AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
    QCOMPARE(account.StartYear, 2020);
    QCOMPARE(Global().GetOperation().ListMaxRows, 77);
    QCOMPARE(account.Closed, 0);
    QCOMPARE(account.CurrentYear, 0);
    QCOMPARE(account.CurrentPeriod, 0);
}

void tst_AccountSettings::keysAreSpelledExactly()
{
    setOption(QStringLiteral("ListRowHight"), QStringLiteral("33"));
    exec(QStringLiteral("INSERT INTO T_SYS_ProFile VALUES ('IC', 'ListRowHeight', '44')"));
    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '6222' WHERE FKey = 'CompanyBankAccout'"));
    exec(QStringLiteral("INSERT INTO T_SYS_ProFile VALUES ('General', 'CompanyBankAccount', 'wrong')"));
    AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
    AccountSettingsLoader::LoadGeneralSettings(*m_db, m_adsTemp);
    QCOMPARE(Global().GetOperation().ListRowHight, 33);
    QCOMPARE(Global().GetCompany().CompanyBankAccout, QStringLiteral("6222"));

    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FKey = 'listrowhight' WHERE FKey = 'ListRowHight'"));
    Global().GetOperation().ListRowHight = 1;
    AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
    QCOMPARE(Global().GetOperation().ListRowHight, 1); // another spelling is another key
}

void tst_AccountSettings::otherCategoriesAreNotRead()
{
    exec(QStringLiteral("DELETE FROM T_SYS_ProFile WHERE FCategory = 'IC' AND FKey = 'NegBalance'"));
    exec(QStringLiteral("INSERT INTO T_SYS_ProFile VALUES ('SYSTEM', 'NegBalance', '9')"));
    exec(QStringLiteral("INSERT INTO T_SYS_ProFile VALUES ('SYSTEM', 'CompanyPhone', '110')"));
    Global().GetBusinessInfo().NegBalance = 4;
    AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
    AccountSettingsLoader::LoadGeneralSettings(*m_db, m_adsTemp);
    QCOMPARE(Global().GetBusinessInfo().NegBalance, 4);
    QCOMPARE(Global().GetCompany().CompanyPhone, QString());
}

void tst_AccountSettings::firstOfTwinRowsWins()
{
    exec(QStringLiteral("DELETE FROM T_SYS_ProFile WHERE FKey = 'QtyDigitCount'"));
    exec(QStringLiteral("INSERT INTO T_SYS_ProFile VALUES ('IC', 'QtyDigitCount', '3')"));
    exec(QStringLiteral("INSERT INTO T_SYS_ProFile VALUES ('IC', 'QtyDigitCount', '6')"));
    AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
    QCOMPARE(Global().GetBusinessInfo().QtyDigitCount, 3);
}

void tst_AccountSettings::companyTexts()
{
    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = NULL WHERE FKey = 'CompanyFax'"));
    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = ' 上海 O''Neil 路 ' WHERE FKey = 'CompanyAddress'"));
    Global().GetCompany().CompanyFax = QStringLiteral("old");
    AccountSettingsLoader::LoadGeneralSettings(*m_db, m_adsTemp);
    QCOMPARE(Global().GetCompany().CompanyFax, QString());
    QCOMPARE(Global().GetCompany().CompanyAddress, QStringLiteral(" 上海 O'Neil 路 "));
    QCOMPARE(Global().GetCompany().CompanyName, QStringLiteral("Sales"));
}

void tst_AccountSettings::malformedValueNamesKeyAndValue_data()
{
    QTest::addColumn<QString>("value"); // SQL literal
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << "'abc'" << "abc";
    QTest::newRow("empty") << "''" << "";
    QTest::newRow("NULL") << "NULL" << "NULL";
    QTest::newRow("decimal") << "'1.5'" << "1.5";
}

void tst_AccountSettings::malformedValueNamesKeyAndValue()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = %1 WHERE FKey = 'ZeroQty'").arg(value));
    Global().GetOperation().ListMaxRows = -1;
    try {
        AccountSettingsLoader::LoadICSettings(*m_db, m_adsTemp);
        QFAIL("a malformed value must stop the loading");
    } catch (const ZQException &error) {
        QVERIFY2(error.message().contains(QStringLiteral("ZeroQty")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("“%1”").arg(shown)), qPrintable(error.message()));
    }
    QCOMPARE(Global().GetOperation().ListMaxRows, -1); // the steps after it did not run
}

QTEST_GUILESS_MAIN(tst_AccountSettings)
#include "tst_accountsettings.moc"
