#include "Commands.h"

#include "AccountSets.h"
#include "AppServerLog.h"
#include "ApplicationServer.h"
#include "ChannelServer.h"
#include "ClientReleases.h"
#include "DatabaseConnection.h"
#include "NoticeStatements.h"
#include "PatchHost.h"
#include "ReleaseStore.h"
#include "ScramVerifier.h"
#include "ServerConfig.h"
#include "ServerStatements.h"
#include "SigningKey.h"
#include "StatusEndpoint.h"
#include "TerminationWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace Tarvo::AppServer {

namespace {

// After a stop, how long a session's thread may take to come back from a stopped statement.
constexpr int StuckThreadWaitMs = 2000;

const QString kDescription = QStringLiteral(
    "Tarvo 中间层应用服务器\n\n"
    "命令：\n"
    "  run                 提供服务，直到收到 SIGTERM 或 SIGINT，然后等正在执行的语句结束再停止\n"
    "  set-organ 名称      设置或修改组织机构的访问口令（从标准输入读取）；--account-sets "
    "指定它能\n"
    "                      进入的账套（账套编号，用逗号分隔）\n"
    "  set-master          设置账套目录所在服务器的登录：--host --user "
    "[--database]，密码从标准输入读取\n"
    "  notify              登记一条单据提醒：--account-set --user --bill-type --inter-id "
    "--bill-no\n"
    "  check               检查配置文件，并试着读取账套目录\n"
    "  status              列出用同一配置文件运行的服务器上的会话（地址、组织机构、账套、用户、\n"
    "                      计算机、登录时间、最后一次请求）\n"
    "  publish 文件夹      把文件夹中的程序文件签名后作为新版本发布：--version，--private-key\n"
    "                      （或配置文件的 [Releases] PrivateKey）；放入 [Releases] Folder。\n"
    "                      文件夹中的 ReleaseKey.pub 是另一把公钥时需加 --change-key\n\n"
    "配置文件的格式见 docs/appserver.md。");

// Echo off while a secret is typed on a terminal.
#ifdef Q_OS_WIN
class NoEcho
{
public:
    NoEcho()
        : m_input(::GetStdHandle(STD_INPUT_HANDLE))
    {
        if (m_input != INVALID_HANDLE_VALUE && ::GetConsoleMode(m_input, &m_saved))
            m_active = ::SetConsoleMode(m_input, m_saved & ~DWORD(ENABLE_ECHO_INPUT));
    }
    ~NoEcho()
    {
        if (m_active)
            ::SetConsoleMode(m_input, m_saved);
    }
    bool isTerminal() const { return m_active; }

private:
    HANDLE m_input;
    DWORD m_saved = 0;
    bool m_active = false;
};
#else
class NoEcho
{
public:
    NoEcho()
    {
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~NoEcho()
    {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    bool isTerminal() const { return m_active; }

private:
    termios m_saved{};
    bool m_active = false;
};
#endif

} // namespace

Commands::Commands(QTextStream &out, QTextStream &err, QTextStream &in)
    : m_out(out)
    , m_err(err)
    , m_in(in)
{}

int Commands::exec(QCoreApplication &app, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("run | set-organ | set-master | notify | check | status | publish"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("配置文件（默认：站点文件夹中的 tarvo-appserver.ini）。"), QStringLiteral("file"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("set-master：服务器。"),
                                  QStringLiteral("host"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("set-master：登录名；notify：用户编号。"),
                                  QStringLiteral("name"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("set-master：账套目录所在的数据库（默认 master）。"),
                                      QStringLiteral("name"), QStringLiteral("master"));
    const QCommandLineOption accountSet(QStringLiteral("account-set"),
                                        QStringLiteral("notify：账套（账套目录的 FId）。"),
                                        QStringLiteral("key"));
    const QCommandLineOption billType(QStringLiteral("bill-type"),
                                      QStringLiteral("notify：单据类型（T_SYS_Menu 的 FBillID）。"),
                                      QStringLiteral("id"));
    const QCommandLineOption interId(QStringLiteral("inter-id"), QStringLiteral("notify：单据内码。"),
                                     QStringLiteral("id"));
    const QCommandLineOption billNo(QStringLiteral("bill-no"), QStringLiteral("notify：单据编号。"),
                                    QStringLiteral("text"));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("publish：版本号，四段数字，如 1.0.0.2。"),
                                     QStringLiteral("version"));
    const QCommandLineOption privateKey(
        QStringLiteral("private-key"),
        QStringLiteral("publish：发布者的私钥文件（PEM，默认为配置文件的 [Releases] PrivateKey）。"),
        QStringLiteral("file"));
    const QCommandLineOption accountSets(
        QStringLiteral("account-sets"),
        QStringLiteral("set-organ：组织机构能进入的账套，账套编号用逗号分隔（如 A01,A02）。"),
        QStringLiteral("numbers"));
    const QCommandLineOption changeKey(
        QStringLiteral("change-key"),
        QStringLiteral("publish：版本带有另一把发布公钥（文件夹中的 ReleaseKey.pub）：安装它的工作站以后只接受该公钥。"));
    parser.addOptions({config,
                       host,
                       user,
                       database,
                       accountSet,
                       billType,
                       interId,
                       billNo,
                       version,
                       privateKey,
                       accountSets,
                       changeKey});
    if (!parser.parse(arguments)) {
        m_err << parser.errorText() << "\n\n" << parser.helpText();
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        m_out << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    const QString configFile = parser.isSet(config)
                                   ? parser.value(config)
                                   : ServerConfig::defaultFileName(app.applicationDirPath());
    const auto usage = [&](const QString &message) {
        m_err << message << "\n\n" << parser.helpText();
        return 2;
    };
    const auto number = [&](const QCommandLineOption &option, int *value) {
        bool ok = false;
        *value = parser.value(option).toInt(&ok);
        return ok;
    };

    if (command == QLatin1String("run") && positional.size() == 1)
        return run(configFile);
    if (command == QLatin1String("check") && positional.size() == 1)
        return check(configFile);
    if (command == QLatin1String("status") && positional.size() == 1)
        return status(configFile);
    if (command == QLatin1String("set-organ")) {
        if (positional.size() != 2)
            return usage(QStringLiteral("set-organ 需要组织机构的名称。"));
        return setOrgan(configFile,
                        positional[1],
                        parser.isSet(accountSets) ? std::optional(
                            ServerConfig::parseAccountSets(parser.value(accountSets)))
                                                  : std::nullopt);
    }
    if (command == QLatin1String("set-master") && positional.size() == 1) {
        if (!parser.isSet(host) || !parser.isSet(user))
            return usage(QStringLiteral("set-master 需要 --host 和 --user。"));
        return setMaster(configFile, parser.value(host), parser.value(user), parser.value(database));
    }
    if (command == QLatin1String("notify") && positional.size() == 1) {
        int key = 0;
        int type = 0;
        int inter = 0;
        if (!number(accountSet, &key) || !number(billType, &type) || !number(interId, &inter)
            || !parser.isSet(user) || !parser.isSet(billNo))
            return usage(QStringLiteral("notify 需要 --account-set、--user、--bill-type、--inter-id 和 "
                                        "--bill-no，账套、单据类型和内码都是整数。"));
        return notify(configFile, key, parser.value(user), type, inter, parser.value(billNo));
    }
    if (command == QLatin1String("publish")) {
        if (positional.size() != 2 || !parser.isSet(version))
            return usage(QStringLiteral("publish 需要要发布的文件夹和 --version。"));
        return publish(configFile, positional[1], parser.value(version),
                       parser.isSet(privateKey) ? QFileInfo(parser.value(privateKey)).absoluteFilePath()
                                                : QString(),
                       parser.isSet(changeKey));
    }
    return usage(command.isEmpty() ? QStringLiteral("请给出一个命令。")
                                   : QStringLiteral("未知命令“%1”。").arg(positional.join(QLatin1Char(' '))));
}

std::optional<QString> Commands::readSecret(const QString &prompt)
{
    NoEcho noEcho;
    if (!noEcho.isTerminal())
        return m_in.readLine();
    m_err << prompt << Qt::flush;
    const QString first = m_in.readLine();
    m_err << "\n" << QStringLiteral("再输入一次：") << Qt::flush;
    const QString second = m_in.readLine();
    m_err << "\n";
    if (first != second) {
        m_err << QStringLiteral("两次输入的不一致。\n");
        return std::nullopt;
    }
    return first;
}

int Commands::setOrgan(const QString &configFile,
                       const QString &name,
                       const std::optional<QStringList> &accountSets)
{
    // The workstations keep both in the channel string, where "=" and ";" cannot stand.
    const auto unusable = [](const QString &text) {
        return text.contains(QLatin1Char('=')) || text.contains(QLatin1Char(';'));
    };
    if (name.trimmed().isEmpty() || unusable(name)) {
        m_err << QStringLiteral("组织机构名称不能为空，也不能包含“=”或“;”。\n");
        return 2;
    }
    const auto pass = readSecret(QStringLiteral("组织机构“%1”的访问口令：").arg(name));
    if (!pass)
        return 1;
    if (pass->isEmpty() || unusable(*pass)) {
        m_err << QStringLiteral("访问口令不能为空，也不能包含“=”或“;”：工作站的通道字符串无法保存它们。\n");
        return 1;
    }
    // Only the verifier is stored: enough to check a sign-on, never enough to make one.
    if (auto stored = ServerConfig::setOrganisation(
            configFile, name, Channel::ScramVerifier::make(*pass), accountSets);
        !stored) {
        m_err << stored.error() << "\n";
        return 1;
    }
    m_out << QStringLiteral("已设置组织机构“%1”的访问口令（%2）。正在运行的服务器重新启动后生效。\n")
                 .arg(name, QDir::toNativeSeparators(configFile));
    if (accountSets) {
        m_out << (accountSets->isEmpty() ? QStringLiteral("它不能进入任何账套。\n")
                                         : QStringLiteral("它能进入的账套：%1。\n")
                                               .arg(accountSets->join(QStringLiteral("、"))));
    }
    return 0;
}

int Commands::setMaster(const QString &configFile, const QString &host, const QString &user,
                        const QString &database)
{
    const auto password = readSecret(QStringLiteral("“%1”在 %2 上的密码：").arg(user, host));
    if (!password)
        return 1;
    Database::ConnectionSettings master;
    master.host = host;
    master.user = user;
    master.password = *password;
    master.database = database;
    if (auto stored = ServerConfig::setMaster(configFile, master); !stored) {
        m_err << stored.error() << "\n";
        return 1;
    }
    m_out << QStringLiteral("已设置账套目录的登录：%1。\n").arg(master.describe());
    return 0;
}

int Commands::notify(const QString &configFile, int accountSet, const QString &user, int billType,
                     int interId, const QString &billNo)
{
    ServerConfig::Report report;
    const ServerConfig config = ServerConfig::read(configFile, &report);
    if (!report.ok()) {
        for (const QString &error : std::as_const(report.errors))
            m_err << error << "\n";
        return 1;
    }
    if (user.trimmed().isEmpty() || user.size() > Sql::Notices::UserWidth
        || billNo.size() > Sql::Notices::BillNoWidth) {
        m_err << QStringLiteral("用户编号不能为空，也不能超过 %1 个字符；单据编号不能超过 %2 个字符。\n")
                     .arg(Sql::Notices::UserWidth)
                     .arg(Sql::Notices::BillNoWidth);
        return 2;
    }
    const AccountSets accountSets(config.engine);
    auto database = accountSets.open(accountSet);
    if (!database) {
        m_err << database.error() << "\n";
        return 1;
    }
    if (auto stored = (*database)->execute(Sql::Notices::insertStatement(billType, interId, billNo, user));
        !stored) {
        m_err << stored.error() << "\n";
        return 1;
    }
    m_out << QStringLiteral("已为账套 %1 的用户 %2 登记单据提醒：单据类型 %3，内码 %4，单据编号 %5。\n")
                 .arg(QString::number(accountSet), user, QString::number(billType),
                      QString::number(interId), billNo);
    return 0;
}

int Commands::check(const QString &configFile)
{
    ServerConfig::Report report;
    const ServerConfig config = ServerConfig::read(configFile, &report);
    m_out << QStringLiteral("配置文件：%1\n").arg(QDir::toNativeSeparators(config.fileName));
    for (const QString &error : std::as_const(report.errors))
        m_out << QStringLiteral("错误：") << error << "\n";
    for (const QString &warning : std::as_const(report.warnings))
        m_out << QStringLiteral("警告：") << warning << "\n";
    if (!report.ok())
        return 1;

    m_out << QStringLiteral("监听 %1：通道端口 %2，单据提醒端口 %3，补丁端口 %4；%5\n")
                 .arg(config.listenAddress.toString(),
                      QString::number(config.channelPort),
                      QString::number(config.userPort),
                      QString::number(config.patchPort),
                      config.channel.tls ? QStringLiteral("TLS 已启用")
                                         : QStringLiteral("未启用 TLS"));
    const QString newest = newestClientVersion(config);
    m_out << (newest.isEmpty() ? QStringLiteral("补丁服务：没有公布客户端版本\n")
                               : QStringLiteral("补丁服务公布的最新客户端版本：%1\n").arg(newest));
    QStringList organisations = config.organisations.keys();
    organisations.sort();
    for (const QString &organisation : std::as_const(organisations)) {
        const QStringList reachable = config.organisationAccountSets.value(
            organisation.normalized(QString::NormalizationForm_KC));
        m_out << QStringLiteral("组织机构：%1，能进入的账套：%2\n")
                     .arg(organisation,
                          reachable.isEmpty() ? QStringLiteral("无")
                                              : reachable.join(QStringLiteral("、")));
    }
    m_out << QStringLiteral("数据库引擎：%1，账套目录：%2\n")
                 .arg(config.engine.type, config.engine.type == EngineSettings::Embedded
                                              ? QDir::toNativeSeparators(config.engine.dataFolder)
                                              : config.engine.master.describe());

    if (config.releaseFolder.isEmpty()) {
        m_out << QStringLiteral("发布目录：未设置（工作站不能从本服务器升级）\n");
    } else {
        const QList<TVersion> versions = Release::ReleaseStore(config.releaseFolder).versions();
        m_out << QStringLiteral("发布目录：%1，最新版本：%2\n")
                     .arg(QDir::toNativeSeparators(config.releaseFolder),
                          versions.isEmpty() ? QStringLiteral("无") : versions.last().toString());
    }

    // The file is right; whether the catalogue and the account sets can be reached is the rest.
    const AccountSets accountSets(config.engine);
    auto master = config.engine.openMaster();
    if (!master) {
        m_out << QStringLiteral("错误：无法连接账套目录：%1\n").arg(master.error());
        return 1;
    }
    const auto entries = accountSets.list(**master);
    if (!entries) {
        m_out << QStringLiteral("错误：无法读取账套目录：%1\n").arg(entries.error());
        return 1;
    }
    for (auto it = config.organisationAccountSets.constBegin();
         it != config.organisationAccountSets.constEnd();
         ++it) {
        for (const QString &number : it.value()) {
            const bool listed
                = std::any_of(entries->cbegin(),
                              entries->cend(),
                              [&number](const Database::CatalogueEntry &entry) {
                                  return entry.number == number || entry.name == number;
                              });
            if (!listed)
                m_out << QStringLiteral("警告：组织机构“%1”的账套 %2 不在账套目录中。\n")
                             .arg(it.key(), number);
        }
    }
    int failed = 0;
    for (const Database::CatalogueEntry &entry : *entries) {
        auto database = accountSets.open(entry);
        m_out << QStringLiteral("账套 %1（%2|%3）：%4\n")
                     .arg(QString::number(entry.id),
                          entry.number,
                          entry.name,
                          database ? QStringLiteral("可以连接") : database.error());
        failed += database ? 0 : 1;
        if (database && config.engine.type == EngineSettings::SqlServer)
            warnAboutReach(entry, **database, *entries);
    }
    m_out << QStringLiteral("共 %1 个账套%2。\n")
                 .arg(entries->size())
                 .arg(failed ? QStringLiteral("，其中 %1 个无法连接").arg(failed) : QString());
    return failed ? 1 : 0;
}

void Commands::warnAboutReach(const Database::CatalogueEntry &entry,
                              Database::DatabaseConnection &database,
                              const QList<Database::CatalogueEntry> &entries)
{
    // What a statement of this account set's users could reach beyond its own database.
    const auto yes = [&database](const QString &query) {
        const Result<QVariant> answer = database.scalar(query);
        return answer && answer->toInt() == 1;
    };
    if (yes(Sql::Server::isSysadminQuery())) {
        m_out
            << QStringLiteral(
                   "警告：账套 %1 的登录 %2 是 sysadmin：它的用户的语句能进入服务器上的每个数据库。"
                   "请用 tarvo-admin create --own-login "
                   "给账套一个只拥有它自己数据库的登录（docs/sqlserver.md）。\n")
                   .arg(QString::number(entry.id), entry.login.user);
        return;
    }
    for (const Database::CatalogueEntry &other : entries) {
        if (other.id == entry.id
            || other.login.database.compare(entry.login.database, Qt::CaseInsensitive) == 0)
            continue;
        if (yes(Sql::Server::databaseAccessQuery(other.login.database))) {
            m_out << QStringLiteral("警告：账套 %1 的登录 %2 也能打开账套 %3 的数据库 %4。\n")
                         .arg(QString::number(entry.id),
                              entry.login.user,
                              QString::number(other.id),
                              other.login.database);
        }
    }
}

int Commands::publish(const QString &configFile, const QString &folder, const QString &version,
                      const QString &privateKey, bool changeKey)
{
    // Only the release settings matter here: the rest of the file is the server's.
    ServerConfig::Report report;
    const ServerConfig config = ServerConfig::read(configFile, &report);
    if (!QFileInfo(configFile).isFile()) {
        m_err << QStringLiteral("配置文件“%1”不存在。\n").arg(QDir::toNativeSeparators(configFile));
        return 1;
    }
    if (config.releaseFolder.isEmpty()) {
        m_err << QStringLiteral("配置文件“%1”没有设置发布目录 [Releases] Folder（工作站从那里取得新版本）。\n")
                     .arg(QDir::toNativeSeparators(configFile));
        return 1;
    }
    // The key is never built in: a file that only the publisher can read, named here.
    const QString keyFile = privateKey.isEmpty() ? config.releasePrivateKey : privateKey;
    if (keyFile.isEmpty()) {
        m_err << QStringLiteral("没有给出发布者的私钥：请用 --private-key 或配置文件的 [Releases] PrivateKey "
                                "指定私钥文件（用 tarvo-release keygen 生成）。\n");
        return 1;
    }
    Result<Release::SigningKey> key = Release::SigningKey::fromPemFile(keyFile);
    if (!key) {
        m_err << key.error() << "\n";
        return 1;
    }
    Release::ReleaseStore store(config.releaseFolder);
    const Result<Release::ReleaseStore::Published> published
        = store.publish(folder, TVersion(version), *key,
                        changeKey ? Release::ReleaseStore::KeyChange::Allow : Release::ReleaseStore::KeyChange::Refuse);
    if (!published) {
        m_err << published.error() << "\n" << QStringLiteral("没有发布任何东西。\n");
        return 1;
    }
    for (const QString &skipped : published->skipped)
        m_out << QStringLiteral("未发布（属于站点）：%1\n").arg(skipped);
    if (published->keyAdded)
        m_out << QStringLiteral("文件夹中没有 ReleaseKey.pub：版本中加入了签名用的私钥的公钥。\n");
    if (published->keyChanged)
        m_out << QStringLiteral("这个版本带有新的发布公钥：安装了它的工作站以后只接受用新私钥签名的升级包。\n");
    m_out << QStringLiteral("已发布版本 %1：%2 个文件，共 %3 字节，在“%4”。工作站下次登录时会被要求升级。\n")
                 .arg(published->manifest.version().toString(), QString::number(published->manifest.files().size()),
                      QString::number(published->manifest.totalSize()),
                      QDir::toNativeSeparators(config.releaseFolder));
    return 0;
}

int Commands::run(const QString &configFile)
{
    const int code = serve(configFile);
#ifdef Q_OS_WIN
    // The server has stopped cleanly: every session, database connection and thread of ours is
    // closed and joined, and the log is written. What would still run is the unloading of the
    // libraries, and there the C++ runtime's (libstdc++'s) unload was seen to wait forever —
    // under Wine, after a stop with Ctrl+C, once ending the process had stopped the system's
    // threads that were still alive. Nothing of ours depends on that unloading, so the process
    // ends here, with the server's exit code.
    m_out.flush();
    m_err.flush();
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), UINT(code));
#endif
    return code;
}

int Commands::status(const QString &configFile)
{
    const auto lines = StatusEndpoint::query(configFile);
    if (!lines) {
        m_err << lines.error() << "\n";
        return 1;
    }
    for (const QString &line : *lines)
        m_out << line << "\n";
    return 0;
}

int Commands::serve(const QString &configFile)
{
    ServerConfig::Report report;
    ServerConfig config = ServerConfig::read(configFile, &report);
    for (const QString &warning : std::as_const(report.warnings))
        qCWarning(lcAppServer).noquote() << QDir::toNativeSeparators(configFile) << ":" << warning;
    if (!report.ok()) {
        for (const QString &error : std::as_const(report.errors))
            m_err << error << "\n";
        m_err << QStringLiteral("配置文件“%1”有错误，服务器没有启动。\n").arg(QDir::toNativeSeparators(configFile));
        return 1;
    }
    TerminationWatcher termination;
    ApplicationServer server(std::move(config));
    // The patch service beside the channel, announcing what newestClientVersion() finds at
    // each exchange.
    server.hostService(std::make_unique<PatchHost>([config = server.config()] {
                           return newestClientVersion(config);
                       }),
                       server.config().patchPort);
    if (auto started = server.start(); !started) {
        m_err << started.error() << "\n";
        return 1;
    }
    int received = 0;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &server,
                     [&server, &received](int signalNumber) {
                         if (++received == 1) {
                             qCInfo(lcAppServer) << "signal" << signalNumber << "received";
                             server.stop();
                         } else {
                             // A second signal does not wait for the statements in flight.
                             qCWarning(lcAppServer) << "signal" << signalNumber
                                                    << "received again: stopping now";
                             QCoreApplication::exit(1);
                         }
                     });
    QObject::connect(&server, &ApplicationServer::stopped, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    m_out.flush();
    m_err.flush();
    const int code = QCoreApplication::exec();
    // The requests still running were stopped with the sessions; a statement that cannot be
    // stopped (a driver that takes no cancel) must not hold the stop, nor run on while the
    // process unloads what it runs: the process ends without unloading.
    if (!server.channel().waitForThreads(QDeadlineTimer(StuckThreadWaitMs))) {
        qCWarning(lcAppServer) << "a statement did not stop in time; ending the process";
        m_out.flush();
        m_err.flush();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace Tarvo::AppServer
