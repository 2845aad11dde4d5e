#pragma once

#include "CatalogueEntry.h"
#include "EngineSettings.h"
#include "Result.h"
#include "appserver_global.h"

#include <QList>

#include <memory>

namespace Tarvo::Database {
class DatabaseConnection;
}

namespace Tarvo::AppServer {

// The account sets the server offers: the rows of the catalogue T_SYS_AccountList (key FId,
// number FNumber, name FName), each with the login of its own database. Holds nothing of its
// own; any thread may use one, each with its own connections.
class TARVO_APPSERVER_EXPORT AccountSets final
{
public:
    explicit AccountSets(EngineSettings engine);

    const EngineSettings &engine() const { return m_engine; }

    // Every account set, in the order the catalogue server returns them.
    Result<QList<Database::CatalogueEntry>> list(Database::DatabaseConnection &master) const;
    Result<Database::CatalogueEntry> find(Database::DatabaseConnection &master, int key) const;
    // Opens the account set's own database, and gives it the notice table when it was made
    // before that table existed.
    Result<std::unique_ptr<Database::DatabaseConnection>>
    open(const Database::CatalogueEntry &entry) const;
    // Opens master and the account set `key` in one go (for the commands).
    Result<std::unique_ptr<Database::DatabaseConnection>> open(int key) const;

    // What a workstation hears of an account set it cannot select.
    static QString notFound(int key);

    static Result<> ensureNoticeTable(Database::DatabaseConnection &database);

private:
    EngineSettings m_engine;
};

} // namespace Tarvo::AppServer
