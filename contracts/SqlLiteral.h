#pragma once

#include <QString>

namespace Tarvo::Sql {

// `text` as a T-SQL string literal: in single quotes, every inner quote doubled, no N prefix.
QString quoted(const QString &text);

// `text` as a national (Unicode) T-SQL string literal, N'…', for nvarchar columns: without the
// N prefix SQL Server passes Chinese text through the database's code page.
QString nationalQuoted(const QString &text);

// `name` as a bracketed T-SQL identifier, every inner "]" doubled.
QString bracketed(const QString &name);

} // namespace Tarvo::Sql
