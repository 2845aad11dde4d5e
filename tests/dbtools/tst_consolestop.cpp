// The SQL console's runs on a thread of their own over the real embedded engine: a long query
// is stopped from the window, which stays usable meanwhile; every run leaves its record in the
// account set (operator, computer, start, duration, rows, outcome, text).
#include "AccountSetFixture.h"
#include "RecordingDialogService.h"

#include "ConsoleLogStatements.h"
#include "DataSet.h"
#include "ErrorHandlingApplication.h"
#include "RowCursorModel.h"
#include "Utils.h"
#include "ufrmSYS_SQL.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>

using Tarvo::DataSet;
using Tarvo::DialogService;
using Tarvo::ErrorHandlingApplication;
namespace ConsoleLog = Tarvo::Sql::ConsoleLog;

namespace {

// Counts far beyond what the engine gets through in a minute: it only ends when stopped.
const QString kEndless
    = QStringLiteral("WITH c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 4000000000)\n"
                     "SELECT COUNT(*) AS total FROM c");

enum class Run { Script, Query };

} // namespace

Q_DECLARE_METATYPE(Run)

class tst_ConsoleStop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stopEndsLongQuery();
    void closingStopsTheRun();
    void runsAreRecorded_data();
    void runsAreRecorded();
    void longTextIsCut();
    void gridReadsOnTheRunnersThread();

private:
    // The console's records, newest first.
    DataSet records();
    void trigger(TfrmSYS_SQL &dialog, Run run);
    static bool waitUntilIdle(const TfrmSYS_SQL &dialog, int ms = 20000);
    QList<RecordingDialogService::Box> &boxes() { return (*m_dialogs)->boxes; }

    std::unique_ptr<AccountSetFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
};

void tst_ConsoleStop::init()
{
    m_fixture = std::make_unique<AccountSetFixture>();
    QString error;
    QVERIFY2(m_fixture->createSales(&error), qPrintable(error));
    QVERIFY2(m_fixture->connect(QStringLiteral("sales"), &error)->GetConnected(),
             qPrintable(error));
    Global().GetUser().UserID = 16;
    Global().GetUser().Name = QStringLiteral("李四");
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
}

void tst_ConsoleStop::cleanup()
{
    m_dialogs.reset();
    Global().GetUser() = {};
    m_fixture.reset();
}

DataSet tst_ConsoleStop::records()
{
    DataSet rows;
    Global().GetDBAccess()->OpenDataSet(rows, ConsoleLog::listQuery(100));
    return rows;
}

void tst_ConsoleStop::trigger(TfrmSYS_SQL &dialog, Run run)
{
    const char *name = run == Run::Script ? "actRun" : "actExecute";
    dialog.findChild<QAction *>(QLatin1String(name))->trigger();
}

bool tst_ConsoleStop::waitUntilIdle(const TfrmSYS_SQL &dialog, int ms)
{
    return QTest::qWaitFor([&] { return !dialog.isRunning(); }, ms);
}

void tst_ConsoleStop::stopEndsLongQuery()
{
    TfrmSYS_SQL dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtSQL()->setPlainText(kEndless);
    dialog.edtSQL()->setFocus();
    QTest::keyClick(dialog.edtSQL(), Qt::Key_F5);

    // The query runs elsewhere: the window's own thread is free, the status line counts.
    QVERIFY(dialog.isRunning());
    const auto enabled = [&dialog](const char *name) {
        return dialog.findChild<QAction *>(QLatin1String(name))->isEnabled();
    };
    QVERIFY(!enabled("actRun") && !enabled("actOpen") && !enabled("actExecute"));
    QVERIFY(enabled("actStop"));
    QTRY_VERIFY2_WITH_TIMEOUT(dialog.statusLine()->text().contains(QStringLiteral("秒")),
                              qPrintable(dialog.statusLine()->text()),
                              5000);
    const QString earlier = dialog.statusLine()->text();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.statusLine()->text() != earlier, 5000);
    QVERIFY(dialog.isRunning());
    // The rest of the window works meanwhile: the memo takes typing.
    QTest::keyClicks(dialog.edtSQL(), QStringLiteral(" "));
    QCOMPARE(dialog.memoText(), QLatin1Char(' ') + kEndless);

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("btnStop")), Qt::LeftButton);
    QVERIFY(waitUntilIdle(dialog, 5000));
    qInfo("from 停止 to a usable window: %lld ms", clock.elapsed());

    QVERIFY(enabled("actRun") && enabled("actOpen") && enabled("actExecute"));
    QVERIFY(!enabled("actStop"));
    QVERIFY2(dialog.statusLine()->text().startsWith(QStringLiteral("已停止")),
             qPrintable(dialog.statusLine()->text()));
    QVERIFY(boxes().isEmpty());
    QCOMPARE(dialog.resultModel()->rowCount(), 0);
    const DataSet logged = records();
    QCOMPARE(logged.rowCount(), 1);
    QCOMPARE(logged.value(0, 6).toString(), QStringLiteral("已停止"));
    QCOMPARE(logged.value(0, 9).toString(), kEndless);

    // The next run gets a connection of its own again and is not stopped by the last stop.
    dialog.edtSQL()->setPlainText(QStringLiteral("SELECT 41 + 1 AS answer"));
    QTest::keyClick(dialog.edtSQL(), Qt::Key_F5);
    QVERIFY(waitUntilIdle(dialog));
    QVERIFY(boxes().isEmpty());
    QCOMPARE(dialog.resultModel()->index(0, 0).data().toInt(), 42);
    QCOMPARE(records().value(0, 6).toString(), QStringLiteral("完成"));
}

void tst_ConsoleStop::closingStopsTheRun()
{
    TfrmSYS_SQL dialog;
    dialog.show();
    dialog.edtSQL()->setPlainText(kEndless);
    trigger(dialog, Run::Script);
    QTest::qWait(200);
    QVERIFY(dialog.isRunning());

    QTest::keyClick(dialog.edtSQL(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 5000);
    QVERIFY(!dialog.isRunning());
    QCOMPARE(dialog.result(), 2);
    QVERIFY(boxes().isEmpty());
    QCOMPARE(records().value(0, 6).toString(), QStringLiteral("已停止"));
    QCOMPARE(records().value(0, 8).toString(), QStringLiteral("执行"));
}

void tst_ConsoleStop::runsAreRecorded_data()
{
    QTest::addColumn<Run>("run");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QVariant>("rows");
    QTest::addColumn<QString>("error"); // a part of the stored error; empty: none stored
    QTest::addColumn<QString>("box");

    QTest::newRow("query read to its end")
        << Run::Query << QStringLiteral("SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 3")
        << QStringLiteral("完成") << QVariant(3) << QString() << QString();
    QTest::newRow("script with two batches")
        << Run::Script
        << QStringLiteral("CREATE TABLE T_X (FID int)\nGO\nINSERT INTO T_X VALUES (N'%1')")
        << QStringLiteral("完成") << QVariant() << QString() << QString();
    QTest::newRow("script that fails")
        << Run::Script << QStringLiteral("SELEC 1") << QStringLiteral("失败") << QVariant()
        << QStringLiteral("syntax error") << QStringLiteral("脚本执行失败！");
    QTest::newRow("query that fails")
        << Run::Query << QStringLiteral("SELECT * FROM T_Missing") << QStringLiteral("失败")
        << QVariant() << QStringLiteral("T_Missing") << QStringLiteral("T_Missing");
}

void tst_ConsoleStop::runsAreRecorded()
{
    QFETCH(Run, run);
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(QVariant, rows);
    QFETCH(QString, error);
    QFETCH(QString, box);
    const QDateTime before = Global().GetDBAccess()->GetDateTime();
    TfrmSYS_SQL dialog;
    dialog.show();
    dialog.edtSQL()->setPlainText(text);

    trigger(dialog, run);
    QVERIFY(waitUntilIdle(dialog));

    if (box.isEmpty()) {
        QVERIFY(boxes().isEmpty());
    } else {
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes()[0].message.contains(box), qPrintable(boxes()[0].message));
    }
    QVERIFY(dialog.statusLine()->text().startsWith(outcome));
    const DataSet logged = records();
    QCOMPARE(logged.rowCount(), 1);
    QCOMPARE(logged.value(0, 0).toInt(), 16);
    QCOMPARE(logged.value(0, 1).toString(), QStringLiteral("李四"));
    QCOMPARE(logged.value(0, 2).toString(), GetComputer());
    const QDateTime start = QDateTime::fromString(logged.value(0, 3).toString(),
                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY2(start.isValid(), qPrintable(logged.value(0, 3).toString()));
    QVERIFY2(qAbs(before.msecsTo(start)) < 5000, qPrintable(start.toString(Qt::ISODateWithMs)));
    QVERIFY(logged.value(0, 4).toLongLong() >= 0);
    QCOMPARE(logged.value(0, 5).isNull(), rows.isNull());
    if (!rows.isNull())
        QCOMPARE(logged.value(0, 5).toLongLong(), rows.toLongLong());
    QCOMPARE(logged.value(0, 6).toString(), outcome);
    QCOMPARE(logged.value(0, 7).isNull(), error.isEmpty());
    QVERIFY2(logged.value(0, 7).toString().contains(error),
             qPrintable(logged.value(0, 7).toString()));
    QCOMPARE(logged.value(0, 8).toString(),
             run == Run::Script ? QStringLiteral("执行") : QStringLiteral("查询"));
    QCOMPARE(logged.value(0, 9).toString(), text);
}

void tst_ConsoleStop::longTextIsCut()
{
    // Past the limit by a character that takes two UTF-16 units: the pair is not split.
    QString text = QStringLiteral("SELECT 1 AS a -- ")
                       .append(QString(ConsoleLog::TextLimit - 18, QLatin1Char('x')));
    text += QString::fromUcs4(U"𠀋𠀋");
    QCOMPARE(text.size(), ConsoleLog::TextLimit + 3);
    TfrmSYS_SQL dialog;
    dialog.show();
    dialog.edtSQL()->setPlainText(text);
    trigger(dialog, Run::Query);
    QVERIFY(waitUntilIdle(dialog));
    QVERIFY(boxes().isEmpty());

    const QString stored = records().value(0, 9).toString();
    QCOMPARE(stored.size(), ConsoleLog::TextLimit - 1);
    QCOMPARE(stored, text.left(ConsoleLog::TextLimit - 1));
}

void tst_ConsoleStop::gridReadsOnTheRunnersThread()
{
    const int total = 5000;
    TfrmSYS_SQL dialog;
    dialog.show();
    dialog.edtSQL()->setPlainText(
        QStringLiteral("WITH c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < %1)\n"
                       "SELECT n, 'row' || n AS name FROM c")
            .arg(total - 1));
    trigger(dialog, Run::Query);
    QVERIFY(waitUntilIdle(dialog));
    QVERIFY(boxes().isEmpty());

    Tarvo::RowCursorModel *model = dialog.resultModel();
    QCOMPARE(model->rowCount(), int(model->chunkRows()));
    QVERIFY(model->hasOpenCursor());
    // Not read to its end: how many rows it has is not known, and not recorded.
    QVERIFY(records().value(0, 5).isNull());
    while (model->canFetchMore({}))
        model->fetchMore({});
    QCOMPARE(model->rowCount(), total);
    for (int row : {0, 255, 256, total - 1}) {
        QCOMPARE(model->index(row, 0).data().toInt(), row);
        QCOMPARE(model->index(row, 1).data().toString(), QStringLiteral("row%1").arg(row));
    }
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_ConsoleStop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_consolestop.moc"
