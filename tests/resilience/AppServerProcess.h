#pragma once

// `tarvo-appserver run --config FILE` as a site runs it, for the resilience tests: its log
// (standard error) in a file the test reads, SIGKILL as well as a clean stop, and what the process
// holds (descriptors, threads, resident memory) read from /proc.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>

class AppServerProcess
{
public:
    AppServerProcess(QString configFile, QString logFile)
        : m_configFile(std::move(configFile))
        , m_logFile(std::move(logFile))
    {
        const QSettings ini(m_configFile, QSettings::IniFormat);
        m_channelPort = quint16(ini.value(QStringLiteral("Server/ChannelPort")).toUInt());
        m_userPort = quint16(ini.value(QStringLiteral("Server/UserPort")).toUInt());
    }
    ~AppServerProcess() { stop(); }

    // Starts the server and waits until its channel and notice ports take connections. Empty
    // when it came up, else why not. `loggingRules` go to QT_LOGGING_RULES.
    QString start(const QString &loggingRules = {})
    {
        m_process.setStandardErrorFile(m_logFile, QIODevice::Append);
        m_process.setStandardInputFile(QProcess::nullDevice());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!loggingRules.isEmpty())
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(APPDIR "tarvo-appserver"),
                        {QStringLiteral("run"), QStringLiteral("--config"), m_configFile});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("did not start: ") + m_process.errorString();
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (accepts(m_channelPort) && accepts(m_userPort))
                return {};
            QThread::msleep(50);
        }
        return QStringLiteral("not listening; its log:\n") + log();
    }

    // A clean stop, as SIGTERM asks for it.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // SIGKILL, waited for: the process gets no chance to close anything.
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::CrashExit;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 channelPort() const { return m_channelPort; }
    quint16 userPort() const { return m_userPort; }
    qint64 pid() const { return m_process.processId(); }

    QString log() const
    {
        QFile file(m_logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    int openDescriptors() const { return entries(QStringLiteral("fd")); }
    // What each open descriptor refers to: a file's path, "socket:[inode]", "pipe:[inode]", ….
    QStringList descriptorTargets() const
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid()));
        QStringList targets;
        for (const QFileInfo &fd :
             fds.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
            targets << fd.symLinkTarget().section(QLatin1Char('/'), -1);
        return targets;
    }
    int threads() const { return entries(QStringLiteral("task")); }
    // Resident memory in KiB; -1 when the process is gone.
    qint64 residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

private:
    int entries(const QString &what) const
    {
        return int(QDir(QStringLiteral("/proc/%1/%2").arg(pid()).arg(what))
                       .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                       .size());
    }
    static bool accepts(quint16 port)
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }

    QString m_configFile;
    QString m_logFile;
    QProcess m_process;
    quint16 m_channelPort = 0;
    quint16 m_userPort = 0;
};
