#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QThread>

// The test server's statement log, read from a mark on: what each session sent, request by
// request. A session is known by its backend process id, which is the @@SPID it reports and
// the number in brackets on each log line.
//
// A plain batch is logged as "sql_batch statement: …"; a prepared statement as a remote
// procedure call "sp_prepexec" with its text, later followed by "sp_unprepare"; a server cursor
// as "sp_cursoropen". Each is one round trip.
class StatementLog
{
public:
    struct Request
    {
        enum Kind { Prelogin, Login, Batch, PrepareExecute, Unprepare, CursorOpen, Transaction, OtherCall };
        Kind kind;
        QString statement; // Batch, PrepareExecute, CursorOpen; line breaks as LF
    };

    explicit StatementLog(QString path)
        : m_path(std::move(path))
    {
        mark();
    }

    bool isAvailable() const { return !m_path.isEmpty() && QFile::exists(m_path); }
    QString path() const { return m_path; }

    // The query that closes what a test reads of a session. It differs from the "SELECT @@SPID"
    // that found the session, which the server may log only after the mark was set.
    static QString endStatement() { return QStringLiteral("SELECT @@SPID AS FEnd"); }

    // Later reads see what was logged from now on.
    void mark()
    {
        QFile file(m_path);
        m_mark = file.open(QIODevice::ReadOnly) ? file.size() : 0;
    }

    // Every request logged since the mark, per session, in order.
    QHash<qint64, QList<Request>> requests() const
    {
        QHash<qint64, QList<Request>> bySession;
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_mark))
            return bySession;
        QByteArray text = file.readAll();
        text.truncate(text.lastIndexOf('\n') + 1); // a line still being written waits
        static const QRegularExpression head(QStringLiteral(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?:\.\d+)? \S+ \[(\d+)\] \S+ ([A-Z]+):  (.*)$)"));

        qint64 pid = 0;
        QString level;
        QString message;
        const auto flush = [&] {
            if (level == QLatin1String("LOG") && pid != 0)
                add(bySession[pid], message);
            level.clear();
        };
        for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
            QString plain = line;
            if (plain.endsWith(QLatin1Char('\r')))
                plain.chop(1);
            if (plain.startsWith(QLatin1Char('\t'))) {
                message += QLatin1Char('\n') + plain.mid(1);
                continue;
            }
            const QRegularExpressionMatch match = head.match(plain);
            if (!match.hasMatch())
                continue;
            flush();
            pid = match.captured(1).toLongLong();
            level = match.captured(2);
            message = match.captured(3);
        }
        flush();
        return bySession;
    }

    // The requests of session `pid` up to and including the first that sent `lastStatement`,
    // waiting a few seconds for the server to write them; empty when it never came. A request
    // sent before the mark may still be written after it: `sentBeforeMark`, when given, is the
    // statement that found the session, and it and anything before it are left out.
    QList<Request> requestsUntil(qint64 pid, const QString &lastStatement,
                                 const QString &sentBeforeMark = QString()) const
    {
        QElapsedTimer waited;
        waited.start();
        do {
            QList<Request> sent = requests().value(pid);
            if (!sentBeforeMark.isEmpty()) {
                for (qsizetype i = 0; i < sent.size(); ++i) {
                    if (sent.at(i).statement == sentBeforeMark) {
                        sent.remove(0, i + 1);
                        break;
                    }
                }
            }
            for (qsizetype i = 0; i < sent.size(); ++i) {
                if (sent.at(i).statement == lastStatement)
                    return sent.mid(0, i + 1);
            }
            QThread::msleep(50);
        } while (waited.elapsed() < 5000);
        return {};
    }

    static QString describe(const QList<Request> &requests)
    {
        static const char *const names[] = {"prelogin", "login", "batch", "prepexec", "unprepare",
                                            "cursoropen", "transaction", "call"};
        QStringList lines;
        for (const Request &request : requests)
            lines << QLatin1String(names[request.kind]) + QLatin1Char(' ') + request.statement.left(70);
        return lines.join(QLatin1Char('\n'));
    }

private:
    static void add(QList<Request> &session, const QString &message)
    {
        static const QString rpc = QStringLiteral("message_type: Remote Procedure Call (3) rpc_packet_type: ");
        const auto after = [&](const QString &prefix) { return message.mid(message.indexOf(prefix) + prefix.size()); };
        if (message.startsWith(QLatin1String("sql_batch statement: "))) {
            session.append(Request{Request::Batch, after(QStringLiteral("statement: "))});
        } else if (message.startsWith(rpc)) {
            const QString call = message.mid(rpc.size()).trimmed();
            if (call == QLatin1String("sp_prepexec"))
                session.append(Request{Request::PrepareExecute, {}});
            else if (call == QLatin1String("sp_unprepare"))
                session.append(Request{Request::Unprepare, {}});
            else if (call == QLatin1String("sp_cursoropen"))
                session.append(Request{Request::CursorOpen, {}});
            else
                session.append(Request{Request::OtherCall, call});
        } else if (message.startsWith(QLatin1String("sp_prepexec handle: "))
                   || message.startsWith(QLatin1String("sp_cursor handle: "))) {
            // The text of the call just announced.
            if (!session.isEmpty() && session.last().statement.isEmpty())
                session.last().statement = after(QStringLiteral("statement: "));
        } else if (message.startsWith(QLatin1String("message_type: Transaction Management Request"))) {
            session.append(Request{Request::Transaction, {}});
        } else if (message.startsWith(QLatin1String("message_type: TDS7 Prelogin"))) {
            session.append(Request{Request::Prelogin, {}});
        } else if (message.startsWith(QLatin1String("message_type: TDS7 Login"))) {
            session.append(Request{Request::Login, {}});
        }
    }

    QString m_path;
    qint64 m_mark = 0;
};
