#pragma once

#include "Result.h"
#include "core_global.h"

#include <QString>

namespace Tarvo::Database {

// Where the middle tier's application server is and as which organisation a workstation signs
// on: the codec of the channel string, "Host=…;Port=…;Organ=…;OrganPass=…", the middle-tier form
// of the configuration's ConStr. The channel dialog and the middle-tier data-access layer both
// read and write it here, so they split it the same way.
//
// The port is kept as the text it was given: the dialog writes what its edit holds (an emptied
// edit gives "Port="), and a port that is no number is an error only when a connection is made
// with it (portNumber()).
struct TARVO_CORE_EXPORT ChannelSettings
{
    static constexpr quint16 DefaultPort = 8095;

    QString host;
    QString port = QString::number(DefaultPort);
    QString organ;
    QString organPass;

    // Applies the channel string `text` on top of `base`: split at every ";" into pieces (an
    // empty piece between two ";" too), each piece at every "=" into parts; a piece with at least
    // two parts sets the key named by its first part to its second part, parts after the second
    // are dropped. Pieces without "=", empty pieces and unknown keys are skipped; a key the text
    // lacks keeps its value in `base`, a key given twice ends with its last value. Nothing is
    // trimmed, unquoted or unescaped.
    static ChannelSettings fromChannelString(const QString &text, ChannelSettings base);
    // The same on top of the dialog's initial values: empty host, organisation and pass, port
    // "8095".
    static ChannelSettings fromChannelString(const QString &text);

    // "Host=" + host + ";Port=" + port + ";Organ=" + organ + ";OrganPass=" + organPass, values as
    // they stand, no trailing ";".
    QString toChannelString() const;

    // The port as a TCP port number (1–65535, decimal digits only), or why it is none.
    Result<quint16> portNumber() const;

    // For logs and messages: never holds the pass.
    QString describe() const;

    bool operator==(const ChannelSettings &) const = default;
};

} // namespace Tarvo::Database
