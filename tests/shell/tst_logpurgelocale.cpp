// The log purge that closing the main window runs, under the date conventions of many places:
// day-first (de_DE, en_GB), month-first (en_US) and year-first (zh_CN, ja_JP) locales, each as
// Qt's default locale and as the system locale, with its own short date format and with short
// formats of two-digit years. A user signs in through the login window, the main window opens
// and is closed as a user closes it; rows dated just before, at and just after the cutoff show
// that the purge deletes what is older than the cutoff day and nothing newer.
//
// Two engines: purgeOnEmbeddedEngine on SQLite files, purgeOnSqlServer on the T-SQL server of
// TARVO_TEST_SQLSERVER (there the session's DATEFORMAT varies too); the second skips without it.
#include "../sqlserver/ServerInstallation.h"
#include "../sqlserver/TestServer.h"
#include "Installation.h"
#include "RecordingDialogService.h"
#include "ResultVerify.h"
#include "WidgetDriver.h"

#include "ShellForms.h"
#include "uMain.h"
#include "ufrmSYS_BaseLogin.h"

#include "DBAccess.h"
#include "DatabaseConnection.h"
#include "EmbeddedConnection.h"
#include "FormManager.h"
#include "OdbcConnection.h"
#include "ShellStatements.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

#include <QtCore/private/qlocale_p.h>

using namespace Tarvo;
using namespace WidgetDriver;

namespace {

// The system locale as a workstation set up for `name` reports it, with `shortDate` as its short
// date format when given (as a user may choose one in the desktop's settings). Installed for as
// long as the object lives; Qt's own system locale comes back after it.
class WorkstationLocale final : public QSystemLocale
{
public:
    WorkstationLocale(const QString &name, const QString &shortDate)
        : m_locale(name)
        , m_shortDate(shortDate)
    {}

    QVariant query(QueryType type, QVariant in) const override
    {
        switch (type) {
        case LanguageId:
            return uint(m_locale.language());
        case TerritoryId:
            return uint(m_locale.territory());
        case ScriptId:
            return uint(m_locale.script());
        case UILanguages:
            return QStringList{m_locale.bcp47Name()};
        case DateFormatShort:
            return m_shortDate.isEmpty() ? QVariant() : m_shortDate;
        case DateToStringShort:
            return m_shortDate.isEmpty() ? QVariant() : in.toDate().toString(m_shortDate);
        case DateTimeFormatShort:
            return m_shortDate.isEmpty() ? QVariant() : m_shortDate + QStringLiteral(" HH:mm");
        case DateTimeToStringShort:
            return m_shortDate.isEmpty()
                       ? QVariant()
                       : in.toDateTime().toString(m_shortDate + QStringLiteral(" HH:mm"));
        default:
            return QVariant();
        }
    }

    QLocale fallbackLocale() const override { return m_locale; }

private:
    QLocale m_locale;
    QString m_shortDate;
};

// The rows the test writes, by their FLog, and whether the purge must keep them. The cutoff is
// the first moment of the cutoff day (today on the database server's clock, less the days kept).
struct Dated
{
    const char *log;
    int dayFromCutoff;
    QTime time;
    bool kept;
};
const Dated kRows[] = {
    {"purge-a-day-before", -1, QTime(0, 0), false},
    {"purge-just-before", -1, QTime(23, 59, 59, 997), false},
    {"purge-at-the-cutoff", 0, QTime(0, 0), true},
    {"purge-just-after", 0, QTime(0, 0, 0, 3), true},
    {"purge-a-day-after", 1, QTime(0, 0), true},
    {"purge-days-after", 5, QTime(12, 0), true},
};
constexpr int kKeepDays = 7;

// Where the purge runs: an installation signed in to an account set, and a connection of the
// test's own to that account set's database.
class PurgeSite
{
public:
    virtual ~PurgeSite() = default;
    virtual QString entry() const = 0;
    virtual QString userNumber() const = 0;
    virtual QString password() const = 0;
    virtual Database::DatabaseConnection &check() = 0;
    // A date and time as this engine reads it whatever the session's settings.
    virtual QString stamp(const QDateTime &moment) const = 0;
};

class EmbeddedSite final : public PurgeSite
{
public:
    explicit EmbeddedSite(QString *error)
    {
        if (!Installation::addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"), error))
            return;
        m_check = std::make_unique<Database::EmbeddedConnection>(
            Global().GetConfiguration().dataFolder());
        Database::ConnectionSettings sales;
        sales.database = QStringLiteral("sales");
        *error = errorOf(m_check->open(sales));
    }
    QString entry() const override { return QStringLiteral("Sales|Sales"); }
    QString userNumber() const override { return QStringLiteral("0001"); }
    QString password() const override { return QStringLiteral("admin"); }
    Database::DatabaseConnection &check() override { return *m_check; }
    QString stamp(const QDateTime &moment) const override
    {
        // How the engine stores getdate(): ISO text, which compares as dates do.
        return QLatin1Char('\'') + moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
               + QLatin1Char('\'');
    }

private:
    Installation m_installation;
    std::unique_ptr<Database::EmbeddedConnection> m_check;
};

class SqlServerSite final : public PurgeSite
{
public:
    SqlServerSite(const TestServer &server, QString *error)
        : m_installation(server)
        , m_database(TestServer::uniqueName(QStringLiteral("tarvo_purge")))
        , m_accountSet(QStringLiteral("清理测试") + m_database.right(12))
    {
        if (!m_installation.createAccountSet(m_accountSet, m_database, error))
            return;
        m_created = true;
        m_check = std::make_unique<Database::OdbcConnection>(Global().GetConfiguration());
        *error = errorOf(m_check->open(server.settings(m_database)));
    }
    ~SqlServerSite() override
    {
        m_check.reset();
        QString error;
        if (m_created && !m_installation.removeAccountSet(m_accountSet, &error))
            qWarning().noquote() << "account set left on the test server:" << error;
    }
    QString entry() const override { return m_accountSet + QLatin1Char('|') + m_accountSet; }
    QString userNumber() const override { return QStringLiteral("0001"); }
    QString password() const override { return QStringLiteral("admin"); }
    Database::DatabaseConnection &check() override { return *m_check; }
    QString stamp(const QDateTime &moment) const override
    {
        // The unseparated form, read the same under every language and DATEFORMAT.
        return QLatin1Char('\'') + moment.toString(QStringLiteral("yyyyMMdd HH:mm:ss.zzz"))
               + QLatin1Char('\'');
    }

private:
    ServerInstallation m_installation;
    QString m_database;
    QString m_accountSet;
    bool m_created = false;
    std::unique_ptr<Database::OdbcConnection> m_check;
};

} // namespace

class tst_LogPurgeLocale : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cleanupTestCase();

    void purgeOnEmbeddedEngine_data() { localeTable(false); }
    void purgeOnEmbeddedEngine() { purge(false); }
    void purgeOnSqlServer_data() { localeTable(true); }
    void purgeOnSqlServer();

private:
    static void localeTable(bool sessionDateFormats);
    void purge(bool sqlServer);
    bool signIn();

    TestServer m_server;
    std::unique_ptr<PurgeSite> m_site;
    bool m_siteOnSqlServer = false;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
};

void tst_LogPurgeLocale::cleanup()
{
    QLocale::setDefault(QLocale::system());
    if (m_site) {
        if (const auto access = Global().GetDBAccess())
            access->SetConnected(false);
        Global().GetConfiguration().SetNodeValue(QStringLiteral("Engine/OdbcSessionStatement"),
                                                 QStringLiteral("SET DATEFORMAT ymd"));
    }
    m_dialogs.reset();
}

void tst_LogPurgeLocale::cleanupTestCase()
{
    m_site.reset();
}

void tst_LogPurgeLocale::localeTable(bool sessionDateFormats)
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("asSystemLocale"); // else as Qt's default locale
    QTest::addColumn<QString>("shortDate"); // the system locale's short date format; empty: its own
    QTest::addColumn<QString>("session");   // the statement the workstation's sessions start with

    const struct
    {
        const char *name;
        const char *order;
        const char *twoDigitYear;
        const char *dateFormat;
    } locales[] = {
        {"de_DE", "day-first", "d.M.yy", "dmy"},
        {"en_GB", "day-first", "dd/MM/yy", "dmy"},
        {"en_US", "month-first", "M/d/yy", "mdy"},
        {"zh_CN", "year-first", "yy/M/d", "ymd"},
        {"ja_JP", "year-first", "yy/MM/dd", "ydm"},
    };
    for (const auto &locale : locales) {
        const QString name = QString::fromLatin1(locale.name);
        const QString session = sessionDateFormats ? QStringLiteral("SET DATEFORMAT ")
                                                         + QLatin1String(locale.dateFormat)
                                                   : QString();
        QTest::addRow("%s %s, default locale", locale.name, locale.order)
            << name << false << QString() << session;
        QTest::addRow("%s %s, system locale", locale.name, locale.order)
            << name << true << QString() << session;
        QTest::addRow("%s %s, system locale, %s", locale.name, locale.order, locale.twoDigitYear)
            << name << true << QString::fromLatin1(locale.twoDigitYear) << session;
    }
    QTest::newRow("C locale") << QStringLiteral("C") << false << QString() << QString();
}

bool tst_LogPurgeLocale::signIn()
{
    auto login = std::make_unique<TfrmSYS_BaseLogin>();
    login->show();
    auto *list = control<QComboBox>(login.get(), QStringLiteral("cbbList"));
    const int index = list->findText(m_site->entry());
    if (index < 0) {
        qWarning().noquote() << "the login window lists no" << m_site->entry();
        return false;
    }
    list->setCurrentIndex(index);
    replaceText(field(login.get(), QStringLiteral("edtFUser")), m_site->userNumber());
    replaceText(field(login.get(), QStringLiteral("edtFPassWord")), m_site->password());
    click(login.get(), QStringLiteral("btnLogin"));
    return login->result() == 1;
}

void tst_LogPurgeLocale::purgeOnSqlServer()
{
    if (m_server.host().isEmpty())
        TARVO_REQUIRE_SQLSERVER(m_server);
    purge(true);
}

void tst_LogPurgeLocale::purge(bool sqlServer)
{
    QFETCH(QString, locale);
    QFETCH(bool, asSystemLocale);
    QFETCH(QString, shortDate);
    QFETCH(QString, session);

    // The site is made once per engine, outside any locale of the rows.
    if (!m_site || m_siteOnSqlServer != sqlServer) {
        m_site.reset();
        QString error;
        if (sqlServer)
            m_site = std::make_unique<SqlServerSite>(m_server, &error);
        else
            m_site = std::make_unique<EmbeddedSite>(&error);
        m_siteOnSqlServer = sqlServer;
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Startup::registerShellForms(ZQFormMgr());
    }
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    if (!session.isEmpty())
        Global().GetConfiguration().SetNodeValue(QStringLiteral("Engine/OdbcSessionStatement"),
                                                 session);
    Database::DatabaseConnection &check = m_site->check();
    QVERIFY_RESULT(check.execute(
        QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '%1' WHERE FCategory = 'IC' "
                       "AND FKey = 'LogClearDay'")
            .arg(kKeepDays)));
    QVERIFY_RESULT(check.execute(QStringLiteral("DELETE FROM T_SYS_Log")));

    // The workstation's date conventions, in force for everything that asks QLocale.
    std::unique_ptr<WorkstationLocale> system;
    if (asSystemLocale) {
        system = std::make_unique<WorkstationLocale>(locale, shortDate);
        QLocale::setDefault(QLocale::system()); // as in a program that never sets one
        QCOMPARE(QLocale::system().name(), QLocale(locale).name());
    } else {
        QLocale::setDefault(QLocale(locale));
    }
    QCOMPARE(QLocale().name(), QLocale(locale).name());
    if (!shortDate.isEmpty()) {
        QCOMPARE(QLocale().dateFormat(QLocale::ShortFormat), shortDate);
        QCOMPARE(QLocale().toString(QDate(2026, 3, 8), QLocale::ShortFormat),
                 QDate(2026, 3, 8).toString(shortDate));
    }

    QVERIFY(signIn());
    const auto access = Global().GetDBAccess();
    QVERIFY(access && access->GetConnected());
    const QDate today = access->GetDateTime().date();
    const QDate cutoff = today.addDays(-kKeepDays);
    for (const Dated &row : kRows) {
        const QDateTime moment(cutoff.addDays(row.dayFromCutoff), row.time);
        QVERIFY_RESULT(check.execute(
            QStringLiteral("INSERT INTO T_SYS_Log (FUserID, FTranType, FDate, FSonID, "
                           "FComputer, FLog) VALUES (1, 0, %1, 0, 'PC', '%2')")
                .arg(m_site->stamp(moment), QLatin1String(row.log))));
    }

    {
        TfrmMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        (**m_dialogs).answers = {true};
        main.close(); // asks, writes the logout row and purges
        QVERIFY(!main.isVisible());
    }
    if (access->GetDateTime().date() != today)
        QSKIP("the database server's day changed while the test ran");

    Result<DataSet> left = check.query(QStringLiteral("SELECT FLog FROM T_SYS_Log"));
    QVERIFY_RESULT(left);
    QStringList kept;
    for (qsizetype i = 0; i < left->rowCount(); ++i)
        kept << left->value(i, 0).toString();
    for (const Dated &row : kRows) {
        const QString log = QLatin1String(row.log);
        QVERIFY2(
            kept.contains(log) == row.kept,
            qPrintable(QStringLiteral("%1 (cutoff %2) was %3")
                           .arg(log,
                                cutoff.toString(Qt::ISODate),
                                row.kept ? QStringLiteral("deleted") : QStringLiteral("kept"))));
    }
    // The rows the main window itself wrote are newer than any cutoff.
    QVERIFY(kept.contains(Sql::loginLogText(Global().GetUser().Name)));
    QVERIFY(kept.contains(Sql::logoutLogText(Global().GetUser().Name)));
}

QTEST_MAIN(tst_LogPurgeLocale)
#include "tst_logpurgelocale.moc"
