// The Windows program, cross-built, started under Wine as a user starts it: an embedded
// installation made by tarvo-admin.exe, the login window with its account-set list, sign-in,
// the main window, a query in the SQL console, the exit with its logout row, the operator change
// through the restart batch file, and a missing package refused by name.
//
// The middle tier runs on Windows as well: tarvo-appserver.exe under Wine serves the account
// sets, and the program signs in through it; a release published there keeps the user out until
// the version label has started ZQUpgrade.exe with ShellExecuteW, which installs it and starts
// the new program.
//
// With TARVO_TEST_SQLSERVER naming the T-SQL test server (see tests/sqlserver), the same session
// runs on the sqlserver engine: Qt's ODBC driver in the Windows program, Windows' ODBC API as
// Wine gives it (its bridge to the build machine's unixODBC) and FreeTDS.
//
// Runs on the build machine and drives Wine; the robot plugin (tests/wine/robot) plays the user
// inside the program and reports what it sees. scripts/test-windows.sh sets the stage: the
// Windows folder (TARVO_WINE_APP), the robot's folder (TARVO_WINE_ROBOT), a Wine prefix, a
// display and a Chinese locale, so that Wine's ANSI code page is 936 as on the workstations.
// Without TARVO_WINE_APP the test reports itself skipped.
#include "AccountSetAdmin.h"
#include "ChannelSettings.h"
#include "DataSet.h"
#include "Global.h"
#include "OdbcConnection.h"
#include "TestServer.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using Tarvo::DataSet;

namespace {

const QString kPassword = QStringLiteral("Pass-1234");
const QString kAccount = QStringLiteral("演示公司");
const QString kOtherAccount = QStringLiteral("测试账套");
const QString kUsersQuery = QStringLiteral(
    "SELECT FNumber, FName FROM T_SYS_User WHERE FNumber IN ('0001', '0002') ORDER BY FNumber");

// A path of the build machine as the Windows program sees it: drive Z: is the root.
QString windowsPath(const QString &path)
{
    QString native = QDir::cleanPath(QDir(path).absolutePath());
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("Z:") + native;
}

QString fromAnsi(const QByteArray &bytes)
{
    return QStringDecoder("GBK").decode(bytes);
}

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// One line of the robot's report: the process that wrote it, what and its value.
struct ReportLine
{
    QString pid;
    QString key;
    QString value;
};

} // namespace

class tst_WineProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void session();
    void sqlserverSession();
    void operatorChange_data();
    void operatorChange();
    void missingPackage();
    void middleTier();
    void releaseSignatures();

private:
    QProcessEnvironment wineEnvironment() const;
    Run wine(const QString &folder,
             const QString &program,
             const QStringList &arguments,
             const QProcessEnvironment &environment,
             const QByteArray &input = {},
             int timeout = 120000) const;
    Run admin(const QStringList &arguments, const QByteArray &input = {}) const;
    Run tarvo(const QString &folder,
              const QString &scenario,
              const QString &report,
              const QString &shots = {},
              const QString &account = kAccount,
              const QString &query = kUsersQuery) const;
    static void checkSession(const QList<ReportLine> &lines,
                             const QString &account,
                             const QStringList &users,
                             const QString &what);
    QString installation(const QString &relativePath) const;
    static QList<ReportLine> readReport(const QString &file);
    static QStringList values(const QList<ReportLine> &report, const QString &key);
    static QString describe(const Run &run, const QString &reportFile);

    QTemporaryDir m_work;
    QString m_app;   // the Windows folder as built
    QString m_robot; // the robot's folder, holding generic/tarvo-robot.dll
    QString m_site;  // the installation of the tests, with its account sets
};

QProcessEnvironment tst_WineProgram::wineEnvironment() const
{
    // Wine keeps the build machine's QT_* variables from the Windows program (they are meant
    // for the Qt here) and hands WINEQT_* on as QT_*.
    return QProcessEnvironment::systemEnvironment();
}

Run tst_WineProgram::wine(const QString &folder,
                          const QString &program,
                          const QStringList &arguments,
                          const QProcessEnvironment &environment,
                          const QByteArray &input,
                          int timeout) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("wine"), QStringList{QDir(folder).filePath(program)} + arguments);
    Run run;
    if (!process.waitForStarted(30000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(timeout);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

Run tst_WineProgram::admin(const QStringList &arguments, const QByteArray &input) const
{
    return wine(m_site, QStringLiteral("tarvo-admin.exe"), arguments, wineEnvironment(), input);
}

Run tst_WineProgram::tarvo(const QString &folder,
                           const QString &scenario,
                           const QString &report,
                           const QString &shots,
                           const QString &account,
                           const QString &query) const
{
    QProcessEnvironment environment = wineEnvironment();
    environment.insert(QStringLiteral("WINEQT_QPA_GENERIC_PLUGINS"), QStringLiteral("tarvo-robot"));
    environment.insert(QStringLiteral("WINEQT_PLUGIN_PATH"), windowsPath(m_robot));
    // The robot's own Qt library (Qt Test) is found on the path; the program's folder has none.
    environment.insert(QStringLiteral("WINEPATH"), windowsPath(m_robot));
    environment.insert(QStringLiteral("TARVO_ROBOT"), scenario);
    environment.insert(QStringLiteral("TARVO_ROBOT_REPORT"), windowsPath(report));
    environment.insert(QStringLiteral("TARVO_ROBOT_ACCOUNT"), account);
    environment.insert(QStringLiteral("TARVO_ROBOT_USER"), QStringLiteral("0001"));
    environment.insert(QStringLiteral("TARVO_ROBOT_PASSWORD"), kPassword);
    environment.insert(QStringLiteral("TARVO_ROBOT_QUERY"), query);
    if (!shots.isEmpty())
        environment.insert(QStringLiteral("TARVO_ROBOT_SHOTS"), windowsPath(shots));
    return wine(folder, QStringLiteral("Tarvo.exe"), {}, environment);
}

QString tst_WineProgram::installation(const QString &relativePath) const
{
    // A copy of the tests' installation: the program, its site (Tarvo.ini with the site key and
    // Data/ with the account sets) and nothing else.
    const QString folder = m_work.filePath(relativePath);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_site, folder});
    if (!copy.waitForFinished(60000) || copy.exitCode() != 0)
        return {};
    QFile::remove(QDir(folder).filePath(QStringLiteral("$$a$$.bat")));
    return folder;
}

QList<ReportLine> tst_WineProgram::readReport(const QString &file)
{
    QList<ReportLine> lines;
    QFile report(file);
    if (!report.open(QIODevice::ReadOnly))
        return lines;
    static const QRegularExpression line(QStringLiteral("^(\\d+) ([a-z-]+): (.*)$"));
    for (const QByteArray &text : report.readAll().split('\n')) {
        if (const auto match = line.match(QString::fromUtf8(text)); match.hasMatch())
            lines.append({match.captured(1), match.captured(2), match.captured(3)});
    }
    return lines;
}

QStringList tst_WineProgram::values(const QList<ReportLine> &report, const QString &key)
{
    QStringList found;
    for (const ReportLine &line : report) {
        if (line.key == key)
            found << line.value;
    }
    return found;
}

QString tst_WineProgram::describe(const Run &run, const QString &reportFile)
{
    QFile report(reportFile);
    const QByteArray lines
        = report.open(QIODevice::ReadOnly) ? report.readAll() : QByteArray("(none)");
    return QStringLiteral("finished %1, exit code %2\nreport:\n%3\nstandard error:\n%4")
        .arg(run.finished)
        .arg(run.exitCode)
        .arg(QString::fromUtf8(lines), QString::fromLocal8Bit(run.err.right(4000)));
}

void tst_WineProgram::initTestCase()
{
    m_app = qEnvironmentVariable("TARVO_WINE_APP");
    m_robot = qEnvironmentVariable("TARVO_WINE_ROBOT");
    if (m_app.isEmpty() || m_robot.isEmpty())
        QSKIP("TARVO_WINE_APP and TARVO_WINE_ROBOT name no Windows build: scripts/test-windows.sh "
              "runs these tests under Wine");
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
        QSKIP("Wine is not installed");
    QVERIFY2(QFile::exists(QDir(m_app).filePath(QStringLiteral("Tarvo.exe"))), qPrintable(m_app));
    QVERIFY(QFile::exists(QDir(m_robot).filePath(QStringLiteral("generic/tarvo-robot.dll"))));
    QVERIFY(m_work.isValid());

    // A blank and Chinese in the folder's name, as in "D:\Program Files\Tarvo管理系统".
    m_site = m_work.filePath(QStringLiteral("Tarvo 应用"));
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), m_app, m_site});
    QVERIFY(copy.waitForFinished(60000) && copy.exitCode() == 0);
    QVERIFY2(QFile::exists(QDir(m_site).filePath(QStringLiteral("Tarvo.ini"))),
             "the Windows folder is a site of its own");

    // The embedded installation, made by the administration tool of the Windows folder; the
    // passwords come on standard input.
    const QByteArray password = kPassword.toUtf8() + "\r\n";
    for (const auto &[name, database] : {std::pair{kAccount, QStringLiteral("demo")},
                                         std::pair{kOtherAccount, QStringLiteral("test2")}}) {
        const Run created = admin({QStringLiteral("create"),
                                   QStringLiteral("--name"),
                                   name,
                                   QStringLiteral("--database"),
                                   database,
                                   QStringLiteral("--admin-password"),
                                   QStringLiteral("-")},
                                  password);
        QVERIFY2(created.finished && created.exitCode == 0, qPrintable(fromAnsi(created.err)));
    }
    const Run added = admin({QStringLiteral("add-user"),
                             QStringLiteral("--account"),
                             kAccount,
                             QStringLiteral("--number"),
                             QStringLiteral("0002"),
                             QStringLiteral("--user-name"),
                             QStringLiteral("张三"),
                             QStringLiteral("--user-password"),
                             QStringLiteral("-")},
                            password);
    QVERIFY2(added.finished && added.exitCode == 0, qPrintable(fromAnsi(added.err)));
    QVERIFY(QFile::exists(QDir(m_site).filePath(QStringLiteral("Data/master.db"))));

    // The tool writes in the console's code page, 936 here.
    const Run listed = admin({QStringLiteral("list")});
    QVERIFY2(listed.finished && listed.exitCode == 0, qPrintable(fromAnsi(listed.err)));
    const QString list = fromAnsi(listed.out);
    QVERIFY2(list.contains(kAccount) && list.contains(kOtherAccount), qPrintable(list));
}

void tst_WineProgram::cleanup()
{
    // Every process of the prefix ends before the next test starts one.
    QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-w")});
}

void tst_WineProgram::session()
{
    const QString report = m_work.filePath(QStringLiteral("session.txt"));
    const Run run = tarvo(
        m_site, QStringLiteral("session"), report, qEnvironmentVariable("TARVO_WINE_SHOTS"));
    const QString what = describe(run, report);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(what));
    const QList<ReportLine> lines = readReport(report);

    // The login window lists the installation's account sets.
    QStringList accounts = values(lines, QStringLiteral("account"));
    accounts.sort();
    QStringList expected{kAccount + QLatin1Char('|') + kAccount,
                         kOtherAccount + QLatin1Char('|') + kOtherAccount};
    expected.sort();
    QCOMPARE(accounts, expected);
    checkSession(
        lines, kAccount, {QStringLiteral("0001|系统管理员"), QStringLiteral("0002|张三")}, what);
    if (QTest::currentTestFailed())
        return;

    // The account set's log holds the login row and, after it, the logout row of this user
    // from this computer.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("log"));
    db.setDatabaseName(QDir(m_site).filePath(QStringLiteral("Data/demo.db")));
    QVERIFY(db.open());
    QStringList rows;
    {
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("SELECT FLog, FComputer, FUserID FROM T_SYS_Log ORDER BY FID")));
        while (query.next()) {
            QVERIFY(!query.value(1).toString().isEmpty());
            rows << query.value(0).toString();
        }
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("log"));
    QCOMPARE(rows,
             (QStringList{QStringLiteral("用户【系统管理员】登录系统"),
                          QStringLiteral("用户【系统管理员】退出系统")}));
}

void tst_WineProgram::checkSession(const QList<ReportLine> &lines,
                                   const QString &account,
                                   const QStringList &users,
                                   const QString &what)
{
    QVERIFY2(values(lines, QStringLiteral("failed")).isEmpty(), qPrintable(what));
    QCOMPARE(values(lines, QStringLiteral("login")), QStringList{QStringLiteral("系统登录")});
    QCOMPARE(values(lines, QStringLiteral("signing-in")),
             QStringList{account + QLatin1Char('|') + account});

    // Sign-in opens the main window on that account set and user.
    // The caption names the active tab, the navigation; the status bar the account set as the
    // list showed it, and the user.
    const QString item = account + QLatin1Char('|') + account;
    QCOMPARE(values(lines, QStringLiteral("main")),
             QStringList{QStringLiteral("Tarvo管理系统-导航")});
    QCOMPARE(values(lines, QStringLiteral("status")),
             QStringList{item + QStringLiteral("|系统管理员")});

    // The console's query shows the account set's users.
    QCOMPARE(values(lines, QStringLiteral("row")), users);
    QCOMPARE(values(lines, QStringLiteral("console")).value(1), QStringLiteral("closed"));

    // Leaving through the menu asks once; the answer 是 ends the program.
    QCOMPARE(values(lines, QStringLiteral("question")),
             QStringList{QStringLiteral("确定要退出本系统吗？")});
}

void tst_WineProgram::sqlserverSession()
{
    TestServer server;
    TARVO_REQUIRE_SQLSERVER(server);

    // The installation names the sqlserver engine with FreeTDS, which Wine's ODBC bridge finds
    // among the build machine's drivers, and the login window's server is the test server.
    const QString installed = installation(QStringLiteral("sqlserver/Tarvo"));
    QVERIFY(!installed.isEmpty());
    {
        QSettings ini(QDir(installed).filePath(QStringLiteral("Tarvo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("sqlserver"));
        ini.setValue(QStringLiteral("Engine/OdbcDriver"), QStringLiteral("FreeTDS"));
    }
    // The framework of this machine works on the installation's site only; the folder of its
    // own packages is an empty one, as the Windows packages are not for this machine.
    const QTemporaryDir noPackages;
    ZQApplication::Initialize(noPackages.path(), installed);
    const auto finalize = qScopeGuard([] { ZQApplication::Finalize(); });
    Global().GetConfiguration().SetConStr(server.settingsString());

    // The account set is made on the server by the Windows administration tool.
    const QString account = TestServer::uniqueName(QStringLiteral("wine"));
    const auto remove = qScopeGuard([&] {
        Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), server.settings());
        if (Tarvo::Result<DataSet> rows = admin.listAccountSets();
            rows && rows->LocateCaseInsensitive(QStringLiteral("FName"), account)) {
            const int id = rows->fieldByName(QStringLiteral("FId")).toInt();
            if (const auto removed = admin.removeAccountSet(id, true); !removed)
                qWarning().noquote()
                    << "account set" << account << "not removed:" << removed.error();
        }
    });
    const Run created = wine(installed,
                             QStringLiteral("tarvo-admin.exe"),
                             {QStringLiteral("create"),
                              QStringLiteral("--host"),
                              server.host(),
                              QStringLiteral("--login"),
                              server.login(),
                              QStringLiteral("--login-password"),
                              server.password(),
                              QStringLiteral("--name"),
                              account,
                              QStringLiteral("--database"),
                              account,
                              QStringLiteral("--admin-password"),
                              QStringLiteral("-")},
                             wineEnvironment(),
                             kPassword.toUtf8() + "\r\n");
    QVERIFY2(created.finished && created.exitCode == 0, qPrintable(fromAnsi(created.err)));

    const QString report = m_work.filePath(QStringLiteral("sqlserver.txt"));
    // The console's query also brings a text longer than one read of the driver, in UTF-16 as
    // the Windows side reads text.
    const QString longText(5000, QChar(0x6D4B)); // 测
    const Run run
        = tarvo(installed,
                QStringLiteral("session"),
                report,
                {},
                account,
                QStringLiteral("SELECT FNumber, FName, REPLICATE(CAST(N'测' AS nvarchar(max)), "
                               "5000) FROM T_SYS_User WHERE FNumber = '0001'"));
    const QString what = describe(run, report);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(what));
    const QList<ReportLine> lines = readReport(report);
    QVERIFY2(
        values(lines, QStringLiteral("account")).contains(account + QLatin1Char('|') + account),
        qPrintable(what));
    checkSession(lines, account, {QStringLiteral("0001|系统管理员|") + longText}, what);
    if (QTest::currentTestFailed())
        return;

    // The login and logout rows are on the server.
    Tarvo::Database::OdbcConnection connection(QStringLiteral("FreeTDS"), QString());
    const Tarvo::Result<> opened = connection.open(server.settings(account));
    QVERIFY2(opened, qPrintable(Tarvo::errorOf(opened)));
    const Tarvo::Result<DataSet> log
        = connection.query(QStringLiteral("SELECT FLog FROM T_SYS_Log ORDER BY FID"));
    QVERIFY2(log, qPrintable(Tarvo::errorOf(log)));
    QStringList rows;
    for (int row = 0; row < log->rowCount(); ++row)
        rows << log->value(row, 0).toString();
    connection.close();
    QCOMPARE(rows,
             (QStringList{QStringLiteral("用户【系统管理员】登录系统"),
                          QStringLiteral("用户【系统管理员】退出系统")}));
}

void tst_WineProgram::operatorChange_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("shortForm");
    // The restart file names the program by its short path, which has no blank.
    QTest::newRow("short path") << QStringLiteral("operator/Tarvo 应用") << true;
    // Wine's short names of Chinese folders are longer than the names: 30 levels of them do not
    // fit into a short path, so the file names the program by its full path, quoted, in the
    // ANSI code page, as on a volume that keeps no short names. cmd reads it in that code page.
    QStringList deep(30, QStringLiteral("应用"));
    QTest::newRow("no short path")
        << (QStringLiteral("deep/") + deep.join(QLatin1Char('/')) + QStringLiteral("/Tarvo"))
        << false;
}

void tst_WineProgram::operatorChange()
{
    QFETCH(QString, folder);
    QFETCH(bool, shortForm);
    const QString installed = installation(folder);
    QVERIFY(!installed.isEmpty());
    const QString report = m_work.filePath(QStringLiteral("operator-%1.txt").arg(shortForm));
    QFile::remove(report);

    const Run run = tarvo(installed, QStringLiteral("operator"), report);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(describe(run, report)));
    // The program started again: its robot saw the login window, from another process.
    QList<ReportLine> lines;
    QDeadlineTimer deadline(90000);
    while (!deadline.hasExpired()) {
        lines = readReport(report);
        if (!values(lines, QStringLiteral("end")).value(1).isEmpty()
            || !values(lines, QStringLiteral("failed")).isEmpty())
            break;
        QThread::msleep(200);
    }
    const QString what = describe(run, report);
    QCOMPARE(values(lines, QStringLiteral("question")),
             QStringList{QStringLiteral("确定要更换操作员吗？")});
    QVERIFY2(values(lines, QStringLiteral("failed")).isEmpty(), qPrintable(what));
    const QStringList restarted = values(lines, QStringLiteral("restarted"));
    QVERIFY2(restarted.size() == 1, qPrintable(what));
    QCOMPARE(values(lines, QStringLiteral("end")).value(1), QStringLiteral("login cancelled"));
    QVERIFY(lines.first().pid != lines.last().pid);

    // "$$a$$.bat" beside the program: the program, "cls", "exit", with Windows line ends, in
    // the ANSI code page.
    QFile batch(QDir(installed).filePath(QStringLiteral("$$a$$.bat")));
    QVERIFY(batch.open(QIODevice::ReadOnly));
    const QByteArray bytes = batch.readAll();
    QVERIFY2(bytes.endsWith("\r\ncls\r\nexit\r\n"), bytes.constData());
    const QByteArray first = bytes.left(bytes.indexOf("\r\n"));
    const QString exe = windowsPath(QDir(installed).filePath(QStringLiteral("Tarvo.exe")));
    if (shortForm) {
        const QString line = fromAnsi(first);
        QVERIFY2(!line.contains(QLatin1Char(' ')) && !line.contains(QLatin1Char('"')),
                 qPrintable(line));
        QVERIFY2(line.startsWith(QStringLiteral("Z:\\"))
                     && line.endsWith(QStringLiteral("\\Tarvo.exe"), Qt::CaseInsensitive),
                 qPrintable(line));
        QVERIFY(line.size() < exe.size());
    } else {
        QCOMPARE(first, QStringEncoder("GBK").encode(QLatin1Char('"') + exe + QLatin1Char('"')));
        // The new instance runs from the path the file gave cmd.
        QCOMPARE(restarted.first().toLower(), exe.toLower());
    }
}

void tst_WineProgram::missingPackage()
{
    const QString installed = installation(QStringLiteral("missing/Tarvo"));
    QVERIFY(!installed.isEmpty());
    const QString package = QDir(installed).filePath(QStringLiteral("ZQNavTrading.BPL"));
    QVERIFY(QFile::remove(package));
    const QString report = m_work.filePath(QStringLiteral("missing.txt"));

    const Run run = tarvo(installed, QStringLiteral("signin"), report);
    const QString what = describe(run, report);
    QVERIFY2(run.finished, qPrintable(what));
    const QList<ReportLine> lines = readReport(report);
    // The main window needs the package: the loader's refusal names it, and the program ends
    // without a main window.
    const QStringList errors = values(lines, QStringLiteral("error"));
    QVERIFY2(errors.size() == 1, qPrintable(what));
    QCOMPARE(errors.first(), QStringLiteral("找不到程序包“%1”。").arg(windowsPath(package)));
    QVERIFY(values(lines, QStringLiteral("main")).isEmpty());
    QCOMPARE(run.exitCode, 1);
}

void tst_WineProgram::middleTier()
{
    // The server's site: a copy of the installation, its account sets and site key, with the
    // server's configuration beside them on ports of this run's own.
    const QString serverFolder = installation(QStringLiteral("server/Tarvo"));
    QVERIFY(!serverFolder.isEmpty());
    QList<quint16> ports;
    {
        QTcpServer channel, user, patch;
        QVERIFY(channel.listen(QHostAddress::LocalHost) && user.listen(QHostAddress::LocalHost)
                && patch.listen(QHostAddress::LocalHost));
        ports = {channel.serverPort(), user.serverPort(), patch.serverPort()};
    }
    const QString config = QDir(serverFolder).filePath(QStringLiteral("tarvo-appserver.ini"));
    {
        const QSettings site(QDir(serverFolder).filePath(QStringLiteral("Tarvo.ini")),
                             QSettings::IniFormat);
        QSettings ini(config, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ListenAddress"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Server/ChannelPort"), ports[0]);
        ini.setValue(QStringLiteral("Server/UserPort"), ports[1]);
        ini.setValue(QStringLiteral("Server/PatchPort"), ports[2]);
        ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("embedded"));
        ini.setValue(QStringLiteral("Engine/DataFolder"), QStringLiteral("Data"));
        ini.setValue(QStringLiteral("Security/SiteKey"),
                     site.value(QStringLiteral("Security/SiteKey")));
        // The store the server serves releases from, empty until one is published.
        ini.setValue(QStringLiteral("Releases/Folder"), QStringLiteral("releases"));
    }
    const QStringList onConfig{QStringLiteral("--config"), windowsPath(config)};
    const QString organ = QStringLiteral("总部");
    const QString pass = QStringLiteral("hq-pass");
    const Run organSet = wine(serverFolder,
                              QStringLiteral("tarvo-appserver.exe"),
                              QStringList{QStringLiteral("set-organ"),
                                          organ,
                                          QStringLiteral("--account-sets"),
                                          kAccount + QLatin1Char(',') + kOtherAccount}
                                  + onConfig,
                              wineEnvironment(),
                              pass.toUtf8() + "\r\n");
    QVERIFY2(organSet.finished && organSet.exitCode == 0, qPrintable(fromAnsi(organSet.err)));
    const Run checked = wine(serverFolder,
                             QStringLiteral("tarvo-appserver.exe"),
                             QStringList{QStringLiteral("check")} + onConfig,
                             wineEnvironment());
    QVERIFY2(checked.finished && checked.exitCode == 0,
             qPrintable(fromAnsi(checked.out + checked.err)));

    QProcess server;
    {
        // Qt writes a Windows program's log to the debugger unless told to use standard error.
        QProcessEnvironment environment = wineEnvironment();
        environment.insert(QStringLiteral("WINEQT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        server.setProcessEnvironment(environment);
    }
    server.setWorkingDirectory(serverFolder);
    // Its log goes to a file: a pipe nobody reads while the workstation runs would fill up
    // and stop the server.
    const QString serverLog = m_work.filePath(QStringLiteral("server.log"));
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(serverLog);
    server.setStandardInputFile(QProcess::nullDevice());
    const auto serverOutput = [&serverLog] {
        QFile log(serverLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(4000) : QByteArray();
    };
    server.start(QStringLiteral("wine"),
                 QStringList{QDir(serverFolder).filePath(QStringLiteral("tarvo-appserver.exe")),
                             QStringLiteral("run")}
                     + onConfig);
    const auto stopServer = qScopeGuard([&server] {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
    });
    const auto accepts = [](quint16 port) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    };
    QDeadlineTimer up(60000);
    while (!up.hasExpired() && server.state() != QProcess::NotRunning
           && !(accepts(ports[0]) && accepts(ports[2])))
        QThread::msleep(200);
    QVERIFY2(accepts(ports[0]) && accepts(ports[2]), serverOutput().constData());

    // The workstation: connect mode 1002, the channel string naming the server and the
    // organisation, "ZQUpgrade.exe" beside the program (a helper that records how it was
    // started).
    const QString workstation = installation(QStringLiteral("workstation/Tarvo"));
    QVERIFY(!workstation.isEmpty());
    {
        QSettings ini(QDir(workstation).filePath(QStringLiteral("Tarvo.ini")),
                      QSettings::IniFormat);
        // QSettings keeps the keys of the file's [General] section without a group.
        ini.setValue(QStringLiteral("ConnectMode"), 1002);
        ini.setValue(QStringLiteral("UserPort"), ports[1]);
        ini.setValue(QStringLiteral("PatchPort"), ports[2]);
    }
    {
        const QTemporaryDir noPackages;
        ZQApplication::Initialize(noPackages.path(), workstation);
        Tarvo::Database::ChannelSettings channel;
        channel.host = QStringLiteral("127.0.0.1");
        channel.port = QString::number(ports[0]);
        channel.organ = organ;
        channel.organPass = pass;
        Global().GetConfiguration().SetConStr(channel.toChannelString());
        ZQApplication::Finalize();
    }
    // Sign-in through the server, a query in the console over the channel, and the exit, whose
    // log rows the server writes into the account set.
    const QString report = m_work.filePath(QStringLiteral("midtier.txt"));
    const Run run = tarvo(workstation, QStringLiteral("session"), report);
    QString what = describe(run, report);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(what));
    QList<ReportLine> lines = readReport(report);
    QVERIFY2(values(lines, QStringLiteral("failed")).isEmpty(), qPrintable(what));
    QCOMPARE(values(lines, QStringLiteral("account")).size(), 2);
    QVERIFY2(
        values(lines, QStringLiteral("signing-in")).value(0).endsWith(QLatin1Char('|') + kAccount),
        qPrintable(what));
    QCOMPARE(values(lines, QStringLiteral("main")),
             QStringList{QStringLiteral("Tarvo管理系统-导航")});
    QCOMPARE(values(lines, QStringLiteral("row")),
             (QStringList{QStringLiteral("0001|系统管理员"), QStringLiteral("0002|张三")}));
    QCOMPARE(values(lines, QStringLiteral("question")),
             QStringList{QStringLiteral("确定要退出本系统吗？")});
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("midtier"));
        db.setDatabaseName(QDir(serverFolder).filePath(QStringLiteral("Data/demo.db")));
        QVERIFY(db.open());
        QStringList rows;
        {
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("SELECT FLog FROM T_SYS_Log ORDER BY FID")),
                     qPrintable(query.lastError().text()));
            while (query.next())
                rows << query.value(0).toString();
        }
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("midtier"));
        const QStringList expected{QStringLiteral("用户【系统管理员】登录系统"),
                                   QStringLiteral("用户【系统管理员】退出系统")};
        QVERIFY2(rows.mid(rows.size() - 2) == expected,
                 qPrintable(rows.join(QLatin1Char('\n')) + QLatin1Char('\n') + what));
    }

    // Version 1.0.0.2 — the program as built — published on the server, signed with a key
    // made by the Windows tool; the workstation knows the public half.
    const QString keyFile = m_work.filePath(QStringLiteral("publisher.pem"));
    const Run keygen = wine(serverFolder,
                            QStringLiteral("tarvo-release.exe"),
                            {QStringLiteral("keygen"), windowsPath(keyFile)},
                            wineEnvironment());
    QVERIFY2(keygen.finished && keygen.exitCode == 0, qPrintable(fromAnsi(keygen.err)));
    const QString publicKey
        = QString::fromLatin1(keygen.out).section(QStringLiteral("PublicKey="), 1).trimmed();
    QVERIFY2(!publicKey.isEmpty(), keygen.out.constData());
    const Run published = wine(serverFolder,
                               QStringLiteral("tarvo-appserver.exe"),
                               QStringList{QStringLiteral("publish"),
                                           windowsPath(m_app),
                                           QStringLiteral("--version"),
                                           QStringLiteral("1.0.0.2"),
                                           QStringLiteral("--private-key"),
                                           windowsPath(keyFile)}
                                   + onConfig,
                               wineEnvironment());
    QVERIFY2(published.finished && published.exitCode == 0,
             qPrintable(fromAnsi(published.out + published.err)));
    {
        QSettings ini(QDir(workstation).filePath(QStringLiteral("Tarvo.ini")),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("Release/PublicKey"), publicKey);
    }

    // The login refuses while the server announces 1.0.0.2; the version label starts
    // ZQUpgrade.exe through ShellExecuteW and ends the program; the upgrader fetches the release
    // over the channel, checks its signature, replaces the program's files — itself and the DLLs
    // it runs on among them — and starts the program again, which now is 1.0.0.2 and signs in.
    const QString upgradeReport = m_work.filePath(QStringLiteral("upgrade.txt"));
    const Run upgrade = tarvo(workstation, QStringLiteral("upgrade"), upgradeReport);
    what = describe(upgrade, upgradeReport);
    QVERIFY2(upgrade.finished && upgrade.exitCode == 0, qPrintable(what));
    QDeadlineTimer upgraded(240000);
    while (!upgraded.hasExpired()) {
        lines = readReport(upgradeReport);
        if (values(lines, QStringLiteral("end")).size() >= 2
            || !values(lines, QStringLiteral("failed")).isEmpty())
            break;
        QThread::msleep(500);
    }
    what = describe(upgrade, upgradeReport);
    QVERIFY2(values(lines, QStringLiteral("failed")).isEmpty(), qPrintable(what));
    QCOMPARE(values(lines, QStringLiteral("version")),
             (QStringList{QStringLiteral("1.0.0.2"), QStringLiteral("1.0.0.2")}));
    QCOMPARE(values(lines, QStringLiteral("hint")),
             QStringList{QStringLiteral("当前版本获有补丁未下载，无法继续操作！")});
    QCOMPARE(
        values(lines, QStringLiteral("end")),
        (QStringList{QStringLiteral("version label clicked"), QStringLiteral("answered yes")}));
    QVERIFY2(lines.first().pid != lines.last().pid, qPrintable(what));
    QCOMPARE(values(lines, QStringLiteral("main")),
             QStringList{QStringLiteral("Tarvo管理系统-导航")});
    QCOMPARE(values(lines, QStringLiteral("version-pane")), QStringList{QStringLiteral("1.0.0.2")});

    // Ctrl+C (Wine hands SIGINT to the console program as a control event) stops the server
    // cleanly.
    QCOMPARE(::kill(pid_t(server.processId()), SIGINT), 0);
    QVERIFY2(server.waitForFinished(60000), serverOutput().constData());
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

// Releases are signed with OpenSSL on Linux and with libgcrypt on Windows: the key files and the
// signatures of each are the other's.
void tst_WineProgram::releaseSignatures()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("the openssl command is not installed");
    const QDir keys(m_work.filePath(QStringLiteral("keys")));
    QVERIFY(QDir().mkpath(keys.path()));
    const auto runOpenssl = [&openssl](const QStringList &arguments) {
        QProcess process;
        process.start(openssl, arguments);
        process.waitForFinished(30000);
        return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
    };
    const auto opensslPublicKey = [&runOpenssl](const QString &keyFile) {
        // The DER of an Ed25519 public key ends with its 32 raw bytes.
        const QByteArray der = runOpenssl({QStringLiteral("pkey"),
                                           QStringLiteral("-in"),
                                           keyFile,
                                           QStringLiteral("-pubout"),
                                           QStringLiteral("-outform"),
                                           QStringLiteral("DER")});
        return der.size() > 32 ? QString::fromLatin1(der.right(32).toBase64()) : QString();
    };
    const auto windowsRelease = [this](const QStringList &arguments) {
        return wine(m_site, QStringLiteral("tarvo-release.exe"), arguments, wineEnvironment());
    };

    // A key made by OpenSSL is read on Windows, with the same public key ...
    const QString linuxKey = keys.filePath(QStringLiteral("linux.pem"));
    runOpenssl({QStringLiteral("genpkey"),
                QStringLiteral("-algorithm"),
                QStringLiteral("ed25519"),
                QStringLiteral("-out"),
                linuxKey});
    const QString linuxPublic = opensslPublicKey(linuxKey);
    QVERIFY(!linuxPublic.isEmpty());
    const Run read = windowsRelease(
        {QStringLiteral("public-key"), QStringLiteral("--private-key"), windowsPath(linuxKey)});
    QVERIFY2(read.finished && read.exitCode == 0, qPrintable(fromAnsi(read.err)));
    QCOMPARE(QString::fromLatin1(read.out).trimmed(), QStringLiteral("PublicKey=") + linuxPublic);
    // ... and one made on Windows is read by OpenSSL.
    const QString windowsKey = keys.filePath(QStringLiteral("windows.pem"));
    const Run made = windowsRelease({QStringLiteral("keygen"), windowsPath(windowsKey)});
    QVERIFY2(made.finished && made.exitCode == 0, qPrintable(fromAnsi(made.err)));
    const QString windowsPublic = opensslPublicKey(windowsKey);
    QVERIFY(!windowsPublic.isEmpty());
    QVERIFY2(made.out.contains("PublicKey=" + windowsPublic.toLatin1()), made.out.constData());

    // A small release with a Chinese file name, published on each side and checked on the
    // other; one changed byte is refused on both.
    const QDir source(m_work.filePath(QStringLiteral("release-source")));
    QVERIFY(source.mkpath(QStringLiteral("子目录")));
    for (const auto &[name, text] :
         {std::pair{QStringLiteral("readme.txt"), QByteArray("release 1.0.0.2\r\n")},
          std::pair{QStringLiteral("子目录/说明.txt"), QStringLiteral("升级说明").toUtf8()}}) {
        QFile file(source.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    const QString linuxTool = QStringLiteral(APPDIR "tarvo-release");
    for (const bool onWindows : {false, true}) {
        const QString side = onWindows ? QStringLiteral("windows") : QStringLiteral("linux");
        const QString store = keys.filePath(QStringLiteral("store-") + side);
        const QString config = keys.filePath(QStringLiteral("publish-%1.ini").arg(side));
        QSettings(config, QSettings::IniFormat).setValue(QStringLiteral("Releases/Folder"), store);
        const QStringList publishArguments{QStringLiteral("publish"),
                                           QStringLiteral("--version"),
                                           QStringLiteral("1.0.0.2"),
                                           QStringLiteral("--private-key")};
        if (onWindows) {
            const Run published = wine(m_site,
                                       QStringLiteral("tarvo-appserver.exe"),
                                       publishArguments
                                           + QStringList{windowsPath(windowsKey),
                                                         windowsPath(source.path()),
                                                         QStringLiteral("--config"),
                                                         windowsPath(config)},
                                       wineEnvironment());
            QVERIFY2(published.finished && published.exitCode == 0,
                     qPrintable(fromAnsi(published.out + published.err)));
        } else {
            QProcess published;
            published.start(
                QStringLiteral(APPDIR "tarvo-appserver"),
                publishArguments
                    + QStringList{linuxKey, source.path(), QStringLiteral("--config"), config});
            QVERIFY(published.waitForFinished(60000));
            QVERIFY2(published.exitCode() == 0, published.readAllStandardError().constData());
        }
        // Checked by the other side.
        const QString publicKey = onWindows ? windowsPublic : linuxPublic;
        const auto verified = [&]() {
            if (onWindows) {
                QProcess check;
                check.start(linuxTool,
                            {QStringLiteral("verify"),
                             QStringLiteral("--store"),
                             store,
                             QStringLiteral("--public-key"),
                             publicKey});
                check.waitForFinished(60000);
                return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
            }
            const Run check = windowsRelease({QStringLiteral("verify"),
                                              QStringLiteral("--store"),
                                              windowsPath(store),
                                              QStringLiteral("--public-key"),
                                              publicKey});
            return check.finished && check.exitCode == 0;
        };
        QVERIFY2(verified(), qPrintable(side));
        QFile file(store + QStringLiteral("/1.0.0.2/files/子目录/说明.txt"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[0] = char(bytes.at(0) ^ 1);
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY2(!verified(), qPrintable(side));
    }
}

QTEST_GUILESS_MAIN(tst_WineProgram)
#include "tst_wineprogram.moc"
