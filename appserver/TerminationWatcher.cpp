#include "TerminationWatcher.h"

#include "AppServerLog.h"

#include <QSocketNotifier>

#include <csignal>

#ifdef Q_OS_WIN

#include <QMetaObject>
#include <QMutex>

#include <qt_windows.h>

namespace Tarvo::AppServer {

// Windows has no SIGTERM for a console program: Ctrl+C, Ctrl+Break, the console window closing,
// logoff and shutdown reach it as console control events, on a thread of their own.
namespace {

QMutex watcherMutex;
TerminationWatcher *watcher = nullptr;

BOOL WINAPI onConsoleControl(DWORD event)
{
    const int signalNumber = event == CTRL_C_EVENT       ? SIGINT
                             : event == CTRL_BREAK_EVENT ? SIGBREAK
                                                         : SIGTERM;
    {
        const QMutexLocker lock(&watcherMutex);
        if (!watcher)
            return FALSE; // the default: the process ends
        // Queued to the watcher's thread, and dropped should the watcher be gone by then.
        QMetaObject::invokeMethod(
            watcher,
            [target = watcher, signalNumber] { emit target->terminationRequested(signalNumber); },
            Qt::QueuedConnection);
    }
    // After a close, logoff or shutdown event Windows ends the process as soon as this returns:
    // waiting here gives the server the time Windows allows to stop cleanly, and the process
    // ends when the server has.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent)
    : QObject(parent)
{
    const QMutexLocker lock(&watcherMutex);
    if (watcher || !::SetConsoleCtrlHandler(onConsoleControl, TRUE)) {
        qCWarning(lcAppServer) << "cannot watch for the console's stop events";
        return;
    }
    watcher = this;
    m_watching = true;
}

TerminationWatcher::~TerminationWatcher()
{
    if (!m_watching)
        return;
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    const QMutexLocker lock(&watcherMutex);
    watcher = nullptr;
}

void TerminationWatcher::readPipe() {} // no pipe on Windows

} // namespace Tarvo::AppServer

#else

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Tarvo::AppServer {

namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe already holds a request to stop.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

const int watchedSignals[] = {SIGTERM, SIGINT};

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent)
    : QObject(parent)
{
    if (pipeEnds[0] >= 0 || ::pipe(pipeEnds) != 0) {
        qCWarning(lcAppServer) << "cannot watch for SIGTERM: no pipe";
        return;
    }
    for (const int end : pipeEnds) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    m_watching = true;
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readPipe);
}

TerminationWatcher::~TerminationWatcher()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationWatcher::readPipe()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit terminationRequested(int(byte));
}

} // namespace Tarvo::AppServer

#endif
