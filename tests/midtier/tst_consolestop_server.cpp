// The SQL console of a middle-tier workstation against the real tarvo-appserver (embedded
// engine): the run goes on a session of its own while the workstation's session stays free,
// "停止" cancels it on the server through the session's cancel key, and the run is recorded in
// the account set through the server.
#include "../appserver/AppServerFixture.h"
#include "Installation.h"
#include "RecordingDialogService.h"
#include "ServerProcess.h"

#include "ConsoleLogStatements.h"
#include "DataSet.h"
#include "ErrorHandlingApplication.h"
#include "Global.h"
#include "RowCursorModel.h"
#include "SignIn.h"
#include "ZQConfiguration.h"
#include "ufrmSYS_SQL.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

using namespace AppServerTest;
using Tarvo::DataSet;
using Tarvo::ErrorHandlingApplication;

namespace {
const QString kEndless
    = QStringLiteral("WITH c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000000000)\n"
                     "SELECT COUNT(*) AS total FROM c");
} // namespace

class tst_ConsoleStopServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stopCancelsOnTheServer();
    void runsAreRecordedThroughTheServer();

private:
    DataSet records()
    {
        DataSet rows;
        Global().GetDBAccess()->OpenDataSet(rows, Tarvo::Sql::ConsoleLog::listQuery(100));
        return rows;
    }
    static bool waitUntilIdle(const TfrmSYS_SQL &dialog, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return !dialog.isRunning(); }, ms);
    }

    std::unique_ptr<ServerSite> m_site;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<Installation> m_workstation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
};

void tst_ConsoleStopServer::initTestCase()
{
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));
    {
        QTcpServer channel, user, patch;
        QVERIFY(channel.listen(QHostAddress::LocalHost) && user.listen(QHostAddress::LocalHost)
                && patch.listen(QHostAddress::LocalHost));
        QSettings ini(m_site->configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ChannelPort"), channel.serverPort());
        ini.setValue(QStringLiteral("Server/UserPort"), user.serverPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), patch.serverPort());
    }
    m_server = std::make_unique<ServerProcess>(m_site->configFile());
    const QString started = m_server->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void tst_ConsoleStopServer::cleanupTestCase()
{
    m_server.reset();
    m_site.reset();
}

void tst_ConsoleStopServer::init()
{
    // A middle-tier workstation signed in to Sales as 0002, in the login's order.
    m_workstation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    TZQConfiguration &configuration = Global().GetConfiguration();
    const QSettings server(m_site->configFile(), QSettings::IniFormat);
    configuration.SetNodeValue(QStringLiteral("Security/SiteKey"),
                               server.value(QStringLiteral("Security/SiteKey")).toString());
    configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    const auto access = Global().GetDBAccess();
    access->SetConnectionString(QStringLiteral("Host=127.0.0.1;Port=%1;Organ=%2;OrganPass=%3")
                                    .arg(m_server->channelPort())
                                    .arg(Organisation, Pass));
    const auto connected = access->SetConnected(true);
    QVERIFY2(connected, qPrintable(Tarvo::errorOf(connected)));
    QVERIFY(access->SetAccountID(7));
    DataSet adsTemp;
    Tarvo::Login::SignIn signIn(Global(), adsTemp);
    QVERIFY(signIn.findUser(QStringLiteral("0002"), UserPassword));
    Global().GetUser() = Tarvo::Login::SignIn::userFromRow(adsTemp);
    QCOMPARE(Global().GetUser().Name, SalesUser);
}

void tst_ConsoleStopServer::cleanup()
{
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
    m_dialogs.reset();
    m_workstation.reset();
}

void tst_ConsoleStopServer::stopCancelsOnTheServer()
{
    TfrmSYS_SQL dialog;
    dialog.show();
    dialog.edtSQL()->setPlainText(kEndless);
    dialog.findChild<QAction *>(QStringLiteral("actExecute"))->trigger();
    QVERIFY(dialog.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.statusLine()->text().contains(QStringLiteral("秒")), 10000);

    // The workstation's own session answers meanwhile.
    QCOMPARE(Global().GetDBAccess()->GetValue(QStringLiteral("SELECT 6 * 7")).toInt(), 42);
    QTest::qWait(500);
    QVERIFY(dialog.isRunning());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("btnStop")), Qt::LeftButton);
    QVERIFY(waitUntilIdle(dialog, 5000));
    qInfo("through the server, from 停止 to a usable window: %lld ms", clock.elapsed());
    QVERIFY2(dialog.statusLine()->text().startsWith(QStringLiteral("已停止")),
             qPrintable(dialog.statusLine()->text()));
    QVERIFY((*m_dialogs)->boxes.isEmpty());
    QCOMPARE(records().value(0, 6).toString(), QStringLiteral("已停止"));
    QCOMPARE(records().value(0, 1).toString(), SalesUser);

    // The next run signs a new session on and works.
    dialog.edtSQL()->setPlainText(
        QStringLiteral("SELECT FName FROM T_SYS_User WHERE FNumber = '0002'"));
    dialog.findChild<QAction *>(QStringLiteral("actExecute"))->trigger();
    QVERIFY(waitUntilIdle(dialog));
    QVERIFY((*m_dialogs)->boxes.isEmpty());
    QCOMPARE(dialog.resultModel()->index(0, 0).data().toString(), SalesUser);
}

void tst_ConsoleStopServer::runsAreRecordedThroughTheServer()
{
    TfrmSYS_SQL dialog;
    dialog.show();
    dialog.edtSQL()->setPlainText(QStringLiteral("CREATE TABLE T_Y (FID int)\nGO\nSELEC 1"));
    dialog.findChild<QAction *>(QStringLiteral("actRun"))->trigger();
    QVERIFY(waitUntilIdle(dialog));
    QCOMPARE((*m_dialogs)->boxes.size(), 1);
    QCOMPARE((*m_dialogs)->boxes[0].message, QStringLiteral("脚本执行失败！"));
    const DataSet logged = records();
    QVERIFY(logged.rowCount() >= 1);
    QCOMPARE(logged.value(0, 6).toString(), QStringLiteral("失败"));
    QVERIFY2(logged.value(0, 7).toString().contains(QStringLiteral("syntax error")),
             qPrintable(logged.value(0, 7).toString()));
    QCOMPARE(logged.value(0, 8).toString(), QStringLiteral("执行"));
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_ConsoleStopServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consolestop_server.moc"
