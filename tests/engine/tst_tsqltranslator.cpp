#include "TSqlTokenizer.h"
#include "TSqlTranslator.h"
#include "TranslatorCorpus.h"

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
using namespace TranslatorCorpus;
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
    for (const TranslationCase &c : translationCases())
        QTest::newRow(c.name) << c.tsql << c.sqlite;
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
    for (const QueryCase &c : queryCases())
        QTest::newRow(c.name) << c.setup << c.query << c.rows;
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
        QVERIFY2(run(kAccountInsert.arg(number)), qPrintable(m_error));
    }
    QStringList ids;
    QVERIFY2(run(kAccountIds, &ids), qPrintable(m_error));
    QCOMPARE(ids, (QStringList{u"1"_s, u"2"_s, u"3"_s}));

    // Like an IDENTITY column, a deleted number is not handed out again.
    QVERIFY2(run(kAccountDelete), qPrintable(m_error));
    QVERIFY2(run(kAccountInsertNumberOnly), qPrintable(m_error));
    ids.clear();
    QVERIFY2(run(kAccountIdOfNumber, &ids), qPrintable(m_error));
    QCOMPARE(ids, QStringList{u"4"_s});

    QSqlQuery query(m_db);
    QVERIFY(query.exec(m_translator.translate(kAccountList)));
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
    QVERIFY2(run(kLogRowInsert), qPrintable(m_error));
    QVERIFY2(run(kLogRowWithDefaultDate), qPrintable(m_error)); // DEFAULT
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QStringList rows;
    QVERIFY2(run(kLogRows, &rows), qPrintable(m_error));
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
        QVERIFY2(run(kLogRowDated.arg(date)), qPrintable(m_error));
    }
    QVERIFY2(run(kLogPurge), qPrintable(m_error));
    QStringList rows;
    QVERIFY2(run(kLogDates, &rows), qPrintable(m_error));
    QCOMPARE(rows, QStringList{u"2026-03-08 00:00:00.000"_s});
}

QTEST_GUILESS_MAIN(TestTSqlTranslator)

#include "tst_tsqltranslator.moc"
