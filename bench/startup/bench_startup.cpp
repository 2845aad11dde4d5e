// Times each program from process start until its first window is shown, over several runs,
// and prints the medians and their ratio. Usage: bench_startup [runs] [tarvo-exe]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <algorithm>

namespace {

double timeToFirstWindow(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvo.startup.debug=true"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray seen;
    double elapsed = -1;
    while (timer.elapsed() < 20000) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        seen += process.readAllStandardError();
        if (seen.contains("first window shown")) {
            elapsed = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    process.kill();
    process.waitForFinished();
    return elapsed;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? args.at(1).toInt() : 15;
    const QString tarvo = args.size() > 2 ? args.at(2) : QStringLiteral(TARVO_EXE);
    const QString minimal = QStringLiteral(MINIMAL_EXE);

    QList<double> tarvoTimes;
    QList<double> minimalTimes;
    timeToFirstWindow(minimal); // warm the file cache for both
    timeToFirstWindow(tarvo);
    for (int i = 0; i < runs; ++i) {
        minimalTimes << timeToFirstWindow(minimal);
        tarvoTimes << timeToFirstWindow(tarvo);
    }

    QTextStream out(stdout);
    const double m = median(minimalTimes);
    const double t = median(tarvoTimes);
    out << "process start until the first window is shown, median of " << runs << " runs\n";
    out << "  minimal Qt program (maximised QMainWindow, tabbed QMdiArea): " << m << " ms\n";
    out << "  Tarvo:                                                       " << t << " ms\n";
    out << "  ratio Tarvo / minimal: " << (m > 0 && t > 0 ? t / m : -1) << " (goal <= 1.5)\n";
    return (m > 0 && t > 0) ? 0 : 1;
}
