#include "PatchClient.h"

#include "PatchProtocol.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTcpSocket>

#include <initializer_list>

namespace Tarvo::Patch {

namespace {

// One run of the exchange on a connection, every wait bounded by one deadline.
class Conversation
{
public:
    Conversation(QIODevice &socket, QDeadlineTimer deadline)
        : m_socket(socket)
        , m_deadline(deadline)
    {}

    QString failure;

    bool send(const QByteArray &bytes)
    {
        if (m_socket.write(bytes) != bytes.size())
            return fail(QStringLiteral("write failed: %1").arg(m_socket.errorString()));
        if (auto *socket = qobject_cast<QAbstractSocket *>(&m_socket))
            socket->flush(); // what is left goes out while the replies are awaited
        return true;
    }

    // Reads one reply and returns its code, or 0 (with `failure` set) when none came or its
    // code is not among `accepted`.
    int reply(std::initializer_list<int> accepted)
    {
        QByteArray line;
        do {
            if (!readLine(line))
                return 0;
        } while (line.isEmpty()); // empty lines before a reply are skipped
        if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]))
            return fail(QStringLiteral("not a reply: %1").arg(printable(line))), 0;
        const QByteArray code = line.left(3);
        if (line.size() > 3 && line[3] == '-') {
            // Further lines until one that starts with the same code and a blank (or is the code).
            int lines = 1;
            for (;;) {
                if (++lines > Protocol::MaxReplyLines)
                    return fail(QStringLiteral("reply of more than %1 lines")
                                    .arg(Protocol::MaxReplyLines)),
                           0;
                if (!readLine(line))
                    return 0;
                if (line.startsWith(code) && (line.size() == 3 || line[3] == ' '))
                    break;
            }
        } else if (line.size() > 3 && line[3] != ' ') {
            return fail(QStringLiteral("not a reply: %1").arg(printable(line))), 0;
        }
        const int value = code.toInt();
        for (const int expected : accepted) {
            if (value == expected)
                return value;
        }
        return fail(QStringLiteral("reply %1 where %2 was expected")
                        .arg(value)
                        .arg(expectedCodes(accepted))),
               0;
    }

    bool readInt32(qint32 &value)
    {
        QByteArray bytes;
        if (!readExactly(4, bytes))
            return false;
        value = Protocol::decodeInt32(bytes);
        return true;
    }

    bool readExactly(qint64 size, QByteArray &bytes)
    {
        while (m_socket.bytesAvailable() < size) {
            if (!waitForData())
                return false;
        }
        bytes = m_socket.read(size);
        return true;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    static QString printable(const QByteArray &line)
    {
        QString text = QString::fromLatin1(line.left(80));
        for (QChar &c : text) {
            if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
                c = QLatin1Char('?');
        }
        return text;
    }

    static QString expectedCodes(std::initializer_list<int> codes)
    {
        QStringList texts;
        for (const int code : codes)
            texts << QString::number(code);
        return texts.join(QLatin1Char('/'));
    }

    bool fail(const QString &why)
    {
        if (failure.isEmpty())
            failure = why;
        return false;
    }

    bool waitForData()
    {
        const int remaining = int(m_deadline.remainingTime());
        if (remaining <= 0)
            return fail(QStringLiteral("read time-out"));
        if (!m_socket.waitForReadyRead(remaining)) {
            const auto *socket = qobject_cast<QAbstractSocket *>(&m_socket);
            return fail(socket && socket->error() == QAbstractSocket::SocketTimeoutError
                            ? QStringLiteral("read time-out")
                            : QStringLiteral("connection ended: %1").arg(m_socket.errorString()));
        }
        return true;
    }

    // One line without its CR LF (or bare LF).
    bool readLine(QByteArray &line)
    {
        while (!m_socket.canReadLine()) {
            if (m_socket.bytesAvailable() > Protocol::MaxLineBytes)
                return fail(
                    QStringLiteral("line of more than %1 bytes").arg(Protocol::MaxLineBytes));
            if (!waitForData())
                return false;
        }
        line = m_socket.readLine(Protocol::MaxLineBytes + 2);
        if (!line.endsWith('\n'))
            return fail(QStringLiteral("line of more than %1 bytes").arg(Protocol::MaxLineBytes));
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        return true;
    }

    QIODevice &m_socket;
    QDeadlineTimer m_deadline;
};

} // namespace

PatchClient::Outcome PatchClient::exchange(const QString &clientVersion) const
{
    Outcome outcome;
    if (m_port <= 0 || m_port > 65535 || m_host.isEmpty()) {
        outcome.failure = QStringLiteral("no patch service configured");
        return outcome;
    }

    QTcpSocket socket;
    socket.connectToHost(
        m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!socket.waitForConnected(m_connectTimeoutMs)) {
        outcome.failure = QStringLiteral("cannot connect: %1").arg(socket.errorString());
        socket.abort();
        return outcome;
    }

    outcome = converse(socket, clientVersion, QDeadlineTimer(m_readTimeoutMs));
    socket.abort(); // the connection closes after every exchange, ended early or not
    return outcome;
}

PatchClient::Outcome
PatchClient::converse(QIODevice &connection, const QString &clientVersion, QDeadlineTimer deadline)
{
    Outcome outcome;
    Conversation talk(connection, deadline);
    const auto finish = [&] {
        outcome.failure = talk.failure;
        return outcome;
    };

    if (!talk.send(QByteArray(Protocol::Command) + "\r\n"))
        return finish();
    const int first = talk.reply({Protocol::ReadyForVersion, Protocol::NothingAnnounced});
    if (first == 0)
        return finish();
    if (first == Protocol::ReadyForVersion) {
        const QByteArray version = Protocol::encodeVersion(clientVersion);
        if (!talk.send(Protocol::encodeInt32(qint32(version.size())) + version
                       + Protocol::encodeInt32(Protocol::Marker)))
            return finish();
        if (talk.reply({Protocol::VersionFollows}) == 0)
            return finish();
        qint32 length = 0;
        if (!talk.readInt32(length))
            return finish();
        if (length < 0 || length > Protocol::MaxVersionBytes) {
            talk.failure = QStringLiteral("announced length %1 out of range").arg(length);
            return finish();
        }
        QByteArray announced;
        if (!talk.readExactly(length, announced))
            return finish();
        outcome.version = Protocol::decodeVersion(announced);
    }
    // The closing reply does not change the result.
    talk.reply({Protocol::Closing, Protocol::NothingAnnounced});
    return finish();
}

} // namespace Tarvo::Patch
