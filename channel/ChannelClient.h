#pragma once

#include "ChannelCursor.h"
#include "ChannelTypes.h"
#include "ClientSettings.h"
#include "FrameReader.h"
#include "ReceivedPage.h"
#include "ScramClient.h"
#include "channel_global.h"

#include <QByteArray>
#include <QCborMap>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <expected>
#include <memory>
#include <optional>

class QTcpSocket;

namespace Tarvo::Channel {

// The workstation's end of the channel, with a synchronous API for the user-interface thread:
// each call sends its request and waits for the answer (within the request time-out) before it
// returns. Errors come back as values: a text fit for the user (Chinese), and lastErrorKind()
// says which kind it was. A server's refusal of one request (its reason) leaves the connection
// up; a time-out or a protocol fault drops it.
//
// Between calls the event loop watches the connection: isConnected() turns false as soon as a
// drop is noticed, and connectionLost() is emitted. While connected and idle the client pings
// the server well within the server's idle time-out, so the session stays alive.
//
// The 16-byte client identifier is made once per object and kept across reconnects.
class TARVO_CHANNEL_EXPORT ChannelClient final : public QObject
{
    Q_OBJECT

public:
    enum class ErrorKind {
        None,
        NotConnected,      // no connection (never made, or dropped earlier)
        Unreachable,       // refused, host unknown, network fault
        TimedOut,          // connect, sign-on or request time-out
        TlsFailed,         // the server's certificate was not accepted, or it speaks TLS only
        SignOnRefused,     // unknown organisation or wrong pass (the server does not say which)
        Throttled,         // too many failed sign-ons from this address or for the organisation
        ServerNotVerified, // the server could not prove it holds the organisation's verifier
        ProtocolError,     // a frame or message that breaks the protocol, either way
        Dropped,           // the connection went away
        RequestFailed,     // the server refused this request; the connection stays up
    };

    explicit ChannelClient(QObject *parent = nullptr);
    ~ChannelClient() override;

    void setSettings(const ClientSettings &settings);
    const ClientSettings &settings() const { return m_settings; }

    // Connects (closing any earlier connection first) and signs the organisation on.
    std::expected<void, QString> connectToServer();
    // Connects again and selects again the account set selected before, if any.
    std::expected<void, QString> reconnect();
    void disconnectFromServer();
    bool isConnected() const;

    QString host() const { return m_settings.host; }
    QByteArray clientId() const { return m_clientId; }
    ErrorKind lastErrorKind() const { return m_lastErrorKind; }
    QString lastError() const { return m_lastError; }
    // The database engine behind the server as it said when this object last signed on
    // ("embedded", "sqlserver"); empty before the first sign-on. Kept after a disconnect.
    QString serverEngine() const { return m_serverEngine; }
    // The notice token the server gave the current session (empty while not signed on): the
    // notice listener presents it with the client identifier.
    QByteArray noticeToken() const { return m_signedOn ? m_noticeToken : QByteArray(); }
    // The account set last selected on this connection.
    std::optional<int> selectedAccountSet() const { return m_selectedAccountSet; }

    std::expected<QList<AccountSet>, QString> listAccountSets();
    std::expected<void, QString> selectAccountSet(int key);
    // All rows of `sql`, fetched page by page.
    std::expected<RowSet, QString> query(const QString &sql);
    // The rows of `sql`, `pageRows` at a time as the caller fetches them.
    std::expected<std::unique_ptr<ChannelCursor>, QString> openCursor(const QString &sql,
                                                                      int pageRows);
    // The first column of the first row; a null QVariant without a row.
    std::expected<QVariant, QString> scalar(const QString &sql);
    std::expected<void, QString> execute(const QStringList &batches,
                                         ExecuteMode mode = ExecuteMode::EachInOrder);
    std::expected<QDateTime, QString> serverDateTime();
    // Names the computer the signed-in user works at, for the server's list of sessions.
    std::expected<void, QString> setWorkstation(const QString &computer);
    // The server's live sessions this session may see (an administrator's: those of the same
    // account set), one row each.
    std::expected<RowSet, QString> listSessions();
    std::expected<void, QString> postNotice(const BillNotice &notice, const QString &userNumber);
    std::expected<void, QString> ping();
    // The newest release of the workstation program the server offers (nothing when none is
    // published), and a piece of one of its files. Neither is trusted: the upgrader checks them.
    std::expected<std::optional<PublishedRelease>, QString> newestRelease();
    std::expected<QByteArray, QString>
    releaseChunk(const QString &version, const QString &path, qint64 offset, qint64 length);

    // What stops the request this client is waiting for, from another thread: the server
    // gives each session a cancel key, and a short connection of its own presents it with the
    // request's id (the session's own connection is busy with the request).
    struct CancelTicket
    {
        ClientSettings settings;
        quint64 session = 0;
        QByteArray key;
        quint64 requestId = 0;
    };
    // The ticket of the request being waited for now; none while none is. Thread-safe.
    std::optional<CancelTicket> cancelTicket() const;
    // Sends the ticket's cancel on a connection of its own, on the calling thread (any thread),
    // within the settings' connect time-out: whether the server stopped the request.
    static std::expected<bool, QString> sendCancel(const CancelTicket &ticket);

signals:
    // The connection dropped by itself (not through disconnectFromServer()).
    void connectionLost(const QString &reason);

private:
    friend class ChannelCursor;

    struct Failure
    {
        ErrorKind kind;
        QString text;
    };

    // A message from the server; a page also with its rows, not decoded yet (`fields` holds
    // the rest).
    struct Incoming
    {
        QCborMap fields;
        std::shared_ptr<ReceivedPage> page;
    };

    std::expected<QCborMap, Failure> signOn();
    // Sends a request and waits for its answer.
    std::expected<QCborMap, QString>
    request(QLatin1StringView type, QCborMap fields, QLatin1StringView answerType);
    // Whether the answer to a request is waited for at once, or taken later by receive() while
    // other requests may come and go in between (their waits keep it).
    enum class Answer { Awaited, Later };
    // Sends a request; its id.
    std::expected<quint64, QString> send(QLatin1StringView type, QCborMap fields, Answer answer);
    // The answer to the request `id`: kept already, or waited for.
    std::expected<QCborMap, QString>
    receive(quint64 id, QLatin1StringView type, QLatin1StringView answerType);
    std::expected<Incoming, QString>
    receiveMessage(quint64 id, QLatin1StringView type, QLatin1StringView answerType);
    std::expected<Incoming, Failure> awaitMessage(std::optional<quint64> id,
                                                  QDeadlineTimer deadline);
    // The rows of a page answering a cursor of `columnCount` columns: a row of another width
    // breaks the protocol.
    std::expected<std::shared_ptr<ReceivedPage>, QString> checkedPage(const Incoming &answer,
                                                                      int columnCount);
    // The next page of a cursor: the answer to the fetch sent ahead in `*ahead`, else to a new
    // one. Unless that page is the last, sends the fetch of the page after it at once and leaves
    // its id in `*ahead`.
    std::expected<std::shared_ptr<ReceivedPage>, QString> fetchPage(quint64 cursorId,
                                                                    quint64 generation,
                                                                    qsizetype pageRows,
                                                                    int columnCount,
                                                                    bool *atEnd,
                                                                    std::optional<quint64> *ahead);
    // Lets the server go of a cursor, and forgets the page asked ahead for it.
    void closeCursor(quint64 cursorId, quint64 generation, std::optional<quint64> ahead);
    void sendKeepAlive();
    void readIncoming();
    void connectionClosed();
    void dropConnection();
    Failure serverClosed(const QString &code, const QString &reason) const;
    Failure connectFailure() const;
    template<typename T> std::expected<T, QString> fail(const Failure &failure);
    std::expected<void, QString> failVoid(const Failure &failure);

    // A socket for `settings`, TLS set up as they say; null with the reason in `error`.
    static QTcpSocket *makeSocket(const ClientSettings &settings, QObject *parent, QString *error);

    ClientSettings m_settings;
    QByteArray m_clientId;
    // The session and key of the sign-on, and the request being waited for, for cancelTicket().
    mutable QMutex m_ticketLock;
    quint64 m_sessionNumber = 0;
    QByteArray m_cancelKey;
    quint64 m_waitingFor = 0;
    QPointer<QTcpSocket> m_socket;
    FrameReader m_reader;
    QList<Incoming> m_inbox;
    // Requests sent ahead whose answers are kept until taken (at most one per open cursor),
    // and those answers that came already.
    QSet<quint64> m_awaited;
    QHash<quint64, Incoming> m_stash;
    bool m_signedOn = false;
    bool m_busy = false;
    QString m_protocolFault;
    std::optional<Failure> m_closeFailure; // why the server closed, from its last frame
    quint64 m_nextId = 1;
    quint64 m_generation = 0;
    qint64 m_serverMaxFrame = 0;
    QString m_serverEngine;
    QByteArray m_noticeToken;
    // The salted pass of the last sign-on, in memory only, for signing on again without PBKDF2.
    struct
    {
        QByteArray signOnDigest; // of the organisation and pass it was made for
        ScramClient::SaltedPass salted;
    } m_salted;
    QByteArray signOnDigest() const;
    std::optional<int> m_selectedAccountSet;
    QTimer m_keepAlive;
    int m_keepAliveMs = 0;
    QElapsedTimer m_lastSent; // the last request or ping
    ErrorKind m_lastErrorKind = ErrorKind::None;
    QString m_lastError;
};

} // namespace Tarvo::Channel
