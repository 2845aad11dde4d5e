#pragma once

#include "ConnectionSettings.h"
#include "core_global.h"

namespace Tarvo {
class DataSet;
class StringCodec;
} // namespace Tarvo

namespace Tarvo::Database {

// One account set of the catalogue T_SYS_AccountList in master, as the shell reads its row.
struct TARVO_CORE_EXPORT CatalogueEntry
{
    int id = 0;
    QString number;
    QString name;
    // The login of the account set's own database, its password decoded with `codec`.
    ConnectionSettings login;

    // The entry of the current row of `row`.
    static CatalogueEntry fromRow(const DataSet &row, const StringCodec &codec);
};

} // namespace Tarvo::Database
