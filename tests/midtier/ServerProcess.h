#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

// tarvo-appserver as an administrator runs it — `tarvo-appserver run --config FILE` — on the
// ports its configuration file names, for a test to start, stop and start again.
class ServerProcess
{
public:
    explicit ServerProcess(QString configFile)
        : m_configFile(std::move(configFile))
    {
        const QSettings ini(m_configFile, QSettings::IniFormat);
        m_channelPort = quint16(ini.value(QStringLiteral("Server/ChannelPort")).toUInt());
        m_patchPort = quint16(ini.value(QStringLiteral("Server/PatchPort")).toUInt());
    }
    ~ServerProcess() { stop(); }

    // Starts the server and waits until its channel and patch ports take connections; the
    // reason when it does not come up, empty when it does.
    QString start()
    {
        if (isRunning())
            return {};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(APPDIR "tarvo-appserver"),
                        {QStringLiteral("run"), QStringLiteral("--config"), m_configFile});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("tarvo-appserver did not start: ") + m_process.errorString();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && isRunning()) {
            if (accepts(m_channelPort) && accepts(m_patchPort))
                return {};
            QTest::qWait(50);
        }
        return QStringLiteral("tarvo-appserver is not listening (exit code %1)")
            .arg(m_process.exitCode());
    }

    // A clean stop, as SIGTERM asks for it.
    void stop()
    {
        if (!isRunning())
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    quint16 channelPort() const { return m_channelPort; }

    // [Patch] NewestVersion in the server's file, which the server reads at every exchange.
    void announce(const QString &version)
    {
        QSettings ini(m_configFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Patch/NewestVersion"), version);
    }

private:
    static bool accepts(quint16 port)
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }

    QString m_configFile;
    QProcess m_process;
    quint16 m_channelPort = 0;
    quint16 m_patchPort = 0;
};
