#include "Robot.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <qt_windows.h>

#include <cstdlib>

namespace Tarvo::WineTest {

namespace {

QWidget *visibleTopLevel(const char *objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
            return widget;
    }
    return nullptr;
}

// The login window of either connect mode: direct or through the application server.
QWidget *visibleLogin()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()
            && (widget->inherits("TfrmSYS_BaseLogin") || widget->inherits("TfrmSYS_ROBaseLogin")))
            return widget;
    }
    return nullptr;
}

QMessageBox *visibleMessageBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Acts from the event loop, not from inside a tick: what the action starts may run a modal
// loop, in which the robot's timer must keep ticking.
template<typename Action> void later(QObject *context, Action action)
{
    QTimer::singleShot(0, context, action);
}

void click(QWidget *button)
{
    later(button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Types `text` as a person does: ASCII on the keyboard, Chinese through the input method, which
// hands the program each finished character.
void type(QWidget *widget, const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, char(character.unicode()));
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(character));
            QApplication::sendEvent(widget, &event);
        }
    }
}

QString paneText(QWidget *main, const char *name)
{
    const QLabel *pane = main->findChild<QLabel *>(QLatin1String(name));
    return pane ? pane->text().trimmed() : QString();
}

} // namespace

Robot::Robot()
    : m_reportFile(qEnvironmentVariable("TARVO_ROBOT_REPORT"))
    , m_deadline(120000)
{
    // The program started again by its own scenario plays the second part: after the operator
    // change it only looks at the login window; after the upgrade it signs in and leaves.
    m_scenario = qEnvironmentVariable("TARVO_ROBOT");
    QFile earlier(m_reportFile);
    const QByteArray reported
        = earlier.open(QIODevice::ReadOnly) ? earlier.readAll() : QByteArray();
    if (m_scenario == QLatin1String("operator") && reported.contains("operator: restarting"))
        m_scenario = QStringLiteral("restarted");
    else if (m_scenario == QLatin1String("upgrade")
             && reported.contains("end: version label clicked"))
        m_scenario = QStringLiteral("upgraded");
    connect(&m_timer, &QTimer::timeout, this, &Robot::tick);
    m_timer.start(100);
    report(QStringLiteral("start"), m_scenario);
}

void Robot::tick()
{
    if (m_deadline.hasExpired())
        giveUp(QStringLiteral("nothing happened in time"));
    if (m_settle > 0) {
        --m_settle;
        return;
    }
    if (QMessageBox *box = visibleMessageBox()) {
        onMessageBox(box);
        return;
    }
    switch (m_step) {
    case Step::Login:
        if (QWidget *login = visibleLogin())
            onLogin(login);
        break;
    case Step::MainWindow:
        if (QWidget *main = visibleTopLevel("TfrmMain"))
            onMainWindow(main);
        break;
    case Step::Console:
        if (QWidget *console = QApplication::activeModalWidget();
            console && console->objectName() == QLatin1String("TfrmSYS_SQL")) {
            onConsole(console);
        }
        break;
    case Step::ConsoleRows:
        if (QWidget *console = QApplication::activeModalWidget())
            onConsoleRows(console);
        break;
    case Step::ConsoleClosed:
        if (!QApplication::activeModalWidget()) {
            report(QStringLiteral("console"), QStringLiteral("closed"));
            QWidget *main = visibleTopLevel("TfrmMain");
            QAction *exit = main ? main->findChild<QAction *>(QStringLiteral("X1")) : nullptr;
            if (!exit)
                giveUp(QStringLiteral("no menu item X1"));
            m_step = Step::Question;
            later(exit, [exit] { exit->trigger(); });
        }
        break;
    case Step::SignIn:
    case Step::Question:
    case Step::ErrorBox:
    case Step::Hint:
    case Step::Done:
        break;
    }
}

void Robot::onLogin(QWidget *login)
{
    auto list = login->findChild<QComboBox *>(QStringLiteral("cbbList"));
    if (!list)
        giveUp(QStringLiteral("no account-set list"));
    if (list->count() == 0 || firstLook(login))
        return; // the list is filled once the window is shown

    if (m_scenario == QLatin1String("restarted")) {
        report(QStringLiteral("restarted"),
               QDir::toNativeSeparators(QApplication::applicationFilePath()));
        m_step = Step::Done;
        auto cancel = login->findChild<QPushButton *>(QStringLiteral("btnCancel"));
        if (!cancel)
            giveUp(QStringLiteral("no cancel button"));
        report(QStringLiteral("end"), QStringLiteral("login cancelled"));
        click(cancel);
        return;
    }

    // Through the application server the version its patch service announces shows beside the
    // list once the check is over.
    const auto version = login->findChild<QLabel *>(QStringLiteral("lblVersion"));
    if ((m_scenario == QLatin1String("upgrade") || m_scenario == QLatin1String("upgraded"))
        && (!version || version->text().isEmpty()))
        return;

    report(QStringLiteral("login"), login->windowTitle());
    for (int i = 0; i < list->count(); ++i)
        report(QStringLiteral("account"), list->itemText(i));
    if (version)
        report(QStringLiteral("version"), version->text());
    photograph(login, QStringLiteral("windows-login.png"));

    const QString account = qEnvironmentVariable("TARVO_ROBOT_ACCOUNT");
    const int index = list->findText(account, Qt::MatchContains);
    if (index < 0)
        giveUp(QStringLiteral("no account set “%1” in the list").arg(account));
    list->setCurrentIndex(index);
    auto user = login->findChild<QLineEdit *>(QStringLiteral("edtFUser"));
    auto password = login->findChild<QLineEdit *>(QStringLiteral("edtFPassWord"));
    auto signIn = login->findChild<QPushButton *>(QStringLiteral("btnLogin"));
    if (!user || !password || !signIn)
        giveUp(QStringLiteral("the login window lacks a control"));
    user->clear();
    type(user, qEnvironmentVariable("TARVO_ROBOT_USER"));
    password->clear();
    type(password, qEnvironmentVariable("TARVO_ROBOT_PASSWORD"));
    report(QStringLiteral("signing-in"), list->currentText());
    m_step = m_scenario == QLatin1String("signin")    ? Step::ErrorBox
             : m_scenario == QLatin1String("upgrade") ? Step::Hint
                                                      : Step::MainWindow;
    click(signIn);
}

void Robot::onMainWindow(QWidget *main)
{
    if (firstLook(main))
        return;
    report(QStringLiteral("main"), main->windowTitle());
    report(QStringLiteral("status"),
           paneText(main, "rzstspnAccount") + QLatin1Char('|') + paneText(main, "rzstspnUser"));
    report(QStringLiteral("version-pane"), paneText(main, "rzstspnVersion"));
    photograph(main, QStringLiteral("windows-main-window.png"));

    if (m_scenario == QLatin1String("upgraded")) {
        QAction *exit = main->findChild<QAction *>(QStringLiteral("X1"));
        if (!exit)
            giveUp(QStringLiteral("no menu item X1"));
        m_step = Step::Question;
        later(exit, [exit] { exit->trigger(); });
        return;
    }

    if (m_scenario == QLatin1String("operator")) {
        QAction *change = main->findChild<QAction *>(QStringLiteral("N8"));
        if (!change)
            giveUp(QStringLiteral("no menu item N8"));
        m_step = Step::Question;
        later(change, [change] { change->trigger(); });
        return;
    }
    // The hidden key sequence of the SQL console: Alt+S, then Alt+L, typed into the active
    // main window.
    m_step = Step::Console;
    main->activateWindow();
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : main;
    later(target, [target] {
        QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(target, Qt::Key_L, Qt::AltModifier);
    });
}

void Robot::onConsole(QWidget *console)
{
    auto editor = console->findChild<QPlainTextEdit *>(QStringLiteral("edtSQL"));
    if (!editor)
        giveUp(QStringLiteral("no SQL editor in the console"));
    report(QStringLiteral("console"), console->windowTitle());
    editor->setFocus();
    type(editor, qEnvironmentVariable("TARVO_ROBOT_QUERY"));
    m_step = Step::ConsoleRows;
    later(editor, [editor] { QTest::keyClick(editor, Qt::Key_F5); });
}

void Robot::onConsoleRows(QWidget *console)
{
    auto grid = console->findChild<QTableView *>(QStringLiteral("gridSQL"));
    const QAbstractItemModel *model = grid ? grid->model() : nullptr;
    if (!model || model->rowCount() == 0)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList values;
        for (int column = 0; column < model->columnCount(); ++column)
            values << model->index(row, column).data().toString();
        report(QStringLiteral("row"), values.join(QLatin1Char('|')));
    }
    m_step = Step::ConsoleClosed;
    // Escape closes the console.
    later(console, [console] { QTest::keyClick(console, Qt::Key_Escape); });
}

void Robot::onMessageBox(QMessageBox *box)
{
    switch (m_step) {
    case Step::Question:
        report(QStringLiteral("question"), box->text());
        if (m_scenario == QLatin1String("operator"))
            report(QStringLiteral("operator"), QStringLiteral("restarting"));
        report(QStringLiteral("end"), QStringLiteral("answered yes"));
        m_step = Step::Done;
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            click(yes);
        else
            giveUp(QStringLiteral("the question has no 是 button"));
        break;
    case Step::Hint: {
        // The sign-in is refused while a newer client is announced; then the version label
        // starts the upgrader and the program ends.
        report(QStringLiteral("hint"), box->text());
        QWidget *login = visibleLogin();
        QWidget *version
            = login ? login->findChild<QLabel *>(QStringLiteral("lblVersion")) : nullptr;
        QAbstractButton *ok = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
        if (!version || !ok)
            giveUp(QStringLiteral("no version label or no button to close the hint"));
        report(QStringLiteral("end"), QStringLiteral("version label clicked"));
        m_step = Step::Done;
        later(ok, [ok, version] {
            QTest::mouseClick(ok, Qt::LeftButton);
            QTimer::singleShot(
                0, version, [version] { QTest::mouseClick(version, Qt::LeftButton); });
        });
        break;
    }
    case Step::ErrorBox:
        report(QStringLiteral("error"), box->text());
        report(QStringLiteral("end"), QStringLiteral("error box closed"));
        m_step = Step::Done;
        if (QAbstractButton *ok
            = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
            click(ok);
        break;
    default:
        giveUp(QStringLiteral("unexpected message box: %1").arg(box->text()));
    }
}

void Robot::photograph(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARVO_ROBOT_SHOTS");
    if (folder.isEmpty())
        return;
    // The window with the frame that Windows (here Wine) draws around it, as the user sees it:
    // the system's own idea of the window's rectangle, cut from the whole screen.
    RECT rect{};
    if (!GetWindowRect(reinterpret_cast<HWND>(window->winId()), &rect)) {
        report(QStringLiteral("picture-failed"), name);
        return;
    }
    QScreen *screen = window->screen();
    const QRect frame = QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1))
                            .intersected(screen->geometry());
    if (!screen->grabWindow(0).copy(frame).save(QDir(folder).filePath(name)))
        report(QStringLiteral("picture-failed"), name);
}

bool Robot::firstLook(QWidget *window)
{
    // One look to see the window, the next two seconds later, once it has been drawn.
    if (window->property("tarvoRobotSeen").toBool())
        return false;
    window->setProperty("tarvoRobotSeen", true);
    m_settle = 20;
    return true;
}

void Robot::report(const QString &key, const QString &value) const
{
    QFile file(m_reportFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(QStringLiteral("%1 %2: %3\n")
                   .arg(QApplication::applicationPid())
                   .arg(key, QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                   .toUtf8());
}

void Robot::giveUp(const QString &why) const
{
    report(QStringLiteral("failed"), why);
    std::_Exit(3);
}

} // namespace Tarvo::WineTest
