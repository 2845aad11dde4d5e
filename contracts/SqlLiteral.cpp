#include "SqlLiteral.h"

namespace Tarvo::Sql {

QString quoted(const QString &text)
{
    QString literal = text;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + literal + QLatin1Char('\'');
}

} // namespace Tarvo::Sql
