#include "PresenceStatements.h"

#include "SqlLiteral.h"

namespace Tarvo::Sql::Presence {

QString tableExistsQuery()
{
    return QStringLiteral("SELECT OBJECT_ID(N'[dbo].[T_SYS_Presence]', N'U')");
}

QString createTable()
{
    return QStringLiteral("CREATE TABLE T_SYS_Presence (\n"
                          "    FSession varchar(64) NOT NULL,\n"
                          "    FUserID int NOT NULL,\n"
                          "    FUserName nvarchar(50) NULL,\n"
                          "    FComputer nvarchar(64) NULL,\n"
                          "    FMode nvarchar(20) NOT NULL,\n"
                          "    FSignedIn datetime NOT NULL,\n"
                          "    FHeartbeat datetime NOT NULL,\n"
                          "    CONSTRAINT PK_T_SYS_Presence PRIMARY KEY (FSession)\n"
                          ")");
}

QStringList heartbeatBatch(const Entry &entry, const QString &cutoffLiteral)
{
    const QString session = quoted(entry.session.left(SessionWidth));
    QStringList batch{
        QStringLiteral("UPDATE T_SYS_Presence SET FHeartbeat = getdate() WHERE FSession = %1")
            .arg(session),
        QStringLiteral("INSERT INTO T_SYS_Presence "
                       "(FSession, FUserID, FUserName, FComputer, FMode, FSignedIn, FHeartbeat) "
                       "SELECT %1, %2, %3, %4, %5, getdate(), getdate() "
                       "WHERE NOT EXISTS (SELECT 1 FROM T_SYS_Presence WHERE FSession = %1)")
            .arg(session,
                 QString::number(entry.userId),
                 nationalQuoted(entry.userName.left(UserNameWidth)),
                 nationalQuoted(entry.computer.left(ComputerWidth)),
                 nationalQuoted(entry.mode.left(ModeWidth))),
    };
    if (!cutoffLiteral.isEmpty())
        batch << QStringLiteral("DELETE FROM T_SYS_Presence WHERE FHeartbeat < %1")
                     .arg(cutoffLiteral);
    return batch;
}

QString leaveStatement(const QString &session)
{
    return QStringLiteral("DELETE FROM T_SYS_Presence WHERE FSession = %1")
        .arg(quoted(session.left(SessionWidth)));
}

QString listQuery(const QString &cutoffLiteral)
{
    return QStringLiteral("SELECT FUserID, FUserName, FComputer, FMode, FSignedIn, FHeartbeat "
                          "FROM T_SYS_Presence WHERE FHeartbeat >= %1 "
                          "ORDER BY FUserName, FComputer, FSignedIn")
        .arg(cutoffLiteral);
}

QString dateTimeLiteral(const QString &dateLiteral, const QTime &time)
{
    // The date literal's closing quote moves behind the time.
    if (dateLiteral.size() < 2 || !dateLiteral.endsWith(QLatin1Char('\'')))
        return dateLiteral;
    return dateLiteral.chopped(1) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss.zzz"))
           + QLatin1Char('\'');
}

} // namespace Tarvo::Sql::Presence
