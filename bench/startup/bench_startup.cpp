// Times each program from process start until its first window is shown, over several runs,
// and prints the medians and their ratio. Tarvo runs from a temporary installation with one
// account set, so its first window is the login window with the account-set list loaded.
// Usage: bench_startup [runs]
#include "BenchFigure.h"
#include "FirstWindowTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <algorithm>

namespace {

double timeToFirstWindow(const QString &program, const QStringList &arguments = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvo.startup.debug=true"));
    process.setProcessEnvironment(env);
    return millisecondsToFirstWindow(process, program, arguments, 20000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? args.at(1).toInt() : 15;
    const QString minimal = QStringLiteral(MINIMAL_EXE);

    // The installed layout, with the executable and the framework copied (the program finds its
    // folder through its own real path) and the packages linked.
    QTemporaryDir install;
    const QDir built = QFileInfo(QStringLiteral(TARVO_EXE)).absoluteDir();
    for (const QString &entry : built.entryList(QDir::Files)) {
        const bool copy = entry == QLatin1String("Tarvo") || entry.startsWith(QLatin1String("libTarvo"))
                          || entry == QLatin1String("tarvo-admin");
        const bool link = entry.endsWith(QLatin1String(".BPL")) || entry.endsWith(QLatin1String(".bpl"));
        if (copy)
            QFile::copy(built.filePath(entry), install.filePath(entry));
        else if (link)
            QFile::link(built.filePath(entry), install.filePath(entry));
    }
    // A site beside the program, as `cmake --install` lays out a folder installation.
    QFile(install.filePath(QStringLiteral("Tarvo.ini"))).open(QIODevice::WriteOnly);
    QProcess admin;
    admin.start(install.filePath(QStringLiteral("tarvo-admin")),
                {QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("演示"),
                 QStringLiteral("--database"), QStringLiteral("demo")});
    admin.waitForFinished();
    if (admin.exitCode() != 0) {
        QTextStream(stderr) << admin.readAllStandardError();
        return 1;
    }
    const QString tarvo = install.filePath(QStringLiteral("Tarvo"));

    QList<double> tarvoTimes;
    QList<double> minimalTimes;
    QList<double> minimalTextTimes;
    timeToFirstWindow(minimal); // warm the file cache for both
    timeToFirstWindow(tarvo);
    for (int i = 0; i < runs; ++i) {
        minimalTimes << timeToFirstWindow(minimal);
        minimalTextTimes << timeToFirstWindow(minimal, {QStringLiteral("--text")});
        tarvoTimes << timeToFirstWindow(tarvo);
    }

    QTextStream out(stdout);
    const double m = median(minimalTimes);
    const double mt = median(minimalTextTimes);
    const double t = median(tarvoTimes);
    out << "process start until the first window is shown, median of " << runs << " runs\n";
    out << "  minimal Qt program (maximised QMainWindow, tabbed QMdiArea): " << m << " ms\n";
    out << "  Tarvo, until its login window shows the account-set list:    " << t << " ms\n";
    out << "  minimal Qt program with one line of Chinese text:            " << mt << " ms\n";
    out << "  ratio Tarvo / minimal: " << (m > 0 && t > 0 ? t / m : -1) << "\n";
    out << "  ratio Tarvo / minimal with text: " << (mt > 0 && t > 0 ? t / mt : -1) << " (goal <= 1.2)\n";
    out.flush();
    // The fair yardstick shows the same kind of text: the font database is paid by both.
    reportFigure({"start until the login window shows its list", t, "ms",
                  "minimal Qt window with one line of Chinese text", mt, "ratio <= 1.2"});
    return (m > 0 && t > 0) ? 0 : 1;
}
