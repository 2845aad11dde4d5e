#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <algorithm>

// Milliseconds from starting `program` in `process` (its environment and folder already set)
// until it logs "first window shown" on standard error — the start-up category's line; -1 when
// it ends first or does not within `timeoutMs`. The process is killed afterwards.
inline double millisecondsToFirstWindow(QProcess &process,
                                        const QString &program,
                                        const QStringList &arguments,
                                        int timeoutMs)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError); // where the logging goes
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray seen;
    double elapsed = -1;
    while (timer.elapsed() < timeoutMs) {
        if (!process.waitForReadyRead(20) && process.state() == QProcess::NotRunning)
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

// The median of `values`; -1 for none.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}
