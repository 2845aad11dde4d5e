#include "LiveSessions.h"

#include <QMutexLocker>

namespace Tarvo::AppServer {

void LiveSessions::add(const Channel::SessionInfo &info)
{
    Session session;
    session.id = info.sessionId;
    session.peer = info.peer.toString();
    session.organisation = info.organisation;
    session.accountSet = info.accountSet;
    session.signedOnAt = QDateTime::currentDateTime();
    QMutexLocker lock(&m_mutex);
    m_sessions.insert(session.id, session);
}

void LiveSessions::remove(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    m_sessions.remove(id);
}

void LiveSessions::update(quint64 id, const std::function<void(Session &)> &change)
{
    QMutexLocker lock(&m_mutex);
    if (auto found = m_sessions.find(id); found != m_sessions.end())
        change(*found);
}

std::optional<LiveSessions::Session> LiveSessions::find(quint64 id) const
{
    QMutexLocker lock(&m_mutex);
    if (auto found = m_sessions.constFind(id); found != m_sessions.constEnd())
        return *found;
    return std::nullopt;
}

QList<LiveSessions::Session> LiveSessions::list() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions.values();
}

Channel::RowSet LiveSessions::toRows(const QList<Session> &sessions)
{
    Channel::RowSet rows;
    rows.columns = {QStringLiteral("Session"),
                    QStringLiteral("Peer"),
                    QStringLiteral("Organisation"),
                    QStringLiteral("AccountSet"),
                    QStringLiteral("UserNumber"),
                    QStringLiteral("UserName"),
                    QStringLiteral("Computer"),
                    QStringLiteral("SignedOnAt"),
                    QStringLiteral("LastRequestAt")};
    for (const Session &s : sessions) {
        rows.rows.append(
            {qlonglong(s.id),
             s.peer,
             s.organisation,
             s.accountSetName,
             s.userNumber,
             s.userName,
             s.computer,
             s.signedOnAt,
             s.lastRequestAt.isValid() ? QVariant(s.lastRequestAt.toLocalTime()) : QVariant()});
    }
    return rows;
}

QStringList LiveSessions::toLines(const QList<Session> &sessions)
{
    const auto time = [](const QDateTime &t) {
        return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           : QStringLiteral("-");
    };
    const auto orDash = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    QStringList lines{QStringLiteral("%1 live session(s)").arg(sessions.size())};
    lines << QStringLiteral("session\tpeer\torganisation\taccount set\tuser\tcomputer\t"
                            "signed on since\tlast request");
    for (const Session &s : sessions) {
        QString accountSet = QStringLiteral("-");
        if (s.accountSet)
            accountSet = QStringLiteral("%1 %2").arg(*s.accountSet).arg(s.accountSetName).trimmed();
        QString user = QStringLiteral("-");
        if (!s.userNumber.isEmpty())
            user = QStringLiteral("%1 %2").arg(s.userNumber, s.userName).trimmed();
        lines << QStringList{QString::number(s.id),
                             s.peer,
                             s.organisation,
                             accountSet,
                             user,
                             orDash(s.computer),
                             time(s.signedOnAt),
                             time(s.lastRequestAt)}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

} // namespace Tarvo::AppServer
