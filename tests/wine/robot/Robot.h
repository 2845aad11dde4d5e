#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QMessageBox;
class QWidget;

namespace Tarvo::WineTest {

// Plays the user of the Windows program for the Wine tests. It knows the program only by what
// a user sees and by the names of its windows and controls, and acts through Qt's input
// simulation; what it sees goes, one line at a time, into the report file that the test on the
// build machine reads. Its orders come from the environment:
//
//   TARVO_ROBOT           the scenario: "session" (sign in, run a query in the SQL console,
//                         leave through the menu), "operator" (sign in, change the operator;
//                         the instance started again reports itself and cancels its login),
//                         "signin" (sign in and report the message box that follows) or
//                         "upgrade" (middle tier: wait for the announced version, try to sign
//                         in, report the refusal, click the version label; the program the
//                         upgrader starts signs in, reports its version and leaves)
//   TARVO_ROBOT_REPORT    the report file, appended to
//   TARVO_ROBOT_ACCOUNT, TARVO_ROBOT_USER, TARVO_ROBOT_PASSWORD   what it chooses (the entry
//                         of the list that holds the account text) and types at the login
//   TARVO_ROBOT_QUERY     the console's query ("session")
//   TARVO_ROBOT_SHOTS     a folder for pictures of the login and main windows (optional)
//
// Anything it did not expect, or nothing within two minutes, ends the process with status 3
// after a last report line.
class Robot final : public QObject
{
public:
    Robot();

private:
    enum class Step {
        Login,
        SignIn,
        MainWindow,
        Console,
        ConsoleRows,
        ConsoleClosed,
        Question,
        ErrorBox,
        Hint,
        Done
    };

    void tick();
    void onLogin(QWidget *login);
    void onMainWindow(QWidget *main);
    void onConsole(QWidget *console);
    void onConsoleRows(QWidget *console);
    void onMessageBox(QMessageBox *box);
    bool firstLook(QWidget *window);
    void photograph(QWidget *window, const QString &name);
    void report(const QString &key, const QString &value) const;
    [[noreturn]] void giveUp(const QString &why) const;

    QString m_scenario;
    const QString m_reportFile;
    QTimer m_timer;
    QDeadlineTimer m_deadline;
    Step m_step = Step::Login;
    int m_settle = 0; // ticks to wait before the next look, so that windows are drawn
};

} // namespace Tarvo::WineTest
