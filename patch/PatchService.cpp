#include "PatchService.h"

#include "PatchProtocol.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace Tarvo::Patch {

namespace {

// One workstation's exchange, fed with the bytes as they arrive.
class Exchange
{
public:
    Exchange(QTcpSocket *socket, std::function<QString()> newestVersion)
        : m_socket(socket)
        , m_source(std::move(newestVersion))
    {}

    // Returns true once the exchange has ended (answered or refused).
    bool feed(const QByteArray &bytes)
    {
        if (m_step == Step::Done)
            return true;
        m_buffer += bytes;
        while (m_step != Step::Done && advance()) {
        }
        return m_step == Step::Done;
    }

    QString clientVersion;
    bool announced = false;
    QString newestVersion() const { return m_newestVersion; }

private:
    enum class Step { Command, Length, Version, Marker, Done };

    // One step when its bytes are there; false when more bytes are needed.
    bool advance()
    {
        switch (m_step) {
        case Step::Command: {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0) {
                if (m_buffer.size() > Protocol::MaxLineBytes)
                    refuse("Line too long");
                return false;
            }
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (line.isEmpty())
                return true;
            if (line != Protocol::Command) {
                refuse("Unknown command");
                return true;
            }
            m_newestVersion = m_source();
            if (m_newestVersion.isEmpty()) {
                m_socket->write(
                    Protocol::replyLine(Protocol::NothingAnnounced, "No version announced")
                    + Protocol::replyLine(Protocol::Closing, "Bye"));
                finish();
                return true;
            }
            m_socket->write(Protocol::replyLine(Protocol::ReadyForVersion, "Send your version"));
            m_step = Step::Length;
            return true;
        }
        case Step::Length:
            if (m_buffer.size() < 4)
                return false;
            m_length = Protocol::decodeInt32(m_buffer.left(4));
            m_buffer.remove(0, 4);
            if (m_length < 0 || m_length > Protocol::MaxVersionBytes)
                refuse("Version length out of range");
            else
                m_step = Step::Version;
            return true;
        case Step::Version:
            if (m_buffer.size() < m_length)
                return false;
            clientVersion = Protocol::decodeVersion(m_buffer.left(m_length));
            m_buffer.remove(0, m_length);
            m_step = Step::Marker;
            return true;
        case Step::Marker: {
            if (m_buffer.size() < 4)
                return false;
            const qint32 marker = Protocol::decodeInt32(m_buffer.left(4));
            m_buffer.remove(0, 4);
            if (marker != Protocol::Marker) {
                refuse("Unexpected value after the version");
                return true;
            }
            const QByteArray newest = Protocol::encodeVersion(m_newestVersion);
            m_socket->write(Protocol::replyLine(Protocol::VersionFollows, "Newest version follows")
                            + Protocol::encodeInt32(qint32(newest.size())) + newest
                            + Protocol::replyLine(Protocol::Closing, "Bye"));
            announced = true;
            finish();
            return true;
        }
        case Step::Done:
            return false;
        }
        return false;
    }

    void refuse(const char *why)
    {
        qCInfo(lcPatch).noquote() << "patch exchange with" << m_socket->peerAddress().toString()
                                  << "refused:" << why;
        m_socket->write(Protocol::replyLine(Protocol::Refused, why));
        finish();
    }

    void finish()
    {
        m_step = Step::Done;
        m_buffer.clear();
        m_socket->disconnectFromHost(); // after what was written has gone out
    }

    QTcpSocket *m_socket;
    std::function<QString()> m_source;
    QString m_newestVersion; // as the source gave it when the command arrived
    Step m_step = Step::Command;
    QByteArray m_buffer;
    qint32 m_length = 0;
};

} // namespace

PatchService::PatchService(const QString &newestVersion, QObject *parent)
    : PatchService(VersionSource([newestVersion] { return newestVersion; }), parent)
{}

PatchService::PatchService(VersionSource source, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_source(std::move(source))
{
    connect(m_server, &QTcpServer::newConnection, this, &PatchService::accept);
}

void PatchService::setNewestVersion(const QString &version)
{
    m_source = [version] {
        return version;
    };
}

PatchService::~PatchService() = default;

bool PatchService::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

void PatchService::close()
{
    m_server->close();
}

bool PatchService::isListening() const
{
    return m_server->isListening();
}

quint16 PatchService::serverPort() const
{
    return m_server->serverPort();
}

QString PatchService::errorString() const
{
    return m_server->errorString();
}

void PatchService::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (m_connections >= MaxConnections) {
            qCWarning(lcPatch) << "patch service busy: connection from"
                               << socket->peerAddress().toString() << "closed";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void PatchService::serve(QTcpSocket *socket)
{
    ++m_connections;
    // The exchange asks the source as it stands when the command arrives.
    auto exchange = std::make_shared<Exchange>(socket, [this] { return newestVersion(); });

    auto timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
        qCInfo(lcPatch) << "patch exchange with" << socket->peerAddress().toString() << "timed out";
        socket->abort();
    });
    timer->start(m_exchangeTimeoutMs);

    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, exchange, timer] {
        const bool wasAnnounced = exchange->announced;
        if (exchange->feed(socket->readAll()))
            timer->stop();
        if (exchange->announced && !wasAnnounced)
            emit versionAnnounced(exchange->clientVersion, exchange->newestVersion());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        --m_connections;
        socket->deleteLater();
    });
}

} // namespace Tarvo::Patch
