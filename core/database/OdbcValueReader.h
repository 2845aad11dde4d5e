#pragma once

#include "Result.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace Tarvo::Database {

// Reads the values of a row straight from the ODBC statement behind a QSqlQuery of Qt's ODBC
// driver. Qt's own reading sizes its text buffer by the column's declared size and gives up on
// a value whose converted form does not fit: FreeTDS, converting to UTF-8, then answers "no
// total length", and Qt returns an empty text. nvarchar(50) holding more than 16 Chinese
// characters, or varchar(50) more than 25, read back empty. Here text is read in chunks until
// the driver says it is complete.
//
// Values come as Qt's driver gives them (the column's type as the query's record names it;
// null as a null QVariant of that type), text decoded from UTF-8 (read as UTF-16 on Windows).
class OdbcValueReader final
{
public:
    // Reads column `column` (of type `type`) of the query's current row. Columns of a row must
    // be read in ascending order, each once, and never also through query.value(). A text or
    // byte value longer than `maxBytes` (when above 0; text counted as the driver hands it
    // over) fails once that much is read, rather than being read whole.
    static Result<QVariant> read(QSqlQuery &query, int column, QMetaType type, qint64 maxBytes = 0);
};

} // namespace Tarvo::Database
