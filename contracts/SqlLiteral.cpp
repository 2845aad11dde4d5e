#include "SqlLiteral.h"

namespace Tarvo::Sql {

QString quoted(const QString &text)
{
    QString literal = text;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + literal + QLatin1Char('\'');
}

QString nationalQuoted(const QString &text)
{
    return QLatin1Char('N') + quoted(text);
}

QString bracketed(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + escaped + QLatin1Char(']');
}

QString sqlServerDateLiteral(const QDate &date)
{
    return quoted(date.toString(QStringLiteral("yyyyMMdd")));
}

QString isoDateLiteral(const QDate &date)
{
    return quoted(date.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace Tarvo::Sql
