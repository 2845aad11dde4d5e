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

using Tarvo::Fuzz::check;
using namespace Tarvo::Patch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Tarvo::Fuzz::PieceDevice service(Tarvo::Fuzz::bytesOf(data + 1, size - 1),
                                     qsizetype(data[0]) + 1);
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
