#pragma once

#include "ChannelTypes.h"
#include "RequestHandler.h"

#include <QByteArray>
#include <QCborMap>
#include <QObject>

#include <map>
#include <memory>

namespace Tarvo::Channel {

// Runs one session's requests on that session's own thread: makes the handler there, calls it
// one request at a time, keeps the open cursors, encodes each answer into its frame and hands it
// back by a queued signal. Destroyed on its thread, with the handler and the cursors.
class SessionWorker final : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxFrameSize = 0;
        qint64 pageBytes = 0;
        int maxPageRows = 0;
        int maxCursors = 0;
    };

    SessionWorker(RequestHandlerFactory factory, SessionInfo info, Limits limits);
    ~SessionWorker() override;

    // Each is called on the worker's thread, through a queued call.
    void run(const QCborMap &request);
    // Lets go of the handler and the cursors and ends the thread.
    void finish();

signals:
    // The whole frame answering request `id`.
    void answered(quint64 id, const QByteArray &frame);
    void accountSetSelected(int key);
    // The handler has a (new) signed-in user; empty when it has none any more.
    void userChanged(const QString &userNumber);

private:
    QCborMap handle(const QCborMap &request, quint64 id);
    QCborMap page(quint64 id, quint64 cursorId, int pageRows, bool withColumns);
    RequestHandler *handler();

    RequestHandlerFactory m_factory;
    SessionInfo m_info;
    Limits m_limits;
    std::unique_ptr<RequestHandler> m_handler;
    bool m_handlerMade = false;
    std::map<quint64, std::unique_ptr<ResultCursor>> m_cursors;
    quint64 m_nextCursor = 1;
    QString m_user;
};

} // namespace Tarvo::Channel
