#include "CatalogueEntry.h"

#include "DataSet.h"
#include "StringCodec.h"

namespace Tarvo::Database {

CatalogueEntry CatalogueEntry::fromRow(const DataSet &row, const StringCodec &codec)
{
    const auto text = [&row](const char *column) {
        return row.fieldByName(QLatin1String(column)).toString();
    };
    CatalogueEntry entry;
    entry.id = row.fieldByName(QStringLiteral("FId")).toInt();
    entry.number = text("FNumber");
    entry.name = text("FName");
    entry.login.host = text("FHost");
    entry.login.database = text("FDataBase");
    entry.login.user = text("FUser");
    entry.login.password = codec.decode(text("FPassWord"));
    return entry;
}

} // namespace Tarvo::Database
