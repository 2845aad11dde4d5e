#include "NoticeStatements.h"

#include "SqlLiteral.h"

namespace Tarvo::Sql::Notices {

namespace {
QString idList(const QList<qint64> &ids)
{
    QStringList numbers;
    numbers.reserve(ids.size());
    for (const qint64 id : ids)
        numbers << QString::number(id);
    return numbers.join(QLatin1Char(','));
}
} // namespace

QStringList schema()
{
    return {
        QStringLiteral("CREATE TABLE T_SYS_BillNotice (\n"
                       "    FID int IDENTITY(1,1) NOT NULL,\n"
                       "    FTranType int NOT NULL,\n"
                       "    FInterID int NOT NULL,\n"
                       "    FBillNo nvarchar(80) NOT NULL,\n"
                       "    FUser varchar(50) NOT NULL,\n"
                       "    FCreated datetime NOT NULL DEFAULT (getdate()),\n"
                       "    FDelivered datetime NULL,\n"
                       "    FDeliveredBy varchar(64) NULL,\n"
                       "    CONSTRAINT PK_T_SYS_BillNotice PRIMARY KEY (FID)\n"
                       ")"),
        // The poll looks for pending rows of the users listening now.
        QStringLiteral("CREATE INDEX IX_T_SYS_BillNotice_Pending ON T_SYS_BillNotice (FDelivered, FUser)"),
    };
}

QString tableExistsQuery()
{
    return QStringLiteral("SELECT OBJECT_ID(N'[dbo].[T_SYS_BillNotice]', N'U')");
}

QString insertStatement(int tranType, int interId, const QString &billNo, const QString &userNumber)
{
    return QStringLiteral("INSERT INTO T_SYS_BillNotice (FTranType, FInterID, FBillNo, FUser) "
                          "VALUES (%1, %2, %3, %4)")
        .arg(QString::number(tranType), QString::number(interId), nationalQuoted(billNo),
             quoted(userNumber));
}

QString pendingQuery(const QStringList &userNumbers)
{
    QStringList literals;
    literals.reserve(userNumbers.size());
    for (const QString &user : userNumbers)
        literals << quoted(user);
    return QStringLiteral("SELECT TOP %1 FID, FTranType, FInterID, FBillNo, FUser FROM T_SYS_BillNotice "
                          "WHERE FDelivered IS NULL AND FUser IN (%2) ORDER BY FID")
        .arg(QString::number(ClaimBatch), literals.join(QLatin1Char(',')));
}

QString claimStatement(const QList<qint64> &ids, const QString &claim)
{
    return QStringLiteral("UPDATE T_SYS_BillNotice SET FDelivered = getdate(), FDeliveredBy = %1 "
                          "WHERE FDelivered IS NULL AND FID IN (%2)")
        .arg(quoted(claim), idList(ids));
}

QString claimedQuery(const QList<qint64> &ids, const QString &claim)
{
    return QStringLiteral("SELECT FID FROM T_SYS_BillNotice WHERE FID IN (%1) AND FDeliveredBy = %2")
        .arg(idList(ids), quoted(claim));
}

QString releaseStatement(qint64 id, const QString &claim)
{
    return QStringLiteral("UPDATE T_SYS_BillNotice SET FDelivered = NULL, FDeliveredBy = NULL "
                          "WHERE FID = %1 AND FDeliveredBy = %2")
        .arg(QString::number(id), quoted(claim));
}

} // namespace Tarvo::Sql::Notices
