// The fixed windows of the shell as the window manager is told about them: the close box alone
// in the window flags and equal minimum and maximum sizes on the native window (WM_NORMAL_HINTS),
// so that nothing offers to minimise, maximise or resize them. On X11 their Motif hints allow
// moving and closing only; tools/desktop-check/run.sh reads them back under openbox.
#include "Installation.h"
#include "RecordingDialogService.h"

#include "ufrmSYS_BaseAccount.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_ROBaseChannel.h"
#include "ufrmSYS_ROBaseLogin.h"

#include "FormManager.h"
#include "Global.h"

#include <QTest>
#include <QWindow>

class tst_FixedWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closeBoxAlone_data();
    void closeBoxAlone();

private:
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
};

void tst_FixedWindows::init()
{
    m_installation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
}

void tst_FixedWindows::cleanup()
{
    m_dialogs.reset();
    m_installation.reset();
}

void tst_FixedWindows::closeBoxAlone_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size"); // empty: as large as its controls need
    QTest::newRow("login") << "TfrmSYS_BaseLogin" << QSize(561, 293);
    QTest::newRow("settings dialog") << "TfrmSYS_BaseAccount" << QSize(444, 258);
    QTest::newRow("password window") << "TZQUserPassFrom" << QSize();
    QTest::newRow("middle-tier login") << "TfrmSYS_ROBaseLogin" << QSize(561, 293);
    QTest::newRow("channel settings") << "TfrmSYS_ROBaseChannel" << QSize(365, 179);
}

void tst_FixedWindows::closeBoxAlone()
{
    QFETCH(QString, window);
    QFETCH(QSize, size);
    std::unique_ptr<QWidget> shown;
    if (window == QLatin1String("TfrmSYS_BaseLogin")) {
        shown = std::make_unique<TfrmSYS_BaseLogin>();
    } else if (window == QLatin1String("TfrmSYS_BaseAccount")) {
        shown = std::make_unique<TfrmSYS_BaseAccount>();
    } else if (window == QLatin1String("TfrmSYS_ROBaseLogin")) {
        shown = std::make_unique<TfrmSYS_ROBaseLogin>(); // no server: nothing to connect to
    } else if (window == QLatin1String("TfrmSYS_ROBaseChannel")) {
        shown = std::make_unique<TfrmSYS_ROBaseChannel>();
    } else {
        Global().Load(Global().GetAppPath() + QStringLiteral("ZQBillCommon.BPL"));
        shown.reset(ZQFormMgr().factory(window)(nullptr));
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    QWindow *native = shown->windowHandle();
    QVERIFY(native);
    const Qt::WindowFlags flags = native->flags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::CustomizeWindowHint); // exactly these buttons, none added by Qt
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(native->minimumSize(), native->maximumSize());
    QCOMPARE(native->minimumSize(), shown->size());
    if (size.isValid())
        QCOMPARE(shown->size(), size);
}

QTEST_MAIN(tst_FixedWindows)
#include "tst_fixedwindows.moc"
