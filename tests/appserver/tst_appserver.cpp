// The middle tier end to end over loopback: the real application server (in this process, on a
// thread of its own) serving the account sets of a real site, and the workstation's side
// through the real packages "ZQDB.BPL" (the middle-tier data-access layer) and "ZQCache.BPL"
// (the notice listener). Built twice: on the embedded engine, and on the sqlserver engine
// against the T-SQL server of TARVO_TEST_SQLSERVER (skipped without it).
#include "AppServerFixture.h"
#include "Installation.h"
#include "ResultVerify.h"

#include "WorkstationPresence.h"

#include "CacheService.h"
#include "ChannelClient.h"
#include "Commands.h"
#include "DBAccess.h"
#include "FormManager.h"
#include "LiveSessions.h"
#include "NoticeListener.h"
#include "NoticeStatements.h"
#include "PresenceStatements.h"
#include "RowCursor.h"
#include "Utils.h"
#include "ZQException.h"

#include <QApplication>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

using Tarvo::CompactRows;
using Tarvo::DataSet;
using Tarvo::RowCursor;
using Tarvo::StringCodec;
using Tarvo::ZQException;
using Tarvo::Channel::BillNotice;
using Tarvo::Channel::ChannelClient;
using Tarvo::Channel::NoticeListener;

using namespace AppServerTest;

#define CONNECT_WORKSTATION()                                                                      \
    do {                                                                                           \
        connectWorkstation();                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Selects the account set and signs user 0002 in on the session, as the login does.
#define SIGN_IN(key)                                                                               \
    do {                                                                                           \
        signIn(key);                                                                               \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

// The channel's audit lines, from whatever thread writes them.
struct AuditCapture
{
    static inline AuditCapture *current = nullptr;
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;

    AuditCapture()
    {
        current = this;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (qstrcmp(context.category, "tarvo.channel.audit") == 0) {
                    QMutexLocker lock(&current->mutex);
                    current->lines.append(text);
                }
                current->previous(type, context, text);
            });
    }
    ~AuditCapture()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(lines, {});
    }
};

struct Received
{
    BillNotice notice;
    bool onUiThread = false;
};

} // namespace

class tst_AppServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void accountSetsInTheServersOrder();
    void selectedAccountSetRunsTheStatements();
    void serverClockAndDateLiteral();
    void transactionIsOneOnTheServer();
    void cursorStreamsPages();
    void accountSetChosenWhileDisconnected();
    void signOnErrorsEachHaveTheirOwnText_data();
    void signOnErrorsEachHaveTheirOwnText();
    void droppedServerIsSeenAndTheNextCallConnectsAgain();
    void clientsWriteAtOnce();
    void olderAccountSetGetsTheNoticeTable();
    void noticeReachesItsUserOnly();
    void noticeRaisedWhileAwayArrivesWhenTheListenerStarts();
    void twoServersOverOneDatabaseDeliverOnce();
    void presenceAndOnlineUsersThroughTheServer();

private:
    QString channelString(quint16 port,
                          const QString &organisation = Organisation,
                          const QString &pass = Pass) const
    {
        return QStringLiteral("Host=127.0.0.1;Port=%1;Organ=%2;OrganPass=%3")
            .arg(port)
            .arg(organisation, pass);
    }
    // Fails the test when the workstation cannot connect; callers return on a failure.
    void connectWorkstation();
    QString encoded(const QString &password) const
    {
        return StringCodec(m_site->engineSettings().siteKey).encode(password);
    }
    // Rows of `sql` on the account set `key`, read by the test itself.
    QVariant directValue(int key, const QString &sql);
    ICacheListener *cacheListener() const
    {
        return qobject_cast<ICacheListener *>(Global().GetCacheService()->GetObject());
    }
    IBillNotifier *billNotifier() const
    {
        return qobject_cast<IBillNotifier *>(Global().GetCacheService()->GetObject());
    }
    void signIn(int key);
    // A workstation of its own, signed on, with `accountSet` selected and user 0002 signed in.
    std::unique_ptr<ChannelClient> workstation(RunningServer &server, int accountSet);
    // Signs `user` in on the session and starts a notice listener for it.
    std::unique_ptr<NoticeListener>
    listener(RunningServer &server, ChannelClient &session, const QString &user);
    // Starts the cache package's listener for user 0002 on the data-access layer's session.
    void startCacheListener();

    TestServer m_sql;
    std::unique_ptr<ServerSite> m_site;
    std::unique_ptr<Installation> m_workstation;
    std::shared_ptr<IDBAccess> m_db;
    std::unique_ptr<RunningServer> m_server;
    QList<Received> m_received;
    std::unique_ptr<AuditCapture> m_audit;
};

void tst_AppServer::initTestCase()
{
#ifdef TARVO_TEST_ENGINE_SQLSERVER
    TARVO_REQUIRE_SQLSERVER(m_sql);
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::SqlServer, &m_sql);
#else
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
#endif
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));
    m_audit = std::make_unique<AuditCapture>();

    // A workstation in middle-tier mode, as the login leaves it.
    m_workstation = std::make_unique<Installation>();
    Global().GetConfiguration().SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQCache.BPL"));
    m_db = Global().GetDBAccess();
    QVERIFY(m_db);
    Global().GetUser().Number = QStringLiteral("0002");
    QObject *cache = Global().GetCacheService()->GetObject();
    cache->setProperty("retryFirstMs", 100);
    cache->setProperty("retryMaxMs", 400);
    billNotifier()->SetOnBillNotify(
        [this](void *, int tranType, int interId, const QString &billNo) {
            m_received.append(
                {{tranType, interId, billNo}, QThread::currentThread() == qApp->thread()});
        });
}

void tst_AppServer::cleanupTestCase()
{
    m_db.reset();
    m_server.reset();
    m_workstation.reset();
    m_audit.reset();
    m_site.reset();
}

void tst_AppServer::init()
{
    m_server = std::make_unique<RunningServer>(m_site->config());
    QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    m_received.clear();
    m_audit->take();
}

void tst_AppServer::cleanup()
{
    cacheListener()->Stop();
    m_db->SetConnected(false);
    m_server.reset();
}

void tst_AppServer::signIn(int key)
{
    QVERIFY(m_db->SetAccountID(key));
    DataSet user;
    m_db->OpenDataSet(user, Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword)));
    QCOMPARE(user.rowCount(), 1);
}

void tst_AppServer::connectWorkstation()
{
    m_db->SetConnected(false);
    m_db->SetConnectionString(channelString(m_server->channelPort()));
    const auto connected = m_db->SetConnected(true);
    QVERIFY2(connected, qPrintable(errorOf(connected)));
    QVERIFY(m_db->GetConnected());
}

QVariant tst_AppServer::directValue(int key, const QString &sql)
{
    auto connection = m_site->openAccountSet(key);
    if (!connection)
        return QStringLiteral("cannot open account set %1").arg(key);
    const Result<QVariant> value = connection->scalar(sql);
    return value ? *value : QVariant(value.error());
}

std::unique_ptr<ChannelClient> tst_AppServer::workstation(RunningServer &server, int accountSet)
{
    auto client = std::make_unique<ChannelClient>();
    Channel::ClientSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.channelPort();
    settings.organisation = Organisation;
    settings.pass = Pass;
    client->setSettings(settings);
    if (!client->connectToServer() || !client->selectAccountSet(accountSet))
        return {};
    const auto signedIn
        = client->query(Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword)));
    if (!signedIn || signedIn->rows.size() != 1)
        return {};
    return client;
}

std::unique_ptr<NoticeListener>
tst_AppServer::listener(RunningServer &server, ChannelClient &session, const QString &user)
{
    const auto signedIn = session.query(Sql::userQuery(user, encoded(UserPassword)));
    if (!signedIn || signedIn->rows.size() != 1)
        return {};
    auto listener = std::make_unique<NoticeListener>();
    QSignalSpy listening(listener.get(), &NoticeListener::listening);
    listener->start({QStringLiteral("127.0.0.1"),
                     server.userPort(),
                     session.clientId(),
                     session.noticeToken(),
                     false,
                     {}});
    if (!listening.wait(5000))
        return {};
    return listener;
}

void tst_AppServer::startCacheListener()
{
    // As the middle-tier login starts it.
    const TZQChannel channel = m_db->GetChannel();
    cacheListener()->SetClientID(channel.ClientID);
    cacheListener()->SetHost(channel.Host);
    cacheListener()->SetPort(m_server->userPort());
    cacheListener()->Start();
}

void tst_AppServer::accountSetsInTheServersOrder()
{
    CONNECT_WORKSTATION();
    const TAccounts accounts = m_db->GetAccounts();
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts[0].first, 7);
    QCOMPARE(accounts[0].second.Number, QStringLiteral("A01"));
    QCOMPARE(accounts[0].second.Name, QStringLiteral("Sales"));
    QCOMPARE(accounts[1].first, 9);
    QCOMPARE(accounts[1].second.Number, QStringLiteral("A02"));
    QCOMPARE(accounts[1].second.Name, QStringLiteral("Stock"));

    // The channel the login hands to the cache listener: the host as configured and the
    // client identifier, which a reconnect keeps.
    const TZQChannel channel = m_db->GetChannel();
    QCOMPARE(channel.Host, QStringLiteral("127.0.0.1"));
    QCOMPARE(channel.ClientID.size(), 16);
    CONNECT_WORKSTATION();
    QCOMPARE(m_db->GetChannel().ClientID, channel.ClientID);
}

void tst_AppServer::selectedAccountSetRunsTheStatements()
{
    CONNECT_WORKSTATION();
    const QString userQuery = Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword));
    const auto signInAs = [&](int key) -> QString {
        const auto selected = m_db->SetAccountID(key);
        if (!selected)
            return selected.error();
        DataSet user;
        m_db->OpenDataSet(user, userQuery);
        return user.fieldByName(QStringLiteral("FName")).toString();
    };
    QCOMPARE(signInAs(9), StockUser);
    QCOMPARE(m_db->GetValue(Sql::versionQuery()).toString(),
             QStringLiteral(TARVO_TEST_CLIENT_VERSION));
    const DataSet ic = [&] {
        DataSet rows;
        m_db->OpenDataSet(rows, Sql::icSettingsQuery());
        return rows;
    }();
    QVERIFY(ic.rowCount() > 0);

    // The login row goes to Stock's own database, and nowhere else.
    const QString computer = QStringLiteral("WS-%1").arg(QTest::currentTestFunction());
    const auto logged
        = m_db->ExecuteBatch({Sql::logRowStatement(3, 0, computer, Sql::loginLogText(StockUser))});
    QVERIFY2(logged, qPrintable(errorOf(logged)));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FComputer = %1")
                              .arg(Sql::quoted(computer));
    QCOMPARE(directValue(9, count).toInt(), 1);
    QCOMPARE(directValue(7, count).toInt(), 0);
    QCOMPARE(m_db->GetValue(count).toInt(), 1);

    QCOMPARE(signInAs(7), SalesUser);
    QCOMPARE(m_db->GetValue(count).toInt(), 0);

    // An account set the catalogue does not have: the server's reason, and the session stays
    // on the one it had.
    QCOMPARE(signInAs(5), QStringLiteral("账套 5 不存在"));
    DataSet user;
    m_db->OpenDataSet(user, userQuery);
    QCOMPARE(user.fieldByName(QStringLiteral("FName")).toString(), SalesUser);

    // A failing statement carries the server's reason.
    try {
        m_db->GetValue(QStringLiteral("SELECT FNoSuchColumn FROM T_SYS_User"));
        QFAIL("a statement the database refuses must throw");
    } catch (const ZQException &error) {
        QVERIFY2(error.message().contains(QStringLiteral("FNoSuchColumn"), Qt::CaseInsensitive),
                 qPrintable(error.message()));
    }
}

void tst_AppServer::serverClockAndDateLiteral()
{
    CONNECT_WORKSTATION();
    SIGN_IN(9);
    const QDateTime server = m_db->GetDateTime();
    auto direct = m_site->openAccountSet(9);
    QVERIFY(direct);
    QDateTime clock;
    QVERIFY_ASSIGN(clock, direct->serverDateTime());
    // Read a moment apart from the same clock.
    QVERIFY2(qAbs(server.msecsTo(clock)) < 5000,
             qPrintable(server.toString(Qt::ISODateWithMs) + QLatin1String(" / ")
                        + clock.toString(Qt::ISODateWithMs)));

    // The purge's literal is the server engine's own form, and the purge keeps the cutoff day.
    QCOMPARE(m_db->dateLiteral(QDate(2026, 3, 8)), direct->dateLiteral(QDate(2026, 3, 8)));
    const QDate cutoff = server.date().addDays(-30);
    const QString tag = QStringLiteral("PURGE-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const auto insert = [&](const QDate &day, const QString &computer) {
        return QStringLiteral(
                   "INSERT INTO T_SYS_Log (FUserID, FTranType, FDate, FSonID, FComputer, FLog) "
                   "VALUES (3, 0, %1, 0, %2, 'x')")
            .arg(m_db->dateLiteral(day), Sql::quoted(computer));
    };
    QVERIFY(m_db->ExecuteBatch({insert(cutoff.addDays(-1), tag + QStringLiteral("-old")),
                                insert(cutoff, tag + QStringLiteral("-kept"))}));
    QVERIFY(m_db->ExecuteBatch({Sql::logPurgeStatement(m_db->dateLiteral(cutoff))}));
    const QString left = QStringLiteral("SELECT FComputer FROM T_SYS_Log WHERE FComputer LIKE %1")
                             .arg(Sql::quoted(tag + QLatin1Char('%')));
    QCOMPARE(m_db->GetValue(left).toString(), tag + QStringLiteral("-kept"));
}

void tst_AppServer::transactionIsOneOnTheServer()
{
    CONNECT_WORKSTATION();
    SIGN_IN(7);
    const QString tag = QStringLiteral("TX-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QStringList batches{Sql::logRowStatement(3, 0, tag, QStringLiteral("first")),
                              QStringLiteral("INSERT INTO T_NoSuchTable (FID) VALUES (1)")};
    const QString count = QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FComputer = %1")
                              .arg(Sql::quoted(tag));
    const auto inOne = m_db->ExecuteInTransaction(batches);
    QVERIFY(!inOne);
    QVERIFY2(inOne.error().contains(QStringLiteral("T_NoSuchTable"), Qt::CaseInsensitive),
             qPrintable(inOne.error()));
    QCOMPARE(directValue(7, count).toInt(), 0);
    // One by one the first stays done.
    QVERIFY(!m_db->ExecuteBatch(batches));
    QCOMPARE(directValue(7, count).toInt(), 1);
}

void tst_AppServer::cursorStreamsPages()
{
    CONNECT_WORKSTATION();
    SIGN_IN(7);
    const QString tag = QStringLiteral("CUR-%1").arg(QDateTime::currentMSecsSinceEpoch());
    constexpr int Rows = 2500; // more than two of the layer's pages
    QStringList inserts;
    for (int i = 0; i < Rows; ++i)
        inserts << Sql::logRowStatement(i, 0, tag, QStringLiteral("行 %1").arg(i));
    QVERIFY(m_db->ExecuteInTransaction(inserts));

    std::unique_ptr<RowCursor> cursor = m_db->OpenCursor(
        QStringLiteral("SELECT FUserID, FLog FROM T_SYS_Log WHERE FComputer = %1 ORDER BY FUserID")
            .arg(Sql::quoted(tag)));
    QCOMPARE(cursor->columns(), (QStringList{QStringLiteral("FUserID"), QStringLiteral("FLog")}));
    CompactRows rows(2);
    int fetches = 0;
    while (!cursor->atEnd()) {
        QVERIFY_RESULT(cursor->fetch(256, rows)); // the console's chunk
        ++fetches;
    }
    QCOMPARE(rows.rowCount(), qsizetype(Rows));
    for (int i : {0, 999, 1000, Rows - 1}) {
        QCOMPARE(rows.value(i, 0).toInt(), i);
        QCOMPARE(rows.value(i, 1).toString(), QStringLiteral("行 %1").arg(i));
    }
    // Pages of the layer's size, not one round trip per chunk.
    QVERIFY2(fetches <= 3, qPrintable(QString::number(fetches)));

    // A cursor closed early lets the server go of it; the session goes on.
    cursor = m_db->OpenCursor(QStringLiteral("SELECT FUserID FROM T_SYS_Log"));
    cursor->finish();
    QVERIFY(m_db->GetValue(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User")).toInt() > 0);
}

void tst_AppServer::accountSetChosenWhileDisconnected()
{
    // The login's order when the connection has dropped: SetAccountID first, then connect.
    m_db->SetConnected(false);
    QVERIFY(m_db->SetAccountID(9));
    m_db->SetConnectionString(channelString(m_server->channelPort()));
    QVERIFY(m_db->SetConnected(true));
    DataSet user;
    m_db->OpenDataSet(user, Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword)));
    QCOMPARE(user.fieldByName(QStringLiteral("FName")).toString(), StockUser);

    // One the server does not have fails the connection with the server's reason.
    m_db->SetConnected(false);
    QVERIFY(m_db->SetAccountID(5));
    const auto connected = m_db->SetConnected(true);
    QVERIFY(!connected);
    QCOMPARE(connected.error(), QStringLiteral("账套 5 不存在"));
    QVERIFY(!m_db->GetConnected());

    // SetConnected(false) forgets it: a new channel string starts without an account set.
    m_db->SetConnected(false);
    QVERIFY(m_db->SetConnected(true));
    try {
        m_db->GetValue(Sql::versionQuery());
        QFAIL("no account set is selected");
    } catch (const ZQException &error) {
        QCOMPARE(error.message(), QStringLiteral("没有选择账套"));
    }
}

void tst_AppServer::signOnErrorsEachHaveTheirOwnText_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged"); // what the server's audit line says; empty: no line

    const quint16 absent = unusedPort();
    // filled with the live port in the test
    QTest::newRow("wrong pass")
        << channelString(0, Organisation, QStringLiteral("not the pass"))
        << QStringLiteral("不接受组织机构“%1”或它的访问口令").arg(Organisation)
        << QStringLiteral("wrong pass");
    // The same answer as a wrong pass: the server tells nobody which organisations it has; its
    // log tells the two apart.
    QTest::newRow("unknown organisation")
        << channelString(0, QStringLiteral("西南分公司"), Pass)
        << QStringLiteral("不接受组织机构“西南分公司”或它的访问口令")
        << QStringLiteral("unknown organisation");
    QTest::newRow("server not there")
        << QStringLiteral("Host=127.0.0.1;Port=%1;Organ=%2;OrganPass=%3")
               .arg(absent)
               .arg(Organisation, Pass)
        << QStringLiteral("无法连接中间层服务器 127.0.0.1:%1：连接被拒绝").arg(absent) << QString();
    QTest::newRow("port no number")
        << QStringLiteral("Host=127.0.0.1;Port=80a;Organ=%1;OrganPass=%2").arg(Organisation, Pass)
        << QStringLiteral("中间层端口“80a”不是有效的端口号") << QString();
    QTest::newRow("no host")
        << QStringLiteral("Port=8095;Organ=%1;OrganPass=%2").arg(Organisation, Pass)
        << QStringLiteral("没有设置中间层服务器") << QString();
}

void tst_AppServer::signOnErrorsEachHaveTheirOwnText()
{
    QFETCH(QString, channel);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    channel.replace(QStringLiteral("Port=0;"),
                    QStringLiteral("Port=%1;").arg(m_server->channelPort()));
    m_db->SetConnected(false);
    m_db->SetConnectionString(channel);
    const auto connected = m_db->SetConnected(true);
    QVERIFY(!connected);
    QVERIFY2(connected.error().contains(text), qPrintable(connected.error()));
    QVERIFY(!m_db->GetConnected());
    // The pass is never part of what the user sees.
    QVERIFY(!connected.error().contains(Pass));
    QVERIFY(!connected.error().contains(QStringLiteral("not the pass")));
    // The server's audit line says which refusal it was, without the pass.
    if (!logged.isEmpty()) {
        QStringList lines;
        QTRY_VERIFY((lines += m_audit->take(),
                     std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
                         return line.startsWith(QLatin1String("sign-on refused"))
                                && line.contains(logged);
                     })));
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains(Pass) && !line.contains(QStringLiteral("not the pass")),
                     qPrintable(line));
    }
}

void tst_AppServer::droppedServerIsSeenAndTheNextCallConnectsAgain()
{
    CONNECT_WORKSTATION();
    SIGN_IN(9);
    const QByteArray clientId = m_db->GetChannel().ClientID;
    const quint16 port = m_server->channelPort();
    QVERIFY(m_server->stop());
    // No call: the event loop alone notices.
    QTRY_VERIFY(!m_db->GetConnected());
    try {
        m_db->GetValue(Sql::versionQuery());
        QFAIL("the server is gone");
    } catch (const ZQException &error) {
        QVERIFY2(error.message().contains(QStringLiteral("无法连接中间层服务器")),
                 qPrintable(error.message()));
    }

    // The server comes back on its port: the next call signs on again, selects the account set
    // again and runs; the client identifier is the same.
    m_server.reset();
    ServerConfig config = m_site->config();
    config.channelPort = config.channel.port = port;
    m_server = std::make_unique<RunningServer>(config);
    QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    DataSet user;
    m_db->OpenDataSet(user, Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword)));
    QCOMPARE(user.fieldByName(QStringLiteral("FName")).toString(), StockUser);
    QVERIFY(m_db->GetConnected());
    QCOMPARE(m_db->GetChannel().ClientID, clientId);
}

void tst_AppServer::clientsWriteAtOnce()
{
    constexpr int Clients = 8;
    constexpr int Rows = 40;
    const quint16 port = m_server->channelPort();
    const QString tag = QStringLiteral("W-%1-").arg(QDateTime::currentMSecsSinceEpoch());
    QMutex mutex;
    QStringList errors;
    QList<QThread *> threads;
    QSemaphore ready;
    QSemaphore go;
    for (int c = 0; c < Clients; ++c) {
        threads << QThread::create([&, c] {
            ChannelClient client;
            Channel::ClientSettings settings;
            settings.host = QStringLiteral("127.0.0.1");
            settings.port = port;
            settings.organisation = Organisation;
            settings.pass = Pass;
            client.setSettings(settings);
            auto fail = [&](const QString &error) {
                QMutexLocker lock(&mutex);
                errors << error;
            };
            const auto connected = client.connectToServer();
            ready.release();
            if (!connected || !client.selectAccountSet(7))
                return fail(client.lastError());
            if (const auto user
                = client.query(Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword)));
                !user || user->rows.size() != 1)
                return fail(QStringLiteral("user 0002 did not sign in"));
            go.acquire();
            for (int i = 0; i < Rows; ++i) {
                if (auto done = client.execute({Sql::logRowStatement(
                        i, c, tag + QString::number(c), QStringLiteral("写入"))});
                    !done)
                    return fail(done.error());
            }
        });
        threads.last()->start();
    }
    ready.acquire(Clients);
    go.release(Clients);
    for (QThread *thread : std::as_const(threads)) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(directValue(7,
                         QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FComputer LIKE %1")
                             .arg(Sql::quoted(tag + QLatin1Char('%'))))
                 .toInt(),
             Clients * Rows);
}

void tst_AppServer::olderAccountSetGetsTheNoticeTable()
{
    // An account set made before notices existed.
    auto direct = m_site->openAccountSet(9);
    QVERIFY(direct);
    QVERIFY_RESULT(direct->execute(QStringLiteral("DROP TABLE T_SYS_BillNotice")));
    QVariant id;
    QVERIFY_ASSIGN(id, direct->scalar(Sql::Notices::tableExistsQuery()));
    QVERIFY(id.isNull());

    CONNECT_WORKSTATION();
    SIGN_IN(9);
    QVERIFY_ASSIGN(id, direct->scalar(Sql::Notices::tableExistsQuery()));
    QVERIFY(!id.isNull());
    QCOMPARE(m_db->GetValue(QStringLiteral("SELECT COUNT(*) FROM T_SYS_BillNotice")).toInt(), 0);
}

void tst_AppServer::noticeReachesItsUserOnly()
{
    CONNECT_WORKSTATION();
    SIGN_IN(7);
    startCacheListener();
    QTRY_VERIFY(Global().GetCacheService()->GetObject()->property("listening").toBool());
    // Beside it: user 0003 in Sales, and user 0002 in Stock.
    auto salesOther = workstation(*m_server, 7);
    auto stockSame = workstation(*m_server, 9);
    QVERIFY(salesOther && stockSame);
    auto otherUser = listener(*m_server, *salesOther, QStringLiteral("0003"));
    auto otherSet = listener(*m_server, *stockSame, QStringLiteral("0002"));
    QVERIFY(otherUser && otherSet);
    QSignalSpy otherUserGot(otherUser.get(), &NoticeListener::noticeReceived);
    QSignalSpy otherSetGot(otherSet.get(), &NoticeListener::noticeReceived);

    // Posted by another workstation through the channel.
    auto poster = workstation(*m_server, 7);
    QVERIFY(poster);
    const QString billNo = QStringLiteral("XSDD-%1").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(poster->postNotice({2001, 88, billNo}, QStringLiteral("0002")));
    QTRY_COMPARE(m_received.size(), 1);
    QCOMPARE(m_received[0].notice, (BillNotice{2001, 88, billNo}));
    QVERIFY(m_received[0].onUiThread);
    // Marked delivered in Sales.
    QVERIFY(
        !directValue(7,
                     QStringLiteral("SELECT FDelivered FROM T_SYS_BillNotice WHERE FBillNo = %1")
                         .arg(Sql::nationalQuoted(billNo)))
             .isNull());

    // Stored by a row of anyone's (a trigger, another program): it arrives too.
    QVERIFY(m_db->ExecuteBatch({Sql::Notices::insertStatement(
        2002, 89, billNo + QStringLiteral("-b"), QStringLiteral("0002"))}));
    QTRY_COMPARE(m_received.size(), 2);
    QCOMPARE(m_received[1].notice, (BillNotice{2002, 89, billNo + QStringLiteral("-b")}));

    // Several polls later still nothing for the others, and nothing twice.
    QTest::qWait(3 * m_site->config().noticePollMs);
    QCOMPARE(m_received.size(), 2);
    QCOMPARE(otherUserGot.size(), 0);
    QCOMPARE(otherSetGot.size(), 0);
}

void tst_AppServer::noticeRaisedWhileAwayArrivesWhenTheListenerStarts()
{
    CONNECT_WORKSTATION();
    SIGN_IN(7);
    const QString billNo = QStringLiteral("AWAY-%1").arg(QDateTime::currentMSecsSinceEpoch());
    // User 0002 is away; the administrator's command stores a notice for them.
    QString out;
    QString err;
    {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QTextStream inStream(stdin);
        Tarvo::AppServer::Commands commands(outStream, errStream, inStream);
        const int code = commands.exec(*qApp,
                                       {QStringLiteral("tarvo-appserver"),
                                        QStringLiteral("notify"),
                                        QStringLiteral("--config"),
                                        m_site->configFile(),
                                        QStringLiteral("--account-set"),
                                        QStringLiteral("7"),
                                        QStringLiteral("--user"),
                                        QStringLiteral("0002"),
                                        QStringLiteral("--bill-type"),
                                        QStringLiteral("2001"),
                                        QStringLiteral("--inter-id"),
                                        QStringLiteral("15"),
                                        QStringLiteral("--bill-no"),
                                        billNo});
        QVERIFY2(code == 0, qPrintable(err));
    }
    QTest::qWait(2 * m_site->config().noticePollMs);
    const QString delivered
        = QStringLiteral("SELECT FDelivered FROM T_SYS_BillNotice WHERE FBillNo = %1")
              .arg(Sql::nationalQuoted(billNo));
    QVERIFY(directValue(7, delivered).isNull()); // kept for them

    startCacheListener();
    QTRY_COMPARE(m_received.size(), 1);
    QCOMPARE(m_received[0].notice, (BillNotice{2001, 15, billNo}));
    QVERIFY(m_received[0].onUiThread);
    QTRY_VERIFY(!directValue(7, delivered).isNull());
}

void tst_AppServer::twoServersOverOneDatabaseDeliverOnce()
{
    RunningServer other(m_site->config());
    QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));

    // A listener on the other server gets what is posted through this one, once.
    auto listening = workstation(other, 7);
    QVERIFY(listening);
    auto onOther = listener(other, *listening, QStringLiteral("0003"));
    QVERIFY(onOther);
    QSignalSpy got(onOther.get(), &NoticeListener::noticeReceived);
    auto poster = workstation(*m_server, 7);
    QVERIFY(poster);
    const QString tag = QStringLiteral("TWO-%1-").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(poster->postNotice({3001, 1, tag + QStringLiteral("a")}, QStringLiteral("0003")));
    QTRY_COMPARE(got.size(), 1);
    QCOMPARE(got[0][0].value<BillNotice>(), (BillNotice{3001, 1, tag + QStringLiteral("a")}));

    // The same user listening on both servers: both poll the table and race for every row, and
    // each notice is delivered exactly once between them.
    auto listeningHere = workstation(*m_server, 7);
    QVERIFY(listeningHere);
    auto onThis = listener(*m_server, *listeningHere, QStringLiteral("0003"));
    QVERIFY(onThis);
    QSignalSpy gotHere(onThis.get(), &NoticeListener::noticeReceived);
    constexpr int Notices = 60;
    auto direct = m_site->openAccountSet(7);
    QVERIFY(direct);
    for (int i = 0; i < Notices; ++i) {
        QVERIFY_RESULT(direct->execute(Sql::Notices::insertStatement(
            3002, i, tag + QString::number(i), QStringLiteral("0003"))));
        if (i % 10 == 0)
            QTest::qWait(50);
    }
    QTRY_COMPARE_WITH_TIMEOUT(got.size() - 1 + gotHere.size(), Notices, 20000);
    QTest::qWait(3 * m_site->config().noticePollMs);
    QSet<int> seen;
    for (const QSignalSpy *spy : {&got, &gotHere}) {
        for (const QList<QVariant> &arguments : *spy) {
            const BillNotice notice = arguments[0].value<BillNotice>();
            if (notice.tranType != 3002)
                continue;
            QVERIFY2(!seen.contains(notice.interId), qPrintable(notice.billNo));
            seen.insert(notice.interId);
        }
    }
    QCOMPARE(seen.size(), Notices);
    QCOMPARE(got.size() - 1 + gotHere.size(), Notices);
    QCOMPARE(
        directValue(7,
                    QStringLiteral("SELECT COUNT(*) FROM T_SYS_BillNotice WHERE FDelivered IS NULL "
                                   "AND FBillNo LIKE %1")
                        .arg(Sql::quoted(tag + QLatin1Char('%'))))
            .toInt(),
        0);
}

// A middle-tier workstation's presence: its main window writes its row through the server into
// the account set like any statement, and names its computer to the server; an administrator's
// console lists the server's live sessions of the account set, which the server gives only to a
// user of the administrators' group, whatever the workstation believes of its user.
void tst_AppServer::presenceAndOnlineUsersThroughTheServer()
{
    namespace P = Sql::Presence;
    connectWorkstation();
    QVERIFY(m_db->SetAccountID(7));
    DataSet user;
    m_db->OpenDataSet(user,
                      Sql::userQuery(QStringLiteral("0001"), encoded(QStringLiteral("admin"))));
    QCOMPARE(user.rowCount(), 1);

    Shell::WorkstationPresence presence(
        [] { return Global().GetDBAccess(); },
        P::Entry{QUuid::createUuid().toString(QUuid::WithoutBraces),
                 user.fieldByName(QStringLiteral("FUserID")).toInt(),
                 QStringLiteral("系统管理员"),
                 QStringLiteral("PC-中间层"),
                 P::middleTierMode()},
        {});
    presence.enter();
    QCOMPARE(
        directValue(
            7, QStringLiteral("SELECT FMode FROM T_SYS_Presence WHERE FComputer = N'PC-中间层'")),
        QVariant(P::middleTierMode()));
    const auto sessions
        = m_server->call([this] { return m_server->server()->liveSessions().list(); });
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].computer, QStringLiteral("PC-中间层"));
    QCOMPARE(sessions[0].userNumber, QStringLiteral("0001"));
    QVERIFY(sessions[0].administrator);

    // The console of an administrator lists the server's sessions of Sales.
    Global().GetUser().IsAdmin = true;
    Global().GetAccount().Name = QStringLiteral("Sales");
    Global().GetConfiguration().SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQSYS_Console.bpl"));
    const auto openList = []() -> std::unique_ptr<QWidget> {
        std::unique_ptr<QWidget> console(
            ZQFormMgr().CreateForm(QStringLiteral("TfrmSYS_Console"),
                                   nullptr,
                                   {{QStringLiteral("IsAdmin"), false}},
                                   fsNormal));
        if (auto refresh = console->findChild<QPushButton *>(QStringLiteral("btnRefreshOnline")))
            QTest::mouseClick(refresh, Qt::LeftButton);
        return console;
    };
    {
        const auto console = openList();
        auto list = console->findChild<QTreeWidget *>(QStringLiteral("tvOnlineUsers"));
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = list->topLevelItem(0);
        QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}),
                 (QStringList{QStringLiteral("0001 系统管理员"),
                              QStringLiteral("PC-中间层"),
                              QStringLiteral("Sales"),
                              P::middleTierMode()}));
    }

    // The same console on a workstation whose user is no administrator on the server.
    QVERIFY(m_db->SetAccountID(7));
    m_db->OpenDataSet(user, Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword)));
    QCOMPARE(user.rowCount(), 1);
    {
        const auto console = openList();
        auto list = console->findChild<QTreeWidget *>(QStringLiteral("tvOnlineUsers"));
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(console->findChild<QLabel *>(QStringLiteral("lblOnlineNote"))->text(),
                 QStringLiteral("无法读取在线用户：只有管理员才能查看在线用户"));
    }
    Global().GetUser().IsAdmin = false;
    presence.leave();
    QCOMPARE(directValue(7, QStringLiteral("SELECT COUNT(*) FROM T_SYS_Presence")).toInt(), 0);
}

QTEST_MAIN(tst_AppServer)
#include "tst_appserver.moc"
