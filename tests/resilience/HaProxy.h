#pragma once

// HAProxy in TCP mode in front of several tarvo-appserver processes, as a site that runs more than
// one server sets it up (docs/appserver.md): one frontend for the channel port and one for the
// notice port, each on a free loopback port, balanced by source address so that a workstation's
// channel session and its notice listener reach the same server, and the notice port's servers
// tracking the health of their channel port. Started by the test with a generated configuration,
// in the foreground, and stopped with it.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class HaProxy
{
public:
    struct Backend
    {
        quint16 channelPort = 0;
        quint16 userPort = 0;
    };

    // The haproxy executable, empty when it is not installed (Debian puts it in /usr/sbin).
    static QString executable()
    {
        QString found = QStandardPaths::findExecutable(QStringLiteral("haproxy"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("haproxy"),
                                                   {QStringLiteral("/usr/sbin"),
                                                    QStringLiteral("/usr/local/sbin"),
                                                    QStringLiteral("/sbin")});
        return found;
    }

    HaProxy(const QString &folder, const QList<Backend> &backends)
        : m_configFile(QDir(folder).filePath(QStringLiteral("haproxy.cfg")))
        , m_logFile(QDir(folder).filePath(QStringLiteral("haproxy.log")))
        , m_backends(backends)
    {
        QTcpServer probes[2];
        for (QTcpServer &probe : probes)
            probe.listen(QHostAddress::LocalHost);
        m_channelPort = probes[0].serverPort();
        m_userPort = probes[1].serverPort();
    }
    ~HaProxy() { stop(); }

    quint16 channelPort() const { return m_channelPort; }
    quint16 userPort() const { return m_userPort; }
    QString configFile() const { return m_configFile; }

    // The configuration as a site would write it, with the test's addresses and ports.
    QString configuration() const
    {
        QString text
            = QStringLiteral(
                  "global\n"
                  "    maxconn 256\n"
                  "\n"
                  "defaults\n"
                  "    mode tcp\n"
                  "    timeout connect 2s\n"
                  "    timeout client 15m\n"
                  "    timeout server 15m\n"
                  // A notice listener sends nothing and may hear nothing for hours.
                  "    timeout tunnel 12h\n"
                  // A server that refuses the connection (it has just died, and the checks have not
                  // seen it yet) is not tried again: the retry goes to another server at once.
                  "    retries 2\n"
                  "    option redispatch 1\n"
                  "\n"
                  "frontend channel\n"
                  "    bind 127.0.0.1:%1\n"
                  "    default_backend appservers\n"
                  "\n"
                  "frontend notices\n"
                  "    bind 127.0.0.1:%2\n"
                  "    default_backend appserver-notices\n"
                  "\n"
                  "backend appservers\n"
                  "    balance source\n"
                  "    hash-type consistent\n")
                  .arg(m_channelPort)
                  .arg(m_userPort);
        for (int i = 0; i < m_backends.size(); ++i)
            text += QStringLiteral("    server as%1 127.0.0.1:%2 check inter 500ms fall 2 rise 2\n")
                        .arg(i + 1)
                        .arg(m_backends[i].channelPort);
        text += QStringLiteral("\n"
                               "backend appserver-notices\n"
                               "    balance source\n"
                               "    hash-type consistent\n");
        for (int i = 0; i < m_backends.size(); ++i)
            text += QStringLiteral("    server as%1 127.0.0.1:%2 track appservers/as%1\n")
                        .arg(i + 1)
                        .arg(m_backends[i].userPort);
        return text;
    }

    // Writes the configuration, starts haproxy and waits until both frontends take connections.
    // Empty when it runs, else why not.
    QString start()
    {
        const QString program = executable();
        if (program.isEmpty())
            return QStringLiteral("haproxy is not installed");
        QFile config(m_configFile);
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return config.errorString();
        config.write(configuration().toUtf8());
        config.close();
        m_process.setStandardOutputFile(m_logFile, QIODevice::Append);
        m_process.setStandardErrorFile(m_logFile, QIODevice::Append);
        m_process.start(program, {QStringLiteral("-db"), QStringLiteral("-f"), m_configFile});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("haproxy did not start: ") + m_process.errorString();
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (accepts(m_channelPort) && accepts(m_userPort))
                return {};
            QThread::msleep(50);
        }
        return QStringLiteral("haproxy is not listening; its output:\n") + log();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString log() const
    {
        QFile file(m_logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    static bool accepts(quint16 port)
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }

    QString m_configFile;
    QString m_logFile;
    QList<Backend> m_backends;
    quint16 m_channelPort = 0;
    quint16 m_userPort = 0;
    QProcess m_process;
};
