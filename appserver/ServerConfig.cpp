#include "ServerConfig.h"

#include "ClientReleases.h"
#include "SiteFolder.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSet>
#include <QSettings>

#include <limits>

namespace Tarvo::AppServer {

namespace {

const QString kOrganisations = QStringLiteral("Organisations");
const QString kName = QStringLiteral("Name");
const QString kVerifier = QStringLiteral("Verifier");
const QString kAccountSets = QStringLiteral("AccountSets");

// Every key the server reads, so that a misspelt one is reported instead of silently ignored.
const QSet<QString> &knownKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("Server/ListenAddress"),
        QStringLiteral("Server/ChannelPort"),
        QStringLiteral("Server/UserPort"),
        QStringLiteral("Server/PatchPort"),
        QStringLiteral("Server/NoticePollMs"),
        QStringLiteral("Tls/Certificate"),
        QStringLiteral("Tls/PrivateKey"),
        QStringLiteral("Tls/AllowPlain"),
        QStringLiteral("Connections/MaxPending"),
        QStringLiteral("Connections/MaxPendingPerAddress"),
        QStringLiteral("Connections/MaxSessionsPerOrganisation"),
        QStringLiteral("Connections/AcceptRetryMs"),
        QStringLiteral("Limits/MaxFrameBytes"),
        QStringLiteral("Limits/PageBytes"),
        QStringLiteral("Limits/MaxPageRows"),
        QStringLiteral("Limits/MaxQueuedRequests"),
        QStringLiteral("Limits/MaxCursors"),
        QStringLiteral("Limits/SignOnTimeoutMs"),
        QStringLiteral("Limits/IdleTimeoutMs"),
        QStringLiteral("Limits/StopGraceMs"),
        QStringLiteral("Limits/StatementTimeoutMs"),
        QStringLiteral("Limits/MaxSessions"),
        QStringLiteral("Throttle/FirstDelayMs"),
        QStringLiteral("Throttle/MaxDelayMs"),
        QStringLiteral("Throttle/LockoutFailures"),
        QStringLiteral("Throttle/WindowSeconds"),
        QStringLiteral("Throttle/LockoutSeconds"),
        QStringLiteral("Engine/Type"),
        QStringLiteral("Engine/DataFolder"),
        QStringLiteral("Engine/OdbcDriver"),
        QStringLiteral("Engine/OdbcSessionStatement"),
        QStringLiteral("Master/Host"),
        QStringLiteral("Master/User"),
        QStringLiteral("Master/Password"),
        QStringLiteral("Master/Database"),
        QStringLiteral("Security/SiteKey"),
        QStringLiteral("Patch/NewestVersion"),
        QStringLiteral("Releases/Folder"),
        QStringLiteral("Releases/PrivateKey"),
    };
    return keys;
}

bool isKnownKey(const QString &key)
{
    if (knownKeys().contains(key))
        return true;
    // Organisations/size, Organisations/<n>/Name, Organisations/<n>/Verifier
    const QStringList parts = key.split(QLatin1Char('/'));
    if (parts.value(0) != kOrganisations)
        return false;
    if (parts.size() == 2)
        return parts[1] == QLatin1String("size");
    bool number = false;
    parts.value(1).toInt(&number);
    return parts.size() == 3 && number
           && (parts[2] == kName || parts[2] == kVerifier || parts[2] == kAccountSets);
}

// Reads whole numbers within bounds; anything else is an error naming the key.
class NumberReader
{
public:
    NumberReader(const QSettings &settings, ServerConfig::Report *report)
        : m_settings(settings)
        , m_report(report)
    {}

    template<typename T> void read(const QString &key, T &target, qint64 min, qint64 max)
    {
        if (!m_settings.contains(key))
            return;
        const QString text = m_settings.value(key).toString().trimmed();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < min || value > max) {
            m_report->errors << QStringLiteral("[%1] %2 的值“%3”无效：应为 %4 到 %5 之间的整数。")
                                    .arg(key.section(QLatin1Char('/'), 0, 0),
                                         key.section(QLatin1Char('/'), 1),
                                         text,
                                         QString::number(min),
                                         QString::number(max));
            return;
        }
        target = T(value);
    }

private:
    const QSettings &m_settings;
    ServerConfig::Report *m_report;
};

QString pathBeside(const QString &fileName, const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(fileName).absoluteDir().absoluteFilePath(path));
}

// How many entries of [Organisations] to read: its "size", but never past the highest entry
// number the file holds. "size" is a number anyone editing the file may get wrong, and every
// entry it counts is read (and, when missing, reported), so a size of a hundred million would
// hold the server for minutes and fill its memory with errors. `claimed` gets the size itself.
int organisationCount(QSettings &settings, int *claimed = nullptr)
{
    settings.beginGroup(kOrganisations);
    int highest = 0;
    for (const QString &group : settings.childGroups())
        highest = qMax(highest, group.toInt()); // not a number: 0
    settings.endGroup();
    const int size = settings.beginReadArray(kOrganisations);
    settings.endArray();
    if (claimed)
        *claimed = size;
    return qMin(size, highest);
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds verifiers, the master password and the site key: before anything is written
// to it, it exists and only its owner may read or write it. QSettings replaces the file keeping
// those permissions.
bool protect(const QString &fileName)
{
#ifdef Q_OS_WIN
    Q_UNUSED(fileName)
    return true;
#else
    if (!QFileInfo::exists(fileName)) {
        QFile created(fileName);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            return false;
    }
    return QFile::setPermissions(fileName, OwnerOnly);
#endif
}

QSettings::Status writeAtomically(QSettings &settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError && !protect(settings.fileName()))
        return QSettings::AccessError;
    return settings.status();
}

} // namespace

QString ServerConfig::defaultFileName(const QString &appFolder)
{
    return QDir(SiteFolder::locate(appFolder)).filePath(QStringLiteral("tarvo-appserver.ini"));
}

ServerConfig ServerConfig::read(const QString &fileName, Report *report)
{
    ServerConfig config;
    config.fileName = QFileInfo(fileName).absoluteFilePath();
    if (!QFileInfo(fileName).isFile()) {
        report->errors << QStringLiteral("配置文件“%1”不存在。").arg(QDir::toNativeSeparators(fileName));
        return config;
    }
    QSettings settings(fileName, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        report->errors << QStringLiteral("配置文件“%1”的格式不正确，无法读取。")
                              .arg(QDir::toNativeSeparators(fileName));
        return config;
    }
#ifndef Q_OS_WIN
    // Verifiers, the master password and the site key are for the server's user alone.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (QFileInfo(fileName).permissions() & others) {
        report->errors
            << QStringLiteral(
                   "配置文件“%1”其他用户也能读写，而其中有组织机构的口令校验值、账套目录的"
                   "登录密码和站点密钥：请执行 chmod 600 %1（并让它属于运行服务器的用户）。")
                   .arg(QDir::toNativeSeparators(config.fileName));
    }
#endif
    for (const QString &key : settings.allKeys()) {
        if (!isKnownKey(key)) {
            report->warnings << QStringLiteral("未知的设置“%1”（拼写错误？），已忽略。")
                                    .arg(key.contains(QLatin1Char('/'))
                                             ? QStringLiteral("[%1] %2").arg(
                                                 key.section(QLatin1Char('/'), 0, 0),
                                                 key.section(QLatin1Char('/'), 1))
                                             : key);
        }
    }

    // Where it listens.
    const QString address = settings.value(QStringLiteral("Server/ListenAddress")).toString().trimmed();
    if (!address.isEmpty() && address != QLatin1String("*") && address.compare(QLatin1String("any"), Qt::CaseInsensitive) != 0) {
        if (!config.listenAddress.setAddress(address))
            report->errors << QStringLiteral("[Server] ListenAddress 的值“%1”不是 IP 地址。").arg(address);
    }
    NumberReader numbers(settings, report);
    numbers.read(QStringLiteral("Server/ChannelPort"), config.channelPort, 1, 65535);
    numbers.read(QStringLiteral("Server/UserPort"), config.userPort, 1, 65535);
    numbers.read(QStringLiteral("Server/PatchPort"), config.patchPort, 1, 65535);
    numbers.read(QStringLiteral("Server/NoticePollMs"), config.noticePollMs, 50, 3600 * 1000);
    if (config.channelPort == config.userPort || config.channelPort == config.patchPort
        || config.userPort == config.patchPort) {
        report->errors << QStringLiteral("[Server] ChannelPort（%1）、UserPort（%2）和 PatchPort（%3）必须各不相同。")
                              .arg(config.channelPort)
                              .arg(config.userPort)
                              .arg(config.patchPort);
    }

    // What the patch service announces; read again at every exchange, checked here too.
    if (auto newest = configuredNewestVersion(fileName); !newest)
        report->errors << newest.error();

    // Limits of the channel.
    Channel::ServerSettings &channel = config.channel;
    constexpr qint64 maxInt = std::numeric_limits<int>::max();
    numbers.read(QStringLiteral("Limits/MaxFrameBytes"), channel.maxFrameSize, 64 * 1024,
                 qint64(1) << 30);
    numbers.read(QStringLiteral("Limits/PageBytes"), channel.pageBytes, 1024, qint64(1) << 29);
    numbers.read(QStringLiteral("Limits/MaxPageRows"), channel.maxPageRows, 1, 1000000);
    numbers.read(QStringLiteral("Limits/MaxQueuedRequests"), channel.maxQueuedRequests, 1, 10000);
    numbers.read(QStringLiteral("Limits/MaxCursors"), channel.maxCursors, 1, 10000);
    numbers.read(QStringLiteral("Limits/SignOnTimeoutMs"), channel.signOnTimeoutMs, 100, maxInt);
    numbers.read(QStringLiteral("Limits/IdleTimeoutMs"), channel.idleTimeoutMs, 1000, maxInt);
    numbers.read(QStringLiteral("Limits/StopGraceMs"), channel.stopGraceMs, 0, maxInt);
    numbers.read(
        QStringLiteral("Limits/StatementTimeoutMs"), channel.statementTimeoutMs, 0, maxInt);
    numbers.read(QStringLiteral("Limits/MaxSessions"), channel.maxSessions, 1, 100000);
    numbers.read(QStringLiteral("Throttle/FirstDelayMs"), channel.throttle.firstDelayMs, 0, 600000);
    numbers.read(QStringLiteral("Throttle/MaxDelayMs"), channel.throttle.maxDelayMs, 0, 600000);
    numbers.read(QStringLiteral("Throttle/LockoutFailures"), channel.throttle.lockoutFailures, 1, 100000);
    numbers.read(QStringLiteral("Throttle/WindowSeconds"), channel.throttle.windowSeconds, 1, 86400 * 7);
    numbers.read(QStringLiteral("Throttle/LockoutSeconds"), channel.throttle.lockoutSeconds, 0, 86400 * 7);
    numbers.read(
        QStringLiteral("Connections/MaxPending"), channel.connections.maxPending, 1, 1000000);
    numbers.read(QStringLiteral("Connections/MaxPendingPerAddress"),
                 channel.connections.maxPendingPerAddress,
                 1,
                 1000000);
    numbers.read(QStringLiteral("Connections/MaxSessionsPerOrganisation"),
                 channel.maxSessionsPerOrganisation,
                 1,
                 1000000);
    numbers.read(
        QStringLiteral("Connections/AcceptRetryMs"), channel.connections.acceptRetryMs, 10, 60000);
    channel.address = config.listenAddress;
    channel.port = config.channelPort;

    // TLS, on both ports.
    config.tlsCertificate = pathBeside(fileName, settings.value(QStringLiteral("Tls/Certificate")).toString().trimmed());
    config.tlsKey = pathBeside(fileName, settings.value(QStringLiteral("Tls/PrivateKey")).toString().trimmed());
    if (config.tlsCertificate.isEmpty() != config.tlsKey.isEmpty()) {
        report->errors << QStringLiteral("[Tls] Certificate 和 PrivateKey 必须同时给出（或都不给出）。");
    } else if (!config.tlsCertificate.isEmpty()) {
        auto tls = Channel::ServerSettings::loadTls(config.tlsCertificate, config.tlsKey);
        if (tls)
            channel.tls = *tls;
        else
            report->errors << QStringLiteral("[Tls] 证书或私钥无法使用：%1").arg(tls.error());
    }
    const QString allowPlain
        = settings.value(QStringLiteral("Tls/AllowPlain")).toString().trimmed();
    if (allowPlain.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        channel.allowPlain = true;
        if (channel.tls) {
            report->warnings << QStringLiteral("[Tls] AllowPlain=true：服务器也接受未加密的连接，"
                                               "网络上的人可以读到这些工作站的查询和结果。");
        }
    } else if (!allowPlain.isEmpty()
               && allowPlain.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
        report->errors << QStringLiteral("[Tls] AllowPlain 的值“%1”无效：应为 true 或 false。")
                              .arg(allowPlain);
    }

    // Organisations.
    int claimed = 0;
    const int count = organisationCount(settings, &claimed);
    if (claimed > count) {
        report->errors << QStringLiteral("[Organisations] size 的值“%1”无效：文件中只有 %2 项。")
                              .arg(claimed)
                              .arg(count);
    }
    settings.beginReadArray(kOrganisations);
    QSet<QString> names;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString name = settings.value(kName).toString();
        const QString text = settings.value(kVerifier).toString();
        if (name.trimmed().isEmpty()) {
            report->errors << QStringLiteral("[Organisations] 第 %1 项没有名称（Name）。").arg(i + 1);
            continue;
        }
        const QString normalised = name.normalized(QString::NormalizationForm_KC);
        if (names.contains(normalised)) {
            report->errors << QStringLiteral("[Organisations] 组织机构“%1”出现了不止一次。").arg(name);
            continue;
        }
        names.insert(normalised);
        const auto verifier = Channel::ScramVerifier::fromString(text);
        if (!verifier) {
            report->errors << QStringLiteral("[Organisations] 组织机构“%1”的口令校验值（Verifier）无效；"
                                             "请用 set-organ 重新设置它的访问口令。")
                                  .arg(name);
            continue;
        }
        config.organisations.insert(name, *verifier);
        if (verifier->iterations() < Channel::ScramVerifier::DefaultIterations) {
            report->warnings << QStringLiteral(
                                    "[Organisations] 组织机构“%1”的口令校验值只用了 %2 次迭代"
                                    "（应至少 %3 次）；请用 set-organ 重新设置它的访问口令。")
                                    .arg(
                                        name,
                                        QString::number(verifier->iterations()),
                                        QString::number(Channel::ScramVerifier::DefaultIterations));
        }
        const QStringList reachable = parseAccountSets(settings.value(kAccountSets).toString());
        if (reachable.isEmpty()) {
            report->warnings << QStringLiteral(
                                    "[Organisations] 组织机构“%1”没有指定账套（AccountSets），"
                                    "它登录后看不到任何账套；请用 set-organ %1 --account-sets "
                                    "账套编号,… 指定。")
                                    .arg(name);
        }
        config.organisationAccountSets.insert(normalised, reachable);
    }
    settings.endArray();
    if (count == 0)
        report->errors << QStringLiteral("没有任何组织机构：请用“tarvo-appserver set-organ 名称”设置一个。");

    // Releases of the workstation program.
    config.releaseFolder = pathBeside(fileName, settings.value(QStringLiteral("Releases/Folder")).toString().trimmed());
    config.releasePrivateKey
        = pathBeside(fileName, settings.value(QStringLiteral("Releases/PrivateKey")).toString().trimmed());
    if (!config.releaseFolder.isEmpty()
        && !settings.value(QStringLiteral("Patch/NewestVersion")).toString().trimmed().isEmpty()) {
        report->warnings << QStringLiteral("设置了发布目录 [Releases] Folder 时 [Patch] NewestVersion 不起作用："
                                           "补丁服务公布发布目录中的最新版本。");
    }
    if (!config.releaseFolder.isEmpty() && !QFileInfo(config.releaseFolder).isDir()) {
        report->warnings << QStringLiteral("[Releases] Folder：发布目录“%1”不存在；发布第一个版本时会建立它，"
                                           "在那之前工作站无法升级。")
                                .arg(QDir::toNativeSeparators(config.releaseFolder));
    }

    // The engine and its catalogue, read as the program reads them.
    TZQConfiguration site(fileName);
    EngineSettings &engine = config.engine;
    engine.type = site.engineType();
    engine.dataFolder = site.dataFolder();
    engine.odbcDriver = site.odbcDriver();
    engine.sessionStatement = site.odbcSessionStatement();
    if (engine.type != EngineSettings::Embedded && engine.type != EngineSettings::SqlServer) {
        report->errors << QStringLiteral("[Engine] Type 的值“%1”无效：应为 embedded 或 sqlserver。")
                              .arg(settings.value(QStringLiteral("Engine/Type")).toString());
    } else if (engine.type == EngineSettings::Embedded && !QFileInfo(engine.dataFolder).isDir()) {
        report->errors << QStringLiteral("[Engine] DataFolder：数据文件夹“%1”不存在。")
                              .arg(QDir::toNativeSeparators(engine.dataFolder));
    }
    channel.engine = engine.type;
    // No value larger than a frame can be sent, so none is made; rows read ahead for open
    // cursors are held to a few frames; a statement is held to the session's time-out.
    engine.limits.maxValueBytes = channel.maxFrameSize;
    engine.limits.maxDrainedBytes = 4 * channel.maxFrameSize;
    engine.limits.statementTimeoutMs = channel.statementTimeoutMs;

    try {
        engine.siteKey = site.siteKey();
        // Unknown organisations get the same challenge from every server of the site, and
        // after a restart, so that asking twice tells nothing.
        channel.unknownOrganisationKey = QMessageAuthenticationCode::hash(
            QByteArrayLiteral("tarvo-appserver: salts of unknown organisations"),
            engine.siteKey,
            QCryptographicHash::Sha256);
    } catch (const ZQException &) {
        report->errors << QStringLiteral("没有站点密钥 [Security] SiteKey：请从站点的 Tarvo.ini 复制，"
                                         "否则无法读取账套目录中保存的数据库密码。");
    }
    Database::ConnectionSettings &master = engine.master;
    master = Database::ConnectionSettings::defaults();
    master.host = settings.value(QStringLiteral("Master/Host"), master.host).toString();
    master.user = settings.value(QStringLiteral("Master/User"), master.user).toString();
    master.database = settings.value(QStringLiteral("Master/Database"), master.database).toString();
    const QString encoded = settings.value(QStringLiteral("Master/Password")).toString();
    if (!encoded.isEmpty() && !engine.siteKey.isEmpty()) {
        master.password = StringCodec(engine.siteKey).decode(encoded);
        if (master.password.isEmpty()) {
            report->errors << QStringLiteral("[Master] Password 无法用站点密钥解开：请用 set-master 重新设置。");
        }
    }
    if (master.host.trimmed().isEmpty())
        report->errors << QStringLiteral("[Master] Host 不能为空。");
    if (master.database.trimmed().isEmpty())
        report->errors << QStringLiteral("[Master] Database 不能为空。");
    return config;
}

QStringList ServerConfig::parseAccountSets(const QString &list)
{
    QStringList numbers;
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString number = part.trimmed();
        if (!number.isEmpty() && !numbers.contains(number))
            numbers << number;
    }
    return numbers;
}

Result<> ServerConfig::setOrganisation(const QString &fileName,
                                       const QString &name,
                                       const Channel::ScramVerifier &verifier,
                                       const std::optional<QStringList> &accountSets)
{
    if (name.trimmed().isEmpty())
        return failure(QStringLiteral("组织机构名称不能为空。"));
    if (!protect(fileName))
        return failure(
            QStringLiteral("无法写入配置文件“%1”。").arg(QDir::toNativeSeparators(fileName)));
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    struct Entry
    {
        QString name;
        QString verifier;
        QString accountSets;
    };
    QList<Entry> entries;
    const int count = organisationCount(settings);
    settings.beginReadArray(kOrganisations);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        entries.append({settings.value(kName).toString(),
                        settings.value(kVerifier).toString(),
                        settings.value(kAccountSets).toString()});
    }
    settings.endArray();
    const QString normalised = name.normalized(QString::NormalizationForm_KC);
    const QString reachable = accountSets ? accountSets->join(QLatin1Char(',')) : QString();
    bool replaced = false;
    for (Entry &entry : entries) {
        if (entry.name.normalized(QString::NormalizationForm_KC) == normalised) {
            entry.verifier = verifier.toString();
            if (accountSets)
                entry.accountSets = reachable;
            replaced = true;
        }
    }
    if (!replaced)
        entries.append({name, verifier.toString(), reachable});
    settings.remove(kOrganisations);
    settings.beginWriteArray(kOrganisations, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kName, entries[i].name);
        settings.setValue(kVerifier, entries[i].verifier);
        if (!entries[i].accountSets.isEmpty())
            settings.setValue(kAccountSets, entries[i].accountSets);
    }
    settings.endArray();
    if (writeAtomically(settings) != QSettings::NoError)
        return failure(QStringLiteral("无法写入配置文件“%1”。").arg(QDir::toNativeSeparators(fileName)));
    return {};
}

Result<> ServerConfig::setMaster(const QString &fileName, const Database::ConnectionSettings &master)
{
    QByteArray siteKey;
    try {
        siteKey = TZQConfiguration(fileName).siteKey();
    } catch (const ZQException &error) {
        return failure(error.message());
    }
    if (!protect(fileName))
        return failure(
            QStringLiteral("无法写入配置文件“%1”。").arg(QDir::toNativeSeparators(fileName)));
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    settings.setValue(QStringLiteral("Master/Host"), master.host);
    settings.setValue(QStringLiteral("Master/User"), master.user);
    if (master.password.isEmpty())
        settings.remove(QStringLiteral("Master/Password"));
    else
        settings.setValue(QStringLiteral("Master/Password"), StringCodec(siteKey).encode(master.password));
    settings.setValue(QStringLiteral("Master/Database"),
                      master.database.isEmpty() ? QStringLiteral("master") : master.database);
    if (writeAtomically(settings) != QSettings::NoError)
        return failure(QStringLiteral("无法写入配置文件“%1”。").arg(QDir::toNativeSeparators(fileName)));
    return {};
}

} // namespace Tarvo::AppServer
