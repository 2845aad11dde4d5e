// Sign-in on the sqlserver engine against a real T-SQL server: from the click on "确定" in the
// login window until the main window is shown, on an account set with 100,000 users, and the
// round trips the sign-in costs, counted from the server's statement log. Next to it the time
// to open one connection, which every sign-in pays once.
//
// The server comes from TARVO_TEST_SQLSERVER ("host,port;login;password") and its statement
// log from TARVO_TEST_SQLSERVER_LOG, as for tests/sqlserver; without the first the benchmark
// says so and stops.
// Usage: bench_login_sqlserver [runs]
#include "BenchFigure.h"
#include "ServerInstallation.h"
#include "StatementLog.h"
#include "TestServer.h"

#include "DialogService.h"
#include "FormManager.h"
#include "Global.h"
#include "OdbcConnection.h"
#include "PasswordEncoding.h"
#include "ShellForms.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "StringCodec.h"
#include "Utils.h"
#include "uMain.h"
#include "ufrmSYS_BaseLogin.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>

using Tarvo::DataSet;
using Tarvo::DialogService;
using Tarvo::Startup::registerShellForms;

namespace {

// The close question is answered yes.
class AnswerYes final : public DialogService
{
public:
    bool show(Kind, const QString &, const QString &, int) override { return true; }
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// 100,000 users U000010 … in group 2 with the password "pw", made by the server itself.
bool addUsers(Tarvo::Database::DatabaseConnection &db, QString *error)
{
    const QString password = Tarvo::Sql::quoted(EncodeString(QStringLiteral("pw")));
    const QStringList statements{
        QStringLiteral("CREATE TABLE T_Digit (i int)"),
        QStringLiteral("INSERT INTO T_Digit VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"),
        QStringLiteral("INSERT INTO T_SYS_User (FUserID, FNumber, FName, FDeptID, FSonID, FOwnBillOnly, "
                       "FPrimarygroup, FDeleted, FSID) "
                       "SELECT n + 10, 'U' + RIGHT('000000' + CAST(n + 10 AS varchar(10)), 6), "
                       "N'用户' + CAST(n + 10 AS nvarchar(10)), 0, 0, 0, 2, 0, %1 "
                       "FROM (SELECT a.i * 10000 + b.i * 1000 + c.i * 100 + d.i * 10 + e.i AS n "
                       "FROM T_Digit a, T_Digit b, T_Digit c, T_Digit d, T_Digit e) AS numbers")
            .arg(password),
        QStringLiteral("DROP TABLE T_Digit"),
    };
    for (const QString &statement : statements) {
        if (const Tarvo::Result<> executed = db.execute(statement); !executed) {
            *error = executed.error();
            return false;
        }
    }
    return true;
}

struct SignIn
{
    double milliseconds = 0;
    QList<StatementLog::Request> requests; // of the data-access layer's new session
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;

    TestServer server;
    QString reason;
    if (TestServer::fromEnvironment(&server, &reason) != TestServer::Found::Yes) {
        out() << "bench_login_sqlserver: " << reason << "\n";
        return 0;
    }
    DialogService::install(std::make_unique<AnswerYes>());
    ServerInstallation installation(server);
    registerShellForms(ZQFormMgr());

    const QString database = TestServer::uniqueName(QStringLiteral("tarvo_bench"));
    const QString name = QStringLiteral("基准") + database.right(12);
    QString error;
    if (!installation.createAccountSet(name, database, &error)) {
        out() << error << "\n";
        return 1;
    }
    const auto removeAccountSet = qScopeGuard([&] {
        if (const auto access = Global().GetDBAccess())
            access->SetConnected(false); // a database in use cannot be dropped
        QString ignored;
        installation.removeAccountSet(name, &ignored);
    });
    {
        Tarvo::Database::OdbcConnection db(Global().GetConfiguration());
        QElapsedTimer fill;
        fill.start();
        const Tarvo::Result<> opened = db.open(server.settings(database));
        if (!opened || !addUsers(db, &error)) {
            out() << Tarvo::errorOf(opened) << error << "\n";
            return 1;
        }
        out() << "account set with 100,000 users made on " << server.host() << " in " << fill.elapsed() << " ms\n";
    }

    // What one connection costs: the login, the driver's own questions, the session statement;
    // and the sign-in's statements on it, first on the new connection, then once more.
    const QStringList queries{Tarvo::Sql::versionQuery(),
                              Tarvo::Sql::userQuery(QStringLiteral("U054321"), EncodeString(QStringLiteral("pw"))),
                              Tarvo::Sql::generalSettingsQuery(), Tarvo::Sql::icSettingsQuery()};
    QList<double> opens;
    QList<double> coldStatements;
    QList<double> warmStatements;
    for (int run = 0; run < runs; ++run) {
        Tarvo::Database::OdbcConnection db(Global().GetConfiguration());
        QElapsedTimer timer;
        timer.start();
        if (const Tarvo::Result<> opened = db.open(server.settings(database)); !opened) {
            out() << opened.error() << "\n";
            return 1;
        }
        opens << timer.nsecsElapsed() / 1e6;
        for (QList<double> *times : {&coldStatements, &warmStatements}) {
            timer.restart();
            for (const QString &query : queries) {
                if (const Tarvo::Result<DataSet> rows = db.query(query); !rows) {
                    out() << rows.error() << "\n";
                    return 1;
                }
            }
            *times << timer.nsecsElapsed() / 1e6;
        }
    }

    StatementLog log(server.logPath());
    const QString loginRow = Tarvo::Sql::logRowStatement(54321, 0, GetComputer(),
                                                         Tarvo::Sql::loginLogText(QStringLiteral("用户54321")));
    QList<SignIn> signIns;
    double first = 0;
    for (int run = 0; run <= runs; ++run) {
        SignIn signIn;
        QWidget *mainWindow = nullptr;
        {
            TfrmSYS_BaseLogin login;
            login.show();
            auto *list = login.findChild<QComboBox *>(QStringLiteral("cbbList"));
            list->setCurrentIndex(list->findText(name + QLatin1Char('|') + name));
            login.findChild<QLineEdit *>(QStringLiteral("edtFUser"))->setText(QStringLiteral("U054321"));
            login.findChild<QLineEdit *>(QStringLiteral("edtFPassWord"))->setText(QStringLiteral("pw"));
            log.mark();
            QElapsedTimer timer;
            timer.start();
            login.findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
            if (login.result() != 1) {
                out() << "the login failed\n";
                return 1;
            }
            login.close();
            mainWindow = ZQFormMgr().factory(QStringLiteral("TfrmMain"))(nullptr);
            mainWindow->show();
            QCoreApplication::processEvents();
            signIn.milliseconds = timer.nsecsElapsed() / 1e6;
        }
        // The session that signed in is the one that wrote the login row.
        if (log.isAvailable()) {
            QElapsedTimer waited;
            waited.start();
            while (signIn.requests.isEmpty() && waited.elapsed() < 5000) {
                const auto sessions = log.requests();
                for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
                    const auto end = std::find_if(it->cbegin(), it->cend(), [&](const StatementLog::Request &r) {
                        return r.statement == loginRow;
                    });
                    if (end != it->cend())
                        signIn.requests = it->mid(0, end - it->cbegin() + 1);
                }
            }
        }
        mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        static_cast<TfrmMain *>(mainWindow)->WMSysCommand(TfrmMain::SC_CLOSE);
        delete mainWindow;
        if (run == 0)
            first = signIn.milliseconds;
        else
            signIns << signIn;
    }

    QList<double> times;
    for (const SignIn &signIn : std::as_const(signIns))
        times << signIn.milliseconds;
    std::sort(times.begin(), times.end());
    out() << "sign-in on the sqlserver engine, " << server.host() << ", account set with 100,000 users (goal <= 100 ms):\n"
          << "  click until the main window is shown, first of the process (packages loaded from disk): "
          << first << " ms\n"
          << "  later sign-ins, median of " << runs << ": " << median(times) << " ms (min " << times.first()
          << ", max " << times.last() << ")\n"
          << "  opening a connection to the account set (median of " << runs << "): " << median(opens) << " ms\n"
          << "  the sign-in's four queries on a new connection: " << median(coldStatements)
          << " ms; the same again on that connection: " << median(warmStatements) << " ms\n";
    out().flush();
    reportFigure({"sign-in on the T-SQL server, click to main window", median(times), "ms",
                  "opening a connection to the account set", median(opens), "value <= 100"});

    if (!log.isAvailable()) {
        out() << "round trips: TARVO_TEST_SQLSERVER_LOG names no statement log, not counted\n";
        return 0;
    }
    const QList<StatementLog::Request> sent = signIns.isEmpty() ? QList<StatementLog::Request>() : signIns.last().requests;
    if (sent.isEmpty()) {
        out() << "round trips: the sign-in's session was not found in " << log.path() << "\n";
        return 1;
    }
    int connection = 0, statements = 0, prepared = 0, unprepares = 0, cursors = 0, other = 0;
    for (const StatementLog::Request &request : sent) {
        switch (request.kind) {
        case StatementLog::Request::Prelogin:
        case StatementLog::Request::Login:
            ++connection;
            break;
        case StatementLog::Request::Batch:
            ++statements;
            break;
        case StatementLog::Request::PrepareExecute:
            ++statements;
            ++prepared;
            break;
        case StatementLog::Request::Unprepare:
            ++unprepares;
            break;
        case StatementLog::Request::CursorOpen:
            ++cursors;
            break;
        default:
            ++other;
        }
    }
    out() << "round trips of one sign-in, from the server's statement log: " << sent.size() << "\n"
          << "  connection (prelogin, login): " << connection << "\n"
          << "  statements: " << statements << ", of them prepared: " << prepared << ", unprepares: " << unprepares << "\n"
          << "  server cursors (Qt's ODBC driver on connecting): " << cursors << "\n"
          << "  other requests: " << other << "\n"
          << "  round trips per statement after connecting: "
          << double(sent.size() - connection - cursors) / qMax(1, statements) << "\n";
    out().flush();
    reportFigure({"round trips of one sign-in after connecting", double(sent.size() - connection - cursors),
                  "", "the sign-in's statements", double(statements), "ratio <= 1"});
    out() << "the session sent:\n";
    for (const StatementLog::Request &request : sent)
        out() << "    " << StatementLog::describe({request}).simplified().left(90) << "\n";
    return 0;
}
