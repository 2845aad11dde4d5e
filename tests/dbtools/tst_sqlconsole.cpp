// The SQL console, driven through its widgets over a real embedded account set: how a script is
// cut into batches, what "执行" and "查询" send and show, how errors reach the user, loading a
// script file, closing with Escape, and the grid reading its rows as it needs them.
#include "AccountSetFixture.h"
#include "RecordingDialogService.h"

#include "CompactRows.h"
#include "ErrorHandlingApplication.h"
#include "RowCursorModel.h"
#include "ScriptText.h"
#include "ufrmSYS_SQL.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using Tarvo::CompactRows;
using Tarvo::DataSet;
using Tarvo::DialogService;
using Tarvo::ErrorHandlingApplication;
using Tarvo::RowCursor;
using Tarvo::RowCursorModel;
using Tarvo::DbTools::decodeScriptFile;
using Tarvo::DbTools::splitScript;

namespace {

// The account set's real data-access layer, with a record of what the console hands it.
class ObservedDBAccess final : public IDBAccess
{
public:
    explicit ObservedDBAccess(std::shared_ptr<IDBAccess> real)
        : m_real(std::move(real))
    {}

    QList<QStringList> batches;
    QStringList cursorQueries;
    // False: the layer's own streaming is bypassed for the read-everything default.
    bool streams = true;

    Tarvo::Result<> SetAccountID(int id) override { return m_real->SetAccountID(id); }
    bool GetConnected() const override { return m_real->GetConnected(); }
    Tarvo::Result<> SetConnected(bool connected) override
    {
        return m_real->SetConnected(connected);
    }
    void SetConnectionString(const QString &text) override { m_real->SetConnectionString(text); }
    TZQChannel GetChannel() const override { return m_real->GetChannel(); }
    QDateTime GetDateTime() override { return m_real->GetDateTime(); }
    void OpenDataSet(DataSet &dataSet, const QString &sql) override
    {
        m_real->OpenDataSet(dataSet, sql);
    }
    std::unique_ptr<RowCursor> OpenCursor(const QString &sql) override
    {
        cursorQueries << sql;
        return streams ? m_real->OpenCursor(sql) : IDBAccess::OpenCursor(sql);
    }
    Tarvo::Result<> ExecuteBatch(const QStringList &list) override
    {
        // The console's record of each run is tested on its own (tst_consolestop).
        if (!list.join(QString()).contains(QLatin1String("T_SYS_ConsoleLog")))
            batches << list;
        return m_real->ExecuteBatch(list);
    }
    Tarvo::Result<> ExecuteInTransaction(const QStringList &list) override
    {
        batches << list;
        return m_real->ExecuteInTransaction(list);
    }
    TAccounts GetAccounts() override { return m_real->GetAccounts(); }
    QVariant GetValue(const QString &sql) override { return m_real->GetValue(sql); }
    QString dateLiteral(const QDate &date) const override { return m_real->dateLiteral(date); }

private:
    std::shared_ptr<IDBAccess> m_real;
};

// The console with the file dialog answered by the test.
class ScriptedConsole final : public TfrmSYS_SQL
{
public:
    using TfrmSYS_SQL::TfrmSYS_SQL;

    QString fileToChoose;
    int filesAsked = 0;

protected:
    QString chooseFile() override
    {
        ++filesAsked;
        return fileToChoose;
    }
};

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text);
}

enum class Focus { Memo, Grid };

} // namespace

Q_DECLARE_METATYPE(Focus)

class tst_SqlConsole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Pure functions.
    void splitScript_data();
    void splitScript();
    void decodeScriptFile_data();
    void decodeScriptFile();
    void compactRowsKeepValues_data();
    void compactRowsKeepValues();
    void compactRowsAcrossPages();

    // The window.
    void windowLayout();
    void runScript();
    void runScriptFailure_data();
    void runScriptFailure();
    void blankMemoSendsNothing_data();
    void blankMemoSendsNothing();
    void queryFillsGrid_data();
    void queryFillsGrid();
    void queryIsSentUnsplit();
    void escapeCloses_data();
    void escapeCloses();
    void openFile_data();
    void openFile();
    void openFileKeepsMemo_data();
    void openFileKeepsMemo();

    // Streaming.
    void gridReadsAsItScrolls();
    void cursorEndsWithModelAndWindow();

private:
    QVariant value(const QString &sql) { return Global().GetDBAccess()->GetValue(sql); }
    QList<RecordingDialogService::Box> &boxes() { return (*m_dialogs)->boxes; }
    // Prepared statements of the connection that are in the middle of returning rows.
    int openReads(const QString &sqlStart);
    void fillNumbers(int rows);
    static void showActive(QWidget &window);
    static QAction *action(const QWidget &window, const char *name)
    {
        return window.findChild<QAction *>(QLatin1String(name));
    }

    std::unique_ptr<AccountSetFixture> m_fixture;
    std::shared_ptr<ObservedDBAccess> m_access;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
};

void tst_SqlConsole::init()
{
    m_fixture = std::make_unique<AccountSetFixture>();
    QString error;
    QVERIFY2(m_fixture->createSales(&error), qPrintable(error));
    const auto real = m_fixture->connect(QStringLiteral("sales"), &error);
    QVERIFY2(real->GetConnected(), qPrintable(error));
    m_access = std::make_shared<ObservedDBAccess>(real);
    Global().SetDBAccess(m_access);
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
}

void tst_SqlConsole::cleanup()
{
    m_dialogs.reset();
    m_access.reset();
    m_fixture.reset();
}

int tst_SqlConsole::openReads(const QString &sqlStart)
{
    return value(QStringLiteral("SELECT COUNT(*) FROM sqlite_stmt WHERE busy AND sql LIKE '%1%'")
                     .arg(sqlStart))
        .toInt();
}

void tst_SqlConsole::fillNumbers(int rows)
{
    // Cross joins of the digits: the rows come from one statement, as fast as SQLite can.
    QString digits = QStringLiteral("CREATE TABLE D (i int);INSERT INTO D VALUES ");
    for (int i = 0; i < 10; ++i)
        digits += QStringLiteral("(%1)%2").arg(i).arg(i < 9 ? QLatin1Char(',') : QLatin1Char(';'));
    QVERIFY(m_access->ExecuteBatch(
        {digits,
         QStringLiteral("CREATE TABLE T (id int PRIMARY KEY, name nvarchar(20))"),
         QStringLiteral(
             "INSERT INTO T SELECT a.i * 10000 + b.i * 1000 + c.i * 100 + d.i * 10 + e.i,"
             " 'row' || (a.i * 10000 + b.i * 1000 + c.i * 100 + d.i * 10 + e.i)"
             " FROM D a, D b, D c, D d, D e WHERE a.i * 10000 < %1")
             .arg(rows)}));
    m_access->batches.clear();
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), rows);
}

void tst_SqlConsole::showActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void tst_SqlConsole::splitScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("batches");

    QTest::newRow("no GO: one batch") << QStringLiteral("SELECT 1\nSELECT 2")
                                      << QStringList{QStringLiteral("\r\nSELECT 1\r\nSELECT 2")};
    QTest::newRow("lines kept as typed")
        << QStringLiteral("  SELECT 1\t \n") << QStringList{QStringLiteral("\r\n  SELECT 1\t ")};
    QTest::newRow("ending in GO: no extra batch")
        << QStringLiteral("SELECT 1\nGO\n") << QStringList{QStringLiteral("\r\nSELECT 1")};
    QTest::newRow("GO in the first line: empty batch")
        << QStringLiteral("GO\nSELECT 1") << QStringList{QString(), QStringLiteral("\r\nSELECT 1")};
    QTest::newRow("two GO in a row: empty batch")
        << QStringLiteral("A\nGO\nGO\nB")
        << QStringList{QStringLiteral("\r\nA"), QString(), QStringLiteral("\r\nB")};
    QTest::newRow("only GO") << QStringLiteral("GO") << QStringList{QString()};
    QTest::newRow("any case, blanks and tabs around")
        << QStringLiteral("A\n go\nB\n\tGo \t\nC\ngO")
        << QStringList{QStringLiteral("\r\nA"), QStringLiteral("\r\nB"), QStringLiteral("\r\nC")};
    QTest::newRow("control characters count as blanks")
        << QStringLiteral("A\n\x1aGO\x1a\nB")
        << QStringList{QStringLiteral("\r\nA"), QStringLiteral("\r\nB")};
    QTest::newRow("GO; does not split")
        << QStringLiteral("A\nGO;\nB") << QStringList{QStringLiteral("\r\nA\r\nGO;\r\nB")};
    QTest::newRow("GO 2 does not split")
        << QStringLiteral("A\nGO 2") << QStringList{QStringLiteral("\r\nA\r\nGO 2")};
    QTest::newRow("GO after a statement does not split")
        << QStringLiteral("SELECT 1 GO") << QStringList{QStringLiteral("\r\nSELECT 1 GO")};
    QTest::newRow("ideographic space is not a blank")
        << QStringLiteral("A\nGO\u3000") << QStringList{QStringLiteral("\r\nA\r\nGO\u3000")};
    QTest::newRow("full-width letters are not GO")
        << QStringLiteral("A\n\uFF27\uFF2F")
        << QStringList{QStringLiteral("\r\nA\r\n\uFF27\uFF2F")};
    QTest::newRow("GO inside a comment splits")
        << QStringLiteral("A\n/*\nGO\n*/")
        << QStringList{QStringLiteral("\r\nA\r\n/*"), QStringLiteral("\r\n*/")};
    QTest::newRow("GO inside a string splits")
        << QStringLiteral("SELECT 'x\nGO\ny'")
        << QStringList{QStringLiteral("\r\nSELECT 'x"), QStringLiteral("\r\ny'")};
    QTest::newRow("blank lines stay in their batch")
        << QStringLiteral("A\n\nB\nGO\n\nC")
        << QStringList{QStringLiteral("\r\nA\r\n\r\nB"), QStringLiteral("\r\n\r\nC")};
    QTest::newRow("blank batch before a GO is passed")
        << QStringLiteral("A\nGO\n  \n\nGO\nB")
        << QStringList{
               QStringLiteral("\r\nA"), QStringLiteral("\r\n  \r\n"), QStringLiteral("\r\nB")};
    QTest::newRow("blank batch at the end is not")
        << QStringLiteral("A\nGO\n \n\t\n\n") << QStringList{QStringLiteral("\r\nA")};
    QTest::newRow("CR LF and CR end lines")
        << QStringLiteral("A\r\nGO\rB\r\n")
        << QStringList{QStringLiteral("\r\nA"), QStringLiteral("\r\nB")};
    QTest::newRow("blank memo: nothing") << QStringLiteral(" \n\t\n") << QStringList();
    QTest::newRow("empty memo: nothing") << QString() << QStringList();
}

void tst_SqlConsole::splitScript()
{
    QFETCH(QString, text);
    QFETCH(QStringList, batches);
    QCOMPARE(::splitScript(text), batches);
}

void tst_SqlConsole::decodeScriptFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString script = QStringLiteral("SELECT N'你好'\r\nGO\r\n");
    QTest::newRow("UTF-8 BOM") << encoded(script, QStringConverter::Utf8) << script;
    QTest::newRow("UTF-16 LE BOM") << encoded(script, QStringConverter::Utf16LE) << script;
    QTest::newRow("UTF-16 BE BOM") << encoded(script, QStringConverter::Utf16BE) << script;
    QTest::newRow("UTF-32 LE BOM") << encoded(script, QStringConverter::Utf32LE) << script;
    QTest::newRow("broken sequence at the end") << QByteArray("\xEF\xBB\xBF"
                                                              "ab\xE4",
                                                              6)
                                                << QStringLiteral("ab\uFFFD");
    QTest::newRow("no BOM, ASCII")
        << QByteArray("SELECT 1\nGO\n") << QStringLiteral("SELECT 1\nGO\n");
    // Without a BOM the system's encoding decides: UTF-8 for Qt 6 on Linux, the ANSI code
    // page on Windows. These bytes are 你好 in GBK and no valid UTF-8.
    const QByteArray ansi("\xC4\xE3\xBA\xC3", 4);
    QTest::newRow("no BOM, system encoding")
        << ansi
        << QString(QStringDecoder(QStringConverter::System, QStringConverter::Flag::Stateless)
                       .decode(ansi));
}

void tst_SqlConsole::decodeScriptFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(::decodeScriptFile(bytes), text);
}

void tst_SqlConsole::compactRowsKeepValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int") << QVariant(-7) << QVariant(qlonglong(-7));
    QTest::newRow("long long") << QVariant(qlonglong(1) << 62) << QVariant(qlonglong(1) << 62);
    QTest::newRow("unsigned") << QVariant(~qulonglong(0)) << QVariant(~qulonglong(0));
    QTest::newRow("double") << QVariant(-0.1) << QVariant(-0.1);
    QTest::newRow("bool") << QVariant(true) << QVariant(true);
    QTest::newRow("text") << QVariant(QStringLiteral("螺丝 M6\u00a0×20"))
                          << QVariant(QStringLiteral("螺丝 M6\u00a0×20"));
    QTest::newRow("empty text is no null")
        << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << QVariant();
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1\xff", 3))
                           << QVariant(QByteArray("\0\1\xff", 3));
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29));
    QTest::newRow("time") << QVariant(QTime(23, 59, 59, 999)) << QVariant(QTime(23, 59, 59, 999));
    const QDateTime local(QDate(2023, 12, 31), QTime(8, 30, 15, 123));
    QTest::newRow("local date and time") << QVariant(local) << QVariant(local);
    const QDateTime utc(QDate(2023, 12, 31), QTime(8, 30), Qt::UTC);
    QTest::newRow("UTC date and time") << QVariant(utc) << QVariant(utc);
    QTest::newRow("other type") << QVariant(QPoint(3, 4)) << QVariant(QPoint(3, 4));
}

void tst_SqlConsole::compactRowsKeepValues()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // The value between others of a different type, so the column holds mixed cells too.
    CompactRows rows(2);
    const QVariant before[] = {QVariant(1), QVariant(QStringLiteral("a"))};
    const QVariant row[] = {value, value};
    rows.appendRow(before);
    rows.appendRow(row);
    rows.appendRow(before);
    for (int column = 0; column < 2; ++column) {
        const QVariant stored = rows.value(1, column);
        QCOMPARE(stored.metaType(), expected.metaType());
        QCOMPARE(stored, expected);
        QCOMPARE(rows.value(0, column), before[column]);
        QCOMPARE(rows.value(2, column), before[column]);
    }
}

void tst_SqlConsole::compactRowsAcrossPages()
{
    // More rows than a page holds, a type change inside a page, and rows handed on in pages.
    const auto cell = [](int row, int column) -> QVariant {
        if (column == 0)
            return row;
        if (row % 7 == 0)
            return {};
        return row > 1500 ? QVariant(row * 0.5) : QVariant(QStringLiteral("第%1行").arg(row));
    };
    CompactRows source(2);
    const int total = 3000;
    for (int row = 0; row < total; ++row) {
        const QVariant values[] = {cell(row, 0), cell(row, 1)};
        source.appendRow(values);
    }
    CompactRows target(2);
    const QVariant first[] = {QVariant(-1), QVariant(QStringLiteral("先"))};
    target.appendRow(first);
    qsizetype moved = 0;
    while (!source.isEmpty())
        moved += source.moveFrontTo(target, 100);
    QCOMPARE(moved, total);
    QCOMPARE(target.rowCount(), total + 1);
    // The target still takes rows after the moved pages.
    const QVariant last[] = {QVariant(-2), QVariant(QStringLiteral("后"))};
    target.appendRow(last);

    QCOMPARE(target.value(0, 1), QVariant(QStringLiteral("先")));
    for (int row = 0; row < total; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QVariant expected = cell(row, column);
            const QVariant stored = target.value(row + 1, column);
            if (expected.isNull())
                QVERIFY2(stored.isNull(), qPrintable(QString::number(row)));
            else
                QCOMPARE(stored.toString(), expected.toString());
        }
    }
    QCOMPARE(target.value(total + 1, 1), QVariant(QStringLiteral("后")));
    QVERIFY(!target.value(total + 2, 0).isValid());
}

void tst_SqlConsole::windowLayout()
{
    TfrmSYS_SQL dialog;
    showActive(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("SQL语句执行"));
    QVERIFY(dialog.isMaximized());
    QVERIFY(
        !(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialog.focusWidget(), dialog.edtSQL());

    // Left to right: 打开, 执行, 查询.
    const auto *bar = dialog.findChild<QToolBar *>(QStringLiteral("RzToolbar1"));
    QVERIFY(bar);
    QStringList order;
    int lastX = -1;
    for (const char *name : {"RzToolButton1", "btnRun", "RzToolButton2"}) {
        const auto *button = bar->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button && button->isVisible(), name);
        QVERIFY(button->x() > lastX);
        lastX = button->x();
        order << button->defaultAction()->text();
    }
    QCOMPARE(order,
             (QStringList{QStringLiteral("打开"), QStringLiteral("执行"), QStringLiteral("查询")}));
    QCOMPARE(dialog.edtSQL()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void tst_SqlConsole::runScript()
{
    TfrmSYS_SQL dialog;
    showActive(dialog);
    const QString script
        = QStringLiteral("CREATE TABLE T_Goods (FID int NOT NULL, FName nvarchar(20) NULL)\n"
                         "go\n"
                         "INSERT INTO T_Goods (FID, FName) VALUES (1, N'螺丝');\n"
                         "INSERT INTO T_Goods (FID, FName) VALUES (2, N'螺母')\n"
                         "  GO  \n"
                         "CREATE TABLE T_Price (FID int, FPrice float)\n"
                         "GO\n"
                         "INSERT INTO T_Price VALUES (2, 0.25)\n");
    dialog.edtSQL()->setPlainText(script);

    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("btnRun")), Qt::LeftButton);

    QVERIFY(boxes().isEmpty());
    QCOMPARE(m_access->batches.size(), 1);
    QCOMPARE(
        m_access->batches.first(),
        (QStringList{
            QStringLiteral("\r\nCREATE TABLE T_Goods (FID int NOT NULL, FName nvarchar(20) NULL)"),
            QStringLiteral("\r\nINSERT INTO T_Goods (FID, FName) VALUES (1, N'螺丝');"
                           "\r\nINSERT INTO T_Goods (FID, FName) VALUES (2, N'螺母')"),
            QStringLiteral("\r\nCREATE TABLE T_Price (FID int, FPrice float)"),
            QStringLiteral("\r\nINSERT INTO T_Price VALUES (2, 0.25)")}));
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_Goods")).toInt(), 2);
    QCOMPARE(value(QStringLiteral("SELECT FName FROM T_Goods WHERE FID = 2")).toString(),
             QStringLiteral("螺母"));
    QCOMPARE(value(QStringLiteral("SELECT FPrice FROM T_Price WHERE FID = 2")).toDouble(), 0.25);
    QCOMPARE(dialog.edtSQL()->toPlainText(), script);
}

void tst_SqlConsole::runScriptFailure_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("firstTableMade");

    QTest::newRow("first batch fails")
        << QStringLiteral("INSERT INTO T_Missing VALUES (1)\nGO\nCREATE TABLE T_After (FID int)")
        << false;
    QTest::newRow("later batch fails, the rest is not run") << QStringLiteral(
        "CREATE TABLE T_Before (FID int)\nGO\nSELEC 1\nGO\nCREATE TABLE T_After (FID int)")
                                                            << true;
}

void tst_SqlConsole::runScriptFailure()
{
    QFETCH(QString, script);
    QFETCH(bool, firstTableMade);
    TfrmSYS_SQL dialog;
    showActive(dialog);
    dialog.edtSQL()->setPlainText(script);

    action(dialog, "actRun")->trigger();

    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes()[0].kind, DialogService::Kind::Error);
    QCOMPARE(boxes()[0].message, QStringLiteral("脚本执行失败！"));
    QCOMPARE(boxes()[0].caption, QStringLiteral("错误"));
    QCOMPARE(dialog.edtSQL()->toPlainText(), script);
    QVERIFY(dialog.isVisible());
    const auto tableCount = [this](const char *name) {
        return value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'")
                         .arg(QLatin1String(name)))
            .toInt();
    };
    QCOMPARE(tableCount("T_Before"), firstTableMade ? 1 : 0);
    QCOMPARE(tableCount("T_After"), 0);
}

void tst_SqlConsole::blankMemoSendsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks, tabs and line breaks") << QStringLiteral("  \n\t\n \r\n");
}

void tst_SqlConsole::blankMemoSendsNothing()
{
    QFETCH(QString, text);
    TfrmSYS_SQL dialog;
    showActive(dialog);
    dialog.edtSQL()->setPlainText(text);

    action(dialog, "actRun")->trigger();

    QVERIFY(m_access->batches.isEmpty());
    QVERIFY(boxes().isEmpty());
}

void tst_SqlConsole::queryFillsGrid_data()
{
    QTest::addColumn<bool>("streams");
    QTest::newRow("streamed from the engine") << true;
    QTest::newRow("read in full (middle tier)") << false;
}

void tst_SqlConsole::queryFillsGrid()
{
    QFETCH(bool, streams);
    m_access->streams = streams;
    QVERIFY(m_access->ExecuteBatch({QStringLiteral(
        "CREATE TABLE T_Goods (FID int, FName nvarchar(20), FPrice float, FNote nvarchar(20) NULL);"
        "INSERT INTO T_Goods VALUES (1, N'螺丝', 0.5, NULL);"
        "INSERT INTO T_Goods VALUES (2, N'Bolt', 12.25, N'');"
        "INSERT INTO T_Goods VALUES (3, N'垫圈', 3, N'备注')")}));
    TfrmSYS_SQL dialog;
    showActive(dialog);
    const QString sql
        = QStringLiteral("SELECT FID, FName, FPrice, FNote\nFROM T_Goods\nORDER BY FID DESC");
    dialog.edtSQL()->setPlainText(sql);
    dialog.edtSQL()->setFocus();

    QTest::keyClick(dialog.edtSQL(), Qt::Key_F5);

    QVERIFY(boxes().isEmpty());
    QCOMPARE(m_access->cursorQueries, QStringList{sql});
    const QAbstractItemModel *grid = dialog.gridSQL()->model();
    QStringList headers;
    for (int column = 0; column < grid->columnCount(); ++column)
        headers << grid->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers,
             (QStringList{QStringLiteral("FID"),
                          QStringLiteral("FName"),
                          QStringLiteral("FPrice"),
                          QStringLiteral("FNote")}));
    QList<QStringList> shown;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column)
            cells << grid->index(row, column).data().toString();
        shown << cells;
    }
    QCOMPARE(shown,
             (QList<QStringList>{
                 {QStringLiteral("3"),
                  QStringLiteral("垫圈"),
                  QStringLiteral("3"),
                  QStringLiteral("备注")},
                 {QStringLiteral("2"), QStringLiteral("Bolt"), QStringLiteral("12.25"), QString()},
                 {QStringLiteral("1"), QStringLiteral("螺丝"), QStringLiteral("0.5"), QString()}}));
    QVERIFY(!grid->index(2, 3).data().isValid()); // null, where row 2's empty text is not
    QVERIFY(grid->index(1, 3).data().isValid());
    QCOMPARE(dialog.edtSQL()->toPlainText(), sql);
}

void tst_SqlConsole::queryIsSentUnsplit()
{
    // Split at GO, the text would be two valid queries; as one text SQLite rejects it.
    TfrmSYS_SQL dialog;
    showActive(dialog);
    const QString sql = QStringLiteral("SELECT 1 AS a\nGO\nSELECT 2 AS b");
    dialog.edtSQL()->setPlainText(sql);
    dialog.edtSQL()->setFocus();

    QTest::keyClick(dialog.edtSQL(), Qt::Key_F5);

    QCOMPARE(m_access->cursorQueries, QStringList{sql});
    QVERIFY(m_access->batches.isEmpty());
    // The engine's reason reached the general error handling, and the window stays.
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(boxes()[0].kind, DialogService::Kind::Error);
    QVERIFY2(boxes()[0].message.contains(QLatin1String("syntax error")),
             qPrintable(boxes()[0].message));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.edtSQL()->toPlainText(), sql);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // And the window still runs the next query.
    dialog.edtSQL()->setPlainText(QStringLiteral("SELECT 2 AS b"));
    QTest::keyClick(dialog.edtSQL(), Qt::Key_F5);
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(dialog.gridSQL()->model()->index(0, 0).data().toInt(), 2);
}

void tst_SqlConsole::escapeCloses_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::newRow("from the memo") << Focus::Memo;
    QTest::newRow("from the grid") << Focus::Grid;
}

void tst_SqlConsole::escapeCloses()
{
    QFETCH(Focus, focus);
    QVERIFY(m_access->ExecuteBatch(
        {QStringLiteral("CREATE TABLE T_One (FID int);INSERT INTO T_One VALUES (1)")}));
    TfrmSYS_SQL dialog;
    dialog.edtSQL()->setPlainText(QStringLiteral("SELECT FID FROM T_One"));
    bool pressed = false;
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        if (!QTest::qWaitForWindowActive(&dialog))
            return;
        dialog.actExecuteExecute();
        QWidget *target
            = focus == Focus::Memo ? static_cast<QWidget *>(dialog.edtSQL()) : dialog.gridSQL();
        target->setFocus();
        dialog.gridSQL()->setCurrentIndex(dialog.gridSQL()->model()->index(0, 0));
        if (QApplication::focusWidget() != target)
            return;
        pressed = true;
        QTest::keyClick(target, Qt::Key_Escape);
    });
    // Should Escape not close it, the test must still end.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(99); });

    QCOMPARE(dialog.exec(), 2);
    QVERIFY(pressed);
}

void tst_SqlConsole::openFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("memo");

    const QString script = QStringLiteral("SELECT N'你好'\r\nGO\r\nSELECT 2\r\n");
    const QString memo = QStringLiteral("SELECT N'你好'\nGO\nSELECT 2\n");
    QTest::newRow("UTF-8 with BOM") << encoded(script, QStringConverter::Utf8) << memo;
    QTest::newRow("UTF-16 LE with BOM") << encoded(script, QStringConverter::Utf16LE) << memo;
    QTest::newRow("no BOM") << QByteArray("SELECT 1\r\nGO\r\n") << QStringLiteral("SELECT 1\nGO\n");
}

void tst_SqlConsole::openFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, memo);
    const QString fileName = m_fixture->appPath() + QStringLiteral("script.SQL");
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    ScriptedConsole dialog;
    showActive(dialog);
    dialog.edtSQL()->setPlainText(QStringLiteral("old text"));
    dialog.fileToChoose = fileName;

    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("RzToolButton1")),
                      Qt::LeftButton);

    QCOMPARE(dialog.filesAsked, 1);
    QCOMPARE(dialog.memoText(), memo);
    QVERIFY(boxes().isEmpty());
}

void tst_SqlConsole::openFileKeepsMemo_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cancelled") << true;
    QTest::newRow("file gone") << false;
}

void tst_SqlConsole::openFileKeepsMemo()
{
    QFETCH(bool, cancelled);
    ScriptedConsole dialog;
    showActive(dialog);
    dialog.edtSQL()->setPlainText(QStringLiteral("SELECT 1"));
    dialog.fileToChoose = cancelled ? QString() : m_fixture->appPath() + QStringLiteral("gone.SQL");

    // Clicked, so that an error goes the way of every event: to the general error handling.
    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("RzToolButton1")),
                      Qt::LeftButton);

    QCOMPARE(dialog.filesAsked, 1);
    QCOMPARE(dialog.memoText(), QStringLiteral("SELECT 1"));
    QCOMPARE(boxes().size(), cancelled ? 0 : 1);
    if (!cancelled)
        QVERIFY(boxes()[0].message.contains(QLatin1String("gone.SQL")));
}

void tst_SqlConsole::gridReadsAsItScrolls()
{
    const int total = 100000;
    fillNumbers(total);
    auto dialog = std::make_unique<TfrmSYS_SQL>();
    RowCursorModel *model = dialog->resultModel();
    dialog->edtSQL()->setPlainText(QStringLiteral("SELECT id, name FROM T ORDER BY id"));
    dialog->actExecuteExecute();

    const int chunk = int(model->chunkRows());
    QCOMPARE(model->rowCount(), chunk);
    QVERIFY(model->canFetchMore({}));
    model->fetchMore({});
    QCOMPARE(model->rowCount(), 2 * chunk);
    QCOMPARE(openReads(QStringLiteral("SELECT id, name FROM T")), 1);
    // The same text run meanwhile gets a statement of its own and leaves the grid's alone.
    QCOMPARE(value(QStringLiteral("SELECT id, name FROM T ORDER BY id")).toInt(), 0);

    // A script on the same connection while the query is open: it runs, and the grid still
    // gets exactly the rows the query had, neither the new ones nor any twice.
    const auto script = m_access->ExecuteBatch(
        {QStringLiteral("INSERT INTO T VALUES (%1, 'new')").arg(total),
         QStringLiteral("UPDATE T SET name = 'changed' WHERE id = %1").arg(total - 1),
         QStringLiteral("CREATE TABLE T_Other (FID int)")});
    QVERIFY2(script, qPrintable(Tarvo::errorOf(script)));
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), total + 1);
    QCOMPARE(model->rowCount(), 2 * chunk);
    while (model->canFetchMore({}))
        model->fetchMore({});
    QCOMPARE(model->rowCount(), total);
    for (int row : {0, chunk - 1, chunk, 2 * chunk, total / 2, total - 1}) {
        QCOMPARE(model->index(row, 0).data().toInt(), row);
        QCOMPARE(model->index(row, 1).data().toString(), QStringLiteral("row%1").arg(row));
    }

    // A new query after an unfinished one.
    dialog->edtSQL()->setPlainText(QStringLiteral("SELECT name, id FROM T ORDER BY id DESC"));
    dialog->actExecuteExecute();
    QCOMPARE(model->rowCount(), chunk);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("new"));
    QVERIFY(boxes().isEmpty());
}

void tst_SqlConsole::cursorEndsWithModelAndWindow()
{
    fillNumbers(10000);
    const QString first = QStringLiteral("SELECT id FROM T");
    const QString second = QStringLiteral("SELECT name FROM T");
    auto dialog = std::make_unique<TfrmSYS_SQL>();
    dialog->edtSQL()->setPlainText(first);
    dialog->actExecuteExecute();
    QCOMPARE(openReads(first), 1);

    // Replacing the result ends the old query.
    dialog->edtSQL()->setPlainText(second);
    dialog->actExecuteExecute();
    QCOMPARE(openReads(first), 0);
    QCOMPARE(openReads(second), 1);

    // With the query still open, a table it reads can be dropped: the script reads it out first.
    const auto dropped = m_access->ExecuteBatch({QStringLiteral("DROP TABLE T")});
    QVERIFY2(dropped, qPrintable(Tarvo::errorOf(dropped)));
    QCOMPARE(openReads(second), 0);
    RowCursorModel *model = dialog->resultModel();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QCOMPARE(model->rowCount(), 10000);

    // Closing the window ends its query.
    QVERIFY(m_access->ExecuteBatch(
        {QStringLiteral("CREATE TABLE T (id int)"),
         QStringLiteral("INSERT INTO T SELECT a.i * 100 + b.i * 10 + c.i FROM D a, D b, D c")}));
    dialog->edtSQL()->setPlainText(first);
    dialog->actExecuteExecute();
    QCOMPARE(openReads(first), 1);
    dialog.reset();
    QCOMPARE(openReads(first), 0);
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_SqlConsole test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sqlconsole.moc"
