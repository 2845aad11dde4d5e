#include "EngineSettings.h"

#include "DatabaseConnection.h"
#include "EmbeddedConnection.h"
#include "OdbcConnection.h"

namespace Tarvo::AppServer {

std::unique_ptr<Database::DatabaseConnection> EngineSettings::newConnection() const
{
    std::unique_ptr<Database::DatabaseConnection> connection;
    if (type == SqlServer)
        connection = std::make_unique<Database::OdbcConnection>(odbcDriver, sessionStatement);
    else // the server's connections reach the one database each opens, nothing beside it
        connection = std::make_unique<Database::EmbeddedConnection>(
            dataFolder, Database::EmbeddedConnection::Confinement::OneDatabase);
    connection->setLimits(limits);
    return connection;
}

Result<std::unique_ptr<Database::DatabaseConnection>> EngineSettings::openMaster() const
{
    auto connection = newConnection();
    if (auto opened = connection->open(master); !opened)
        return failure(opened.error());
    return connection;
}

} // namespace Tarvo::AppServer
