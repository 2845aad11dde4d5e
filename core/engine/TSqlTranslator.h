#pragma once

#include <QString>

namespace Tarvo::Engine {

// Turns a T-SQL text (one or more statements separated by ';') into SQL that SQLite runs the same
// way: N'' literals, [bracketed] and dbo-qualified names, sysobjects and OBJECT_ID, ISNULL and
// getdate(), SQL Server's CREATE TABLE/INDEX forms and SELECT TOP n. The work is done on the
// token stream, so string literals and comments are never touched, and a text holding none of
// these constructs comes back unchanged. docs/embedded-engine.md lists what is and is not covered.
class TSqlTranslator final
{
public:
    QString translate(const QString &tsql) const;
};

} // namespace Tarvo::Engine
