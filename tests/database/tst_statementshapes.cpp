// Statement shapes on the embedded engine. Every statement of the shell, the packages and the
// translator's tests runs both ways, on two databases made alike: one connection takes the
// literals out and binds them as parameters, the other sends every text as it stands. Columns,
// rows (values with their types) and error texts must be the same; and what goes to SQLite,
// with each parameter written back as its literal, must be the text's own translation character
// for character.
#include "ResultVerify.h"

#include "AccountSetOptions.h"
#include "AccountSetSchema.h"
#include "BusinessStatements.h"
#include "CatalogueStatements.h"
#include "EmbeddedConnection.h"
#include "NoticeStatements.h"
#include "RightsStatements.h"
#include "RowCursor.h"
#include "ServerStatements.h"
#include "ShapeCache.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "SqliteStatements.h"
#include "TSqlShape.h"
#include "TranslatorCorpus.h"
#include "UserStatements.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Tarvo;
using namespace Tarvo::Database;
using namespace Qt::StringLiterals;

namespace {

const QString kEncoded = u"Zm9vYmFy+/=="_s; // an encoded password's alphabet

// The shell's and the packages' statements on one account set, in an order that gives each of
// them rows to work on.
QStringList shellStatements()
{
    const QDate day(2026, 3, 8);
    QStringList s = Sql::accountSetSchema();
    s << Sql::accountSetSeed(u"1.0.0.1"_s, u"演示公司"_s, day);
    // The catalogue, as master holds it.
    s << Sql::catalogueExistsQuery() << Sql::catalogueCreateTable() << Sql::catalogueExistsQuery()
      << Sql::Catalogue::insertStatement(
             u"001"_s, u"演示公司"_s, u"(local)"_s, u"demo"_s, u"sa"_s, kEncoded, u"1.0.0.1"_s)
      << Sql::Catalogue::insertStatement(
             u"002"_s, u"O'Brien 账套"_s, u"srv\\INST"_s, u"ob"_s, u"sa"_s, u""_s, u"1.0.0.2"_s)
      << Sql::catalogueListQuery() << Sql::Catalogue::findQuery(u"FId"_s, 2)
      << Sql::Catalogue::findQuery(u"FNumber"_s, u"001"_s)
      << Sql::Catalogue::findQuery(u"FName"_s, u"O'Brien 账套"_s)
      << Sql::Catalogue::renameStatement(2, u"新名称"_s) << Sql::Catalogue::deleteStatement(1)
      << Sql::catalogueListQuery();
    // Groups, users and what they point at.
    using namespace Sql::Users;
    s << insertStatement(AdministratorGroup, u"01"_s, u"系统管理员组"_s, AdministratorGroup, u""_s)
      << insertStatement(UserGroup, u"02"_s, u"用户组"_s, UserGroup, u""_s)
      << insertStatement(10, u"0001"_s, u"管理员"_s, AdministratorGroup, kEncoded)
      << insertNextStatement(u"0002"_s, u"张三"_s, UserGroup, u"pw'x"_s)
      << insertNextStatement(u"0003"_s, u""_s, UserGroup, u""_s)
      << insertNextStatement(u"O'Brien"_s, u"李四"_s, AdministratorGroup, kEncoded)
      << u"INSERT INTO T_BI_Department VALUES (1, 'D01', N'财务部')"_s
      << u"INSERT INTO T_BI_SonCompany VALUES (1, 'S01', N'分公司')"_s
      << u"UPDATE T_SYS_User SET FDeptID = 1, FSonID = 1 WHERE FNumber = '0002'"_s
      << u"UPDATE T_SYS_User SET FDeptID = 9 WHERE FNumber = '0003'"_s
      << groupCountQuery(AdministratorGroup) << groupCountQuery(UserGroup)
      << activeNumberCountQuery(u"0001"_s) << activeNumberCountQuery(u"0001"_s, 10)
      << activeNumberCountQuery(u"O'Brien"_s) << administratorCountQuery(10)
      << administratorCountQuery(11) << otherAdministratorCountQuery(10) << directoryQuery()
      << userQuery(10) << userQuery(AdministratorGroup) << storedPasswordQuery(10)
      << storedPasswordQuery(12) << updatePasswordStatement(10, u"bmV3"_s)
      << storedPasswordQuery(10) << setDeletedStatement(12, true) << directoryQuery()
      << setDeletedStatement(12, false);
    // Sign-in, settings, the log and the menu.
    s << Sql::versionQuery() << Sql::userQuery(u"0001"_s, u"bmV3"_s)
      << Sql::userQuery(u"0002"_s, u"pw'x"_s) << Sql::userQuery(u"0001"_s, u"wrong"_s)
      << Sql::userQuery(u"O'Brien"_s, kEncoded) << Sql::userQuery(u""_s, u""_s)
      << Sql::icSettingsQuery() << Sql::generalSettingsQuery() << Sql::logClearDayQuery()
      << Sql::logRowStatement(10, 0, u"PC01"_s, Sql::loginLogText(u"管理员"_s))
      << Sql::logRowStatement(11, 1, u"PC'02"_s, Sql::logoutLogText(u"张三"_s))
      << u"SELECT FUserID, FTranType, FSonID, FComputer, FLog FROM T_SYS_Log ORDER BY FID"_s
      << Sql::logPurgeStatement(Sql::isoDateLiteral(day.addDays(-30)))
      << Sql::logPurgeStatement(Sql::isoDateLiteral(QDate::currentDate().addDays(1)))
      << u"SELECT COUNT(*) FROM T_SYS_Log"_s << Sql::menuRowStatement(1001, u"销售订单"_s)
      << Sql::menuRowStatement(1002, u"O'Brien"_s) << Sql::billTitleQuery(1001)
      << Sql::billTitleQuery(1002) << Sql::billTitleQuery(1003);
    // Rights.
    s << u"INSERT INTO T_SYS_UserRight VALUES (10, 5, 6)"_s
      << u"INSERT INTO T_SYS_UserRight VALUES (2, 5, 1)"_s << Sql::userRightQuery(10, 1, 5, 4)
      << Sql::userRightQuery(11, 2, 5, 1) << Sql::userRightQuery(11, 2, 5, 8);
    // Options.
    using namespace Sql::Options;
    s << optionsQuery() << updateOptionStatement(IC, LogClearDay, u"60"_s)
      << updateOptionStatement(General, CompanyName, u"O'Brien 公司"_s)
      << insertOptionStatement(u"Extra"_s, u"Key"_s, u"值"_s) << optionsQuery()
      << Sql::logClearDayQuery();
    // Bill notices.
    using namespace Sql::Notices;
    s << tableExistsQuery() << Sql::Notices::schema() << tableExistsQuery()
      << Sql::Notices::insertStatement(1001, 1, u"XSDD-0001"_s, u"0001"_s)
      << Sql::Notices::insertStatement(1001, 2, u"XSDD'0002"_s, u"0002"_s)
      << Sql::Notices::insertStatement(1002, 3, u"单据3"_s, u"0001"_s) << pendingQuery({u"0001"_s})
      << pendingQuery({u"0001"_s, u"0002"_s, u"0009"_s}) << claimStatement({1, 2}, u"server-1:42"_s)
      << claimedQuery({1, 2}, u"server-1:42"_s) << releaseStatement(1, u"server-1:42"_s)
      << pendingQuery({u"0001"_s, u"0002"_s});
    // The server's own, which the embedded engine answers or refuses.
    using namespace Sql::Server;
    s << databaseExistsQuery(u"demo"_s) << createDatabaseStatement(u"demo"_s)
      << createLoginStatement(u"clerk"_s, u"pw'1"_s) << ownDatabaseStatement(u"demo"_s, u"clerk"_s)
      << isSysadminQuery() << databaseAccessQuery(u"demo"_s) << dropLoginStatement(u"clerk"_s)
      << dropDatabaseStatement(u"demo"_s) << dateTimeQuery();
    // The business package's.
    s << Business::activeUsersQuery(Business::emptyPasswordCondition(u""_s))
      << Business::activeUsersQuery(Business::emptyPasswordCondition(kEncoded))
      << Business::activeUsersQuery(Business::noDepartmentCondition());
    return s;
}

// Where a bound value and a literal could part ways in SQLite: affinity, typeof, CASE, ||,
// patterns, numbers SQLite reads as reals, what the grammar wants as a literal, errors that
// quote the text.
QStringList literalEdges()
{
    return {
        u"CREATE TABLE A (i INTEGER, t TEXT, r REAL, n NUMERIC, b BLOB, x)"_s,
        u"INSERT INTO A VALUES (123, '123', 1.5, '12', NULL, '123')"_s,
        u"INSERT INTO A VALUES (7, 'abc', 2, 'x', 'y', 7)"_s,
        u"INSERT INTO A VALUES ('45', 45, '2.5', 3, 5, ' 9')"_s,
        u"INSERT INTO A VALUES (-3, N'张三', -0.5, '0012', 'it''s', '')"_s,
        u"INSERT INTO A (i, t) VALUES ('abc', 'a%b_c')"_s,
        u"SELECT i, t, r, n, b, x, typeof(i), typeof(t), typeof(n), typeof(x) FROM A"_s,
        u"SELECT i FROM A WHERE t = 123"_s,
        u"SELECT i FROM A WHERE i = '123'"_s,
        u"SELECT i FROM A WHERE x = '123'"_s,
        u"SELECT i FROM A WHERE x = 123"_s,
        u"SELECT i FROM A WHERE n = '12' OR n = 12"_s,
        u"SELECT i FROM A WHERE r = '2.5' OR r = 2"_s,
        u"SELECT i FROM A WHERE b = 5 OR b = '5'"_s,
        u"SELECT i FROM A WHERE typeof(x) = 'text' AND x <> ''"_s,
        u"SELECT i FROM A WHERE CASE x WHEN 7 THEN 1 WHEN '123' THEN 1 ELSE 0 END = 1"_s,
        u"SELECT i FROM A WHERE CASE WHEN i > 100 THEN 'big' ELSE i END = 'big'"_s,
        u"SELECT i FROM A WHERE t || 'z' = '123z' OR i || 5 = '75'"_s,
        u"SELECT i FROM A WHERE x IN ('123', 7, ' 9')"_s,
        u"SELECT i FROM A WHERE i BETWEEN '1' AND '200'"_s,
        u"SELECT i FROM A WHERE t LIKE 'a%' OR t LIKE '1_3' OR t LIKE 'a!%%' ESCAPE '!'"_s,
        u"SELECT i FROM A WHERE t GLOB '[a-c]*'"_s,
        u"SELECT i FROM A WHERE t = 'ABC' COLLATE NOCASE"_s,
        u"SELECT i FROM A WHERE CAST(t AS varchar(20)) = 'abc'"_s,
        u"SELECT i FROM A WHERE i = 7/2 + 0 * 5 OR i = -3 OR i < - -200"_s,
        u"SELECT i FROM A WHERE t = N'张三' OR b = 'it''s' OR t = ''"_s,
        u"SELECT i FROM A WHERE i = 9223372036854775807 OR i = 1e3 OR i = 0x7B OR i = 0123"_s,
        u"SELECT i FROM A WHERE i = 9223372036854775808"_s,
        u"SELECT i, COUNT(*) FROM A WHERE t <> 'q' GROUP BY 1 HAVING COUNT(*) > 0 ORDER BY 1"_s,
        u"SELECT TOP 2 i FROM A WHERE t <> 'q' ORDER BY i DESC"_s,
        u"SELECT i FROM A WHERE t = 'x' 'y'"_s,
        u"SELECT i FROM A WHERE i = 5(1)"_s,
        u"SELECT i FROM A WHERE i = ?"_s,
        u"SELECT i FROM Missing WHERE t = 'x'"_s,
        u"SELECT nosuch FROM A WHERE t = 'x'"_s,
        u"SELECT i FROM A WHERE i = abs(-9223372036854775807 - 1) OR i = 1"_s,
        u"CREATE TABLE K (id INTEGER PRIMARY KEY, u TEXT UNIQUE)"_s,
        u"INSERT INTO K VALUES (1, 'a')"_s,
        u"INSERT INTO K VALUES (2, 'a')"_s,
        u"INSERT INTO K VALUES ('x', 'b')"_s,
        u"INSERT INTO K VALUES (3, 'a\u0000b')"_s,
        u"INSERT INTO K VALUES (4, 'lone \xD800 surrogate')"_s,
        u"SELECT id, u, length(u), hex(u) FROM K WHERE id > 2 AND u <> 'z'"_s,
        u"UPDATE A SET t = 'changed', x = 0 WHERE i = 7; SELECT t, x FROM A WHERE i = 7"_s,
        u"DELETE FROM A WHERE t = 'changed'"_s,
        u"SELECT * FROM A"_s,
        u"SELECT i FROM A WHERE i > 0 ORDER BY i LIMIT 2 OFFSET 1"_s,
        u"SELECT i FROM A WHERE i = -9223372036854775808 OR i > -9223372036854775807"_s,
        // DDL keeps its literals: defaults, checks, a view's condition.
        u"CREATE TABLE D (id int, s varchar(10) DEFAULT 'none', n int DEFAULT 5 CHECK (n < 100))"_s,
        u"CREATE VIEW VD AS SELECT id, s FROM D WHERE n = 5 AND s <> 'x'"_s,
        u"INSERT INTO D (id) VALUES (1)"_s,
        u"INSERT INTO D (id, n) VALUES (2, 7)"_s,
        u"INSERT INTO D (id, n) VALUES (3, 100)"_s,
        u"SELECT id, s, n, typeof(n) FROM D WHERE id > 0 ORDER BY 1"_s,
        u"SELECT * FROM VD WHERE id = 1"_s,
        u"SELECT sql FROM sqlite_master WHERE name IN ('D', 'VD') ORDER BY name"_s,
    };
}

// A value both ways must agree on. Two ISO timestamps of this run (getdate()) agree: the two
// databases stamp their rows a moment apart.
bool sameValue(const QVariant &a, const QVariant &b, const QDateTime &since)
{
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    if (a == b)
        return true;
    static const QRegularExpression iso(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s);
    const auto recent = [&since](const QVariant &v) {
        const QString text = v.toString();
        const QDateTime when = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        return iso.match(text).hasMatch() && when >= since.addSecs(-1)
               && when <= QDateTime::currentDateTime().addSecs(1);
    };
    return recent(a) && recent(b);
}

// What one run of a text gave: rows, or the error.
struct Outcome
{
    bool ok = false;
    QString error;
    QStringList columns;
    QList<QVariantList> rows;
};

} // namespace

class tst_StatementShapes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyStatementRunsTheSameBothWays_data();
    void everyStatementRunsTheSameBothWays();
    void aShapeIsTranslatedOncePerConnection();
    void leastRecentlyUsedShapeGoesFirst();
    void cursorKeepsItsStatementWhileTheShapeRunsAgain();

private:
    enum class Way { Query, Cursor, Execute };
    Outcome run(EmbeddedConnection &connection, const QString &text, Way way);
    std::unique_ptr<EmbeddedConnection> open(const QString &folder, int shapes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_StatementShapes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_StatementShapes::cleanup()
{
    // Left open by a failed check.
    if (QSqlDatabase::contains(u"checker"_s))
        QSqlDatabase::removeDatabase(u"checker"_s);
    m_dir.reset();
}

std::unique_ptr<EmbeddedConnection> tst_StatementShapes::open(const QString &folder, int shapes)
{
    auto connection = std::make_unique<EmbeddedConnection>(m_dir->filePath(folder));
    connection->setShapeCacheSize(shapes);
    ConnectionSettings settings = ConnectionSettings::defaults();
    settings.database = u"sales"_s;
    if (!connection->open(settings, DatabaseConnection::OpenMode::CreateIfMissing))
        return nullptr;
    return connection;
}

Outcome tst_StatementShapes::run(EmbeddedConnection &connection, const QString &text, Way way)
{
    Outcome outcome;
    const auto take = [&outcome](const DataSet &rows) {
        outcome.columns = rows.columns();
        for (int r = 0; r < rows.rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < rows.columnCount(); ++c)
                row << rows.value(r, c);
            outcome.rows << row;
        }
    };
    switch (way) {
    case Way::Query:
        if (const Result<DataSet> rows = connection.query(text); rows) {
            outcome.ok = true;
            take(*rows);
        } else {
            outcome.error = rows.error();
        }
        break;
    case Way::Cursor: {
        Result<std::unique_ptr<RowCursor>> cursor = connection.openCursor(text);
        if (!cursor) {
            outcome.error = cursor.error();
            break;
        }
        outcome.columns = (*cursor)->columns();
        CompactRows rows(int(outcome.columns.size()));
        while (!(*cursor)->atEnd()) {
            if (const Result<qsizetype> read = (*cursor)->fetch(2, rows); !read) {
                outcome.error = read.error();
                return outcome;
            }
        }
        outcome.ok = true;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < rows.columnCount(); ++c)
                row << rows.value(r, c);
            outcome.rows << row;
        }
        break;
    }
    case Way::Execute:
        if (const Result<> done = connection.execute(text); done)
            outcome.ok = true;
        else
            outcome.error = done.error();
        break;
    }
    return outcome;
}

void tst_StatementShapes::everyStatementRunsTheSameBothWays_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("mustTakeParameters");

    const QStringList shell = shellStatements();
    QTest::newRow("shell and packages")
        << shell
        << QStringList{Sql::userQuery(u"0001"_s, u"bmV3"_s),
                       Sql::versionQuery(),
                       Sql::logRowStatement(10, 0, u"PC01"_s, Sql::loginLogText(u"管理员"_s)),
                       Sql::Users::storedPasswordQuery(10),
                       Sql::billTitleQuery(1001),
                       Sql::Notices::pendingQuery({u"0001"_s})};
    QTest::newRow("literal edges")
        << literalEdges()
        << QStringList{u"SELECT i FROM A WHERE t = 123"_s,
                       u"INSERT INTO A VALUES (7, 'abc', 2, 'x', 'y', 7)"_s};
    QStringList translations;
    for (const TranslatorCorpus::TranslationCase &c : TranslatorCorpus::translationCases())
        translations << c.tsql;
    QTest::newRow("translator: translations") << translations << QStringList{};
    QTest::newRow("translator: scenarios")
        << TranslatorCorpus::scenarioStatements()
        << QStringList{TranslatorCorpus::kAccountInsert.arg(u"002"_s), TranslatorCorpus::kLogPurge};
    for (const TranslatorCorpus::QueryCase &c : TranslatorCorpus::queryCases()) {
        QTest::addRow("translator query: %s", c.name)
            << (QStringList(c.setup) << c.query) << QStringList{};
    }
}

void tst_StatementShapes::everyStatementRunsTheSameBothWays()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, mustTakeParameters);

    const QDateTime since = QDateTime::currentDateTime();
    const std::unique_ptr<EmbeddedConnection> shaped = open(u"shaped"_s, ShapeCache::DefaultSize);
    const std::unique_ptr<EmbeddedConnection> plain = open(u"plain"_s, 0);
    QVERIFY(shaped && plain);
    // What the shaped connection hands SQLite, looked at beside it: a cache of its own, checking
    // its shapes on the same database file.
    QSqlDatabase checker = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"checker"_s);
    checker.setDatabaseName(m_dir->filePath(u"shaped/sales.db"_s));
    QVERIFY(checker.open());
    ShapeCache cache;
    const auto prepare = [&checker](const QString &sql) {
        QSqlQuery query(checker);
        return query.prepare(sql);
    };

    QStringList parameterised;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString &text = statements.at(i);
        const QByteArray where = u"statement %1: %2"_s.arg(i).arg(text).toUtf8();

        const QList<BoundStatement> sent = cache.statementsFor(text, prepare);
        const QStringList translated = sqliteStatements(text);
        QCOMPARE(sent.size(), translated.size());
        bool withParameters = false;
        for (qsizetype k = 0; k < sent.size(); ++k) {
            const BoundStatement &statement = sent.at(k);
            if (statement.values.isEmpty()) {
                // As it stands, a '?' of the text's own included.
                QVERIFY2(statement.sql == translated.at(k), where.constData());
                continue;
            }
            QCOMPARE(Engine::TSqlShape::placeholderCount(statement.sql), statement.values.size());
            QVERIFY2(Engine::TSqlShape::withLiterals(statement.sql, statement.values)
                         == translated.at(k),
                     where.constData());
            withParameters = withParameters || !statement.values.isEmpty();
        }
        if (withParameters)
            parameterised << text;

        const Way way = Way(i % 3);
        const Outcome a = run(*shaped, text, way);
        const Outcome b = run(*plain, text, way);
        QVERIFY2(a.ok == b.ok, where.constData());
        QCOMPARE(a.error, b.error);
        QCOMPARE(a.columns, b.columns);
        QCOMPARE(a.rows.size(), b.rows.size());
        for (qsizetype r = 0; r < a.rows.size(); ++r) {
            for (qsizetype c = 0; c < a.rows.at(r).size(); ++c) {
                const QVariant &x = a.rows.at(r).at(c);
                const QVariant &y = b.rows.at(r).at(c);
                QVERIFY2(sameValue(x, y, since),
                         (where + " row " + QByteArray::number(r) + " column "
                          + QByteArray::number(c) + ": " + x.typeName() + ' '
                          + x.toString().toUtf8() + " / " + y.typeName() + ' '
                          + y.toString().toUtf8())
                             .constData());
            }
        }
    }
    for (const QString &text : mustTakeParameters)
        QVERIFY2(parameterised.contains(text), qPrintable(u"runs as it stands: "_s + text));
    qInfo("%lld of %lld texts ran with parameters",
          qlonglong(parameterised.size()),
          qlonglong(statements.size()));

    checker.close();
    checker = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"checker"_s);
}

void tst_StatementShapes::aShapeIsTranslatedOncePerConnection()
{
    const std::unique_ptr<EmbeddedConnection> connection = open(u"once"_s, ShapeCache::DefaultSize);
    QVERIFY(connection);
    for (const QString &statement : Sql::accountSetSchema())
        QVERIFY_RESULT(connection->execute(statement));
    for (int i = 0; i < 20; ++i) {
        QVERIFY_RESULT(connection->execute(Sql::Users::insertStatement(
            100 + i, u"U%1"_s.arg(i), u"用户%1"_s.arg(i), 2, u"pw%1"_s.arg(i))));
    }
    const qint64 before = connection->shapeCache().translationCount();
    for (int i = 0; i < 20; ++i) {
        const Result<DataSet> rows
            = connection->query(Sql::userQuery(u"U%1"_s.arg(i), u"pw%1"_s.arg(i)));
        QVERIFY_RESULT(rows);
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->value(0, 0).toInt(), 100 + i);
    }
    QCOMPARE(connection->shapeCache().translationCount(), before + 1);

    // With shapes off every new text is translated.
    connection->setShapeCacheSize(0);
    const qint64 off = connection->shapeCache().translationCount();
    for (int i = 0; i < 5; ++i)
        QVERIFY_RESULT(connection->query(Sql::userQuery(u"U%1"_s.arg(i), u"pw%1"_s.arg(i))));
    QCOMPARE(connection->shapeCache().translationCount(), off + 5);
}

void tst_StatementShapes::leastRecentlyUsedShapeGoesFirst()
{
    const std::unique_ptr<EmbeddedConnection> connection = open(u"lru"_s, 3);
    QVERIFY(connection);
    QVERIFY_RESULT(connection->execute(u"CREATE TABLE T (a int, b int, c int, d int)"_s));
    const auto shape = [&connection](const char *column, int value) {
        return connection->query(
            u"SELECT COUNT(*) FROM T WHERE %1 = %2"_s.arg(QLatin1String(column)).arg(value));
    };
    const auto translations = [&connection] {
        return connection->shapeCache().translationCount();
    };
    const qint64 start = translations();
    QVERIFY_RESULT(shape("a", 1));
    QVERIFY_RESULT(shape("b", 1));
    QVERIFY_RESULT(shape("c", 1));
    QCOMPARE(translations(), start + 3);
    QVERIFY_RESULT(shape("a", 2)); // kept, and now the most recent
    QCOMPARE(translations(), start + 3);
    QVERIFY_RESULT(shape("d", 1)); // the fourth: b, least recently used, goes
    QCOMPARE(translations(), start + 4);
    QVERIFY_RESULT(shape("a", 3));
    QVERIFY_RESULT(shape("c", 3));
    QCOMPARE(translations(), start + 4);
    QVERIFY_RESULT(shape("b", 3));
    QCOMPARE(translations(), start + 5);
}

void tst_StatementShapes::cursorKeepsItsStatementWhileTheShapeRunsAgain()
{
    const std::unique_ptr<EmbeddedConnection> connection
        = open(u"cursor"_s, ShapeCache::DefaultSize);
    QVERIFY(connection);
    QVERIFY_RESULT(connection->execute(u"CREATE TABLE T (k varchar(10), v int)"_s));
    for (int v = 0; v < 10; ++v)
        QVERIFY_RESULT(connection->execute(u"INSERT INTO T VALUES ('a', %1)"_s.arg(v)));
    QVERIFY_RESULT(connection->execute(u"INSERT INTO T VALUES ('b', 100)"_s));

    std::unique_ptr<RowCursor> cursor;
    QVERIFY_ASSIGN(cursor, connection->openCursor(u"SELECT v FROM T WHERE k = 'a' ORDER BY v"_s));
    CompactRows first(1);
    QVERIFY_RESULT(cursor->fetch(3, first));
    QCOMPARE(first.rowCount(), 3);

    // The same shape with another value while the cursor reads its statement.
    Result<DataSet> other = connection->query(u"SELECT v FROM T WHERE k = 'b' ORDER BY v"_s);
    QVERIFY_RESULT(other);
    QCOMPARE(other->rowCount(), 1);
    QCOMPARE(other->value(0, 0).toInt(), 100);

    CompactRows rest(1);
    QVERIFY_RESULT(cursor->fetch(100, rest));
    QCOMPARE(rest.rowCount(), 7);
    QCOMPARE(rest.value(0, 0).toInt(), 3);
    QVERIFY(cursor->atEnd());
    cursor.reset();

    // Once let go, the statement runs again with new values.
    for (const char *key : {"a", "b", "a"}) {
        Result<DataSet> again = connection->query(
            u"SELECT v FROM T WHERE k = '%1' ORDER BY v"_s.arg(QLatin1String(key)));
        QVERIFY_RESULT(again);
        QCOMPARE(again->rowCount(), key[0] == 'a' ? 10 : 1);
    }
}

QTEST_GUILESS_MAIN(tst_StatementShapes)

#include "tst_statementshapes.moc"
