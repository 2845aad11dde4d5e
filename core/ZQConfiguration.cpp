#include "ZQConfiguration.h"

#include "StringCodec.h"
#include "ZQException.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kConStr = QStringLiteral("General/ConStr");
const QString kConnectMode = QStringLiteral("General/ConnectMode");
const QString kVersion = QStringLiteral("General/Version");
const QString kUserPort = QStringLiteral("General/UserPort");
const QString kPatchPort = QStringLiteral("General/PatchPort");
const QString kEngineType = QStringLiteral("Engine/Type");
const QString kDataFolder = QStringLiteral("Engine/DataFolder");
const QString kOdbcDriver = QStringLiteral("Engine/OdbcDriver");
const QString kOdbcSession = QStringLiteral("Engine/OdbcSessionStatement");
const QString kSiteKey = QStringLiteral("Security/SiteKey");
} // namespace

TZQConfiguration::TZQConfiguration(const QString &fileName)
    : TZQCustomConfiguration(fileName)
{}

QString TZQConfiguration::GetConStr() const
{
    return StringCodec(siteKey()).decode(GetNodeValue(kConStr));
}

void TZQConfiguration::SetConStr(const QString &text)
{
    SetNodeValue(kConStr, StringCodec(siteKey()).encode(text));
}

int TZQConfiguration::GetConnectMode() const
{
    return settings().value(kConnectMode, DirectConnectMode).toInt();
}

QString TZQConfiguration::GetVersion() const
{
    return settings().value(kVersion, QStringLiteral(TARVO_CLIENT_VERSION)).toString();
}

int TZQConfiguration::GetUserPort() const
{
    return settings().value(kUserPort, 8090).toInt();
}

int TZQConfiguration::GetPatchPort() const
{
    return settings().value(kPatchPort, 8091).toInt();
}

QString TZQConfiguration::engineType() const
{
    return settings().value(kEngineType, QStringLiteral("embedded")).toString().trimmed().toLower();
}

QString TZQConfiguration::dataFolder() const
{
    const QString folder = settings().value(kDataFolder, QStringLiteral("Data")).toString();
    return QDir::cleanPath(QFileInfo(fileName()).absoluteDir().absoluteFilePath(folder));
}

QString TZQConfiguration::odbcDriver() const
{
    return settings().value(kOdbcDriver, QStringLiteral("FreeTDS")).toString();
}

void TZQConfiguration::ensureSiteKey()
{
    if (GetNodeValue(kSiteKey).isEmpty())
        SetNodeValue(kSiteKey, QString::fromLatin1(StringCodec::generateSiteKey()));
}

QString TZQConfiguration::odbcSessionStatement() const
{
    return settings().value(kOdbcSession, QStringLiteral("SET DATEFORMAT ymd")).toString();
}

QByteArray TZQConfiguration::siteKey() const
{
    const QByteArray key = GetNodeValue(kSiteKey).toLatin1();
    if (key.isEmpty()) {
        throw ZQException(QStringLiteral("配置文件“%1”中没有站点密钥（Security/SiteKey），无法处理密码。")
                              .arg(QDir::toNativeSeparators(fileName())));
    }
    return key;
}
