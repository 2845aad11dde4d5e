// A stand-in for the person at the keyboard, for the installation check: preloaded into an
// installed Tarvo (LD_PRELOAD), it waits for the login window, chooses the account set, types
// the user number and the password, presses "登录", waits for the main window, reports it on
// standard error and closes the program the way a user does, answering its question with "是".
//
// It knows the program only by what a user sees and by the names of its controls, so what it
// drives is the installed program's own code. Its orders come from the environment:
// TARVO_ROBOT_ACCOUNT (the account set's name), TARVO_ROBOT_USER, TARVO_ROBOT_PASSWORD. Any other
// message box, or no main window within a minute, ends the process with status 3.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

enum class Step { SignIn, WaitForMain, Close, Done };

QTextStream &report()
{
    static QTextStream stream(stderr);
    return stream;
}

[[noreturn]] void giveUp(const QString &why)
{
    report() << "tarvo-robot: " << why << Qt::endl;
    std::_Exit(3);
}

QWidget *visibleTopLevel(const char *objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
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

template<typename T> T *control(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        giveUp(QStringLiteral("no control %1").arg(QLatin1String(name)));
    return found;
}

class Robot final : public QObject
{
public:
    Robot()
        : m_account(qEnvironmentVariable("TARVO_ROBOT_ACCOUNT"))
        , m_user(qEnvironmentVariable("TARVO_ROBOT_USER"))
        , m_password(qEnvironmentVariable("TARVO_ROBOT_PASSWORD"))
        , m_deadline(60000)
    {
        connect(&m_timer, &QTimer::timeout, this, &Robot::step);
        m_timer.start(100);
    }

private:
    void step()
    {
        if (m_deadline.hasExpired())
            giveUp(QStringLiteral("nothing happened in time"));
        if (QMessageBox *box = visibleMessageBox()) {
            if (m_step != Step::Close)
                giveUp(QStringLiteral("unexpected message box: %1").arg(box->text()));
            report() << "tarvo-robot: answering “" << box->text() << "”" << Qt::endl;
            m_step = Step::Done;
            later(box->button(QMessageBox::Yes),
                  [](QWidget *yes) { QTest::mouseClick(yes, Qt::LeftButton); });
            return;
        }
        switch (m_step) {
        case Step::SignIn:
            if (QWidget *login = visibleTopLevel("TfrmSYS_BaseLogin"))
                signIn(login);
            break;
        case Step::WaitForMain:
            if (QWidget *main = visibleTopLevel("TfrmMain")) {
                report() << "tarvo-robot: signed in, main window “" << main->windowTitle() << "”"
                         << Qt::endl;
                m_step = Step::Close;
                later(main, [](QWidget *window) { window->close(); });
            }
            break;
        case Step::Close:
        case Step::Done:
            break;
        }
    }

    void signIn(QWidget *login)
    {
        auto list = control<QComboBox>(login, "cbbList");
        if (list->count() == 0)
            return; // the list is filled once the window is shown
        const int index = list->findText(m_account, Qt::MatchStartsWith);
        if (index < 0)
            giveUp(QStringLiteral("no account set “%1” in the list").arg(m_account));
        list->setCurrentIndex(index);
        auto user = control<QLineEdit>(login, "edtFUser");
        user->clear();
        QTest::keyClicks(user, m_user);
        auto password = control<QLineEdit>(login, "edtFPassWord");
        password->clear();
        QTest::keyClicks(password, m_password);
        report() << "tarvo-robot: signing in to “" << list->currentText() << "” as " << m_user
                 << Qt::endl;
        m_step = Step::WaitForMain;
        later(control<QPushButton>(login, "btnLogin"),
              [](QWidget *button) { QTest::mouseClick(button, Qt::LeftButton); });
    }

    // Acts from the event loop, not from inside step(): what the action starts may run a modal
    // loop, in which this robot's timer must keep ticking.
    template<typename Action> void later(QWidget *target, Action action)
    {
        QTimer::singleShot(0, target, [target, action] { action(target); });
    }

    QString m_account;
    QString m_user;
    QString m_password;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    Step m_step = Step::SignIn;
};

void startRobot()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        new Robot; // lives as long as the process
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startRobot)
