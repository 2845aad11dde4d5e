#pragma once

#include "channel_global.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tarvo::Channel {

// What the server keeps of an organisation's pass: enough to check a SCRAM-SHA-256 proof and to
// prove itself to the workstation, never enough to sign on. Its text form is
//     SCRAM-SHA-256$<iterations>:<salt base64>$<StoredKey base64>:<ServerKey base64>
class TARVO_CHANNEL_EXPORT ScramVerifier final
{
public:
    // PBKDF2 iterations of a new verifier: what a guess at a stolen verifier costs. The
    // workstation pays them once per connection object (it keeps the salted pass in memory).
    static constexpr int DefaultIterations = 100000;

    // A verifier for `pass` with a fresh random salt (the pass is NFKC-normalised first).
    static ScramVerifier make(const QString &pass, int iterations = DefaultIterations);
    // The same with a given salt, for known answers. The iteration count is raised to 4096 when
    // lower (workstations refuse fewer).
    static ScramVerifier make(const QString &pass, const QByteArray &salt, int iterations);
    // Reads the text form; nothing when it is not exactly that form with 32-byte keys, a
    // non-empty salt and an iteration count within the accepted range.
    static std::optional<ScramVerifier> fromString(const QString &text);

    QString toString() const;

    int iterations() const { return m_iterations; }
    const QByteArray &salt() const { return m_salt; }
    const QByteArray &storedKey() const { return m_storedKey; }
    const QByteArray &serverKey() const { return m_serverKey; }

    friend bool operator==(const ScramVerifier &, const ScramVerifier &) = default;

private:
    ScramVerifier() = default;

    int m_iterations = 0;
    QByteArray m_salt;
    QByteArray m_storedKey;
    QByteArray m_serverKey;
};

} // namespace Tarvo::Channel
