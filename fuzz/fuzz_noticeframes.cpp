// The notice port's frames, as both of its ends read them: the server's notice port reading a
// listener's "listen", and a workstation's listener reading "listening", bills and errors, each
// through the channel's frame reader at the notice port's limit, then the schema of its stream
// and the fields each end takes out of an accepted message.
// Input: byte 0 sets the size of the pieces the peer's bytes arrive in (pieceFor()), byte 1 which
// end reads (bit 0: the listener), the rest is what the peer sends. Checks: every message handed on
// stays within the notice streams' limits (one map of at most 64 items); what each end takes from
// an accepted message is what the message holds (a bill's numbers fit the int they are kept in, the
// client identifier is its 16 bytes).

#include "FrameReader.h"
#include "FuzzSupport.h"
#include "MessageSchema.h"
#include "Protocol.h"

#include <QCborArray>

using namespace Tarvo::Channel;
using Tarvo::Fuzz::check;

namespace {

void checkListen(const QCborMap &message)
{
    if (!MessageSchema::check(message, MessageSchema::Stream::ToNoticePort).isEmpty())
        return;
    check(message.value(QLatin1StringView("clientId")).toByteArray().size()
              == Protocol::ClientIdSize,
          "a listen accepted without a client identifier of its size");
    check(message.value(QLatin1StringView("user")).isString(), "a listen accepted without a user");
}

void checkForListener(const QCborMap &message)
{
    if (!MessageSchema::check(message, MessageSchema::Stream::ToListener).isEmpty())
        return;
    const QString type = message.value(Protocol::Type).toString();
    if (type != Protocol::Msg::Bill)
        return;
    for (const QLatin1StringView field :
         {QLatin1StringView("tranType"), QLatin1StringView("interId")}) {
        const qint64 number = message.value(field).toInteger();
        check(qint64(int(number)) == number, "a bill's number does not fit the int it is kept in");
    }
    check(message.value(QLatin1StringView("billNo")).isString(),
          "a bill accepted without its number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool listener = data[1] & 1;
    const auto stream
        = listener ? MessageSchema::Stream::ToListener : MessageSchema::Stream::ToNoticePort;
    Tarvo::Fuzz::PieceDevice peer(Tarvo::Fuzz::bytesOf(data + 2, size - 2),
                                  Tarvo::Fuzz::PieceDevice::pieceFor(data[0]));
    FrameReader reader(stream, Protocol::SignOnFrameLimit);
    const auto handle = [&](const QCborMap &message) {
        check(message.size() <= 32, "a notice message of more than 64 items");
        for (auto it = message.constBegin(); it != message.constEnd(); ++it) {
            check(!it.value().isArray() && !it.value().isMap() && !it.value().isTag(),
                  "a notice message nests a container");
        }
        if (listener)
            checkForListener(message);
        else
            checkListen(message);
        return true;
    };
    for (;;) {
        const FrameReader::Outcome outcome = reader.read(peer, handle);
        check(reader.bufferedBytes()
                  <= Protocol::HeaderSize + Protocol::SignOnFrameLimit + 64 * 1024,
              "the reader holds too much");
        if (outcome == FrameReader::Outcome::Failed) {
            check(reader.bufferedBytes() == 0 && !reader.error().reason.isEmpty(),
                  "an error without its reason, or bytes kept after it");
            return 0;
        }
        if (!peer.arrive())
            return 0;
    }
}
