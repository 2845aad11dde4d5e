#pragma once

#include <QDate>
#include <QString>

namespace Tarvo::Sql {

// `text` as a T-SQL string literal: in single quotes, every inner quote doubled, no N prefix.
QString quoted(const QString &text);

// `text` as a national (Unicode) T-SQL string literal, N'…', for nvarchar columns: without the
// N prefix SQL Server passes Chinese text through the database's code page.
QString nationalQuoted(const QString &text);

// `name` as a bracketed T-SQL identifier, every inner "]" doubled.
QString bracketed(const QString &name);

// A day as a literal that reads the same under every language and date setting, one form per
// engine: SQL Server reads 'yyyyMMdd' as that day for every date type, while 'yyyy-MM-dd' is
// read year-day-month for datetime under day-first languages; the embedded engine stores dates
// as ISO text and compares them as text, so it needs 'yyyy-MM-dd'.
QString sqlServerDateLiteral(const QDate &date);
QString isoDateLiteral(const QDate &date);

} // namespace Tarvo::Sql
