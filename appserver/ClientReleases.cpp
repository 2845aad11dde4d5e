#include "ClientReleases.h"

#include "AppServerLog.h"
#include "ReleaseStore.h"
#include "ServerConfig.h"
#include "Version.h"

#include <QSettings>

namespace Tarvo::AppServer {

QString newestClientVersion(const ServerConfig &config)
{
    if (!config.releaseFolder.isEmpty()) {
        const QList<TVersion> published = Release::ReleaseStore(config.releaseFolder).versions();
        return published.isEmpty() ? QString() : published.last().toString();
    }
    const Result<QString> configured = configuredNewestVersion(config.fileName);
    if (!configured) {
        qCWarning(lcAppServer).noquote()
            << "patch service: nothing announced:" << configured.error();
        return {};
    }
    return *configured;
}

Result<QString> configuredNewestVersion(const QString &configFile)
{
    const QSettings settings(configFile, QSettings::IniFormat);
    const QString text = settings.value(QStringLiteral("Patch/NewestVersion")).toString().trimmed();
    if (!text.isEmpty() && !TVersion(text).isValid()) {
        return failure(
            QStringLiteral(
                "[Patch] NewestVersion 的值“%1”无效：应为四段数字的版本号，例如 1.0.0.2。")
                .arg(text));
    }
    return text;
}

} // namespace Tarvo::AppServer
