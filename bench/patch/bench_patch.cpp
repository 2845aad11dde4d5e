// The patch check's cost: one exchange with a patch service on loopback, called directly and
// through the wait that keeps the windows painting, next to a bare TCP connect and close; and how
// long the check takes against a service that takes the connection and says nothing.
//
//   build/bench/bench_patch [rounds]        (default 200)
#include "PatchClient.h"
#include "PatchService.h"
#include "WaitWithoutInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using Tarvo::Patch::PatchClient;
using Tarvo::Patch::PatchService;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    // The service on a thread of its own, as the application server runs it on its network thread.
    QThread serviceThread;
    PatchService service(QStringLiteral("1.0.0.2"));
    service.moveToThread(&serviceThread);
    serviceThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        &service, [&] { service.listen(QHostAddress::LocalHost); port = service.serverPort(); },
        Qt::BlockingQueuedConnection);

    PatchClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(port);

    std::vector<double> connectOnly, direct, waited;
    for (int i = 0; i < rounds; ++i) {
        connectOnly.push_back(timeMs([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            socket.waitForConnected(5000);
            socket.abort();
        }));
        direct.push_back(timeMs([&] {
            if (client.queryVersion(QStringLiteral("1.0.0.1")) != QLatin1String("1.0.0.2"))
                std::fprintf(stderr, "wrong answer\n");
        }));
        waited.push_back(timeMs([&] {
            Tarvo::MidTier::waitWithoutInput([&] { return client.queryVersion(QStringLiteral("1.0.0.1")); }, 11000);
        }));
    }
    const double connectMs = median(connectOnly);
    std::printf("patch check on loopback, median of %d rounds:\n", rounds);
    std::printf("  TCP connect and close        %8.3f ms\n", connectMs);
    std::printf("  exchange, called directly     %8.3f ms (%.1f x connect)\n", median(direct),
                median(direct) / connectMs);
    std::printf("  exchange, window keeps painting %6.3f ms (%.1f x direct)\n", median(waited),
                median(waited) / median(direct));

    // A service that takes the connection and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    client.setPort(silent.serverPort());
    const double silentMs = timeMs([&] {
        Tarvo::MidTier::waitWithoutInput([&] { return client.queryVersion(QStringLiteral("1.0.0.1")); }, 11000);
    });
    std::printf("silent service: the check returned after %.0f ms (read time-out %d ms)\n", silentMs,
                client.readTimeoutMs());

    QMetaObject::invokeMethod(&service, [&] { service.close(); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
