#include "EmbeddedConnection.h"

#include "CoreLog.h"
#include "ServerStatements.h"
#include "SqlLiteral.h"
#include "SqliteControl.h"
#include "SqliteAuthorizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace Tarvo::Database {

namespace {
const QString kSqlite = QStringLiteral("QSQLITE");

bool isMaster(const QString &name)
{
    return name.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0;
}
} // namespace

EmbeddedConnection::EmbeddedConnection(QString dataFolder, Confinement confinement)
    : m_dataFolder(std::move(dataFolder))
    , m_confinement(confinement)
{}

bool EmbeddedConnection::isLocalHost(const QString &host)
{
    const QString h = host.trimmed().toLower();
    return h.isEmpty() || h == QLatin1String("(local)") || h == QLatin1String(".")
           || h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1");
}

Result<QString> EmbeddedConnection::fileFor(const QString &name) const
{
    const QString trimmed = name.trimmed();
    bool plain = !trimmed.isEmpty() && trimmed.size() <= 128 && trimmed == name
                 && !trimmed.startsWith(QLatin1Char('.'));
    for (const QChar c : trimmed) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')
              || c == QLatin1Char('.') || c == QLatin1Char(' ')))
            plain = false;
    }
    if (!plain)
        return failure(
            QStringLiteral("“%1”不是有效的数据库名称（只能使用字母、数字、下划线和连字符）。")
                .arg(name));
    return QDir(m_dataFolder).filePath(trimmed + QStringLiteral(".db"));
}

Result<> EmbeddedConnection::open(const ConnectionSettings &settings, OpenMode mode)
{
    close();
    if (!isLocalHost(settings.host)) {
        return failure(
            QStringLiteral("无法连接服务器“%1”：嵌入式数据库引擎只提供本机服务器 (local)。")
                .arg(settings.host));
    }
    const QString name = settings.database.isEmpty() ? QStringLiteral("master") : settings.database;
    const Result<QString> file = fileFor(name);
    if (!file)
        return std::unexpected(file.error());
    // master is the server's own database and always there; nothing else is made by accident.
    if (!QFileInfo::exists(*file)) {
        if (!isMaster(name) && mode == OpenMode::ExistingOnly)
            return failure(QStringLiteral("数据库“%1”不存在。").arg(name));
        if (!QDir().mkpath(m_dataFolder))
            return failure(QStringLiteral("无法创建数据文件夹“%1”。")
                               .arg(QDir::toNativeSeparators(m_dataFolder)));
    }
    QSqlDatabase driver;
    const Result<> opened = openDriver(
        kSqlite,
        [&file, &driver](QSqlDatabase &database) {
            database.setDatabaseName(*file);
            database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            driver = database;
        },
        settings,
        QStringLiteral("无法打开数据库“%1”").arg(name));
    if (!opened)
        return opened;
    // Several workstations may share the folder: readers must not block the writer.
    if (const Result<> wal = execute(QStringLiteral("PRAGMA journal_mode=WAL")); !wal)
        return wal;
    if (const Result<> keys = execute(QStringLiteral("PRAGMA foreign_keys=ON")); !keys)
        return keys;
    if (m_confinement == Confinement::OneDatabase) {
        if (!SqliteAuthorizer::install(driver)) {
            close();
            return failure(
                QStringLiteral("无法限制数据库“%1”的连接（SQLite 授权回调不可用）").arg(name));
        }
    }
    // A server's limits: no value can be made larger than a peer may be sent, and the server
    // can stop a statement that runs too long.
    if (limits().maxValueBytes > 0
        && !SqliteControl::setLengthLimit(driverConnection(), limits().maxValueBytes)) {
        static const bool warned = [] {
            qCWarning(lcEngine) << "this build cannot limit the length of SQLite's values";
            return true;
        }();
        Q_UNUSED(warned)
    }
    if (interrupt())
        watchInterrupt(interrupt());
    return {};
}

void EmbeddedConnection::watchInterrupt(const StatementInterrupt *interrupt)
{
    if (!SqliteControl::watchInterrupt(driverConnection(), interrupt) && interrupt) {
        static const bool warned = [] {
            qCWarning(lcEngine) << "this build cannot interrupt SQLite's statements";
            return true;
        }();
        Q_UNUSED(warned)
    }
}

void EmbeddedConnection::setShapeCacheSize(int shapes)
{
    m_statements.setSize(shapes);
    setPreparedStatementLimit(shapes > 0 ? shapes : ShapeCache::DefaultSize);
}

QList<BoundStatement> EmbeddedConnection::statementsFor(const QString &sql)
{
    return m_statements.statementsFor(
        sql, [this](const QString &statement) { return prepare(statement).has_value(); });
}

Result<QDateTime> EmbeddedConnection::serverDateTime()
{
    const Result<QVariant> value = scalar(Sql::Server::dateTimeQuery());
    if (!value)
        return std::unexpected(value.error());
    const QDateTime now
        = QDateTime::fromString(value->toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!now.isValid())
        return failure(QStringLiteral("数据库返回的时间无法识别：%1").arg(value->toString()));
    return now;
}

QString EmbeddedConnection::dateLiteral(const QDate &date) const
{
    return Sql::isoDateLiteral(date);
}

Result<bool> EmbeddedConnection::databaseExists(const QString &name)
{
    const Result<QString> file = fileFor(name);
    if (!file)
        return std::unexpected(file.error());
    return QFileInfo::exists(*file);
}

Result<> EmbeddedConnection::createDatabase(const QString &name)
{
    const Result<QString> file = fileFor(name);
    if (!file)
        return std::unexpected(file.error());
    if (QFileInfo::exists(*file))
        return failure(QStringLiteral("数据库“%1”已存在。").arg(name));
    if (!QDir().mkpath(m_dataFolder))
        return failure(
            QStringLiteral("无法创建数据文件夹“%1”。").arg(QDir::toNativeSeparators(m_dataFolder)));
    QFile created(*file);
    if (!created.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return failure(QStringLiteral("无法创建数据库“%1”：%2").arg(name, created.errorString()));
    return {};
}

Result<> EmbeddedConnection::dropDatabase(const QString &name)
{
    const Result<QString> file = fileFor(name);
    if (!file)
        return std::unexpected(file.error());
    if (isOpen() && !settings().database.isEmpty()) {
        const Result<QString> open = fileFor(settings().database);
        if (open && QFileInfo(*open) == QFileInfo(*file))
            return failure(QStringLiteral("不能删除正在使用的数据库“%1”。").arg(name));
    }
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(*file + suffix);
    if (QFileInfo::exists(*file))
        return failure(QStringLiteral("无法删除数据库“%1”。").arg(name));
    return {};
}

} // namespace Tarvo::Database
