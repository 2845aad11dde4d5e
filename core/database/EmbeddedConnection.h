#pragma once

#include "DatabaseConnection.h"

#include "ShapeCache.h"

namespace Tarvo::Database {

// The embedded engine: SQLite files in one data folder, which is the server "(local)".
// "master" is master.db and always exists; every other database is <name>.db and is only
// created on request. Statements are T-SQL, translated for SQLite on the way.
// The engine has no logins of its own: who may read the files is the folder's permissions.
//
// A confined connection (the application server's) runs its statements under an SQLite
// authorizer that refuses ATTACH and DETACH (and so VACUUM, which attaches its target), loading
// extensions and every pragma but the few that read a table's layout: a statement can reach
// nothing but the one database file, and cannot change how SQLite reads it.
class TARVO_CORE_EXPORT EmbeddedConnection final : public DatabaseConnection
{
public:
    enum class Confinement { None, OneDatabase };

    explicit EmbeddedConnection(QString dataFolder, Confinement confinement = Confinement::None);

    Result<> open(const ConnectionSettings &settings,
                  OpenMode mode = OpenMode::ExistingOnly) override;
    Result<QDateTime> serverDateTime() override;
    // ISO text: dates are stored as ISO text and compared as text.
    QString dateLiteral(const QDate &date) const override;
    Result<bool> databaseExists(const QString &name) override;
    Result<> createDatabase(const QString &name) override;
    Result<> dropDatabase(const QString &name) override;

    // Whether `host` names this machine's embedded server.
    static bool isLocalHost(const QString &host);
    // The file of database `name`; refused for a name that is no plain database name (a path,
    // "..", a separator).
    Result<QString> fileFor(const QString &name) const;

    // How many statement shapes the connection keeps (ShapeCache), and as many prepared
    // statements. 0 turns shapes off: every text is translated and prepared as it stands.
    void setShapeCacheSize(int shapes);
    const ShapeCache &shapeCache() const { return m_statements; }

protected:
    QList<BoundStatement> statementsFor(const QString &sql) override;
    bool keepsPreparedStatements() const override { return true; }
    // SQLite reads with any number of statements open on one connection.
    bool readsBesideOpenCursors() const override { return true; }
    // Looked at between a statement's steps.
    void watchInterrupt(const StatementInterrupt *interrupt) override;

private:
    QString m_dataFolder;
    Confinement m_confinement;
    ShapeCache m_statements;
};

} // namespace Tarvo::Database
