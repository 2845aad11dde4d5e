// From the click on "确定" in the login window until the main window is first painted, on an
// account set with 100,000 users, on the embedded engine, after the login window has waited 0.3 s
// for its input. Prints the median of several logins. Usage: bench_login [runs]
#include "AccountSetAdmin.h"
#include "BenchAccountSet.h"
#include "BenchFigure.h"
#include "DBAccess.h"
#include "DialogService.h"
#include "FormManager.h"
#include "Global.h"
#include "RegisteredStartupWindows.h"
#include "ShellForms.h"
#include "StringCodec.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "uMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using Tarvo::DialogService;
using Tarvo::Startup::RegisteredStartupWindows;
using Tarvo::Startup::registerShellForms;

namespace {

// No one types a user number and a password faster.
constexpr int TypingMs = 300;

// The close question is answered yes.
class AnswerYes final : public DialogService
{
public:
    bool show(Kind, const QString &, const QString &, int) override { return true; }
};

// Stops a timer once a window has been painted and handed to the screen the first time: that
// is when the user sees it. The window paints and flushes within the call that sends it its
// first paint event; the timer stops when the event loop next takes a posted event (at high
// priority: before anything the window posted while painting). Counts the paints after it,
// which would mean that the first picture was not yet the whole window.
class FirstPaint final : public QObject
{
public:
    FirstPaint(QWidget *window, const QElapsedTimer &timer)
        : m_window(window)
        , m_timer(timer)
    {
        window->installEventFilter(this);
    }
    bool painted() const { return m_elapsedNs >= 0; }
    double elapsedMs() const { return m_elapsedNs / 1e6; }
    int repaints() const { return m_repaints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Paint)
            return false;
        if (m_paintSeen) {
            m_repaints += painted();
            return false;
        }
        m_paintSeen = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_elapsedNs = m_timer.nsecsElapsed();
        return true;
    }

private:
    QWidget *m_window;
    const QElapsedTimer &m_timer;
    bool m_paintSeen = false;
    qint64 m_elapsedNs = -1;
    int m_repaints = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    QTextStream out(stdout);

    DialogService::install(std::make_unique<AnswerYes>());
    QTemporaryDir dir;
    const QDir built(QStringLiteral(APPDIR));
    for (const QString &package : built.entryList({QStringLiteral("*.BPL"), QStringLiteral("*.bpl")}, QDir::Files))
        QFile::link(built.filePath(package), dir.filePath(package));

    QList<double> times;
    double first = 0;
    int repaints = 0;
    // The forms are registered for each run below, after the framework has started again.
    RegisteredStartupWindows windows;
    for (int run = 0; run <= runs; ++run) {
        ZQApplication::Initialize(dir.path());
        registerShellForms(ZQFormMgr());
        if (run == 0) {
            QString error;
            const QString benchFile = createBenchAccountSet(&error);
            if (benchFile.isEmpty()) {
                out << error << "\n";
                return 1;
            }
            addBenchUsers(benchFile, 100000);
        }
        QWidget *mainWindow = nullptr;
        double elapsed = 0;
        {
            const std::unique_ptr<QDialog> login
                = windows.createLoginWindow(TZQConfiguration::DirectConnectMode);
            login->show();
            login->findChild<QComboBox *>(QStringLiteral("cbbList"))->setCurrentIndex(0);
            login->findChild<QLineEdit *>(QStringLiteral("edtFUser"))
                ->setText(QStringLiteral("U054321"));
            login->findChild<QLineEdit *>(QStringLiteral("edtFPassWord"))
                ->setText(QStringLiteral("pw"));
            // The login window waits for its input, as it does while someone types.
            QEventLoop typing;
            QTimer::singleShot(TypingMs, &typing, &QEventLoop::quit);
            typing.exec();
            QElapsedTimer timer;
            timer.start();
            login->findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
            if (login->result() != 1) {
                out << "the login failed\n";
                return 1;
            }
            login->close();
            mainWindow = windows.createMainWindow();
            FirstPaint firstPaint(mainWindow, timer);
            mainWindow->show();
            while (!firstPaint.painted())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            elapsed = firstPaint.elapsedMs();
            // What the window does once it is up (the presence row) runs before it is closed.
            QCoreApplication::processEvents();
            repaints += firstPaint.repaints();
        }
        // The first login of a process also loads the packages' libraries, as a user's does.
        if (run == 0)
            first = elapsed;
        else
            times << elapsed;
        mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        static_cast<TfrmMain *>(mainWindow)->WMSysCommand(TfrmMain::SC_CLOSE);
        delete mainWindow;
        ZQApplication::Finalize();
    }
    std::sort(times.begin(), times.end());
    out << "login click until the main window is shown, account set with 100,000 users (goal <= "
           "100 ms):\n"
        << "  first login of the process (packages loaded from disk): " << first << " ms\n"
        << "  later logins, median of " << runs << ": " << times.at(times.size() / 2) << " ms (min "
        << times.first() << ", max " << times.last() << ")\n"
        << "  repaints of the main window right after its first picture: " << repaints << "\n";
    out.flush();
    reportFigure({"login click to main window, first of the process", first, "ms", "", 0, "value <= 15"});
    reportFigure({"login click to main window, later", times.at(times.size() / 2), "ms", "", 0, "value <= 5"});
    return 0;
}
