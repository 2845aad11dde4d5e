#pragma once

// tarvo-appserver run as an administrator runs it — the real executable on a site of its own
// (account sets 7 and 9, embedded engine), with the [Limits] a test chooses — for attacking it
// as a bad peer would; and what an attacker can see of it from outside: how much memory it
// holds, how much processor time it takes, whether it still serves a polite workstation.

#include "../appserver/AppServerFixture.h"
#include "../channel/RawPeer.h"

#include "ChannelClient.h"
#include "ShellStatements.h"
#include "StringCodec.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

#include <unistd.h>

namespace Hardening {

using namespace AppServerTest;

class AttackedServer
{
public:
    // `limits`: keys of [Limits] and their values.
    explicit AttackedServer(const QList<std::pair<QString, QVariant>> &limits = {})
        : m_site(ServerSite::Engine::Embedded)
    {
        if (!m_site.error().isEmpty())
            return;
        QSettings ini(m_site.configFile(), QSettings::IniFormat);
        for (const auto &[key, value] : limits)
            ini.setValue(QStringLiteral("Limits/") + key, value);
        m_port = quint16(ini.value(QStringLiteral("Server/ChannelPort")).toUInt());
    }
    ~AttackedServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Starts the server and waits until it takes connections; the reason when it does not.
    QString start()
    {
        if (!m_site.error().isEmpty())
            return m_site.error();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(APPDIR "tarvo-appserver"),
                        {QStringLiteral("run"), QStringLiteral("--config"), m_site.configFile()});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("tarvo-appserver did not start: ") + m_process.errorString();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return {};
            QTest::qWait(50);
        }
        return QStringLiteral("tarvo-appserver is not listening");
    }

    QProcess &process() { return m_process; }
    quint16 port() const { return m_port; }

    // Resident memory of the process, in bytes (0 when it cannot be read).
    qint64 residentBytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return 0;
    }

    // Processor time the process has taken, user and system, in milliseconds.
    qint64 cpuMs() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
        return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
    }

    // The login's user query for user 0002 of Sales: what signs a shell user in on a session,
    // before which the server runs no other statement.
    QString userQuery() const
    {
        return Sql::userQuery(QStringLiteral("0002"),
                              StringCodec(m_site.engineSettings().siteKey).encode(UserPassword));
    }

    // A polite workstation: signed on, Sales selected and its user 0002 signed in.
    bool signIn(Channel::ChannelClient &client) const
    {
        client.setSettings(clientSettings());
        if (!client.connectToServer() || !client.selectAccountSet(7))
            return false;
        const auto user = client.query(userQuery());
        return user && user->rows.size() == 1;
    }

    Channel::ClientSettings clientSettings() const
    {
        Channel::ClientSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = m_port;
        settings.organisation = Organisation;
        settings.pass = Pass;
        return settings;
    }

    // A bad peer, signed on, with Sales selected and its user signed in; null when that fails.
    std::unique_ptr<RawChannel::RawPeer> signedOnPeer() const
    {
        auto peer = std::make_unique<RawChannel::RawPeer>(m_port);
        peer->readOnlyWhenAsked();
        if (!peer->signOn(Organisation, Pass))
            return {};
        peer->send(
            RawChannel::message(QStringLiteral("select-account-set"),
                                {{QStringLiteral("id"), 1}, {QStringLiteral("accountSet"), 7}}));
        const auto selected = peer->read();
        if (!selected
            || selected->value(QStringLiteral("type")).toString() != QLatin1String("done"))
            return {};
        peer->send(RawChannel::message(QStringLiteral("open-cursor"),
                                       {{QStringLiteral("id"), 2},
                                        {QStringLiteral("sql"), userQuery()},
                                        {QStringLiteral("pageRows"), 10}}));
        const auto user = peer->read();
        if (!user || user->value(QStringLiteral("type")).toString() != QLatin1String("page")
            || user->value(QStringLiteral("rows")).toArray().size() != 1)
            return {};
        return peer;
    }

private:
    ServerSite m_site;
    QProcess m_process;
    quint16 m_port = 0;
};

// Work on a thread of its own, a workstation beside the test's: result() waits for its outcome
// (empty when it went well).
class Background
{
public:
    explicit Background(std::function<QString()> work)
        : m_thread(QThread::create([this, work = std::move(work)] { m_result = work(); }))
    {
        m_thread->start();
    }
    ~Background() { m_thread->wait(); }
    QString result()
    {
        m_thread->wait();
        return m_result;
    }

private:
    std::unique_ptr<QThread> m_thread;
    QString m_result;
};

// SQLite counting to `rows`: minutes of work for a few billion.
inline QString runawayStatement(qint64 rows = 2000000000)
{
    return QStringLiteral(
               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
               "SELECT COUNT(*) FROM c")
        .arg(rows);
}

} // namespace Hardening
