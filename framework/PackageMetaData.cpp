#include "PackageMetaData.h"

#include "FrameworkLog.h"
#include "PackageInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPluginLoader>
#include <QSet>

#include <climits>

namespace Tarvo {

namespace {

const QString kName = QStringLiteral("Name");
const QString kVersion = QStringLiteral("Version");
const QString kCompatVersion = QStringLiteral("CompatVersion");
const QString kModules = QStringLiteral("Modules");
const QString kId = QStringLiteral("Id");

std::expected<QVersionNumber, QString> versionField(const QJsonObject &metaData, const QString &key)
{
    const QString text = metaData.value(key).toString();
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    if (version.isNull() || end != text.size())
        return std::unexpected(QStringLiteral("程序包说明中没有有效的“%1”").arg(key));
    return version;
}

std::expected<PackageMetaData::Module, QString> moduleEntry(const QJsonValue &entry)
{
    const QJsonObject object = entry.toObject();
    const QJsonValue id = object.value(kId);
    const double number = id.toDouble(-1);
    if (!entry.isObject() || !id.isDouble() || number < 1 || number > INT_MAX
        || number != int(number))
        return std::unexpected(QStringLiteral("程序包说明中有一个模块没有有效的“Id”"));
    PackageMetaData::Module module;
    module.id = int(number);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == kId)
            continue;
        if (!it.value().isString()) {
            return std::unexpected(QStringLiteral("程序包说明中模块 %1 的“%2”不是文本")
                                       .arg(QString::number(module.id), it.key()));
        }
        module.values.insert(it.key(), it.value().toString());
    }
    return module;
}

} // namespace

std::expected<PackageMetaData, QString> PackageMetaData::fromJson(const QJsonObject &metaData)
{
    PackageMetaData result;
    result.name = metaData.value(kName).toString();
    if (result.name.isEmpty())
        return std::unexpected(QStringLiteral("程序包说明中没有“Name”"));
    auto version = versionField(metaData, kVersion);
    if (!version)
        return std::unexpected(version.error());
    result.version = *version;
    auto compatVersion = versionField(metaData, kCompatVersion);
    if (!compatVersion)
        return std::unexpected(compatVersion.error());
    result.compatVersion = *compatVersion;

    const QJsonValue modules = metaData.value(kModules);
    if (!modules.isUndefined() && !modules.isArray())
        return std::unexpected(QStringLiteral("程序包说明中的“Modules”不是列表"));
    QSet<int> ids;
    for (const QJsonValue &entry : modules.toArray()) {
        auto module = moduleEntry(entry);
        if (!module)
            return std::unexpected(module.error());
        if (ids.contains(module->id))
            return std::unexpected(
                QStringLiteral("程序包说明中模块 %1 出现了两次").arg(module->id));
        ids.insert(module->id);
        result.modules.append(*module);
    }
    return result;
}

std::expected<PackageMetaData, QString> PackageMetaData::check(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // metaData() reads the file; it does not load the library, so nothing of it runs here.
    const QPluginLoader loader(fileName);
    const QJsonObject plugin = loader.metaData();
    if (plugin.value(QStringLiteral("IID")).toString() != QLatin1String(IPackage_iid)) {
        qCWarning(lcPackages) << "not a package:" << fileName << plugin.value(QStringLiteral("IID"))
                              << loader.errorString();
        return std::unexpected(
            QStringLiteral("无法加载程序包“%1”：文件不是本系统的程序包。").arg(shown));
    }
    auto metaData = fromJson(plugin.value(QStringLiteral("MetaData")).toObject());
    if (!metaData)
        return std::unexpected(
            QStringLiteral("无法加载程序包“%1”：%2。").arg(shown, metaData.error()));

    const QString fileBase = QFileInfo(fileName).completeBaseName();
    if (metaData->name != fileBase) {
        return std::unexpected(
            QStringLiteral("无法加载程序包“%1”：程序包说明中的名称“%2”与文件名不符。")
                .arg(shown, metaData->name));
    }
    const QVersionNumber framework = frameworkVersion();
    if (metaData->compatVersion.normalized() != framework.normalized()) {
        return std::unexpected(
            QStringLiteral(
                "程序包“%1”与本程序版本不兼容：程序包适用于框架接口 %2，本程序的框架接口为 %3。")
                .arg(shown, metaData->compatVersion.toString(), framework.toString()));
    }
    return metaData;
}

QVersionNumber PackageMetaData::frameworkVersion()
{
    static const QVersionNumber version
        = QVersionNumber::fromString(QStringLiteral(TARVO_PACKAGE_INTERFACE_VERSION));
    return version;
}

QVersionNumber PackageMetaData::buildVersion()
{
    static const QVersionNumber version
        = QVersionNumber::fromString(QStringLiteral(TARVO_PACKAGE_BUILD_VERSION));
    return version;
}

} // namespace Tarvo
