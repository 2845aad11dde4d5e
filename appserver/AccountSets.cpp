#include "AccountSets.h"

#include "AppServerLog.h"
#include "CatalogueStatements.h"
#include "DataSet.h"
#include "DatabaseConnection.h"
#include "NoticeStatements.h"
#include "ShellStatements.h"
#include "StringCodec.h"

namespace Tarvo::AppServer {

using Database::CatalogueEntry;
using Database::DatabaseConnection;

AccountSets::AccountSets(EngineSettings engine)
    : m_engine(std::move(engine))
{}

Result<QList<CatalogueEntry>> AccountSets::list(DatabaseConnection &master) const
{
    const Result<DataSet> read = master.query(Sql::catalogueListQuery());
    if (!read)
        return failure(read.error());
    const DataSet &rows = *read;
    const StringCodec codec(m_engine.siteKey);
    QList<CatalogueEntry> entries;
    entries.reserve(rows.rowCount());
    // CatalogueEntry reads the current row, and a DataSet only moves by Locate: each row is
    // read through a set of its own.
    for (int i = 0; i < rows.rowCount(); ++i) {
        DataSet row;
        row.setColumns(rows.columns());
        row.appendRow(rows.row(i));
        entries.append(CatalogueEntry::fromRow(row, codec));
    }
    return entries;
}

Result<CatalogueEntry> AccountSets::find(DatabaseConnection &master, int key) const
{
    const Result<DataSet> rows = master.query(Sql::Catalogue::findQuery(QStringLiteral("FId"), key));
    if (!rows)
        return failure(rows.error());
    if (rows->isEmpty())
        return failure(notFound(key));
    return CatalogueEntry::fromRow(*rows, StringCodec(m_engine.siteKey));
}

QString AccountSets::notFound(int key)
{
    return QStringLiteral("账套 %1 不存在").arg(key);
}

Result<std::unique_ptr<DatabaseConnection>> AccountSets::open(const CatalogueEntry &entry) const
{
    auto database = m_engine.newConnection();
    if (auto opened = database->open(entry.login); !opened)
        return failure(opened.error());
    if (auto ensured = ensureNoticeTable(*database); !ensured)
        return failure(ensured.error());
    return database;
}

Result<std::unique_ptr<DatabaseConnection>> AccountSets::open(int key) const
{
    auto master = m_engine.openMaster();
    if (!master)
        return failure(master.error());
    const auto entry = find(**master, key);
    if (!entry)
        return failure(entry.error());
    return open(*entry);
}

Result<> AccountSets::ensureNoticeTable(DatabaseConnection &database)
{
    const Result<QVariant> id = database.scalar(Sql::Notices::tableExistsQuery());
    if (!id)
        return failure(id.error());
    if (!id->isNull())
        return {};
    const Result<> created = database.inTransaction([&database]() -> Result<> {
        for (const QString &statement : Sql::Notices::schema()) {
            if (auto done = database.execute(statement); !done)
                return done;
        }
        return {};
    });
    if (created) {
        qCInfo(lcAppServer).noquote() << "created the notice table in" << database.settings().describe();
        return {};
    }
    // Another server or session may have made it meanwhile.
    if (const Result<QVariant> again = database.scalar(Sql::Notices::tableExistsQuery());
        again && !again->isNull())
        return {};
    return created;
}

} // namespace Tarvo::AppServer
