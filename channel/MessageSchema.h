#pragma once

#include "channel_global.h"

#include <QCborMap>
#include <QString>

namespace Tarvo::Channel {

// The messages each end may send, with their fields and field types (docs/channel.md lists
// them). A message is a CBOR map with a text field "type"; any field the type does not have,
// a missing required field or a field of the wrong type makes it malformed.
class TARVO_CHANNEL_EXPORT MessageSchema final
{
public:
    enum class Stream {
        ToServer,      // workstation → application server
        ToWorkstation, // application server → workstation
        ToNoticePort,  // notice listener → server's notice port
        ToListener,    // notice port → listener
    };

    // Why `message` is not a valid message on `stream`; empty when it is.
    static QString check(const QCborMap &message, Stream stream);
    // Whether `type` is one of the requests of a signed-on workstation.
    static bool isRequest(const QString &type);
    // The server's "error" without an id: its last word before it closes the connection.
    static QCborMap closingError(const QString &code, const QString &reason);
};

} // namespace Tarvo::Channel
