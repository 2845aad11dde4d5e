#include "TSqlTokenizer.h"
#include "TSqlTranslator.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

using namespace Tarvo::Engine;
using namespace Qt::StringLiterals;

namespace {

QString kindName(TSqlTokenKind kind)
{
    switch (kind) {
    case TSqlTokenKind::Whitespace:
        return u"Whitespace"_s;
    case TSqlTokenKind::LineComment:
        return u"LineComment"_s;
    case TSqlTokenKind::BlockComment:
        return u"BlockComment"_s;
    case TSqlTokenKind::StringLiteral:
        return u"StringLiteral"_s;
    case TSqlTokenKind::NationalString:
        return u"NationalString"_s;
    case TSqlTokenKind::BracketName:
        return u"BracketName"_s;
    case TSqlTokenKind::QuotedName:
        return u"QuotedName"_s;
    case TSqlTokenKind::Number:
        return u"Number"_s;
    case TSqlTokenKind::Word:
        return u"Word"_s;
    case TSqlTokenKind::Variable:
        return u"Variable"_s;
    case TSqlTokenKind::Punct:
        return u"Punct"_s;
    case TSqlTokenKind::Other:
        return u"Other"_s;
    }
    return u"?"_s;
}

// "Kind:text", with "!" after the kind of an unterminated token.
QStringList describe(const QList<TSqlToken> &tokens)
{
    QStringList result;
    for (const TSqlToken &t : tokens)
        result.append(kindName(t.kind) + (t.terminated ? u""_s : u"!"_s) + u':' + t.text);
    return result;
}

QString concatenated(const QList<TSqlToken> &tokens)
{
    QString text;
    for (const TSqlToken &t : tokens)
        text += t.text;
    return text;
}

QString randomText(QRandomGenerator &rng, const QStringList &fragments, int maxFragments)
{
    QString text;
    const int count = rng.bounded(maxFragments + 1);
    for (int i = 0; i < count; ++i)
        text += fragments.at(rng.bounded(int(fragments.size())));
    return text;
}

// Fragments of everyday SQL that hold none of the constructs the translator rewrites, including
// near misses and the rewritable words hidden in literals and comments. No fragment can join a
// neighbour into one (no lone N before a quote, no lone dots).
const QStringList kPlainFragments = {u"SELECT"_s,
                                     u"FROM"_s,
                                     u"WHERE"_s,
                                     u"AND"_s,
                                     u"IS NULL"_s,
                                     u"NULL"_s,
                                     u"INSERT INTO"_s,
                                     u"VALUES"_s,
                                     u"UPDATE"_s,
                                     u"SET"_s,
                                     u"DELETE"_s,
                                     u"ORDER BY"_s,
                                     u"JOIN"_s,
                                     u"ON"_s,
                                     u"AS"_s,
                                     u"UNION"_s,
                                     u"WITH"_s,
                                     u"x"_s,
                                     u"T_SYS_User"_s,
                                     u"S1.FName"_s,
                                     u"张三"_s,
                                     u"ISNULLX"_s,
                                     u"TOPS"_s,
                                     u"dbox"_s,
                                     u"getdates"_s,
                                     u"sysobjectsX"_s,
                                     u"OBJECT_IDS"_s,
                                     u"1"_s,
                                     u"2.5"_s,
                                     u"0x1F"_s,
                                     u"@p"_s,
                                     u"@@ROWCOUNT"_s,
                                     u"'abc'"_s,
                                     u"'it''s'"_s,
                                     u"'N''x'"_s,
                                     u"'[dbo].[T] getdate() TOP 5'"_s,
                                     u"\"q\""_s,
                                     u"\"a\"\"b\""_s,
                                     u"-- [x] ISNULL( N'y'\n"_s,
                                     u"/* dbo.T /* nested TOP 1 */ getdate() */"_s,
                                     u"("_s,
                                     u")"_s,
                                     u","_s,
                                     u";"_s,
                                     u"="_s,
                                     u"<>"_s,
                                     u">="_s,
                                     u"*"_s,
                                     u"-"_s,
                                     u"/"_s,
                                     u" "_s,
                                     u"\t"_s,
                                     u"\r\n"_s,
                                     u"\u3000"_s};

// Every construct, whole and in pieces, for runs that must merely come through in one piece.
const QStringList kAnyFragments = kPlainFragments
                                  + QStringList{u"N'x'"_s,
                                                u"n'它'"_s,
                                                u"[dbo]"_s,
                                                u"[T]]x]"_s,
                                                u"["_s,
                                                u"]"_s,
                                                u"'"_s,
                                                u"\""_s,
                                                u"/*"_s,
                                                u"*/"_s,
                                                u"--"_s,
                                                u"dbo"_s,
                                                u"."_s,
                                                u".."_s,
                                                u"master"_s,
                                                u"sysobjects"_s,
                                                u"TOP"_s,
                                                u"TOP (3)"_s,
                                                u"5"_s,
                                                u"PERCENT"_s,
                                                u"DISTINCT"_s,
                                                u"CREATE TABLE"_s,
                                                u"CREATE UNIQUE NONCLUSTERED INDEX"_s,
                                                u"IDENTITY(1,1)"_s,
                                                u"CLUSTERED"_s,
                                                u"PRIMARY KEY"_s,
                                                u"CONSTRAINT"_s,
                                                u"ON [PRIMARY]"_s,
                                                u"WITH (PAD_INDEX = OFF)"_s,
                                                u"TEXTIMAGE_ON"_s,
                                                u"[varchar](max)"_s,
                                                u"getdate()"_s,
                                                u"GETDATE"_s,
                                                u"ISNULL("_s,
                                                u"OBJECT_ID("_s,
                                                u"OBJECT_ID(N'[dbo].[T]')"_s,
                                                u"EXCEPT"_s,
                                                u"N"_s};

// The catalogue table as SQL Server's script generator writes it.
const QString kAccountListCreate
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

const QString kLogCreate
    = u"CREATE TABLE [dbo].[T_SYS_Log]([FID] [int] IDENTITY(1,1) NOT NULL, [FUserID] [int] NULL, "
      "[FTranType] [int] NULL, [FDate] [datetime] NULL CONSTRAINT [DF_T_SYS_Log_FDate] DEFAULT "
      "(getdate()), [FSonID] [int] NULL, [FComputer] [varchar](50) NULL, [FLog] [nvarchar](max) "
      "NULL) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]"_s;

const QString kSysObjectsQuery = u"SELECT * \nFROM   master.dbo.sysobjects \nWHERE  id = "
                                 "OBJECT_ID(N'[dbo].[T_SYS_AccountList]') \n       AND TYPE IN "
                                 "(N'U')"_s;

QStringList usersSetup()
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

} // namespace

class TestTSqlTranslator final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tokenize_data();
    void tokenize();
    void tokensReassembleAnyText();

    void translate_data();
    void translate();
    void textWithoutConstructsIsUnchanged();
    void anyTextTranslatesWithoutLeftovers();

    void queriesRunOnSqlite_data();
    void queriesRunOnSqlite();
    void sysobjectsSeesTableOnceCreated();
    void identityNumbersRowsLikeSqlServer();
    void getdateStoresLocalIsoTime();
    void logPurgeComparesIsoDates();

private:
    // Translates and runs tsql; rows come back with columns joined by '|'.
    bool run(const QString &tsql, QStringList *rows = nullptr);

    TSqlTranslator m_translator;
    std::unique_ptr<QTemporaryDir> m_dir;
    QSqlDatabase m_db;
    QString m_error;
};

void TestTSqlTranslator::initTestCase()
{
    // A zone away from UTC, so that a date stamped in UTC instead of local time shows.
    qputenv("TZ", "CST-8");
    tzset();
}

void TestTSqlTranslator::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"tst"_s);
    m_db.setDatabaseName(m_dir->filePath(u"master.db"_s));
    QVERIFY2(m_db.open(), qPrintable(m_db.lastError().text()));
    m_error.clear();
}

void TestTSqlTranslator::cleanup()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"tst"_s);
    m_dir.reset();
}

bool TestTSqlTranslator::run(const QString &tsql, QStringList *rows)
{
    const QString sql = m_translator.translate(tsql);
    QSqlQuery query(m_db);
    if (!query.exec(sql)) {
        m_error = query.lastError().text() + u"\nin: "_s + sql;
        return false;
    }
    while (rows && query.next()) {
        QStringList columns;
        for (int c = 0; c < query.record().count(); ++c)
            columns.append(query.isNull(c) ? u"NULL"_s : query.value(c).toString());
        rows->append(columns.join(u'|'));
    }
    return true;
}

void TestTSqlTranslator::tokenize_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("statement") << u"SELECT a,b FROM t"_s
                               << QStringList{u"Word:SELECT"_s,
                                              u"Whitespace: "_s,
                                              u"Word:a"_s,
                                              u"Punct:,"_s,
                                              u"Word:b"_s,
                                              u"Whitespace: "_s,
                                              u"Word:FROM"_s,
                                              u"Whitespace: "_s,
                                              u"Word:t"_s};
    QTest::newRow("literals with escapes") << u"N'it''s''' 'x' xN'a'"_s
                                           << QStringList{u"NationalString:N'it''s'''"_s,
                                                          u"Whitespace: "_s,
                                                          u"StringLiteral:'x'"_s,
                                                          u"Whitespace: "_s,
                                                          u"Word:xN"_s,
                                                          u"StringLiteral:'a'"_s};
    QTest::newRow("quoted names") << u"[a]]b].\"c\"\"d\""_s
                                  << QStringList{u"BracketName:[a]]b]"_s,
                                                 u"Punct:."_s,
                                                 u"QuotedName:\"c\"\"d\""_s};
    QTest::newRow("nested block comment")
        << u"/* a /* b */ c */x/*/ */"_s
        << QStringList{u"BlockComment:/* a /* b */ c */"_s, u"Word:x"_s, u"BlockComment:/*/ */"_s};
    QTest::newRow("line comment") << u"--c [x]\r\n1"_s
                                  << QStringList{u"LineComment:--c [x]"_s,
                                                 u"Whitespace:\r\n"_s,
                                                 u"Number:1"_s};
    QTest::newRow("variables, numbers, operators") << u"@p<>@@ROWCOUNT>=1.5e3-0x1F!=2."_s
                                                   << QStringList{u"Variable:@p"_s,
                                                                  u"Punct:<>"_s,
                                                                  u"Variable:@@ROWCOUNT"_s,
                                                                  u"Punct:>="_s,
                                                                  u"Number:1.5e3"_s,
                                                                  u"Punct:-"_s,
                                                                  u"Number:0x1F"_s,
                                                                  u"Punct:!="_s,
                                                                  u"Number:2."_s};
    QTest::newRow("temporary table and unicode words") << u"#tmp 张三=N'李四'"_s
                                                       << QStringList{u"Word:#tmp"_s,
                                                                      u"Whitespace: "_s,
                                                                      u"Word:张三"_s,
                                                                      u"Punct:="_s,
                                                                      u"NationalString:N'李四'"_s};
    QTest::newRow("unterminated string")
        << u"x 'ab''c"_s << QStringList{u"Word:x"_s, u"Whitespace: "_s, u"StringLiteral!:'ab''c"_s};
    QTest::newRow("unterminated national string")
        << u"N'"_s << QStringList{u"NationalString!:N'"_s};
    QTest::newRow("unterminated bracket") << u"[a]]"_s << QStringList{u"BracketName!:[a]]"_s};
    QTest::newRow("unterminated quoted name") << u"\"a"_s << QStringList{u"QuotedName!:\"a"_s};
    QTest::newRow("unterminated nested comment")
        << u"/* /* */ x"_s << QStringList{u"BlockComment!:/* /* */ x"_s};
    QTest::newRow("other") << u"a$?\U0001F600"_s
                           << QStringList{u"Word:a$"_s, u"Other:?"_s, u"Other:\U0001F600"_s};
}

void TestTSqlTranslator::tokenize()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, tokens);
    QCOMPARE(describe(Tarvo::Engine::tokenize(sql)), tokens);
}

void TestTSqlTranslator::tokensReassembleAnyText()
{
    // Characters that open or close tokens, plus any UTF-16 code unit (lone surrogates too).
    const QString specials = u"'\"[]Nn-/*@.0123456789xe+<>=!;() \r\n\t\u3000张"_s;
    QRandomGenerator rng(20260308);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = rng.bounded(40);
        for (int i = 0; i < length; ++i) {
            if (rng.bounded(4) == 0)
                text += QChar(char16_t(rng.bounded(0x10000)));
            else
                text += specials.at(rng.bounded(int(specials.size())));
        }
        const QList<TSqlToken> tokens = Tarvo::Engine::tokenize(text);
        QCOMPARE(concatenated(tokens), text);
        for (const TSqlToken &t : tokens) {
            QVERIFY2(!t.text.isEmpty(), qPrintable(text));
            // A token read on its own is the same token: its boundaries do not depend on
            // what follows it.
            const QList<TSqlToken> alone = Tarvo::Engine::tokenize(t.text);
            QCOMPARE(describe(alone), describe({t}));
        }
    }
}

void TestTSqlTranslator::translate_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");

    QTest::newRow("national strings")
        << u"SELECT N'张三', n'x', 'N''y'"_s << u"SELECT '张三', 'x', 'N''y'"_s;
    QTest::newRow("bracketed names") << u"SELECT [a b], [x]]y], [q\"r] FROM [t]"_s
                                     << u"SELECT \"a b\", \"x]y\", \"q\"\"r\" FROM \"t\""_s;
    QTest::newRow("dbo names") << u"SELECT * FROM dbo.T_SYS_User, [dbo].[T], \"DBO\".U"_s
                               << u"SELECT * FROM T_SYS_User, \"T\", U"_s;
    QTest::newRow("database names")
        << u"SELECT * FROM Acct.dbo.T, Acct..U, master.DBO.V, srv.db.dbo.W"_s
        << u"SELECT * FROM T, U, V, W"_s;
    QTest::newRow("alias and schema-qualified columns")
        << u"SELECT S1.FName, dbo.T.FId, T.* FROM dbo.T S1"_s
        << u"SELECT S1.FName, T.FId, T.* FROM T S1"_s;
    QTest::newRow("other schemas kept")
        << u"SELECT * FROM sales.T, x.dbo"_s << u"SELECT * FROM sales.T, x.dbo"_s;
    QTest::newRow("isnull") << u"SELECT ISNULL(a, 0), isnull (b,'') FROM t WHERE c IS NULL"_s
                            << u"SELECT IFNULL(a, 0), IFNULL (b,'') FROM t WHERE c IS NULL"_s;
    QTest::newRow("not function calls")
        << u"SELECT getdate, getdate(1), OBJECT_ID(@name), x.ISNULL(1) FROM t"_s
        << u"SELECT getdate, getdate(1), OBJECT_ID(@name), x.ISNULL(1) FROM t"_s;
    QTest::newRow("top") << u"SELECT TOP 5 * FROM dbo.T_SYS_User ORDER BY FUserID"_s
                         << u"SELECT * FROM T_SYS_User ORDER BY FUserID LIMIT 5"_s;
    QTest::newRow("top in parentheses")
        << u"select top (2) FName from [dbo].[T_SYS_User] where FName = N'张三'"_s
        << u"select FName from \"T_SYS_User\" where FName = '张三' LIMIT 2"_s;
    QTest::newRow("distinct top, trailing comment")
        << u"SELECT DISTINCT TOP(10) a FROM t -- last\n"_s
        << u"SELECT DISTINCT a FROM t LIMIT 10 -- last\n"_s;
    QTest::newRow("top in a subquery")
        << u"SELECT a FROM t WHERE b IN (SELECT TOP 1 c FROM u ORDER BY d)"_s
        << u"SELECT a FROM t WHERE b IN (SELECT c FROM u ORDER BY d LIMIT 1)"_s;
    QTest::newRow("top expression keeps its rewrites")
        << u"SELECT TOP (ISNULL(@n, 1)) a FROM t"_s << u"SELECT a FROM t LIMIT (IFNULL(@n, 1))"_s;
    QTest::newRow("top percent left alone")
        << u"SELECT TOP 10 PERCENT a FROM t"_s << u"SELECT TOP 10 PERCENT a FROM t"_s;
    QTest::newRow("top with union left alone") << u"SELECT TOP 1 a FROM t UNION SELECT b FROM u"_s
                                               << u"SELECT TOP 1 a FROM t UNION SELECT b FROM u"_s;
    QTest::newRow("several statements")
        << u"SELECT TOP 1 a FROM [t];SELECT ISNULL(b,0) FROM dbo.u; "_s
        << u"SELECT a FROM \"t\" LIMIT 1;SELECT IFNULL(b,0) FROM u; "_s;
    QTest::newRow("comments and literals untouched")
        << u"-- comment with getdate() and [brackets]\nSELECT 1 /* ISNULL( */"_s
        << u"-- comment with getdate() and [brackets]\nSELECT 1 /* ISNULL( */"_s;
    QTest::newRow("literal holding every construct")
        << u"SELECT 'dbo.T [x] N''y'' getdate() TOP 1' AS s"_s
        << u"SELECT 'dbo.T [x] N''y'' getdate() TOP 1' AS s"_s;
    QTest::newRow("catalogue table")
        << kAccountListCreate
        << QStringList{u"CREATE TABLE \"T_SYS_AccountList\"("_s,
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
               .join(u"\r\n"_s);
    QTest::newRow("identity without key, other key becomes unique")
        << u"CREATE TABLE T (FId bigint IDENTITY(100, 5) NOT NULL, FCode varchar(20) PRIMARY KEY "
           "CLUSTERED, FMemo nvarchar(max) NULL, FData varbinary(MAX)) ON [PRIMARY] TEXTIMAGE_ON "
           "[PRIMARY]"_s
        << u"CREATE TABLE T (FId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, FCode varchar(20) "
           "UNIQUE, FMemo text NULL, FData blob)"_s;
    QTest::newRow("identity with its key inline")
        << u"CREATE TABLE T (a int NOT NULL, FId int IDENTITY(1,1) CONSTRAINT PK_T PRIMARY KEY "
           "NONCLUSTERED, CONSTRAINT UQ_T UNIQUE (a))"_s
        << u"CREATE TABLE T (a int NOT NULL, FId INTEGER PRIMARY KEY AUTOINCREMENT, CONSTRAINT "
           u"UQ_T "
           "UNIQUE (a))"_s;
    QTest::newRow("composite key beside identity")
        << u"CREATE TABLE T (FId int IDENTITY, a int, CONSTRAINT PK_T PRIMARY KEY (a, FId))"_s
        << u"CREATE TABLE T (FId INTEGER PRIMARY KEY AUTOINCREMENT, a int, CONSTRAINT PK_T UNIQUE "
           "(a, FId))"_s;
    QTest::newRow("key without identity kept")
        << u"CREATE TABLE T ([a] [int] NOT NULL, CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ([a] "
           "DESC) WITH (PAD_INDEX = OFF) ON [PRIMARY])"_s
        << u"CREATE TABLE T (\"a\" int NOT NULL, CONSTRAINT \"PK_T\" PRIMARY KEY (\"a\" DESC))"_s;
    QTest::newRow("foreign key actions kept")
        << u"CREATE TABLE T (a int REFERENCES U(b) ON DELETE CASCADE ON UPDATE NO ACTION)"_s
        << u"CREATE TABLE T (a int REFERENCES U(b) ON DELETE CASCADE ON UPDATE NO ACTION)"_s;
    QTest::newRow("index")
        << u"CREATE UNIQUE NONCLUSTERED INDEX [IX_User] ON [dbo].[T_SYS_User] ([FName] ASC)"
           "WITH (PAD_INDEX = OFF) ON [PRIMARY]"_s
        << u"CREATE UNIQUE INDEX \"IX_User\" ON \"T_SYS_User\" (\"FName\" ASC)"_s;
}

void TestTSqlTranslator::translate()
{
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    QCOMPARE(m_translator.translate(tsql), sqlite);
}

void TestTSqlTranslator::textWithoutConstructsIsUnchanged()
{
    QRandomGenerator rng(1);
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(rng, kPlainFragments, 30);
        QCOMPARE(m_translator.translate(text), text);
    }
}

void TestTSqlTranslator::anyTextTranslatesWithoutLeftovers()
{
    QRandomGenerator rng(2);
    for (int round = 0; round < 20000; ++round) {
        QString text = randomText(rng, kAnyFragments, 30);
        if (rng.bounded(4) == 0)
            text.insert(rng.bounded(int(text.size()) + 1), QChar(char16_t(rng.bounded(0x10000))));
        const QString sql = m_translator.translate(text);
        // N'' and [names] are rewritten wherever they stand outside literals and comments.
        for (const TSqlToken &t : Tarvo::Engine::tokenize(sql)) {
            QVERIFY2(t.kind != TSqlTokenKind::NationalString, qPrintable(text + u" -> "_s + sql));
            QVERIFY2(t.kind != TSqlTokenKind::BracketName || !t.terminated,
                     qPrintable(text + u" -> "_s + sql));
        }
    }
}

void TestTSqlTranslator::queriesRunOnSqlite_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rows");

    const QString profileCreate = u"CREATE TABLE [dbo].[T_SYS_ProFile]([FCategory] [varchar](50) "
                                  "NULL, [FKey] [varchar](50) NULL, [FValue] [varchar](255) NULL) "
                                  "ON [PRIMARY]"_s;
    const QString versionQuery = u"Select ISNULL(FValue,'1.0.0.1') From T_SYS_ProFile  WHERE  "
                                 "FCategory = 'SYSTEM' And FKey = 'VERSION'"_s;
    QTest::newRow("version stored")
        << QStringList{profileCreate,
                       u"INSERT INTO T_SYS_ProFile VALUES (N'SYSTEM', N'VERSION', N'1.0.0.7')"_s}
        << versionQuery << QStringList{u"1.0.0.7"_s};
    QTest::newRow("version missing")
        << QStringList{profileCreate,
                       u"INSERT INTO T_SYS_ProFile VALUES ('SYSTEM', 'VERSION', NULL)"_s}
        << versionQuery << QStringList{u"1.0.0.1"_s};
    QTest::newRow("menu title")
        << QStringList{u"CREATE TABLE [dbo].[T_SYS_Menu]([FAcctType] [int] NULL, [FBillID] [int] "
                       "NULL, [FUserTitleName] [nvarchar](max) NULL)"_s,
                       u"INSERT INTO T_SYS_Menu VALUES (0, 1001, NULL)"_s,
                       u"INSERT INTO T_SYS_Menu VALUES (0, 1002, N'单据')"_s}
        << u"SELECT ISNULL(FUserTitleName,'') FROM T_SYS_Menu  Where FAcctType=0 And "
           "FBillID=1001"_s
        << QStringList{u""_s};
    QTest::newRow("top") << usersSetup() << u"SELECT TOP 5 * FROM dbo.T_SYS_User ORDER BY FUserID"_s
                         << QStringList{
                                u"1|张三"_s, u"2|李四"_s, u"3|王五"_s, u"4|张三"_s, u"5|赵六"_s};
    QTest::newRow("top in parentheses")
        << usersSetup() << u"select top (2) FName from [dbo].[T_SYS_User] where FName = N'张三'"_s
        << QStringList{u"张三"_s, u"张三"_s};
    QTest::newRow("top in a subquery")
        << usersSetup()
        << u"SELECT FName FROM T_SYS_User WHERE FUserID = (SELECT TOP 1 FUserID FROM "
           "T_SYS_User ORDER BY FUserID DESC)"_s
        << QStringList{u"孙七"_s};
    QTest::newRow("comments")
        << QStringList{} << u"-- comment with getdate() and [brackets]\nSELECT 1 /* ISNULL( */"_s
        << QStringList{u"1"_s};
    QTest::newRow("sysobjects listing")
        << usersSetup() << u"SELECT name, xtype FROM dbo.sysobjects ORDER BY name"_s
        << QStringList{u"T_SYS_User|U"_s, u"v_Users|V"_s};
    QTest::newRow("sysobjects qualifying its columns")
        << usersSetup() << u"SELECT sysobjects.name FROM sysobjects WHERE sysobjects.xtype = 'U'"_s
        << QStringList{u"T_SYS_User"_s};
    QTest::newRow("sysobjects with alias")
        << usersSetup()
        << u"SELECT o.name FROM master.dbo.sysobjects AS o WHERE o.id = OBJECT_ID('t_sys_user')"_s
        << QStringList{u"T_SYS_User"_s};
    QTest::newRow("object_id with type")
        << usersSetup()
        << u"SELECT OBJECT_ID(N'dbo.v_Users', N'V') IS NOT NULL, OBJECT_ID('T_SYS_User', 'V') IS "
           "NULL, OBJECT_ID(N'[dbo].[Missing]') IS NULL, OBJECT_ID('other.T_SYS_User') IS NULL"_s
        << QStringList{u"1|1|1|1"_s};
    QTest::newRow("index")
        << usersSetup()
               + QStringList{u"CREATE UNIQUE NONCLUSTERED INDEX [IX_Id] ON "
                             "[dbo].[T_SYS_User] ([FUserID] ASC, [FName] DESC) WITH "
                             "(PAD_INDEX = OFF) ON [PRIMARY]"_s}
        << u"SELECT \"unique\" FROM pragma_index_list('T_SYS_User') WHERE name = 'IX_Id'"_s
        << QStringList{u"1"_s};
}

void TestTSqlTranslator::queriesRunOnSqlite()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    for (const QString &statement : setup)
        QVERIFY2(run(statement), qPrintable(m_error));
    QStringList actual;
    QVERIFY2(run(query, &actual), qPrintable(m_error));
    QCOMPARE(actual, rows);
}

void TestTSqlTranslator::sysobjectsSeesTableOnceCreated()
{
    QStringList rows;
    QVERIFY2(run(kSysObjectsQuery, &rows), qPrintable(m_error));
    QCOMPARE(rows, QStringList());

    QVERIFY2(run(kAccountListCreate), qPrintable(m_error));
    QVERIFY2(run(kSysObjectsQuery, &rows), qPrintable(m_error));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.constFirst().endsWith(u"|T_SYS_AccountList|U|U"_s),
             qPrintable(rows.constFirst()));
}

void TestTSqlTranslator::identityNumbersRowsLikeSqlServer()
{
    QVERIFY2(run(kAccountListCreate), qPrintable(m_error));
    for (const QString &number : {u"001"_s, u"002"_s, u"003"_s}) {
        QVERIFY2(
            run(u"INSERT INTO [dbo].[T_SYS_AccountList] (FNumber, FName) VALUES ('%1', N'账套')"_s
                    .arg(number)),
            qPrintable(m_error));
    }
    QStringList ids;
    QVERIFY2(run(u"SELECT FId FROM T_SYS_AccountList ORDER BY FNumber"_s, &ids),
             qPrintable(m_error));
    QCOMPARE(ids, (QStringList{u"1"_s, u"2"_s, u"3"_s}));

    // Like an IDENTITY column, a deleted number is not handed out again.
    QVERIFY2(run(u"DELETE FROM T_SYS_AccountList WHERE FId = 3"_s), qPrintable(m_error));
    QVERIFY2(run(u"INSERT INTO T_SYS_AccountList (FNumber) VALUES ('004')"_s), qPrintable(m_error));
    ids.clear();
    QVERIFY2(run(u"SELECT FId FROM T_SYS_AccountList WHERE FNumber = '004'"_s, &ids),
             qPrintable(m_error));
    QCOMPARE(ids, QStringList{u"4"_s});

    QSqlQuery query(m_db);
    QVERIFY(query.exec(m_translator.translate(u"select * from T_SYS_AccountList"_s)));
    QStringList columns;
    for (int c = 0; c < query.record().count(); ++c)
        columns.append(query.record().fieldName(c));
    QCOMPARE(columns,
             (QStringList{u"FId"_s,
                          u"FNumber"_s,
                          u"FName"_s,
                          u"FCreateDateTime"_s,
                          u"FBackupDateTime"_s,
                          u"FIsWinNT"_s,
                          u"FHost"_s,
                          u"FDataBase"_s,
                          u"FUser"_s,
                          u"FPassWord"_s,
                          u"FVersion"_s}));
}

void TestTSqlTranslator::getdateStoresLocalIsoTime()
{
    QVERIFY2(run(kLogCreate), qPrintable(m_error));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY2(run(u"Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) "
                 "Values(7,0,getdate(),1,'PC''01','用户【O''Brien】登录系统')"_s),
             qPrintable(m_error));
    QVERIFY2(run(u"INSERT INTO T_SYS_Log (FUserID) VALUES (8)"_s), qPrintable(m_error)); // DEFAULT
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QStringList rows;
    QVERIFY2(run(u"SELECT FUserID, FDate, FComputer, FLog FROM T_SYS_Log ORDER BY FID"_s, &rows),
             qPrintable(m_error));
    QCOMPARE(rows.size(), 2);
    const QRegularExpression iso(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s);
    for (const QString &row : rows) {
        const QString date = row.section(u'|', 1, 1);
        QVERIFY2(iso.match(date).hasMatch(), qPrintable(date));
        const QDateTime stamped = QDateTime::fromString(date, u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        QVERIFY2(stamped >= before && stamped <= after,
                 qPrintable(date + u" not local time near "_s + before.toString(Qt::ISODate)));
    }
    QCOMPARE(rows.constFirst().section(u'|', 2), u"PC'01|用户【O'Brien】登录系统"_s);
}

void TestTSqlTranslator::logPurgeComparesIsoDates()
{
    QVERIFY2(run(kLogCreate), qPrintable(m_error));
    for (const QString &date : {u"2026-03-06 08:00:00.000"_s,
                                u"2026-03-07 23:59:59.999"_s,
                                u"2026-03-08 00:00:00.000"_s}) {
        QVERIFY2(run(u"INSERT INTO T_SYS_Log (FDate, FLog) VALUES ('%1', N'x')"_s.arg(date)),
                 qPrintable(m_error));
    }
    QVERIFY2(run(u"Delete From t_Sys_Log Where FDate < '2026-03-08'"_s), qPrintable(m_error));
    QStringList rows;
    QVERIFY2(run(u"SELECT FDate FROM T_SYS_Log"_s, &rows), qPrintable(m_error));
    QCOMPARE(rows, QStringList{u"2026-03-08 00:00:00.000"_s});
}

QTEST_GUILESS_MAIN(TestTSqlTranslator)

#include "tst_tsqltranslator.moc"
