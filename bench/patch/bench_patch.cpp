// The patch check's cost: one exchange with a patch service on loopback, called directly and
// through the wait that keeps the windows painting, next to a bare TCP connect and close; and how
// long the check takes against a service that takes the connection and says nothing, and against
// one whose listen queue is full, so that the connection never stands (the connect time-out).
//
//   build/bench/bench_patch [rounds]        (default 200)
#include "BenchFigure.h"
#include "PatchClient.h"
#include "PatchService.h"
#include "WaitWithoutInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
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
    reportFigure({"patch check, window keeps painting", median(waited), "ms",
                  "TCP connect and close", connectMs, ""});

    // A service that takes the connection and never answers.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    client.setPort(silent.serverPort());
    const double silentMs = timeMs([&] {
        Tarvo::MidTier::waitWithoutInput([&] { return client.queryVersion(QStringLiteral("1.0.0.1")); }, 11000);
    });
    std::printf("silent service: the check returned after %.0f ms (read time-out %d ms)\n", silentMs,
                client.readTimeoutMs());
    reportFigure({"patch check, silent service", silentMs, "ms", "read time-out",
                  double(client.readTimeoutMs()), "ratio <= 1.1"});

    // A port whose listen queue is full: the kernel drops further connection requests, as a
    // host that does not answer does, and the check waits for its connect time-out.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::vector<std::unique_ptr<QTcpSocket>> queued;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0
        && ::listen(listener, 0) == 0
        && ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        const quint16 fullPort = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) { // fill the queue; these are never accepted
            queued.push_back(std::make_unique<QTcpSocket>());
            queued.back()->connectToHost(QHostAddress::LocalHost, fullPort);
            queued.back()->waitForConnected(200);
        }
        client.setPort(fullPort);
        const double fullMs = timeMs([&] {
            Tarvo::MidTier::waitWithoutInput(
                [&] { return client.queryVersion(QStringLiteral("1.0.0.1")); }, 11000);
        });
        std::printf("nobody takes the connection: the check returned after %.0f ms (connect "
                    "time-out %d ms)\n",
                    fullMs, client.connectTimeoutMs());
    }
    ::close(listener);

    QMetaObject::invokeMethod(&service, [&] { service.close(); }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
