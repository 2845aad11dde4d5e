#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <future>
#include <memory>

// A patch service on loopback that plays a script to the first client that connects and
// records every byte that client sends, until it closes. It runs on a thread of its own with
// blocking sockets, so the client under test may block too. Whether the client closed the
// connection is what the service saw: after the script it reads until the end of the client's
// stream (or its reset) and gives up after 15 s of silence.
class ScriptedPatchServer
{
public:
    struct Step
    {
        enum Kind { Send, ReadLine, Read, Close, StaySilent, Hold };
        Kind kind;
        QByteArray bytes;
        int count = 0;
        std::shared_ptr<QSemaphore> gate = {};
    };
    static Step send(const QByteArray &bytes) { return {Step::Send, bytes}; }
    static Step readLine() { return {Step::ReadLine, {}}; }
    static Step read(int count) { return {Step::Read, {}, count}; }
    static Step close() { return {Step::Close, {}}; }
    // Says nothing more until the client gives up.
    static Step staySilent() { return {Step::StaySilent, {}}; }
    // Goes on once the test releases `gate` (or after 30 s); holding() says it waits.
    static Step holdUntil(std::shared_ptr<QSemaphore> gate) { return {Step::Hold, {}, 0, gate}; }
    static QByteArray int32(qint32 value)
    {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(value, bytes.data());
        return bytes;
    }

    explicit ScriptedPatchServer(QList<Step> script)
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread.reset(QThread::create(
            [this, script = std::move(script), &listening] { serve(script, listening); }));
        m_thread->start();
        m_port = port.get();
    }
    ~ScriptedPatchServer() { m_thread->wait(); }

    quint16 port() const { return m_port; }
    // Everything the client sent, once it has closed (or the script gave up on it).
    QByteArray received()
    {
        m_thread->wait();
        return m_received;
    }
    bool holding() const { return m_holding.load(); }
    bool clientConnected()
    {
        m_thread->wait();
        return m_connected;
    }
    // Whether the client ended the connection after the script: a read met the end of its
    // stream. False when the script closed first, or the client kept the connection open.
    bool clientClosed()
    {
        m_thread->wait();
        return m_clientClosed;
    }

private:
    void serve(const QList<Step> &script, std::promise<quint16> &listening)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        listening.set_value(server.serverPort());
        if (!server.waitForNewConnection(30000))
            return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        m_connected = true;
        const auto take = [&](qint64 size) {
            m_received += socket->read(size);
        };
        const auto waitForClient = [&] {
            return socket->waitForReadyRead(30000);
        };
        for (const Step &step : script) {
            switch (step.kind) {
            case Step::Send:
                socket->write(step.bytes);
                socket->waitForBytesWritten(5000);
                break;
            case Step::ReadLine:
                while (!socket->canReadLine() && waitForClient()) {
                }
                m_received += socket->readLine();
                break;
            case Step::Read:
                while (socket->bytesAvailable() < step.count && waitForClient()) {
                }
                take(step.count);
                break;
            case Step::Close:
                socket->disconnectFromHost();
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->waitForDisconnected(5000);
                return;
            case Step::StaySilent:
                break;
            case Step::Hold:
                m_holding = true;
                step.gate->tryAcquire(1, 30000);
                m_holding = false;
                break;
            }
        }
        // Whatever else the client sends, until it closes: a wait that ends with the socket still
        // connected has timed out on a client that never closed.
        while (socket->waitForReadyRead(CloseWaitMs))
            m_received += socket->readAll();
        m_received += socket->readAll();
        m_clientClosed = socket->state() != QAbstractSocket::ConnectedState;
    }

    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
    static constexpr int CloseWaitMs = 15000;
    QByteArray m_received;
    bool m_connected = false;
    bool m_clientClosed = false;
    std::atomic<bool> m_holding = false;
};
