#include "Dialogs.h"
#include "ErrorHandlingApplication.h"
#include "RecordingDialogService.h"
#include "ZQException.h"

#include <QPushButton>
#include <QTest>

using Tarvo::DialogService;
using Tarvo::ErrorHandlingApplication;
using Tarvo::ZQException;

// An error escaping an event handler is shown to the user, and the window keeps working.
class tst_ErrorHandling : public QObject
{
    Q_OBJECT

private slots:
    void dialogsKeepTheirCaptions();
    void errorFromHandlerIsShownAndWindowStaysUsable_data();
    void errorFromHandlerIsShownAndWindowStaysUsable();
};

void tst_ErrorHandling::dialogsKeepTheirCaptions()
{
    ScopedDialogRecorder dialogs;
    dialogs->answers = {false};
    DlgHint(QStringLiteral("h"));
    QCOMPARE(DlgQuery(QStringLiteral("q")), false);
    DlgError(QStringLiteral("e"));

    QCOMPARE(dialogs->boxes.size(), 3);
    QCOMPARE(dialogs->boxes[0].caption, QStringLiteral("提示"));
    QCOMPARE(dialogs->boxes[0].flags, 64);
    QCOMPARE(dialogs->boxes[1].caption, QStringLiteral("询问"));
    QCOMPARE(dialogs->boxes[1].flags, 0);
    QCOMPARE(dialogs->boxes[2].caption, QStringLiteral("错误"));
    QCOMPARE(dialogs->boxes[2].kind, DialogService::Kind::Error);
}

void tst_ErrorHandling::errorFromHandlerIsShownAndWindowStaysUsable_data()
{
    QTest::addColumn<bool>("standardException");
    QTest::newRow("framework error") << false;
    QTest::newRow("standard exception") << true;
}

void tst_ErrorHandling::errorFromHandlerIsShownAndWindowStaysUsable()
{
    QFETCH(bool, standardException);
    ScopedDialogRecorder dialogs;

    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&] {
        if (++clicks == 1) {
            if (standardException)
                throw std::runtime_error("表不存在");
            throw ZQException(QStringLiteral("表不存在"));
        }
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(dialogs->boxes.size(), 1);
    QCOMPARE(dialogs->boxes[0].kind, DialogService::Kind::Error);
    QCOMPARE(dialogs->boxes[0].message, QStringLiteral("表不存在"));

    // The button still takes clicks: the failed event left no grab or pressed state behind.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(dialogs->boxes.size(), 1);
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_ErrorHandling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorhandling.moc"
