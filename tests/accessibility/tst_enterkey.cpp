// Enter in every window of the shell and the packages, pressed where the keyboard focus is, in
// the program's application object: on a focused button it presses that button and no other;
// in an edit it presses the window's default button, where the window has one (the logins' and
// the channel settings' OK), and does nothing where it has none.
#include "../business/BusinessFixture.h"
#include "../midtier/MidTierFixture.h"
#include "RecordingDialogService.h"

#include "uMain.h"
#include "ufrmSYS_BaseAccount.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_CheckInfo.h"
#include "ufrmSYS_ROBaseChannel.h"
#include "ufrmSYS_ROBaseLogin.h"
#include "ufrmSYS_SQL.h"

#include "ErrorHandlingApplication.h"
#include "FormManager.h"
#include "Global.h"
#include "ZQConfiguration.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using Tarvo::ErrorHandlingApplication;

namespace {

bool isMiddleTier(const QString &window)
{
    return window.startsWith(QLatin1String("TfrmSYS_RO"));
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The buttons a user can reach with Tab and press.
QList<QAbstractButton *> pressableButtons(const QWidget *window)
{
    QList<QAbstractButton *> buttons;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const bool kind
            = qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button);
        if (kind && !button->objectName().isEmpty() && button->isVisibleTo(window)
            && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus))
            buttons << button;
    }
    return buttons;
}

// Closes, and names, every modal window that a button opens while Enter is handled.
class ModalWindows
{
public:
    explicit ModalWindows(const QWidget *window)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, window] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == window)
                return;
            opened << QString::fromLatin1(modal->metaObject()->className());
            if (auto dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_timer.start();
    }

    QStringList opened;

private:
    QTimer m_timer;
};

} // namespace

class tst_EnterKey : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void focusedButtonTakesEnter_data();
    void focusedButtonTakesEnter();
    void effectOfEnter_data();
    void effectOfEnter();

private:
    // A fresh installation for `window`, then the window shown and active.
    QWidget *open(const QString &window);
    // Enter where the focus is, on `control` of `window`; what happened, in order: the buttons
    // pressed, the boxes shown, the modal windows opened, the window closed and its result.
    QStringList pressEnterOn(QWidget *window, const QString &control);

    std::unique_ptr<BusinessFixture> m_business;
    std::unique_ptr<MidTierFixture> m_midTier;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    QPointer<QWidget> m_window;
};

void tst_EnterKey::cleanup()
{
    delete m_window.data();
    m_dialogs.reset();
    m_business.reset();
    m_midTier.reset();
}

QWidget *tst_EnterKey::open(const QString &row)
{
    // "Class#N": the window with its page N in front (a button on a page behind is not shown,
    // so it takes no Enter until its page is chosen).
    const qsizetype hash = row.indexOf(QLatin1Char('#'));
    const QString window = hash < 0 ? row : row.left(hash);
    const int page = hash < 0 ? -1 : row.mid(hash + 1).toInt();
    delete m_window.data();
    if (isMiddleTier(window) && !m_midTier) {
        m_midTier = std::make_unique<MidTierFixture>();
        // Ports of our own: nothing answers the patch check or the notices.
        Global().GetConfiguration().SetNodeValue(QStringLiteral("PatchPort"),
                                                 QString::number(freePort()));
        Global().GetConfiguration().SetNodeValue(QStringLiteral("UserPort"),
                                                 QString::number(freePort()));
    } else if (!isMiddleTier(window) && !m_business) {
        m_business = std::make_unique<BusinessFixture>();
        if (!m_business->ready())
            qFatal("%s", qPrintable(m_business->error()));
        for (const char *package : {"ZQBillCommon.BPL",
                                    "ZQBusinessMgr.BPL",
                                    "ZQSYS_Console.bpl",
                                    "ZQSYS_AccountMgr.bpl",
                                    "ZQNavTrading.BPL"})
            Global().Load(Global().GetAppPath() + QLatin1String(package));
    }
    if (!m_dialogs) {
        m_dialogs = std::make_unique<ScopedDialogRecorder>();
        // Questions are answered No: a button's effect shows in its question.
        (*m_dialogs)->answers = QList<bool>(20, false);
    }

    QWidget *created = nullptr;
    if (window == QLatin1String("TfrmSYS_BaseLogin")) {
        created = new TfrmSYS_BaseLogin;
    } else if (window == QLatin1String("TfrmSYS_BaseAccount")) {
        created = new TfrmSYS_BaseAccount;
    } else if (window == QLatin1String("TfrmSYS_ROBaseLogin")) {
        created = new TfrmSYS_ROBaseLogin;
    } else if (window == QLatin1String("TfrmSYS_ROBaseChannel")) {
        created = new TfrmSYS_ROBaseChannel;
    } else if (window == QLatin1String("TfrmSYS_SQL")) {
        created = new TfrmSYS_SQL;
    } else if (window == QLatin1String("TfrmMain")) {
        created = new TfrmMain;
    } else if (window == QLatin1String("TfrmSYS_CheckInfo")) {
        created = new TfrmSYS_CheckInfo;
    } else {
        // The packages' windows, made by their registered class with the parameters the shell
        // gives them.
        const auto factory = ZQFormMgr().factory(window);
        if (!factory)
            qFatal("%s is not registered", qPrintable(window));
        created = factory(nullptr);
        if (window == QLatin1String("TfrmBill_SalesOrder"))
            created->setProperty("BillID", 2001);
        if (window == QLatin1String("TfrmSYS_Console")) {
            created->setProperty("UserID", Global().GetUser().UserID);
            // A user chosen, so that the buttons that act on one can be pressed.
            auto users = created->findChild<QTreeWidget *>(QStringLiteral("tvUsers"));
            users->setCurrentItem(users->topLevelItem(0));
        }
    }
    if (page >= 0) {
        auto pages = created->findChild<QTabWidget *>(QStringLiteral("pcPages"));
        if (!pages || page >= pages->count())
            qFatal("%s has no page %d", qPrintable(window), page);
        pages->setCurrentIndex(page);
    }
    m_window = created;
    created->show();
    created->activateWindow();
    if (!QTest::qWaitForWindowActive(created))
        qFatal("%s does not become active", qPrintable(window));
    return created;
}

QStringList tst_EnterKey::pressEnterOn(QWidget *window, const QString &control)
{
    auto target = window->findChild<QWidget *>(control);
    if (!target)
        return {QStringLiteral("no control ") + control};
    target->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([target] { return target->hasFocus(); }))
        return {control + QStringLiteral(" takes no focus")};

    QList<std::pair<QString, std::shared_ptr<QSignalSpy>>> spies;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        spies.append({button->objectName(),
                      std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked)});
    const qsizetype boxesBefore = (*m_dialogs)->boxes.size();
    const QPointer<QWidget> guard(window);
    ModalWindows modal(window);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::qWait(20); // a modal window opened later than the key

    QStringList happened;
    for (const auto &[name, spy] : std::as_const(spies)) {
        if (!spy->isEmpty())
            happened << QStringLiteral("pressed %1 %2 time(s)").arg(name).arg(spy->count());
    }
    for (qsizetype i = boxesBefore; i < (*m_dialogs)->boxes.size(); ++i)
        happened << QStringLiteral("box ") + (*m_dialogs)->boxes.at(i).message;
    for (const QString &opened : std::as_const(modal.opened))
        happened << QStringLiteral("opened ") + opened;
    if (!guard || !guard->isVisible()) {
        const auto dialog = qobject_cast<QDialog *>(guard.data());
        happened << (dialog ? QStringLiteral("closed with %1").arg(dialog->result())
                            : QStringLiteral("closed"));
    }
    return happened;
}

// Every button of every window, each pressed with Enter in a window of its own: exactly that
// button is pressed, once. The windows without buttons are listed too, so that a button added
// to one of them is not left out.
void tst_EnterKey::focusedButtonTakesEnter_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("buttons");
    const auto row = [](const char *window, const QStringList &buttons) {
        QTest::newRow(window) << QString::fromLatin1(window) << buttons;
    };
    row("TfrmSYS_BaseLogin", {"btnCreate", "btnAcctMgr", "btnLogin", "btnCancel"});
    row("TfrmSYS_ROBaseLogin", {"btnLogin", "btnCancel"});
    row("TfrmSYS_ROBaseChannel", {"btnLogin", "btnCancel"});
    row("TfrmSYS_BaseAccount", {"btnOK", "btnExit"});
    row("TfrmSYS_SQL", {"RzToolButton1", "btnRun", "RzToolButton2"});
    row("TfrmSYS_AccountMgr", {"btnRename", "btnDelete", "btnRefresh", "btnClose"});
    row("TfrmSYS_AccountWizard", {"btnOK", "btnCancel"});
    row("TZQUserPassFrom", {"btnOK", "btnCancel"});
    row("TfrmSYS_AccountOption", {"btnSave", "btnReload", "btnClose"});
    row("TfrmSYS_AutoWarning", {"btnRefresh", "btnClose"});
    // The signed-in user is an administrator: the window has the pages of the SQL console's
    // runs and of who is signed in beside the users' page.
    row("TfrmSYS_Console", {"btnDelete", "btnRefresh", "btnAdd", "btnResetPassword", "btnClose"});
    row("TfrmSYS_Console#1", {"btnConsoleLogRefresh", "btnClose"});
    row("TfrmSYS_Console#2", {"btnRefreshOnline", "btnClose"});
    row("TfrmMain", {});
    row("TZQNavigationFrom", {});
    row("TfrmBill_SalesOrder", {});
    row("TfrmSYS_CheckInfo", {});
}

void tst_EnterKey::focusedButtonTakesEnter()
{
    QFETCH(QString, window);
    QFETCH(QStringList, buttons);

    QStringList found;
    for (const QAbstractButton *button : pressableButtons(open(window)))
        found << button->objectName();
    found.sort();
    QStringList expected = buttons;
    expected.sort();
    QCOMPARE(found.join(QLatin1String(", ")), expected.join(QLatin1String(", ")));

    for (const QString &button : std::as_const(buttons)) {
        const QStringList happened = pressEnterOn(open(window), button);
        const QString pressed = QStringLiteral("pressed %1 1 time(s)").arg(button);
        QVERIFY2(happened.contains(pressed),
                 qPrintable(button + QLatin1String(": ") + happened.join(QLatin1String("; "))));
        QVERIFY2(happened.filter(QStringLiteral("pressed ")).size() == 1,
                 qPrintable(button + QLatin1String(": ") + happened.join(QLatin1String("; "))));
    }
}

// What Enter does in the windows that have a default button, and in the settings dialog, which
// has none: on each button that button's work and not OK's, in an edit OK's work (or nothing).
void tst_EnterKey::effectOfEnter_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("happened");

    const QString wrongPassword = QStringLiteral("box 用户名称或密码不正确，请重新输入！");
    QTest::newRow("login: 新建账套")
        << "TfrmSYS_BaseLogin"
        << "btnCreate"
        << QStringList{"pressed btnCreate 1 time(s)", "opened TfrmSYS_AccountWizard"};
    QTest::newRow("login: 账套管理")
        << "TfrmSYS_BaseLogin"
        << "btnAcctMgr" << QStringList{"pressed btnAcctMgr 1 time(s)", "opened TfrmSYS_AccountMgr"};
    QTest::newRow("login: 确定") << "TfrmSYS_BaseLogin"
                                 << "btnLogin"
                                 << QStringList{"pressed btnLogin 1 time(s)", wrongPassword};
    QTest::newRow("login: 取消") << "TfrmSYS_BaseLogin"
                                 << "btnCancel"
                                 << QStringList{"pressed btnCancel 1 time(s)", "closed with 2"};
    QTest::newRow("login: password")
        << "TfrmSYS_BaseLogin"
        << "edtFPassWord" << QStringList{"pressed btnLogin 1 time(s)", wrongPassword};

    const QString noAccountSet = QStringLiteral("box 账套不能为空，请选择！");
    QTest::newRow("middle-tier login: 确定")
        << "TfrmSYS_ROBaseLogin"
        << "btnLogin" << QStringList{"pressed btnLogin 1 time(s)", noAccountSet};
    QTest::newRow("middle-tier login: 取消")
        << "TfrmSYS_ROBaseLogin"
        << "btnCancel" << QStringList{"pressed btnCancel 1 time(s)", "closed with 2"};
    QTest::newRow("middle-tier login: password")
        << "TfrmSYS_ROBaseLogin"
        << "edtFPassWord" << QStringList{"pressed btnLogin 1 time(s)", noAccountSet};

    // The host is changed to "srv2" before Enter: OK stores it and reconnects, Cancel neither.
    const QString stored = QStringLiteral("stored Host=srv2;Port=8095;Organ=HQ;OrganPass=secret");
    const QString reconnected = QStringLiteral(
        "server SetConnected(false), SetConnectionString(Host=srv2;Port=8095;Organ=HQ;"
        "OrganPass=secret), SetConnected(true)");
    QTest::newRow("channel: 确定")
        << "TfrmSYS_ROBaseChannel"
        << "btnLogin"
        << QStringList{"pressed btnLogin 1 time(s)", "closed with 1", stored, reconnected};
    QTest::newRow("channel: 取消")
        << "TfrmSYS_ROBaseChannel"
        << "btnCancel" << QStringList{"pressed btnCancel 1 time(s)", "closed with 2"};
    QTest::newRow("channel: pass")
        << "TfrmSYS_ROBaseChannel"
        << "edtPass"
        << QStringList{"pressed btnLogin 1 time(s)", "closed with 1", stored, reconnected};

    QTest::newRow("settings: 确定")
        << "TfrmSYS_BaseAccount"
        << "btnOK" << QStringList{"pressed btnOK 1 time(s)", "closed with 1"};
    QTest::newRow("settings: 取消")
        << "TfrmSYS_BaseAccount"
        << "btnExit" << QStringList{"pressed btnExit 1 time(s)", "closed with 2"};
    QTest::newRow("settings: password, no default button") << "TfrmSYS_BaseAccount"
                                                           << "edtFPassWord" << QStringList{};
}

void tst_EnterKey::effectOfEnter()
{
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(QStringList, happened);

    QWidget *shown = open(window);
    TZQConfiguration &configuration = Global().GetConfiguration();
    const QString channelBefore = configuration.GetConStr();
    if (window == QLatin1String("TfrmSYS_BaseLogin")) {
        shown->findChild<QComboBox *>(QStringLiteral("cbbList"))->setCurrentIndex(0);
        shown->findChild<QLineEdit *>(QStringLiteral("edtFPassWord"))
            ->setText(QStringLiteral("wrong"));
    } else if (window == QLatin1String("TfrmSYS_ROBaseChannel")) {
        shown->findChild<QComboBox *>(QStringLiteral("cmbHost"))
            ->setEditText(QStringLiteral("srv2"));
        m_midTier->server->calls.clear();
    }

    QStringList observed = pressEnterOn(shown, focus);
    if (window == QLatin1String("TfrmSYS_ROBaseChannel")) {
        if (configuration.GetConStr() != channelBefore)
            observed << QStringLiteral("stored ") + configuration.GetConStr();
        if (!m_midTier->server->calls.isEmpty())
            observed << QStringLiteral("server ")
                            + m_midTier->server->calls.join(QLatin1String(", "));
    }
    QCOMPARE(observed, happened);
}

int main(int argc, char *argv[])
{
    // The program's application object: the rule for Enter is the program's.
    ErrorHandlingApplication app(argc, argv);
    tst_EnterKey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enterkey.moc"
