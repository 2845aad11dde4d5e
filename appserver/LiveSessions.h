#pragma once

#include "ChannelTypes.h"
#include "appserver_global.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

namespace Tarvo::AppServer {

// The application server's signed-on sessions as its administrator and the shell's
// administrators see them: who signed in to which account set from where, since when, and when
// the session last asked for something. Thread-safe: the network thread adds and removes
// sessions, each session's handler says on its own thread what it has learnt.
class TARVO_APPSERVER_EXPORT LiveSessions final
{
public:
    struct Session
    {
        quint64 id = 0;
        QString peer;
        QString organisation;
        std::optional<int> accountSet;
        QString accountSetName;
        QString userNumber; // empty until a shell user has signed in
        QString userName;
        bool administrator = false; // the user's group is the administrators' (group 1)
        QString computer;           // as the workstation named it; empty until it has
        QDateTime signedOnAt;
        QDateTime lastRequestAt; // invalid until its first request; kept in UTC, shown local
    };

    // A session signed on now.
    void add(const Channel::SessionInfo &info);
    void remove(quint64 id);
    // Changes what is known of a live session; a session already gone is left alone.
    void update(quint64 id, const std::function<void(Session &)> &change);
    std::optional<Session> find(quint64 id) const;
    // By session number.
    QList<Session> list() const;

    // The sessions as the channel's answer carries them: Session, Peer, Organisation,
    // AccountSet, UserNumber, UserName, Computer, SignedOnAt, LastRequestAt.
    static Channel::RowSet toRows(const QList<Session> &sessions);
    // The sessions as lines of text, a heading first, for the status command.
    static QStringList toLines(const QList<Session> &sessions);

private:
    mutable QMutex m_mutex;
    QMap<quint64, Session> m_sessions;
};

} // namespace Tarvo::AppServer
