#pragma once

#include <QString>
#include <QStringList>

namespace Tarvo::Database {

// The statements SQLite must run, one by one, for a T-SQL text: translated, then cut at the
// top-level ";" separators (SQLite prepares one statement at a time and would silently ignore
// the rest). Pieces that hold only blanks and comments are dropped.
QStringList sqliteStatements(const QString &tsql);
// The same cut of a text already translated.
QStringList splitSqliteStatements(const QString &sqlite);

} // namespace Tarvo::Database
