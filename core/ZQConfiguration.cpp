#include "ZQConfiguration.h"

#include "PresenceStatements.h"

#include "StringCodec.h"
#include "Values.h"
#include "ZQException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

using Tarvo::StringCodec;
using Tarvo::textToBool;
using Tarvo::ZQException;

namespace {
// The [General] keys are read and written without a group: QSettings keeps such keys in the
// file's [General] section, which is where the installed file and an administrator put them.
// Earlier versions wrote them as "General/…", which QSettings keeps in a section [%General];
// those are still read, and a key is moved out of there when it is written.
const QString kLegacyGeneral = QStringLiteral("General/");
const QString kConStr = QStringLiteral("ConStr");
const QString kConnectMode = QStringLiteral("ConnectMode");
const QString kVersion = QStringLiteral("Version");
const QString kUserPort = QStringLiteral("UserPort");
const QString kPatchPort = QStringLiteral("PatchPort");
const QString kEngineType = QStringLiteral("Engine/Type");
const QString kDataFolder = QStringLiteral("Engine/DataFolder");
const QString kOdbcDriver = QStringLiteral("Engine/OdbcDriver");
const QString kOdbcSession = QStringLiteral("Engine/OdbcSessionStatement");
const QString kSiteKey = QStringLiteral("Security/SiteKey");
const QString kChannelTls = QStringLiteral("Channel/Tls");
const QString kPresenceInterval = QStringLiteral("Presence/IntervalSeconds");
const QString kPresenceLapse = QStringLiteral("Presence/LapseSeconds");
const QString kChannelCaFile = QStringLiteral("Channel/CaFile");

// Whether `value` can be our encoded form (either of them): base64url text, between two "~" in
// the present form, which never holds "=" or ";" as every settings and channel string does.
bool isEncodedForm(const QString &value)
{
    const StringCodec::Form form = StringCodec::formOf(value);
    return form == StringCodec::Form::Legacy || form == StringCodec::Form::Current;
}

// The text after "key=" on the line of `key` in `section` of the INI file, as it stands. Used for
// a value typed by hand: QSettings would stop at its first ";" (a comment to it) or take its
// commas for a list. Lines and sections are found as QSettings finds them, so that both read
// the same line: a line ends at LF or CR, a section header's name ends at its first "]",
// "General" (and "%General") are named in any letter case, and the lines before the first
// header belong to "General".
QString rawIniValue(const QString &fileName, const QString &section, const QString &key)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    const auto sectionName = [](const QString &name) {
        for (const QString general : {QStringLiteral("General"), QStringLiteral("%General")}) {
            if (name.compare(general, Qt::CaseInsensitive) == 0)
                return general;
        }
        return name;
    };
    const QString wanted = sectionName(section);
    QString current = QStringLiteral("General");
    QString found;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(lineBreak)) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            const qsizetype end = text.indexOf(QLatin1Char(']'));
            current = sectionName(text.mid(1, end < 0 ? -1 : end - 1).trimmed());
            continue;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (current == wanted && equals > 0 && text.left(equals).trimmed() == key)
            found = text.mid(equals + 1).trimmed(); // the last one counts, as for QSettings
    }
    return found;
}

} // namespace

TZQConfiguration::TZQConfiguration(const QString &fileName)
    : TZQCustomConfiguration(fileName)
{}

QVariant TZQConfiguration::generalValue(const QString &key, const QVariant &defaultValue) const
{
    if (settings().contains(key))
        return settings().value(key);
    return settings().value(kLegacyGeneral + key, defaultValue);
}

QString TZQConfiguration::plainConStr() const
{
    const bool legacy = !settings().contains(kConStr);
    const QVariant stored = generalValue(kConStr, QVariant());
    if (!stored.isValid()
        || (stored.typeId() == QMetaType::QString && isEncodedForm(stored.toString())))
        return {};
    const QString raw = rawIniValue(
        fileName(), legacy ? QStringLiteral("%General") : QStringLiteral("General"), kConStr);
    // In quotes the value is whole already, and QSettings has undone its escapes; but more after
    // the closing quote and a comma makes a list of it, which holds no text of its own.
    if (raw.isEmpty() || raw.startsWith(QLatin1Char('"'))) {
        return stored.typeId() == QMetaType::QStringList
                   ? stored.toStringList().join(QLatin1Char(','))
                   : stored.toString();
    }
    return raw;
}

QString TZQConfiguration::GetConStr() const
{
    const QString stored = generalValue(kConStr, QString()).toString();
    if (isEncodedForm(stored))
        return StringCodec(siteKey()).decode(stored);
    return plainConStr();
}

void TZQConfiguration::SetConStr(const QString &text)
{
    SetNodeValue(kConStr, StringCodec(siteKey()).encode(text));
}

bool TZQConfiguration::reencodeConStr()
{
    const QString stored = generalValue(kConStr, QString()).toString();
    if (StringCodec::formOf(stored) != StringCodec::Form::Legacy)
        return false;
    SetConStr(GetConStr());
    return true;
}

void TZQConfiguration::SetNodeValue(const QString &name, const QString &value)
{
    // A ConStr typed in plain text by an administrator goes encoded with the next write.
    if (name != kConStr) {
        if (const QString plain = plainConStr(); !plain.isEmpty()) {
            const QByteArray key = name == kSiteKey ? value.toLatin1() : siteKey();
            settings().remove(kLegacyGeneral + kConStr);
            settings().setValue(kConStr, StringCodec(key).encode(plain));
        }
    }
    if (!name.contains(QLatin1Char('/')))
        settings().remove(kLegacyGeneral + name); // a [General] key leaves its old place
    TZQCustomConfiguration::SetNodeValue(name, value);
}

int TZQConfiguration::GetConnectMode() const
{
    return generalValue(kConnectMode, DirectConnectMode).toInt();
}

QString TZQConfiguration::GetVersion() const
{
    if (!m_installedVersion.isEmpty())
        return m_installedVersion;
    return generalValue(kVersion, QStringLiteral(TARVO_CLIENT_VERSION)).toString();
}

int TZQConfiguration::GetUserPort() const
{
    return generalValue(kUserPort, 8090).toInt();
}

int TZQConfiguration::GetPatchPort() const
{
    return generalValue(kPatchPort, 8091).toInt();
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
#ifdef Q_OS_WIN
    const QString system = QStringLiteral("SQL Server"); // Microsoft's, on every Windows
#else
    const QString system = QStringLiteral("FreeTDS");
#endif
    return settings().value(kOdbcDriver, system).toString();
}

int TZQConfiguration::presenceIntervalSeconds() const
{
    bool ok = false;
    const int seconds = settings().value(kPresenceInterval).toString().trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : Tarvo::Sql::Presence::DefaultIntervalSeconds;
}

int TZQConfiguration::presenceLapseSeconds() const
{
    const int interval = presenceIntervalSeconds();
    bool ok = false;
    const int seconds = settings().value(kPresenceLapse).toString().trimmed().toInt(&ok);
    return qMax(ok && seconds > 0 ? seconds : 3 * interval, interval + 1);
}

bool TZQConfiguration::channelTls() const
{
    bool ok = false;
    const bool on = textToBool(settings().value(kChannelTls).toString(), &ok);
    return ok && on;
}

QString TZQConfiguration::channelCaFile() const
{
    const QString file = settings().value(kChannelCaFile).toString().trimmed();
    if (file.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(fileName()).absoluteDir().absoluteFilePath(file));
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
        throw ZQException(
            QStringLiteral("配置文件“%1”中没有站点密钥（Security/SiteKey），无法处理密码。")
                .arg(QDir::toNativeSeparators(fileName())));
    }
    return key;
}
