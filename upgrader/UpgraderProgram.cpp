#include "UpgraderProgram.h"

#include "ChannelReleaseSource.h"
#include "ChannelSettings.h"
#include "Platform.h"
#include "SiteFolder.h"
#include "UpgradeRun.h"
#include "UpgradeWindow.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include "UpgraderLog.h"

#include <QDir>

namespace Tarvo::Upgrader {

UpgraderProgram::UpgraderProgram(const QString &appFolder, SourceFactory sourceFactory)
    : m_appFolder(QDir(appFolder).absolutePath())
    , m_sourceFactory(sourceFactory ? std::move(sourceFactory) : &UpgraderProgram::channelSource)
{}

QString UpgraderProgram::programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Tarvo.exe");
#else
    return QStringLiteral("Tarvo");
#endif
}

int UpgraderProgram::exec()
{
    TZQConfiguration configuration(
        QDir(SiteFolder::locate(m_appFolder)).filePath(SiteFolder::configurationFileName()));
    Release::UpgradeResult<std::unique_ptr<Release::ReleaseSource>> source
        = m_sourceFactory(configuration);
    Release::UpgradeRun run(m_appFolder, configuration, source ? source->get() : nullptr);
    if (!source)
        run.setSourceError(source.error());

    UpgradeWindow window(run);
    const int result = window.exec();

    // Another upgrader is at work: that one starts the program when it is done.
    if (!(window.error() && window.error()->kind == Release::UpgradeError::Kind::Busy)) {
        const QString program = QDir(m_appFolder).filePath(programFileName());
        if (!Platform::instance().shellOpen(program, QString()))
            qCWarning(lcUpgrader) << "Could not start" << QDir::toNativeSeparators(program);
    }
    return result == QDialog::Accepted ? 0 : 1;
}

Release::UpgradeResult<std::unique_ptr<Release::ReleaseSource>>
UpgraderProgram::channelSource(const TZQConfiguration &configuration)
{
    using Release::UpgradeError;
    if (configuration.GetConnectMode() == TZQConfiguration::DirectConnectMode) {
        return Release::upgradeFailure(UpgradeError::Kind::NotConfigured,
                                       QStringLiteral("本机直接连接数据库服务器（连接方式 1001），"
                                                      "没有应用服务器可以提供升级。"));
    }
    QString channelString;
    try {
        channelString = configuration.GetConStr();
    } catch (const ZQException &error) {
        return Release::upgradeFailure(UpgradeError::Kind::NotConfigured, error.message());
    }
    const Database::ChannelSettings channel
        = Database::ChannelSettings::fromChannelString(channelString);
    if (channel.host.trimmed().isEmpty()) {
        return Release::upgradeFailure(
            UpgradeError::Kind::NotConfigured,
            QStringLiteral("没有设置应用服务器，无法升级：请在登录窗口的“高级选项”中设置。"));
    }
    const Result<quint16> port = channel.portNumber();
    if (!port)
        return Release::upgradeFailure(UpgradeError::Kind::NotConfigured, port.error());
    // The same channel as the program's middle-tier data access: host, port, organisation and
    // pass from the channel string, TLS from [Channel].
    Channel::ClientSettings settings;
    settings.host = channel.host;
    settings.port = *port;
    settings.organisation = channel.organ;
    settings.pass = channel.organPass;
    settings.tls = configuration.channelTls();
    settings.caFile = configuration.channelCaFile();
    return std::make_unique<ChannelReleaseSource>(settings);
}

} // namespace Tarvo::Upgrader
