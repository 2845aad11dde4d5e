#include "ConsoleLogStatements.h"

#include "SqlLiteral.h"

#include <limits>

namespace Tarvo::Sql::ConsoleLog {

QString completed()
{
    return QStringLiteral("完成");
}

QString failed()
{
    return QStringLiteral("失败");
}

QString stopped()
{
    return QStringLiteral("已停止");
}

QStringList schema()
{
    return {QStringLiteral("CREATE TABLE T_SYS_ConsoleLog (\n"
                           "    FID int IDENTITY(1,1) NOT NULL,\n"
                           "    FUserID int NOT NULL,\n"
                           "    FUserName nvarchar(80) NULL,\n"
                           "    FComputer nvarchar(80) NULL,\n"
                           "    FStart datetime NOT NULL,\n"
                           "    FDuration int NOT NULL,\n"
                           "    FRows bigint NULL,\n"
                           "    FOutcome nvarchar(10) NOT NULL,\n"
                           "    FError nvarchar(2000) NULL,\n"
                           "    FKind nvarchar(10) NOT NULL,\n"
                           "    FSQL nvarchar(4000) NOT NULL,\n"
                           "    CONSTRAINT PK_T_SYS_ConsoleLog PRIMARY KEY (FID)\n"
                           ")")};
}

QString tableExistsQuery()
{
    return QStringLiteral("SELECT OBJECT_ID(N'[dbo].[T_SYS_ConsoleLog]', N'U')");
}

QString startLiteral(const QString &dateLiteral, const QTime &time)
{
    // 'yyyyMMdd hh:mm:ss.zzz' is read alike under every language and date setting on SQL
    // Server; 'yyyy-MM-dd hh:mm:ss.zzz' is how the embedded engine stores a moment.
    QString literal = dateLiteral;
    if (literal.endsWith(QLatin1Char('\'')))
        literal.chop(1);
    return literal + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss.zzz"))
           + QLatin1Char('\'');
}

QString cut(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString insertStatement(const Entry &entry)
{
    // Joined, not arg()-ed: a value may itself hold "%1".
    const QStringList values{
        QString::number(entry.userId),
        nationalQuoted(cut(entry.userName, NameWidth)),
        nationalQuoted(cut(entry.computer, NameWidth)),
        entry.start,
        QString::number(
            qBound<qint64>(0, entry.durationMs, qint64(std::numeric_limits<int>::max()))),
        entry.rows < 0 ? QStringLiteral("NULL") : QString::number(entry.rows),
        nationalQuoted(entry.outcome),
        entry.error.isEmpty() ? QStringLiteral("NULL")
                              : nationalQuoted(cut(entry.error, ErrorLimit)),
        nationalQuoted(entry.kind),
        nationalQuoted(cut(entry.text, TextLimit)),
    };
    return QStringLiteral("INSERT INTO T_SYS_ConsoleLog (FUserID, FUserName, FComputer, FStart, "
                          "FDuration, FRows, FOutcome, FError, FKind, FSQL) VALUES (")
           + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString listQuery(int count)
{
    return QStringLiteral("SELECT TOP %1 FUserID, FUserName, FComputer, FStart, FDuration, FRows, "
                          "FOutcome, FError, FKind, FSQL FROM T_SYS_ConsoleLog ORDER BY FID DESC")
        .arg(count);
}

} // namespace Tarvo::Sql::ConsoleLog
