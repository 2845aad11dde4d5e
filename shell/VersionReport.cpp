#include "VersionReport.h"

#include "ShellLog.h"

#include "DBAccess.h"
#include "Global.h"
#include "PackageLoader.h"
#include "PackageMetaData.h"
#include "PatchClient.h"
#include "ShellStatements.h"
#include "Utils.h"
#include "Version.h"
#include "WaitWithoutInput.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QFileInfo>

namespace Tarvo::Shell {

namespace {

QString databaseVersionOf(IDBAccess &access, QString *error)
{
    try {
        const QVariant stored = access.GetValue(Sql::versionQuery());
        return ZQVarIsNull(stored) ? QStringLiteral("1.0.0.1") : stored.toString();
    } catch (const ZQException &failure) {
        *error = failure.message();
        return {};
    }
}

QString announcedVersionOf(TGlobal &global, const QString &clientVersion)
{
    Patch::PatchClient client;
    try {
        const auto access = global.GetDBAccess();
        if (!access || !access->GetConnected())
            return {};
        client.setHost(access->GetChannel().Host);
        client.setPort(global.GetConfiguration().GetPatchPort());
    } catch (const ZQException &) {
        return {}; // as the login's check: a service that cannot be asked announces nothing
    }
    const int limit = client.connectTimeoutMs() + client.readTimeoutMs() + 1000;
    const std::optional<QString> announced = MidTier::waitWithoutInput(
        [client, clientVersion] {
            const Patch::PatchClient::Outcome outcome = client.exchange(clientVersion);
            if (!outcome.failure.isEmpty())
                qCInfo(lcShell).noquote()
                    << "patch check for the version panel:" << outcome.failure;
            return outcome.version;
        },
        limit);
    return announced.value_or(QString());
}

} // namespace

VersionReport VersionReport::gather(TGlobal &global)
{
    VersionReport report;
    const TZQConfiguration &configuration = global.GetConfiguration();
    report.clientVersion = configuration.GetVersion();
    report.middleTier = configuration.GetConnectMode() != TZQConfiguration::DirectConnectMode;
    report.buildVersion = PackageMetaData::buildVersion().toString();

    const auto access = global.GetDBAccess();
    if (access && access->GetConnected())
        report.databaseVersion = databaseVersionOf(*access, &report.databaseError);
    else
        report.databaseError = QStringLiteral("没有连接账套数据库");
    if (report.middleTier)
        report.announcedVersion = announcedVersionOf(global, report.clientVersion);

    for (const QString &file : global.packages().loaded()) {
        Package package;
        package.fileName = QFileInfo(file).fileName();
        if (const auto metaData = PackageMetaData::check(file))
            package.version = metaData->version.toString();
        report.packages.append(package);
    }
    return report;
}

QList<VersionReport::Disagreement> VersionReport::disagreements() const
{
    QList<Disagreement> found;
    const TVersion client(clientVersion);
    if (middleTier && !announcedVersion.isEmpty() && TVersion(announcedVersion) > client) {
        found.append(
            {QStringLiteral("应用服务器发布了新版本 %1，本机客户端的版本是 %2：请升级客户端。")
                 .arg(announcedVersion, clientVersion),
             Fix::UpgradeClient});
    }
    if (!databaseVersion.isEmpty()) {
        const TVersion database(databaseVersion);
        if (database > client) {
            if (middleTier) {
                found.append(
                    {QStringLiteral("账套数据库的版本 %1 高于本机客户端的版本 %2：请升级客户端。")
                         .arg(databaseVersion, clientVersion),
                     Fix::UpgradeClient});
            } else {
                found.append(
                    {QStringLiteral(
                         "账套数据库的版本 %1 高于本机客户端的版本 %2：请安装新版本的客户端。")
                         .arg(databaseVersion, clientVersion),
                     Fix::InstallClient});
            }
        } else if (client > database) {
            found.append(
                {QStringLiteral(
                     "本机客户端的版本 %1 高于账套数据库的版本 %2：请系统管理员升级账套数据库。")
                     .arg(clientVersion, databaseVersion),
                 Fix::UpgradeDatabase});
        }
    }
    const TVersion build(buildVersion);
    for (const Package &package : packages) {
        if (package.version.isEmpty() || TVersion(package.version) == build)
            continue;
        found.append(
            {QStringLiteral("程序包“%1”的版本 %2 与本程序的版本 %3 不一致：请重新安装客户端。")
                 .arg(package.fileName, package.version, buildVersion),
             Fix::InstallClient});
    }
    return found;
}

bool VersionReport::upgradeFixes() const
{
    const QList<Disagreement> found = disagreements();
    return std::any_of(found.cbegin(), found.cend(), [](const Disagreement &one) {
        return one.fix == Fix::UpgradeClient;
    });
}

} // namespace Tarvo::Shell
