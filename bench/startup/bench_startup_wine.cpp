// Times the Windows program under Wine from process start until its first window is shown, next
// to the minimal Qt program of bench_startup built the same way (same cross compiler, same Qt
// DLLs beside it), and next to Wine starting a program that does nothing. Prints the medians
// and their ratios. Tarvo runs from a copy of the Windows folder with one account set, so its
// first window is the login window with the account-set list loaded.
//
// Usage: bench_startup_wine <windows folder> <bench_minimal_qt_window.exe> [runs]
// under a display (xvfb-run -a …), with the Wine prefix in WINEPREFIX; scripts/build-windows.sh
// builds both Windows inputs.
#include "BenchFigure.h"
#include "FirstWindowTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QProcessEnvironment wineEnvironment()
{
    // Wine hands WINEQT_* to the Windows program as QT_* (and keeps this machine's QT_* away).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEQT_LOGGING_RULES"), QStringLiteral("tarvo.startup.debug=true"));
    // A window program's Qt writes its log to the debugger unless told to use standard error.
    env.insert(QStringLiteral("WINEQT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("WINEDEBUG")))
        env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    return env;
}

// Milliseconds from starting `wine <exe>` until the program logs its first window; -1 if it
// does not within 60 s.
double timeToFirstWindow(const QString &exe, const QStringList &arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(wineEnvironment());
    process.setWorkingDirectory(QFileInfo(exe).absolutePath());
    return millisecondsToFirstWindow(process, QStringLiteral("wine"), QStringList{exe} + arguments,
                                     60000);
}

// Milliseconds for Wine to start a Windows program that ends at once.
double timeToNothing()
{
    QProcess process;
    process.setProcessEnvironment(wineEnvironment());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("wine"),
                  {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")});
    process.waitForFinished(60000);
    return timer.nsecsElapsed() / 1e6;
}

bool copyFolder(const QString &from, const QString &to)
{
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to});
    return copy.waitForFinished(60000) && copy.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: bench_startup_wine <windows folder> <bench_minimal_qt_window.exe> [runs]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        err << "bench_startup_wine: no display; run it under xvfb-run -a\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args.at(3).toInt() : 15;

    // A copy of the Windows folder, a site of its own, with the yardstick beside the program so
    // that both find the same Qt DLLs.
    QTemporaryDir install;
    if (!copyFolder(args.at(1), install.path())
        || !QFile::copy(args.at(2), install.filePath(QStringLiteral("minimal.exe")))) {
        err << "bench_startup_wine: cannot copy " << args.at(1) << " and " << args.at(2) << "\n";
        return 1;
    }
    QProcess admin;
    admin.setProcessEnvironment(wineEnvironment());
    admin.start(QStringLiteral("wine"),
                {install.filePath(QStringLiteral("tarvo-admin.exe")),
                 QStringLiteral("create"),
                 QStringLiteral("--name"),
                 QStringLiteral("演示"),
                 QStringLiteral("--database"),
                 QStringLiteral("demo"),
                 QStringLiteral("--admin-password"),
                 QStringLiteral("-")});
    admin.write("bench\r\n");
    admin.closeWriteChannel();
    if (!admin.waitForFinished(120000) || admin.exitCode() != 0) {
        err << admin.readAllStandardError();
        return 1;
    }
    // Wine's server stays up between the runs, as it does on a desktop where Wine is in use.
    QProcess::startDetached(QStringLiteral("wineserver"), {QStringLiteral("-p")});

    const QString tarvo = install.filePath(QStringLiteral("Tarvo.exe"));
    const QString minimal = install.filePath(QStringLiteral("minimal.exe"));
    QList<double> nothingTimes;
    QList<double> tarvoTimes;
    QList<double> minimalTimes;
    QList<double> minimalTextTimes;
    timeToFirstWindow(minimal); // warm the file cache for both
    timeToFirstWindow(tarvo);
    for (int i = 0; i < runs; ++i) {
        nothingTimes << timeToNothing();
        minimalTimes << timeToFirstWindow(minimal);
        minimalTextTimes << timeToFirstWindow(minimal, {QStringLiteral("--text")});
        tarvoTimes << timeToFirstWindow(tarvo);
    }
    QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});

    const double n = median(nothingTimes);
    const double m = median(minimalTimes);
    const double mt = median(minimalTextTimes);
    const double t = median(tarvoTimes);
    out << "Windows programs under Wine, process start until the first window is shown, median of "
        << runs << " runs\n";
    out << "  Wine starting a program that does nothing (cmd /c exit):       " << n << " ms\n";
    out << "  minimal Qt program (maximised QMainWindow, tabbed QMdiArea):    " << m << " ms\n";
    out << "  minimal Qt program with one line of Chinese text:               " << mt << " ms\n";
    out << "  Tarvo.exe, until its login window shows the account-set list:   " << t << " ms\n";
    out << "  ratio Tarvo / minimal: " << (m > 0 && t > 0 ? t / m : -1) << "\n";
    out << "  ratio Tarvo / minimal with text: " << (mt > 0 && t > 0 ? t / mt : -1) << "\n";
    out.flush();
    reportFigure({"Tarvo.exe under Wine until the login window shows its list", t, "ms",
                  "minimal Qt window with one line of Chinese text, under Wine", mt, "ratio <= 1.2"});
    return (m > 0 && t > 0) ? 0 : 1;
}
