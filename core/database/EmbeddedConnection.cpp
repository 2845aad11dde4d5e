#include "EmbeddedConnection.h"

#include "ServerStatements.h"
#include "SqlLiteral.h"
#include "SqliteStatements.h"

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

EmbeddedConnection::EmbeddedConnection(QString dataFolder)
    : m_dataFolder(std::move(dataFolder))
{}

bool EmbeddedConnection::isLocalHost(const QString &host)
{
    const QString h = host.trimmed().toLower();
    return h.isEmpty() || h == QLatin1String("(local)") || h == QLatin1String(".")
           || h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1");
}

QString EmbeddedConnection::fileFor(const QString &name, QString *error) const
{
    const QString trimmed = name.trimmed();
    bool plain = !trimmed.isEmpty() && trimmed.size() <= 128 && trimmed == name
                 && !trimmed.startsWith(QLatin1Char('.'));
    for (const QChar c : trimmed) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')
              || c == QLatin1Char('.') || c == QLatin1Char(' ')))
            plain = false;
    }
    if (!plain) {
        *error = QStringLiteral("“%1”不是有效的数据库名称（只能使用字母、数字、下划线和连字符）。").arg(name);
        return {};
    }
    return QDir(m_dataFolder).filePath(trimmed + QStringLiteral(".db"));
}

bool EmbeddedConnection::open(const ConnectionSettings &settings, OpenMode mode)
{
    close();
    if (!isLocalHost(settings.host)) {
        return fail(QStringLiteral("无法连接服务器“%1”：嵌入式数据库引擎只提供本机服务器 (local)。")
                        .arg(settings.host));
    }
    const QString name = settings.database.isEmpty() ? QStringLiteral("master") : settings.database;
    QString error;
    const QString file = fileFor(name, &error);
    if (file.isEmpty())
        return fail(error);
    // master is the server's own database and always there; nothing else is made by accident.
    if (!QFileInfo::exists(file)) {
        if (!isMaster(name) && mode == OpenMode::ExistingOnly)
            return fail(QStringLiteral("数据库“%1”不存在。").arg(name));
        if (!QDir().mkpath(m_dataFolder))
            return fail(QStringLiteral("无法创建数据文件夹“%1”。").arg(QDir::toNativeSeparators(m_dataFolder)));
    }
    const bool opened = openDriver(
        kSqlite,
        [&file](QSqlDatabase &database) {
            database.setDatabaseName(file);
            database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        },
        settings, QStringLiteral("无法打开数据库“%1”").arg(name));
    if (!opened)
        return false;
    // Several workstations may share the folder: readers must not block the writer.
    return execute(QStringLiteral("PRAGMA journal_mode=WAL")) && execute(QStringLiteral("PRAGMA foreign_keys=ON"));
}

QStringList EmbeddedConnection::statementsFor(const QString &sql) const
{
    if (const QStringList *cached = m_translations.object(sql))
        return *cached;
    const QStringList statements = sqliteStatements(sql);
    m_translations.insert(sql, new QStringList(statements));
    return statements;
}

bool EmbeddedConnection::serverDateTime(QDateTime *now)
{
    QVariant value;
    if (!scalar(Sql::Server::dateTimeQuery(), &value))
        return false;
    *now = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return now->isValid() || fail(QStringLiteral("数据库返回的时间无法识别：%1").arg(value.toString()));
}

QString EmbeddedConnection::dateLiteral(const QDate &date) const
{
    return Sql::isoDateLiteral(date);
}

bool EmbeddedConnection::databaseExists(const QString &name, bool *exists)
{
    QString error;
    const QString file = fileFor(name, &error);
    if (file.isEmpty())
        return fail(error);
    *exists = QFileInfo::exists(file);
    return true;
}

bool EmbeddedConnection::createDatabase(const QString &name)
{
    QString error;
    const QString file = fileFor(name, &error);
    if (file.isEmpty())
        return fail(error);
    if (QFileInfo::exists(file))
        return fail(QStringLiteral("数据库“%1”已存在。").arg(name));
    if (!QDir().mkpath(m_dataFolder))
        return fail(QStringLiteral("无法创建数据文件夹“%1”。").arg(QDir::toNativeSeparators(m_dataFolder)));
    QFile created(file);
    if (!created.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return fail(QStringLiteral("无法创建数据库“%1”：%2").arg(name, created.errorString()));
    return true;
}

bool EmbeddedConnection::dropDatabase(const QString &name)
{
    QString error;
    const QString file = fileFor(name, &error);
    if (file.isEmpty())
        return fail(error);
    if (isOpen() && QFileInfo(settings().database.isEmpty() ? QString() : fileFor(settings().database, &error)) == QFileInfo(file))
        return fail(QStringLiteral("不能删除正在使用的数据库“%1”。").arg(name));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    return !QFileInfo::exists(file) || fail(QStringLiteral("无法删除数据库“%1”。").arg(name));
}

} // namespace Tarvo::Database
