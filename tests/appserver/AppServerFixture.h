#pragma once

// The application server as a site runs it, for the tests: a server site (configuration, a
// catalogue with account sets 7 (A01, Sales) and 9 (A02, Stock), each with users), on the
// embedded engine or on the T-SQL server of TARVO_TEST_SQLSERVER; an ApplicationServer on a thread of
// its own, listening on 127.0.0.1; and the workstation's side through the real packages.

#include "../sqlserver/TestServer.h"

#include "AccountSetAdmin.h"
#include "ApplicationServer.h"
#include "CatalogueStatements.h"
#include "ChannelServer.h"
#include "DataSet.h"
#include "DatabaseConnection.h"
#include "NoticeServer.h"
#include "OdbcConnection.h"
#include "ServerConfig.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"

#include <QSemaphore>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace AppServerTest {

using namespace Tarvo;
using namespace Tarvo::AppServer;

inline const QString Organisation = QStringLiteral("华东分公司");
// No "=" or ";": the channel string cannot hold them.
inline const QString Pass = QStringLiteral("口令 pencil,1 2");
inline const QString SalesUser = QStringLiteral("张三"); // 0002 in Sales
inline const QString StockUser = QStringLiteral("李四"); // 0002 in Stock
inline const QString UserPassword = QStringLiteral("pw-0002");

inline quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once the probe is gone
}

// The server's site: its configuration file and the databases it serves.
class ServerSite
{
public:
    enum class Engine { Embedded, SqlServer };

    // `sql` names the T-SQL server for Engine::SqlServer.
    ServerSite(Engine engine, const TestServer *sql = nullptr)
        : m_engine(engine)
    {
        m_configFile = m_dir.filePath(QStringLiteral("tarvo-appserver.ini"));
        {
            QSettings ini(m_configFile, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Server/ListenAddress"), QStringLiteral("127.0.0.1"));
            // Concrete ports for the file, three free ones so that runs beside each other do not
            // collide; the in-process tests listen on any free port.
            QTcpServer probes[3];
            quint16 ports[3] = {};
            for (int k = 0; k < 3; ++k) {
                probes[k].listen(QHostAddress::LocalHost);
                ports[k] = probes[k].serverPort();
            }
            ini.setValue(QStringLiteral("Server/ChannelPort"), ports[0]);
            ini.setValue(QStringLiteral("Server/UserPort"), ports[1]);
            ini.setValue(QStringLiteral("Server/PatchPort"), ports[2]);
            ini.setValue(QStringLiteral("Server/NoticePollMs"), 200);
            ini.setValue(QStringLiteral("Throttle/FirstDelayMs"), 10);
            ini.setValue(QStringLiteral("Throttle/MaxDelayMs"), 40);
            ini.setValue(QStringLiteral("Limits/StopGraceMs"), 20000);
            ini.setValue(QStringLiteral("Engine/Type"), engine == Engine::Embedded
                                                            ? QStringLiteral("embedded")
                                                            : QStringLiteral("sqlserver"));
            ini.setValue(QStringLiteral("Engine/DataFolder"), QStringLiteral("Data"));
            ini.setValue(QStringLiteral("Engine/OdbcDriver"), QStringLiteral("FreeTDS"));
            ini.setValue(QStringLiteral("Security/SiteKey"),
                         QString::fromLatin1(StringCodec::generateSiteKey()));
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("Data"));
        // Fewer iterations than a real verifier keep the tests' sign-ons fast.
        // The organisation reaches both account sets; HQ only Sales.
        if (auto set = ServerConfig::setOrganisation(
                m_configFile,
                Organisation,
                Channel::ScramVerifier::make(Pass, 4096),
                QStringList{QStringLiteral("A01"), QStringLiteral("A02")});
            !set) {
            m_error = set.error();
            return;
        }
        ServerConfig::setOrganisation(m_configFile,
                                      QStringLiteral("HQ"),
                                      Channel::ScramVerifier::make(QStringLiteral("hq-pass"), 4096),
                                      QStringList{QStringLiteral("A01")});
        m_error = build(sql);
    }

    ~ServerSite()
    {
        if (m_engine != Engine::SqlServer || m_master.host.isEmpty())
            return;
        Database::OdbcConnection server(QStringLiteral("FreeTDS"), QStringLiteral("SET DATEFORMAT ymd"));
        Database::ConnectionSettings master = m_master;
        master.database = QStringLiteral("master");
        if (!server.open(master))
            return;
        // Best effort: a database left behind only costs space on the test server.
        for (const QString &database : std::as_const(m_databases))
            server.dropDatabase(database);
    }

    // Empty when the site is ready.
    QString error() const { return m_error; }
    QString configFile() const { return m_configFile; }
    QString path() const { return m_dir.path(); }
    Engine engine() const { return m_engine; }
    QString databaseOf(int key) const { return m_accountDatabases.value(key); }

    // The configuration as the server reads it, listening on 127.0.0.1 at free ports.
    ServerConfig config() const
    {
        ServerConfig::Report report;
        ServerConfig config = ServerConfig::read(m_configFile, &report);
        config.channelPort = 0;
        config.userPort = 0;
        config.channel.port = 0;
        config.channel.address = QHostAddress::LocalHost;
        config.listenAddress = QHostAddress::LocalHost;
        return config;
    }

    // A connection of the test's own to an account set's database, for checking what the
    // server did there.
    std::unique_ptr<Database::DatabaseConnection> openAccountSet(int key) const
    {
        auto connection = engineSettings().newConnection();
        Database::ConnectionSettings login = m_master;
        login.database = m_accountDatabases.value(key);
        if (!connection->open(login))
            return {};
        return connection;
    }

    EngineSettings engineSettings() const { return config().engine; }

private:
    QString build(const TestServer *sql)
    {
        TZQConfiguration configuration(m_configFile);
        if (m_engine == Engine::SqlServer) {
            m_master = sql->settings();
            m_catalogueDatabase = TestServer::uniqueName(QStringLiteral("tarvo_as_cat"));
        } else {
            m_master = Database::ConnectionSettings::defaults();
            m_catalogueDatabase = QStringLiteral("master");
        }
        // The account sets are made by the administration code in master, as on any site...
        Database::AccountSetAdmin admin(configuration, m_master);
        const struct
        {
            int key;
            QString number;
            QString name;
            QString user;
        } sets[] = {{7, QStringLiteral("A01"), QStringLiteral("Sales"), SalesUser},
                    {9, QStringLiteral("A02"), QStringLiteral("Stock"), StockUser}};
        const QString suffix = m_engine == Engine::SqlServer
                                   ? TestServer::uniqueName(QStringLiteral("as"))
                                   : QString();
        for (const auto &set : sets) {
            Database::NewAccountSet made;
            made.number = set.number;
            made.name = set.name + suffix;
            made.database = m_engine == Engine::SqlServer ? (suffix + QLatin1Char('_') + set.name).toLower().left(60)
                                                          : set.name.toLower();
            made.server = m_master;
            made.adminPassword = QStringLiteral("admin");
            if (auto created = admin.createAccountSet(made); !created)
                return created.error();
            m_databases << made.database;
            m_accountDatabases.insert(set.key, made.database);
            for (const auto &[number, name] : {std::pair{QStringLiteral("0002"), set.user},
                                               std::pair{QStringLiteral("0003"), QStringLiteral("王五")}}) {
                if (auto added = admin.addUser(made.name, number, name, UserPassword); !added)
                    return added.error();
            }
        }
        // ...and then given the keys the tests expect, in a catalogue of the site's own (on a
        // shared T-SQL server, a database of this run; embedded, master itself).
        auto master = engineSettings().newConnection();
        Database::ConnectionSettings masterLogin = m_master;
        masterLogin.database = QStringLiteral("master");
        if (auto opened = master->open(masterLogin); !opened)
            return opened.error();
        Result<DataSet> listed = master->query(Sql::catalogueListQuery());
        if (!listed)
            return listed.error();
        DataSet &rows = *listed;
        QStringList inserts;
        for (const auto &set : sets) {
            if (!rows.Locate(QStringLiteral("FName"), set.name + suffix))
                return QStringLiteral("the new account set %1 is not in the catalogue").arg(set.name);
            const auto text = [&rows](const char *column) {
                return Sql::quoted(rows.fieldByName(QLatin1String(column)).toString());
            };
            inserts << QStringLiteral("INSERT INTO T_SYS_AccountList (FId, FNumber, FName, FCreateDateTime, "
                                      "FIsWinNT, FHost, FDataBase, FUser, FPassWord, FVersion) "
                                      "VALUES (%1, %2, %3, getdate(), 0, %4, %5, %6, %7, %8)")
                           .arg(QString::number(set.key), Sql::quoted(set.number), Sql::quoted(set.name),
                                text("FHost"), text("FDataBase"), text("FUser"), text("FPassWord"),
                                text("FVersion"));
            if (auto deleted = master->execute(
                    Sql::Catalogue::deleteStatement(rows.fieldByName(QStringLiteral("FId")).toInt()));
                !deleted)
                return deleted.error();
        }
        std::unique_ptr<Database::DatabaseConnection> catalogue;
        if (m_engine == Engine::SqlServer) {
            if (auto made = master->createDatabase(m_catalogueDatabase); !made)
                return made.error();
            m_databases << m_catalogueDatabase;
            catalogue = engineSettings().newConnection();
            Database::ConnectionSettings login = m_master;
            login.database = m_catalogueDatabase;
            if (auto opened = catalogue->open(login); !opened)
                return opened.error();
            if (auto created = catalogue->execute(Sql::catalogueCreateTable()); !created)
                return created.error();
            // Explicit keys in an IDENTITY column, in the session that inserts them.
            for (QString &insert : inserts) {
                insert = QStringLiteral("SET IDENTITY_INSERT T_SYS_AccountList ON; ") + insert
                         + QStringLiteral("; SET IDENTITY_INSERT T_SYS_AccountList OFF");
            }
        } else {
            catalogue = std::move(master);
        }
        for (const QString &insert : std::as_const(inserts)) {
            if (auto inserted = catalogue->execute(insert); !inserted)
                return inserted.error();
        }
        Database::ConnectionSettings served = m_master;
        served.database = m_catalogueDatabase;
        if (m_engine == Engine::SqlServer) {
            if (auto stored = ServerConfig::setMaster(m_configFile, served); !stored)
                return stored.error();
        }
        return {};
    }

    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_configFile;
    QString m_error;
    Database::ConnectionSettings m_master;
    QString m_catalogueDatabase;
    QStringList m_databases; // made on the T-SQL server, dropped at the end
    QHash<int, QString> m_accountDatabases;
};

// An ApplicationServer and its network thread.
class RunningServer
{
public:
    // Runs `f` on the server's thread and returns its result.
    template<typename F> auto call(F f)
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(&m_anchor, f, Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                &m_anchor, [&] { result = f(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    explicit RunningServer(ServerConfig config)
    {
        m_thread.setObjectName(QStringLiteral("appserver"));
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        call([this, config]() mutable {
            m_server = new ApplicationServer(std::move(config));
            auto started = m_server->start();
            m_error = started ? QString() : started.error();
        });
    }

    ~RunningServer()
    {
        call([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }

    QString error() const { return m_error; }
    ApplicationServer *server() { return m_server; }
    quint16 channelPort() { return call([this] { return m_server->channelPort(); }); }
    quint16 userPort() { return call([this] { return m_server->userPort(); }); }
    int listenerCount() { return call([this] { return m_server->notices().listenerCount(); }); }
    qsizetype sessionCount() { return call([this] { return m_server->channel().sessions().size(); }); }

    // A clean stop, waited for.
    bool stop(int timeoutMs = 30000)
    {
        QSemaphore done;
        call([this, &done] {
            QObject::connect(m_server, &ApplicationServer::stopped, m_server, [&done] { done.release(); });
            m_server->stop();
        });
        return done.tryAcquire(1, timeoutMs);
    }

private:
    QThread m_thread;
    QObject m_anchor;
    ApplicationServer *m_server = nullptr;
    QString m_error;
};

} // namespace AppServerTest
