#pragma once

// The T-SQL the translator's tests run, shared with the tests that run the same statements
// another way (tests/database/tst_statementshapes.cpp).

#include <QList>
#include <QString>
#include <QStringList>

namespace TranslatorCorpus {

using namespace Qt::StringLiterals;

// The catalogue table as SQL Server's script generator writes it.
inline const QString kAccountListCreate
    = QStringList{u"CREATE TABLE [dbo].[T_SYS_AccountList]("_s,
                  u"\t[FId] [int] IDENTITY(1,1) NOT NULL,"_s,
                  u"\t[FNumber] [varchar](50) NULL,"_s,
                  u"\t[FName] [varchar](50) NULL,"_s,
                  u"\t[FCreateDateTime] [datetime] NULL,"_s,
                  u"\t[FBackupDateTime] [datetime] NULL,"_s,
                  u"\t[FIsWinNT] [bit] NULL,"_s,
                  u"\t[FHost] [varchar](50) NULL,"_s,
                  u"\t[FDataBase] [varchar](50) NULL,"_s,
                  u"\t[FUser] [varchar](50) NULL,"_s,
                  u"\t[FPassWord] [varchar](50) NULL,"_s,
                  u"\t[FVersion] [varchar](50) NULL,"_s,
                  u" CONSTRAINT [PK_T_SYS_AccountList] PRIMARY KEY CLUSTERED "_s,
                  u"("_s,
                  u"\t[FId] ASC"_s,
                  u") ON [PRIMARY]"_s,
                  u") ON [PRIMARY]"_s}
          .join(u"\r\n"_s);

inline const QString kLogCreate
    = u"CREATE TABLE [dbo].[T_SYS_Log]([FID] [int] IDENTITY(1,1) NOT NULL, [FUserID] [int] NULL, "
      "[FTranType] [int] NULL, [FDate] [datetime] NULL CONSTRAINT [DF_T_SYS_Log_FDate] DEFAULT "
      "(getdate()), [FSonID] [int] NULL, [FComputer] [varchar](50) NULL, [FLog] [nvarchar](max) "
      "NULL) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]"_s;

inline const QString kSysObjectsQuery
    = u"SELECT * \nFROM   master.dbo.sysobjects \nWHERE  id = "
      "OBJECT_ID(N'[dbo].[T_SYS_AccountList]') \n       AND TYPE IN "
      "(N'U')"_s;

inline QStringList usersSetup()
{
    QStringList setup{
        u"CREATE TABLE [dbo].[T_SYS_User]([FUserID] [int] IDENTITY(1,1) NOT NULL, [FName] "
        "[nvarchar](50) NULL, CONSTRAINT [PK_T_SYS_User] PRIMARY KEY CLUSTERED ([FUserID] ASC) "
        "WITH (PAD_INDEX = OFF, IGNORE_DUP_KEY = OFF) ON [PRIMARY]) ON [PRIMARY]"_s,
        u"CREATE VIEW v_Users AS SELECT FName FROM dbo.T_SYS_User"_s};
    for (const QString &name :
         {u"张三"_s, u"李四"_s, u"王五"_s, u"张三"_s, u"赵六"_s, u"张三"_s, u"孙七"_s})
        setup.append(u"INSERT INTO [dbo].[T_SYS_User] ([FName]) VALUES (N'%1')"_s.arg(name));
    return setup;
}

// Texts the translator's scenarios run, beside the tables below.
inline const QString kAccountInsert
    = u"INSERT INTO [dbo].[T_SYS_AccountList] (FNumber, FName) VALUES ('%1', N'账套')"_s;
inline const QString kAccountIds = u"SELECT FId FROM T_SYS_AccountList ORDER BY FNumber"_s;
inline const QString kAccountDelete = u"DELETE FROM T_SYS_AccountList WHERE FId = 3"_s;
inline const QString kAccountInsertNumberOnly
    = u"INSERT INTO T_SYS_AccountList (FNumber) VALUES ('004')"_s;
inline const QString kAccountIdOfNumber
    = u"SELECT FId FROM T_SYS_AccountList WHERE FNumber = '004'"_s;
inline const QString kAccountList = u"select * from T_SYS_AccountList"_s;
inline const QString kLogRows
    = u"SELECT FUserID, FDate, FComputer, FLog FROM T_SYS_Log ORDER BY FID"_s;
inline const QString kLogRowDated = u"INSERT INTO T_SYS_Log (FDate, FLog) VALUES ('%1', N'x')"_s;
inline const QString kLogDates = u"SELECT FDate FROM T_SYS_Log"_s;
inline const QString kLogRowInsert
    = u"Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) "
      "Values(7,0,getdate(),1,'PC''01','用户【O''Brien】登录系统')"_s;
inline const QString kLogRowWithDefaultDate = u"INSERT INTO T_SYS_Log (FUserID) VALUES (8)"_s;
inline const QString kLogPurge = u"Delete From t_Sys_Log Where FDate < '2026-03-08'"_s;

struct TranslationCase
{
    const char *name;
    QString tsql;
    QString sqlite;
};

// The statements of the scenarios, in the order they run them: the identity column, getdate()
// and the log purge.
inline QStringList scenarioStatements()
{
    QStringList statements{kAccountListCreate};
    for (const QString &number : {u"001"_s, u"002"_s, u"003"_s})
        statements << kAccountInsert.arg(number);
    statements << kAccountIds << kAccountDelete << kAccountInsertNumberOnly << kAccountIdOfNumber
               << kAccountList << kLogCreate << kLogRowInsert << kLogRowWithDefaultDate << kLogRows;
    for (const QString &date :
         {u"2026-03-06 08:00:00.000"_s, u"2026-03-07 23:59:59.999"_s, u"2026-03-08 00:00:00.000"_s})
        statements << kLogRowDated.arg(date);
    statements << kLogPurge << kLogDates;
    return statements;
}

// T-SQL and the SQLite text it translates into.
inline QList<TranslationCase> translationCases()
{
    return {
        {"national strings", u"SELECT N'张三', n'x', 'N''y'"_s, u"SELECT '张三', 'x', 'N''y'"_s},
        {"bracketed names",
         u"SELECT [a b], [x]]y], [q\"r] FROM [t]"_s,
         u"SELECT \"a b\", \"x]y\", \"q\"\"r\" FROM \"t\""_s},
        {"dbo names",
         u"SELECT * FROM dbo.T_SYS_User, [dbo].[T], \"DBO\".U"_s,
         u"SELECT * FROM T_SYS_User, \"T\", U"_s},
        {"database names",
         u"SELECT * FROM Acct.dbo.T, Acct..U, master.DBO.V, srv.db.dbo.W"_s,
         u"SELECT * FROM T, U, V, W"_s},
        {"alias and schema-qualified columns",
         u"SELECT S1.FName, dbo.T.FId, T.* FROM dbo.T S1"_s,
         u"SELECT S1.FName, T.FId, T.* FROM T S1"_s},
        {"other schemas kept",
         u"SELECT * FROM sales.T, x.dbo"_s,
         u"SELECT * FROM sales.T, x.dbo"_s},
        {"isnull",
         u"SELECT ISNULL(a, 0), isnull (b,'') FROM t WHERE c IS NULL"_s,
         u"SELECT IFNULL(a, 0), IFNULL (b,'') FROM t WHERE c IS NULL"_s},
        {"not function calls",
         u"SELECT getdate, getdate(1), OBJECT_ID(@name), x.ISNULL(1) FROM t"_s,
         u"SELECT getdate, getdate(1), OBJECT_ID(@name), x.ISNULL(1) FROM t"_s},
        {"top",
         u"SELECT TOP 5 * FROM dbo.T_SYS_User ORDER BY FUserID"_s,
         u"SELECT * FROM T_SYS_User ORDER BY FUserID LIMIT 5"_s},
        {"top in parentheses",
         u"select top (2) FName from [dbo].[T_SYS_User] where FName = N'张三'"_s,
         u"select FName from \"T_SYS_User\" where FName = '张三' LIMIT 2"_s},
        {"distinct top, trailing comment",
         u"SELECT DISTINCT TOP(10) a FROM t -- last\n"_s,
         u"SELECT DISTINCT a FROM t LIMIT 10 -- last\n"_s},
        {"top in a subquery",
         u"SELECT a FROM t WHERE b IN (SELECT TOP 1 c FROM u ORDER BY d)"_s,
         u"SELECT a FROM t WHERE b IN (SELECT c FROM u ORDER BY d LIMIT 1)"_s},
        {"top expression keeps its rewrites",
         u"SELECT TOP (ISNULL(@n, 1)) a FROM t"_s,
         u"SELECT a FROM t LIMIT (IFNULL(@n, 1))"_s},
        {"top percent left alone",
         u"SELECT TOP 10 PERCENT a FROM t"_s,
         u"SELECT TOP 10 PERCENT a FROM t"_s},
        {"top with union left alone",
         u"SELECT TOP 1 a FROM t UNION SELECT b FROM u"_s,
         u"SELECT TOP 1 a FROM t UNION SELECT b FROM u"_s},
        {"several statements",
         u"SELECT TOP 1 a FROM [t];SELECT ISNULL(b,0) FROM dbo.u; "_s,
         u"SELECT a FROM \"t\" LIMIT 1;SELECT IFNULL(b,0) FROM u; "_s},
        {"comments and literals untouched",
         u"-- comment with getdate() and [brackets]\nSELECT 1 /* ISNULL( */"_s,
         u"-- comment with getdate() and [brackets]\nSELECT 1 /* ISNULL( */"_s},
        {"literal holding every construct",
         u"SELECT 'dbo.T [x] N''y'' getdate() TOP 1' AS s"_s,
         u"SELECT 'dbo.T [x] N''y'' getdate() TOP 1' AS s"_s},
        {"catalogue table",
         kAccountListCreate,
         QStringList{u"CREATE TABLE \"T_SYS_AccountList\"("_s,
                     u"\t\"FId\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"_s,
                     u"\t\"FNumber\" varchar(50) NULL,"_s,
                     u"\t\"FName\" varchar(50) NULL,"_s,
                     u"\t\"FCreateDateTime\" datetime NULL,"_s,
                     u"\t\"FBackupDateTime\" datetime NULL,"_s,
                     u"\t\"FIsWinNT\" bit NULL,"_s,
                     u"\t\"FHost\" varchar(50) NULL,"_s,
                     u"\t\"FDataBase\" varchar(50) NULL,"_s,
                     u"\t\"FUser\" varchar(50) NULL,"_s,
                     u"\t\"FPassWord\" varchar(50) NULL,"_s,
                     u"\t\"FVersion\" varchar(50) NULL"_s,
                     u")"_s}
             .join(u"\r\n"_s)},
        {"identity without key, other key becomes unique",
         u"CREATE TABLE T (FId bigint IDENTITY(100, 5) NOT NULL, FCode varchar(20) PRIMARY KEY "
         "CLUSTERED, FMemo nvarchar(max) NULL, FData varbinary(MAX)) ON [PRIMARY] TEXTIMAGE_ON "
         "[PRIMARY]"_s,
         u"CREATE TABLE T (FId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FCode varchar(20) "
         "UNIQUE, FMemo text NULL, FData blob)"_s},
        {"identity with its key inline",
         u"CREATE TABLE T (a int NOT NULL, FId int IDENTITY(1,1) CONSTRAINT PK_T PRIMARY KEY "
         "NONCLUSTERED, CONSTRAINT UQ_T UNIQUE (a))"_s,
         u"CREATE TABLE T (a int NOT NULL, FId INTEGER PRIMARY KEY AUTOINCREMENT, CONSTRAINT "
         u"UQ_T "
         "UNIQUE (a))"_s},
        {"composite key beside identity",
         u"CREATE TABLE T (FId int IDENTITY, a int, CONSTRAINT PK_T PRIMARY KEY (a, FId))"_s,
         u"CREATE TABLE T (FId INTEGER PRIMARY KEY AUTOINCREMENT, a int, CONSTRAINT PK_T UNIQUE "
         "(a, FId))"_s},
        {"key without identity kept",
         u"CREATE TABLE T ([a] [int] NOT NULL, CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ([a] "
         "DESC) WITH (PAD_INDEX = OFF) ON [PRIMARY])"_s,
         u"CREATE TABLE T (\"a\" int NOT NULL, CONSTRAINT \"PK_T\" PRIMARY KEY (\"a\" DESC))"_s},
        {"foreign key actions kept",
         u"CREATE TABLE T (a int REFERENCES U(b) ON DELETE CASCADE ON UPDATE NO ACTION)"_s,
         u"CREATE TABLE T (a int REFERENCES U(b) ON DELETE CASCADE ON UPDATE NO ACTION)"_s},
        {"index",
         u"CREATE UNIQUE NONCLUSTERED INDEX [IX_User] ON [dbo].[T_SYS_User] ([FName] ASC)"
         "WITH (PAD_INDEX = OFF) ON [PRIMARY]"_s,
         u"CREATE UNIQUE INDEX \"IX_User\" ON \"T_SYS_User\" (\"FName\" ASC)"_s},
    };
}

struct QueryCase
{
    const char *name;
    QStringList setup;
    QString query;
    QStringList rows; // columns joined by '|'
};

// Queries run on SQLite after their set-up, with the rows they give.
inline QList<QueryCase> queryCases()
{
    const QString profileCreate = u"CREATE TABLE [dbo].[T_SYS_ProFile]([FCategory] [varchar](50) "
                                  "NULL, [FKey] [varchar](50) NULL, [FValue] [varchar](255) NULL) "
                                  "ON [PRIMARY]"_s;
    const QString versionQuery = u"Select ISNULL(FValue,'1.0.0.1') From T_SYS_ProFile  WHERE  "
                                 "FCategory = 'SYSTEM' And FKey = 'VERSION'"_s;
    return {
        {"version stored",
         QStringList{profileCreate,
                     u"INSERT INTO T_SYS_ProFile VALUES (N'SYSTEM', N'VERSION', N'1.0.0.7')"_s},
         versionQuery,
         QStringList{u"1.0.0.7"_s}},
        {"version missing",
         QStringList{profileCreate,
                     u"INSERT INTO T_SYS_ProFile VALUES ('SYSTEM', 'VERSION', NULL)"_s},
         versionQuery,
         QStringList{u"1.0.0.1"_s}},
        {"menu title",
         QStringList{u"CREATE TABLE [dbo].[T_SYS_Menu]([FAcctType] [int] NULL, [FBillID] [int] "
                     "NULL, [FUserTitleName] [nvarchar](max) NULL)"_s,
                     u"INSERT INTO T_SYS_Menu VALUES (0, 1001, NULL)"_s,
                     u"INSERT INTO T_SYS_Menu VALUES (0, 1002, N'单据')"_s},
         u"SELECT ISNULL(FUserTitleName,'') FROM T_SYS_Menu  Where FAcctType=0 And "
         "FBillID=1001"_s,
         QStringList{u""_s}},
        {"top",
         usersSetup(),
         u"SELECT TOP 5 * FROM dbo.T_SYS_User ORDER BY FUserID"_s,
         QStringList{u"1|张三"_s, u"2|李四"_s, u"3|王五"_s, u"4|张三"_s, u"5|赵六"_s}},
        {"top in parentheses",
         usersSetup(),
         u"select top (2) FName from [dbo].[T_SYS_User] where FName = N'张三'"_s,
         QStringList{u"张三"_s, u"张三"_s}},
        {"top in a subquery",
         usersSetup(),
         u"SELECT FName FROM T_SYS_User WHERE FUserID = (SELECT TOP 1 FUserID FROM "
         "T_SYS_User ORDER BY FUserID DESC)"_s,
         QStringList{u"孙七"_s}},
        {"comments",
         QStringList{},
         u"-- comment with getdate() and [brackets]\nSELECT 1 /* ISNULL( */"_s,
         QStringList{u"1"_s}},
        {"sysobjects listing",
         usersSetup(),
         u"SELECT name, xtype FROM dbo.sysobjects ORDER BY name"_s,
         QStringList{u"T_SYS_User|U"_s, u"v_Users|V"_s}},
        {"sysobjects qualifying its columns",
         usersSetup(),
         u"SELECT sysobjects.name FROM sysobjects WHERE sysobjects.xtype = 'U'"_s,
         QStringList{u"T_SYS_User"_s}},
        {"sysobjects with alias",
         usersSetup(),
         u"SELECT o.name FROM master.dbo.sysobjects AS o WHERE o.id = OBJECT_ID('t_sys_user')"_s,
         QStringList{u"T_SYS_User"_s}},
        {"object_id with type",
         usersSetup(),
         u"SELECT OBJECT_ID(N'dbo.v_Users', N'V') IS NOT NULL, OBJECT_ID('T_SYS_User', 'V') IS "
         "NULL, OBJECT_ID(N'[dbo].[Missing]') IS NULL, OBJECT_ID('other.T_SYS_User') IS NULL"_s,
         QStringList{u"1|1|1|1"_s}},
        {"index",
         usersSetup()
             + QStringList{u"CREATE UNIQUE NONCLUSTERED INDEX [IX_Id] ON "
                           "[dbo].[T_SYS_User] ([FUserID] ASC, [FName] DESC) WITH "
                           "(PAD_INDEX = OFF) ON [PRIMARY]"_s},
         u"SELECT \"unique\" FROM pragma_index_list('T_SYS_User') WHERE name = 'IX_Id'"_s,
         QStringList{u"1"_s}},
    };
}

} // namespace TranslatorCorpus
