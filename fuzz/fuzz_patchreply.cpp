// The workstation's reading of the patch service's replies: the reply lines, the announced
// length and the version text, as the service may send them in any pieces, followed by the
// version comparison the middle-tier login makes with what was announced.
// Input: byte 0 sets the size of the pieces the service's bytes arrive in, the rest is what the
// service sends; after the last piece the connection ends. Checks: the client sends the
// command and its version and nothing else, and an announced version is at most the longest
// version text either end accepts.

#include "FuzzSupport.h"
#include "PatchClient.h"
#include "PatchProtocol.h"
#include "Version.h"

#include <QIODevice>

#include <cstring>

using Tarvo::Fuzz::check;
using namespace Tarvo::Patch;

namespace {

// The service's end of the connection: what it sends arrives a piece at every wait, what the
// client writes is kept.
class ServiceEnd final : public QIODevice
{
public:
    ServiceEnd(QByteArray sends, qsizetype piece)
        : m_sends(std::move(sends))
        , m_piece(piece)
        , m_arrived(qMin(piece, m_sends.size()))
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    QByteArray written;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_arrived - m_read + QIODevice::bytesAvailable();
    }
    bool canReadLine() const override
    {
        return std::memchr(m_sends.constData() + m_read, '\n', size_t(m_arrived - m_read))
               || QIODevice::canReadLine();
    }
    bool waitForReadyRead(int) override
    {
        if (m_arrived == m_sends.size())
            return false; // the service closed the connection
        m_arrived = qMin(m_arrived + m_piece, m_sends.size());
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_arrived - m_read);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_sends.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        written.append(data, size);
        return size;
    }

private:
    QByteArray m_sends;
    qsizetype m_piece;
    qsizetype m_arrived;
    qsizetype m_read = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ServiceEnd service(Tarvo::Fuzz::bytesOf(data + 1, size - 1), qsizetype(data[0]) + 1);
    const QString clientVersion = QStringLiteral("1.0.0.1");
    const PatchClient::Outcome outcome
        = PatchClient::converse(service, clientVersion, QDeadlineTimer(60000));

    const QByteArray version = Protocol::encodeVersion(clientVersion);
    const QByteArray mayBeSent = QByteArray(Protocol::Command) + "\r\n"
                                 + Protocol::encodeInt32(qint32(version.size())) + version
                                 + Protocol::encodeInt32(Protocol::Marker);
    check(mayBeSent.startsWith(service.written), "the client sent something else");
    check(outcome.version.size() <= Protocol::MaxVersionBytes,
          "an overlong version was taken",
          outcome.version);

    // What the middle-tier login does with it.
    const TVersion announced(outcome.version);
    const TVersion mine(clientVersion);
    check(!(announced > mine) || !outcome.version.isEmpty(), "nothing announced compares newer");
    return 0;
}
