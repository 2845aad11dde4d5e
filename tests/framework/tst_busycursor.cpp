// The program's one busy cursor: guards nest into one hourglass, and no message box of the
// framework is ever shown under it.
#include "RecordingDialogService.h"

#include "BusyCursor.h"
#include "Dialogs.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

using Tarvo::BusyCursor;
using Tarvo::DialogService;

namespace {
// How many override cursors are stacked, found by popping them all (and putting them back).
int overrideDepth()
{
    QList<Qt::CursorShape> shapes;
    while (QGuiApplication::overrideCursor()) {
        shapes.prepend(QGuiApplication::overrideCursor()->shape());
        QGuiApplication::restoreOverrideCursor();
    }
    for (Qt::CursorShape shape : std::as_const(shapes))
        QGuiApplication::setOverrideCursor(shape);
    return int(shapes.size());
}
} // namespace

class tst_BusyCursor : public QObject
{
    Q_OBJECT

private slots:
    void guardsNestIntoOneCursor();
    void noBoxUnderTheBusyCursor_data();
    void noBoxUnderTheBusyCursor();
};

void tst_BusyCursor::guardsNestIntoOneCursor()
{
    QCOMPARE(overrideDepth(), 0);
    {
        const BusyCursor outer;
        QVERIFY(BusyCursor::isShown());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            const BusyCursor inner;
            QCOMPARE(overrideDepth(), 1);
        }
        QCOMPARE(overrideDepth(), 1);
        QVERIFY(BusyCursor::isShown());
    }
    QCOMPARE(overrideDepth(), 0);
    QVERIFY(!BusyCursor::isShown());
}

void tst_BusyCursor::noBoxUnderTheBusyCursor_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("hint") << int(DialogService::Kind::Hint);
    QTest::newRow("question") << int(DialogService::Kind::Query);
    QTest::newRow("error") << int(DialogService::Kind::Error);
}

void tst_BusyCursor::noBoxUnderTheBusyCursor()
{
    QFETCH(int, kind);
    ScopedDialogRecorder boxes;
    {
        const BusyCursor busy;
        const BusyCursor nested;
        switch (DialogService::Kind(kind)) {
        case DialogService::Kind::Hint:
            DlgHint(QStringLiteral("提示文字"));
            break;
        case DialogService::Kind::Query:
            DlgQuery(QStringLiteral("确定吗？"));
            break;
        case DialogService::Kind::Error:
            DlgError(QStringLiteral("出错了"));
            break;
        }
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY(!boxes->boxes[0].underBusyCursor);
        // Back for the work that follows the box.
        QCOMPARE(overrideDepth(), 1);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCOMPARE(overrideDepth(), 0);
}

QTEST_MAIN(tst_BusyCursor)
#include "tst_busycursor.moc"
