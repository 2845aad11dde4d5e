#include "TSqlShape.h"
#include "TSqlTranslator.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Tarvo::Engine;
using namespace Qt::StringLiterals;

namespace {

// Statement heads, so that random texts are mostly statements whose literals may be taken out.
const QStringList kHeads = {u"SELECT "_s,
                            u"select a FROM t WHERE "_s,
                            u"INSERT INTO t VALUES ("_s,
                            u"UPDATE dbo.t SET a = "_s,
                            u"DELETE FROM [t] WHERE "_s,
                            u"WITH x AS (SELECT "_s};

// Everything the shape and the translator look at, with blanks around most of it, and the
// literals in every form.
const QStringList kFragments = {u" SELECT "_s,
                                u" FROM "_s,
                                u" WHERE "_s,
                                u" AND "_s,
                                u" OR "_s,
                                u" ORDER BY "_s,
                                u" GROUP BY "_s,
                                u" HAVING "_s,
                                u" LIMIT "_s,
                                u" UNION "_s,
                                u" TOP "_s,
                                u"TOP (2)"_s,
                                u" DISTINCT "_s,
                                u" AS "_s,
                                u" IN "_s,
                                u" LIKE "_s,
                                u" VALUES "_s,
                                u" SET "_s,
                                u" x "_s,
                                u"dbo.T_SYS_User"_s,
                                u"master..sysobjects"_s,
                                u"[dbo].[t]"_s,
                                u"ISNULL("_s,
                                u"getdate()"_s,
                                u"OBJECT_ID("_s,
                                u"OBJECT_ID(N'[dbo].[T]', 'U')"_s,
                                u"'a'"_s,
                                u"'it''s'"_s,
                                u"''"_s,
                                u"N'张三'"_s,
                                u"n'x'"_s,
                                u"'U'"_s,
                                u"'[dbo].[T]'"_s,
                                u"0"_s,
                                u"1"_s,
                                u"42"_s,
                                u"007"_s,
                                u"1.5"_s,
                                u"2e3"_s,
                                u"0x1F"_s,
                                u"99999999999999999999"_s,
                                u"("_s,
                                u")"_s,
                                u","_s,
                                u";"_s,
                                u"="_s,
                                u"<>"_s,
                                u"-"_s,
                                u"+"_s,
                                u"*"_s,
                                u" "_s,
                                u"\r\n"_s,
                                u"CREATE TABLE t (a int IDENTITY(1,1) DEFAULT 0)"_s};

QString randomText(QRandomGenerator &rng)
{
    QString text = kHeads.at(rng.bounded(int(kHeads.size())));
    const int count = rng.bounded(25);
    for (int i = 0; i < count; ++i)
        text += kFragments.at(rng.bounded(int(kFragments.size())));
    return text;
}

QVariantList values(std::initializer_list<QVariant> list)
{
    return QVariantList(list);
}

} // namespace

class TestTSqlShape final : public QObject
{
    Q_OBJECT

private slots:
    void shape_data();
    void shape();
    void keepsTextThatCannotTakeParameters_data();
    void keepsTextThatCannotTakeParameters();
    void literalsComeBackAsSqliteReadsThem();
    void translatedShapeWithLiteralsIsTheTextsTranslation();
};

void TestTSqlShape::shape_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QVariantList>("values");

    QTest::newRow("user query")
        << u"SELECT S1.FUserID FROM T_SYS_User S1 WHERE FDeleted = 0 AND FNumber = 'U01' AND "
           "FSID = N'x''y'"_s
        << u"SELECT S1.FUserID FROM T_SYS_User S1 WHERE FDeleted = ? AND FNumber = ? AND "
           "FSID = ?"_s
        << values({qint64(0), u"U01"_s, u"x'y"_s});
    QTest::newRow("insert")
        << u"Insert Into T_SYS_Log (FUserID,FDate,FLog) Values(7,getdate(),N'用户【张三】登录系统')"_s
        << u"Insert Into T_SYS_Log (FUserID,FDate,FLog) Values(?,getdate(),?)"_s
        << values({qint64(7), u"用户【张三】登录系统"_s});
    QTest::newRow("update and delete, two statements")
        << u"UPDATE T SET a = '' WHERE b=-5;DELETE FROM t_Sys_Log WHERE FDate < '2026-03-08'"_s
        << u"UPDATE T SET a = ? WHERE b=-?;DELETE FROM t_Sys_Log WHERE FDate < ?"_s
        << values({u""_s, qint64(5), u"2026-03-08"_s});
    QTest::newRow("result columns keep theirs, they name the columns")
        << u"Select ISNULL(FValue,'1.0.0.1'), 'x' AS c, 5, (SELECT d FROM U WHERE e = 1) From "
           "T WHERE FKey = 'VERSION'"_s
        << u"Select ISNULL(FValue,'1.0.0.1'), 'x' AS c, 5, (SELECT d FROM U WHERE e = 1) From "
           "T WHERE FKey = ?"_s
        << values({u"VERSION"_s});
    QTest::newRow("positions and counts kept")
        << u"SELECT a, COUNT(*) FROM T WHERE c = 1 GROUP BY 1 HAVING COUNT(*) > 2 ORDER BY 2 "
           "LIMIT 10 OFFSET 5"_s
        << u"SELECT a, COUNT(*) FROM T WHERE c = ? GROUP BY 1 HAVING COUNT(*) > 2 ORDER BY 2 "
           "LIMIT 10 OFFSET 5"_s
        << values({qint64(1)});
    QTest::newRow("union: each select's own clauses")
        << u"SELECT a FROM T WHERE b = 1 UNION SELECT 'k' FROM U WHERE c = 2 ORDER BY 1"_s
        << u"SELECT a FROM T WHERE b = ? UNION SELECT 'k' FROM U WHERE c = ? ORDER BY 1"_s
        << values({qint64(1), qint64(2)});
    QTest::newRow("top kept, where taken")
        << u"SELECT TOP 500 FID FROM T WHERE FUser IN ('a','b') AND x IN (SELECT TOP (1) y FROM "
           "U WHERE z = 3)"_s
        << u"SELECT TOP 500 FID FROM T WHERE FUser IN (?,?) AND x IN (SELECT TOP (1) y FROM "
           "U WHERE z = ?)"_s
        << values({u"a"_s, u"b"_s, qint64(3)});
    QTest::newRow("top of a delete kept")
        << u"DELETE TOP (5) FROM T WHERE b = 1"_s << u"DELETE TOP (5) FROM T WHERE b = ?"_s
        << values({qint64(1)});
    QTest::newRow("object_id's names kept")
        << u"SELECT * FROM master.dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[T]') AND TYPE "
           "IN (N'U')"_s
        << u"SELECT * FROM master.dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[T]') AND TYPE "
           "IN (?)"_s
        << values({u"U"_s});
    QTest::newRow("with")
        << u"WITH x AS (SELECT a FROM T WHERE b = 1) SELECT * FROM x WHERE a LIKE 'y%'"_s
        << u"WITH x AS (SELECT a FROM T WHERE b = ?) SELECT * FROM x WHERE a LIKE ?"_s
        << values({qint64(1), u"y%"_s});
    QTest::newRow("numbers SQLite would read otherwise kept")
        << u"DELETE FROM T WHERE a = 1.5 OR a = 2e3 OR a = 0x1F OR a = 007 OR a = "
           "9223372036854775808 OR a = 9223372036854775807"_s
        << u"DELETE FROM T WHERE a = 1.5 OR a = 2e3 OR a = 0x1F OR a = 007 OR a = "
           "9223372036854775808 OR a = ?"_s
        << values({qint64(9223372036854775807)});
    QTest::newRow("literals joined to a neighbour kept")
        << u"DELETE FROM T WHERE a = 'x'AND b=2 AND c = 5(1) AND d IN(3)"_s
        << u"DELETE FROM T WHERE a = 'x'AND b=? AND c = 5(?) AND d IN(?)"_s
        << values({qint64(2), qint64(1), qint64(3)});
    QTest::newRow("a NUL inside a literal kept")
        << u"DELETE FROM T WHERE a = 'x\u0000y' OR a = 'z'"_s
        << u"DELETE FROM T WHERE a = 'x\u0000y' OR a = ?"_s << values({u"z"_s});
    QTest::newRow("a lone surrogate inside a literal kept")
        << u"DELETE FROM T WHERE a = 'x\xD800y' OR a = 'z'"_s
        << u"DELETE FROM T WHERE a = 'x\xD800y' OR a = ?"_s << values({u"z"_s});
}

void TestTSqlShape::shape()
{
    QFETCH(QString, tsql);
    QFETCH(QString, shape);
    QFETCH(QVariantList, values);
    const TSqlShape actual = TSqlShape::of(tsql);
    QCOMPARE(actual.text(), shape);
    QCOMPARE(actual.values(), values);
    // Qt binds a null QString as NULL: '' must come out as an empty string that is not null.
    for (const QVariant &value : actual.values())
        QVERIFY(value.typeId() != QMetaType::QString || !value.toString().isNull());
    QVERIFY(actual.isParameterised());
    QCOMPARE(TSqlShape::placeholderCount(actual.text()), values.size());
}

void TestTSqlShape::keepsTextThatCannotTakeParameters_data()
{
    QTest::addColumn<QString>("tsql");

    QTest::newRow("no literal") << u"select * from T_SYS_AccountList"_s;
    QTest::newRow("create table") << u"CREATE TABLE T (a int NOT NULL DEFAULT 0, b varchar(50))"_s;
    QTest::newRow("insert then create") << u"INSERT INTO T VALUES (1); CREATE INDEX IX ON T (a)"_s;
    QTest::newRow("session statement") << u"SET DATEFORMAT ymd"_s;
    QTest::newRow("control flow") << u"IF 1 = 1 SELECT a FROM T WHERE b = 2"_s;
    QTest::newRow("parenthesised select") << u"(SELECT a FROM T WHERE b = 2)"_s;
    QTest::newRow("line comment") << u"SELECT a FROM T WHERE b = 2 -- the second"_s;
    QTest::newRow("block comment") << u"SELECT a FROM T /* it's */ WHERE b = 2"_s;
    QTest::newRow("variable") << u"SELECT a FROM T WHERE b = @b AND c = 2"_s;
    QTest::newRow("question mark") << u"SELECT a FROM T WHERE b = ? AND c = 2"_s;
    QTest::newRow("colon") << u"SELECT a FROM T WHERE b = :b AND c = 2"_s;
    QTest::newRow("backtick") << u"SELECT `a` FROM T WHERE c = 2"_s;
    QTest::newRow("unterminated literal") << u"SELECT a FROM T WHERE c = 2 AND d = 'x"_s;
    QTest::newRow("only kept literals") << u"SELECT TOP 5 'a', 1 FROM T ORDER BY 2"_s;
}

void TestTSqlShape::keepsTextThatCannotTakeParameters()
{
    QFETCH(QString, tsql);
    const TSqlShape shape = TSqlShape::of(tsql);
    QCOMPARE(shape.text(), tsql);
    QVERIFY(shape.values().isEmpty());
    QVERIFY(!shape.isParameterised());
}

void TestTSqlShape::literalsComeBackAsSqliteReadsThem()
{
    QCOMPARE(TSqlShape::sqliteLiteral(qint64(-42)), u"-42"_s);
    QCOMPARE(TSqlShape::sqliteLiteral(u"it's 张三"_s), u"'it''s 张三'"_s);
    QCOMPARE(TSqlShape::sqliteLiteral(u""_s), u"''"_s);
    // Placeholders are found by token: a '?' inside a literal or a name stays.
    QCOMPARE(TSqlShape::withLiterals(
                 u"SELECT '?', \"?\" FROM t WHERE a = ? AND b=?"_s, {qint64(9), u"x"_s, u"y"_s}, 1),
             u"SELECT '?', \"?\" FROM t WHERE a = 'x' AND b='y'"_s);
    QCOMPARE(TSqlShape::placeholderCount(u"SELECT '?', \"?\" FROM t WHERE a = ? AND b=?"_s), 2);
}

// What the engine relies on: translating a shape and putting its values back gives the text's
// own translation, character for character, whatever the literals and the constructs around
// them. On random statements made of every construct the translator rewrites.
void TestTSqlShape::translatedShapeWithLiteralsIsTheTextsTranslation()
{
    const TSqlTranslator translator;
    QRandomGenerator rng(21);
    int parameterised = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomText(rng);
        const TSqlShape shape = TSqlShape::of(text);
        if (!shape.isParameterised()) {
            QCOMPARE(shape.text(), text);
            continue;
        }
        ++parameterised;
        const QString translated = translator.translate(shape.text());
        QCOMPARE(TSqlShape::placeholderCount(translated), shape.values().size());
        QCOMPARE(TSqlShape::withLiterals(translated, shape.values()), translator.translate(text));
    }
    // Most random statements have a literal to take out somewhere.
    QVERIFY2(parameterised > 5000, qPrintable(QString::number(parameterised)));
}

QTEST_GUILESS_MAIN(TestTSqlShape)

#include "tst_tsqlshape.moc"
