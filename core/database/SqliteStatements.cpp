#include "SqliteStatements.h"

#include "TSqlTokenizer.h"
#include "TSqlTranslator.h"

namespace Tarvo::Database {

QStringList sqliteStatements(const QString &tsql)
{
    return splitSqliteStatements(Engine::TSqlTranslator().translate(tsql));
}

QStringList splitSqliteStatements(const QString &sqlite)
{
    QStringList statements;
    QString current;
    bool meaningful = false;
    int depth = 0;
    const auto flush = [&] {
        if (meaningful)
            statements << current;
        current.clear();
        meaningful = false;
    };
    for (const Engine::TSqlToken &token : Engine::tokenize(sqlite)) {
        if (token.isPunct(QLatin1String("(")))
            ++depth;
        else if (token.isPunct(QLatin1String(")")))
            depth = qMax(0, depth - 1);
        // A ";" inside a trigger body's BEGIN … END would need more; the shell sends none.
        if (depth == 0 && token.isPunct(QLatin1String(";"))) {
            flush();
            continue;
        }
        current += token.text;
        meaningful = meaningful || !token.isTrivia();
    }
    flush();
    return statements;
}

} // namespace Tarvo::Database
