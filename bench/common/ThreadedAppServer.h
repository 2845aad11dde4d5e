#pragma once

#include "ApplicationServer.h"
#include "ServerConfig.h"

#include <QObject>
#include <QString>
#include <QThread>

// The application server on a network thread of its own, as the benchmarks run it in their
// process: started in the constructor (error() says why it did not), stopped in the destructor.
class ThreadedAppServer
{
public:
    explicit ThreadedAppServer(Tarvo::AppServer::ServerConfig config)
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_anchor,
            [&] {
                m_server = new Tarvo::AppServer::ApplicationServer(std::move(config));
                auto started = m_server->start();
                m_error = started ? QString() : started.error();
                m_port = m_server->channelPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedAppServer()
    {
        QMetaObject::invokeMethod(
            &m_anchor, [&] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    QObject m_anchor;
    Tarvo::AppServer::ApplicationServer *m_server = nullptr;
    QString m_error;
    quint16 m_port = 0;
};
