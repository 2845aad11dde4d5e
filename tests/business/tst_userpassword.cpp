// "修改密码" (TZQUserPassFrom of "ZQBillCommon.BPL"), created as the main window creates it after
// the login loaded the business packages, driven through its controls on a real account set.
#include "BusinessFixture.h"
#include "WidgetDriver.h"

#include "FormManager.h"
#include "StringCodec.h"
#include "UserStatements.h"

#include <QDialog>
#include <QPointer>

using Tarvo::DialogService;
using Tarvo::StringCodec;

using namespace WidgetDriver;

namespace {
const QString kOld = QStringLiteral("edtOldPass");
const QString kNew = QStringLiteral("edtNewPass");
const QString kConfirm = QStringLiteral("edtConfirmPass");
} // namespace

class tst_UserPassword : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void changesPassword_data();
    void changesPassword();
    void refusesAndKeepsEverything_data();
    void refusesAndKeepsEverything();
    void emptyNewPasswordNeedsConfirmation_data();
    void emptyNewPasswordNeedsConfirmation();
    void cancelChangesNothing();
    void earlierFormOldPassword();
    void masksPasswords();

private:
    // Opens the window as the main window does and fills its three fields.
    QDialog *openAndFill(const QString &oldPassword, const QString &newPassword,
                         const QString &confirmation);
    QVariant storedPassword() const
    {
        return BusinessFixture::value(QStringLiteral("SELECT FSID FROM T_SYS_User WHERE FNumber = '0001'"));
    }
    RecordingDialogService &boxes() const { return **m_boxes; }

    std::unique_ptr<BusinessFixture> m_fixture;
    std::unique_ptr<ScopedDialogRecorder> m_boxes;
    std::unique_ptr<QWidget> m_mainWindow;
};

void tst_UserPassword::init()
{
    m_fixture = std::make_unique<BusinessFixture>();
    QVERIFY2(m_fixture->ready(), qPrintable(m_fixture->error()));
    // The packages the login loads; the window must be there without loading anything else.
    for (const char *package : {"ZQCacheMgr.BPL", "ZQBillCommon.BPL", "ZQBusinessMgr.BPL"})
        Global().Load(Global().GetAppPath() + QLatin1String(package));
    m_boxes = std::make_unique<ScopedDialogRecorder>();
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->show();
}

void tst_UserPassword::cleanup()
{
    m_mainWindow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_boxes.reset();
    m_fixture.reset();
}

QDialog *tst_UserPassword::openAndFill(const QString &oldPassword, const QString &newPassword,
                                       const QString &confirmation)
{
    auto window = qobject_cast<QDialog *>(
        ZQFormMgr().CreateForm(QStringLiteral("TZQUserPassFrom"), m_mainWindow.get(), {}, fsNormal));
    if (!window || !window->isVisible())
        qFatal("the password window did not open");
    typeText(field(window, kOld), oldPassword);
    typeText(field(window, kNew), newPassword);
    typeText(field(window, kConfirm), confirmation);
    return window;
}

void tst_UserPassword::changesPassword_data()
{
    QTest::addColumn<QString>("newPassword");

    QTest::newRow("letters and signs") << QStringLiteral("s3cret!'\"");
    QTest::newRow("Chinese") << QStringLiteral("新密码2024");
    QTest::newRow("the longest the column holds") << QString(173, QLatin1Char('p')); // 255 encoded
}

void tst_UserPassword::changesPassword()
{
    QFETCH(QString, newPassword);

    QPointer<QDialog> window = openAndFill(QStringLiteral("admin"), newPassword, newPassword);
    QCOMPARE(window->windowTitle(), QStringLiteral("修改密码"));
    QCOMPARE(control<QLabel>(window, QStringLiteral("lblUser"))->text(), Global().GetUser().Name);
    click(window, QStringLiteral("btnOK"));

    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("密码已修改。")});
    QCOMPARE(boxes().boxes.first().kind, DialogService::Kind::Hint);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(!window, "the window closes after the change");
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), newPassword));
    QVERIFY(!BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));
}

void tst_UserPassword::refusesAndKeepsEverything_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    const QString wrongOld = QStringLiteral("原密码不正确！");
    const QString mismatch = QStringLiteral("两次输入的新密码不一致！");
    QTest::newRow("wrong old password") << QStringLiteral("admim") << QStringLiteral("n1")
                                        << QStringLiteral("n1") << wrongOld << kOld;
    QTest::newRow("old password left out") << QString() << QStringLiteral("n1")
                                           << QStringLiteral("n1") << wrongOld << kOld;
    QTest::newRow("old password in other case") << QStringLiteral("ADMIN") << QStringLiteral("n1")
                                                << QStringLiteral("n1") << wrongOld << kOld;
    QTest::newRow("repetition differs") << QStringLiteral("admin") << QStringLiteral("n1")
                                        << QStringLiteral("n2") << mismatch << kConfirm;
    QTest::newRow("repetition left out") << QStringLiteral("admin") << QStringLiteral("n1")
                                         << QString() << mismatch << kConfirm;
    QTest::newRow("wrong old password and differing repetition")
        << QStringLiteral("x") << QStringLiteral("n1") << QStringLiteral("n2") << wrongOld << kOld;
    const QString tooLong(174, QLatin1Char('p')); // 256 characters encoded; the column holds 255
    QTest::newRow("too long for the column") << QStringLiteral("admin") << tooLong << tooLong
                                             << QStringLiteral("新密码太长，请换一个短一些的密码。") << kNew;
}

void tst_UserPassword::refusesAndKeepsEverything()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    const QVariant before = storedPassword();
    QDialog *window = openAndFill(oldPassword, newPassword, confirmation);
    click(window, QStringLiteral("btnOK"));

    QCOMPARE(messages(boxes()), QStringList{message});
    QCOMPARE(boxes().boxes.first().kind, DialogService::Kind::Error);
    QVERIFY(window->isVisible());
    QCOMPARE(field(window, kOld)->text(), oldPassword);
    QCOMPARE(field(window, kNew)->text(), newPassword);
    QCOMPARE(field(window, kConfirm)->text(), confirmation);
    QCOMPARE(window->focusWidget(), field(window, focus));
    QCOMPARE(storedPassword(), before);
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));

    // Mending the field and trying again succeeds in the same window.
    if (focus == kOld)
        replaceText(field(window, kOld), QStringLiteral("admin"));
    replaceText(field(window, kNew), QStringLiteral("mended"));
    replaceText(field(window, kConfirm), QStringLiteral("mended"));
    click(window, QStringLiteral("btnOK"));
    QCOMPARE(messages(boxes()).last(), QStringLiteral("密码已修改。"));
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("mended")));
}

void tst_UserPassword::emptyNewPasswordNeedsConfirmation_data()
{
    QTest::addColumn<bool>("confirm");

    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

void tst_UserPassword::emptyNewPasswordNeedsConfirmation()
{
    QFETCH(bool, confirm);

    boxes().answers = {confirm};
    QPointer<QDialog> window = openAndFill(QStringLiteral("admin"), QString(), QString());
    click(window, QStringLiteral("btnOK"));

    QVERIFY(!boxes().boxes.isEmpty());
    QCOMPARE(boxes().boxes.first().kind, DialogService::Kind::Query);
    QVERIFY(boxes().boxes.first().message.contains(QStringLiteral("空密码")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (confirm) {
        QCOMPARE(messages(boxes()).last(), QStringLiteral("密码已修改。"));
        QVERIFY(!window);
        QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QString()));
    } else {
        QCOMPARE(boxes().boxes.size(), 1);
        QVERIFY(window && window->isVisible());
        QCOMPARE(field(window, kOld)->text(), QStringLiteral("admin"));
        QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));
    }
}

void tst_UserPassword::cancelChangesNothing()
{
    QPointer<QDialog> window = openAndFill(QStringLiteral("admin"), QStringLiteral("n1"),
                                           QStringLiteral("n1"));
    click(window, QStringLiteral("btnCancel"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    QVERIFY(boxes().boxes.isEmpty());
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));
}

// A password an earlier version stored: the window takes the old password checked against that
// form, and stores the new one in the present form.
void tst_UserPassword::earlierFormOldPassword()
{
    const StringCodec codec(Global().GetConfiguration().siteKey());
    QVERIFY(BusinessFixture::execute(
        {Tarvo::Sql::Users::updatePasswordStatement(BusinessFixture::userId(QStringLiteral("0001")),
                                                    codec.encodeLegacy(QStringLiteral("admin")))}));
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));

    // One character off, of the same length: refused.
    QDialog *window
        = openAndFill(QStringLiteral("admim"), QStringLiteral("n1"), QStringLiteral("n1"));
    click(window, QStringLiteral("btnOK"));
    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("原密码不正确！")});

    replaceText(field(window, kOld), QStringLiteral("admin"));
    click(window, QStringLiteral("btnOK"));
    QCOMPARE(messages(boxes()).last(), QStringLiteral("密码已修改。"));
    QCOMPARE(StringCodec::formOf(storedPassword().toString()), StringCodec::Form::Current);
    QVERIFY(BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("n1")));
    QVERIFY(!BusinessFixture::canSignIn(QStringLiteral("0001"), QStringLiteral("admin")));
}

void tst_UserPassword::masksPasswords()
{
    QDialog *window = openAndFill(QStringLiteral("admin"), QStringLiteral("新1"), QStringLiteral("x"));
    QCOMPARE(field(window, kOld)->displayText(), QString(5, QChar(0x25CF)));
    QCOMPARE(field(window, kNew)->displayText(), QString(2, QChar(0x25CF)));
    QCOMPARE(field(window, kConfirm)->displayText(), QString(1, QChar(0x25CF)));
}

QTEST_MAIN(tst_UserPassword)
#include "tst_userpassword.moc"
