#include "ServerConfig.h"

#include "ClientReleases.h"
#include "SiteFolder.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <limits>

namespace Tarvo::AppServer {

namespace {

const QString kOrganisations = QStringLiteral("Organisations");
const QString kName = QStringLiteral("Name");
const QString kVerifier = QStringLiteral("Verifier");

// Every key the server reads, so that a misspelt one is reported instead of silently ignored.
const QSet<QString> &knownKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("Server/ListenAddress"),      QStringLiteral("Server/ChannelPort"),
        QStringLiteral("Server/UserPort"),           QStringLiteral("Server/PatchPort"),
        QStringLiteral("Server/NoticePollMs"),       QStringLiteral("Tls/Certificate"),
        QStringLiteral("Tls/PrivateKey"),            QStringLiteral("Limits/MaxFrameBytes"),
        QStringLiteral("Limits/PageBytes"),          QStringLiteral("Limits/MaxPageRows"),
        QStringLiteral("Limits/MaxQueuedRequests"),  QStringLiteral("Limits/MaxCursors"),
        QStringLiteral("Limits/SignOnTimeoutMs"),    QStringLiteral("Limits/IdleTimeoutMs"),
        QStringLiteral("Limits/StopGraceMs"),        QStringLiteral("Throttle/FirstDelayMs"),
        QStringLiteral("Throttle/MaxDelayMs"),       QStringLiteral("Throttle/LockoutFailures"),
        QStringLiteral("Throttle/WindowSeconds"),    QStringLiteral("Throttle/LockoutSeconds"),
        QStringLiteral("Engine/Type"),               QStringLiteral("Engine/DataFolder"),
        QStringLiteral("Engine/OdbcDriver"),         QStringLiteral("Engine/OdbcSessionStatement"),
        QStringLiteral("Master/Host"),               QStringLiteral("Master/User"),
        QStringLiteral("Master/Password"),           QStringLiteral("Master/Database"),
        QStringLiteral("Security/SiteKey"),          QStringLiteral("Patch/NewestVersion"),
        QStringLiteral("Releases/Folder"),           QStringLiteral("Releases/PrivateKey"),
        QStringLiteral("Limits/StatementTimeoutMs"), QStringLiteral("Limits/MaxSessions"),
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
    return parts.size() == 3 && number && (parts[2] == kName || parts[2] == kVerifier);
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
                                         key.section(QLatin1Char('/'), 1), text)
                                    .arg(min)
                                    .arg(max);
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

QSettings::Status writeAtomically(QSettings &settings)
{
    settings.sync();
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

    // Organisations.
    const int count = settings.beginReadArray(kOrganisations);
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

Result<> ServerConfig::setOrganisation(const QString &fileName, const QString &name,
                                       const Channel::ScramVerifier &verifier)
{
    if (name.trimmed().isEmpty())
        return failure(QStringLiteral("组织机构名称不能为空。"));
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setAtomicSyncRequired(true);
    QList<std::pair<QString, QString>> entries;
    const int count = settings.beginReadArray(kOrganisations);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        entries.append({settings.value(kName).toString(), settings.value(kVerifier).toString()});
    }
    settings.endArray();
    const QString normalised = name.normalized(QString::NormalizationForm_KC);
    bool replaced = false;
    for (auto &[entryName, entryVerifier] : entries) {
        if (entryName.normalized(QString::NormalizationForm_KC) == normalised) {
            entryVerifier = verifier.toString();
            replaced = true;
        }
    }
    if (!replaced)
        entries.append({name, verifier.toString()});
    settings.remove(kOrganisations);
    settings.beginWriteArray(kOrganisations, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kName, entries[i].first);
        settings.setValue(kVerifier, entries[i].second);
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
