#include "ConsoleRunner.h"

#include "DbToolsLog.h"
#include "ZQException.h"

#include <QThread>

#include <limits>

namespace Tarvo::DbTools {

namespace {
// How often a stop is said again while the run goes on: over ODBC the statement can only be
// cancelled once the driver has sent it.
constexpr int CancelAgainMs = 100;
// Rows read on the runner's thread each time the grid wants more than the cursor holds: each
// hand-over waits for that thread to be scheduled, which on a busy machine costs more than
// reading the rows, so a few are read ahead (about 60 bytes a row held: some 250 KB).
constexpr qsizetype RowsAhead = 4096;
} // namespace

struct ConsoleRunner::Shared
{
    QObject *worker = nullptr;
    // A run is on: the worker's thread is taken.
    std::atomic<bool> busy{false};
    // The worker's thread has ended: nothing can be handed to it any more.
    std::atomic<bool> gone{false};
};

// A query's rows read on the runner's thread: the first ones already read with the query, the
// rest asked for there, each time the grid wants more than was read ahead.
class ConsoleRunner::ApartCursor final : public RowCursor
{
public:
    ApartCursor(std::unique_ptr<RowCursor> inner, CompactRows first, std::shared_ptr<Shared> shared)
        : m_inner(std::move(inner))
        , m_columns(m_inner->columns())
        , m_first(std::move(first))
        , m_innerAtEnd(m_inner->atEnd())
        , m_shared(std::move(shared))
    {}
    ~ApartCursor() override { finish(); }

    QStringList columns() const override { return m_columns; }
    bool atEnd() const override { return m_first.isEmpty() && (!m_inner || m_innerAtEnd); }

    Tarvo::Result<qsizetype> fetch(qsizetype maxRows, CompactRows &rows) override
    {
        if (!m_first.isEmpty())
            return m_first.moveFrontTo(rows, maxRows);
        // Never wait for a run behind the grid's back: the grid asks again later.
        if (!m_inner || m_innerAtEnd || m_shared->busy || m_shared->gone)
            return qsizetype(0);
        Tarvo::Result<qsizetype> fetched = qsizetype(0);
        QMetaObject::invokeMethod(
            m_shared->worker,
            [&] {
                fetched = m_inner->fetch(qMax(maxRows, RowsAhead), m_first);
                m_innerAtEnd = m_inner->atEnd();
            },
            Qt::BlockingQueuedConnection);
        // Rows read before a failure come with it, as they would without reading ahead.
        if (!fetched) {
            m_first.moveFrontTo(rows, std::numeric_limits<qsizetype>::max());
            return fetched;
        }
        return m_first.moveFrontTo(rows, maxRows);
    }

    void finish() override
    {
        m_first.clear();
        if (!m_inner)
            return;
        if (m_shared->gone) {
            m_inner.reset();
            return;
        }
        QMetaObject::invokeMethod(
            m_shared->worker, [&] { m_inner.reset(); }, Qt::BlockingQueuedConnection);
    }

private:
    std::unique_ptr<RowCursor> m_inner;
    QStringList m_columns;
    CompactRows m_first;
    bool m_innerAtEnd = false;
    std::shared_ptr<Shared> m_shared;
};

ConsoleRunner::ConsoleRunner(qsizetype firstRows, QObject *parent)
    : QObject(parent)
    , m_firstRows(qMax<qsizetype>(1, firstRows))
    , m_shared(std::make_shared<Shared>())
{
    m_cancelAgain.setInterval(CancelAgainMs);
    connect(&m_cancelAgain, &QTimer::timeout, this, [this] {
        if (m_sibling)
            m_sibling->CancelRunning();
    });
}

ConsoleRunner::~ConsoleRunner()
{
    if (!m_thread)
        return;
    if (m_running)
        stop();
    // Behind the run, if one is on: the sibling and its connection go on their own thread.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_sibling.reset(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_shared->gone = true;
    delete m_worker;
    delete m_thread;
}

void ConsoleRunner::start(const std::shared_ptr<IDBAccess> &access,
                          Kind kind,
                          const QStringList &texts)
{
    Q_ASSERT(!m_running && access);
    m_result = {};
    m_stopping = false;
    m_clock.start();
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("sql-console"));
        m_worker = new QObject;
        m_worker->moveToThread(m_thread);
        m_shared->worker = m_worker;
        m_thread->start();
    }
    if (m_siblingOf != access.get()) {
        dropSibling();
        // Made on the runner's thread, which its objects then belong to; this thread waits
        // meanwhile, so `access` is read by one thread at a time.
        QMetaObject::invokeMethod(
            m_worker,
            [this, &access] {
                std::unique_ptr<IDBAccess> made = access->CreateSibling();
                m_sibling = std::move(made);
            },
            Qt::BlockingQueuedConnection);
        m_siblingOf = access.get();
    }
    m_apart = m_sibling != nullptr;
    if (!m_apart) {
        runHere(*access, kind, texts);
        return;
    }
    m_running = true;
    m_shared->busy = true;
    const std::shared_ptr<IDBAccess> sibling = m_sibling;
    const std::shared_ptr<Shared> shared = m_shared;
    const qsizetype firstRows = m_firstRows;
    QMetaObject::invokeMethod(m_worker, [this, sibling, shared, kind, texts, firstRows] {
        auto result = std::make_shared<Result>();
        result->kind = kind;
        const auto fail = [&result](const QString &error) {
            result->outcome = Outcome::Failed;
            result->error = error;
            result->cursor.reset();
        };
        try {
            Tarvo::Result<> ready
                = sibling->GetConnected() ? Tarvo::Result<>() : sibling->SetConnected(true);
            if (!ready) {
                fail(ready.error());
            } else if (kind == Kind::Script) {
                if (const Tarvo::Result<> ran = sibling->ExecuteBatch(texts); !ran)
                    fail(ran.error());
            } else {
                std::unique_ptr<RowCursor> cursor = sibling->OpenCursor(texts.value(0));
                CompactRows first(int(cursor->columns().size()));
                if (const auto fetched = cursor->fetch(firstRows, first); !fetched) {
                    fail(fetched.error());
                } else {
                    if (cursor->atEnd())
                        result->rows = first.rowCount();
                    result->cursor = std::make_unique<ApartCursor>(
                        std::move(cursor), std::move(first), shared);
                }
            }
        } catch (const ZQException &error) {
            fail(error.message());
        } catch (const std::exception &error) {
            fail(QString::fromLocal8Bit(error.what()));
        }
        shared->busy = false;
        QMetaObject::invokeMethod(
            this, [this, result] { deliver(std::move(*result)); }, Qt::QueuedConnection);
    });
}

void ConsoleRunner::runHere(IDBAccess &access, Kind kind, const QStringList &texts)
{
    Result result;
    result.kind = kind;
    try {
        if (kind == Kind::Script) {
            if (const Tarvo::Result<> ran = access.ExecuteBatch(texts); !ran) {
                result.outcome = Outcome::Failed;
                result.error = ran.error();
            }
        } else {
            result.cursor = access.OpenCursor(texts.value(0));
        }
    } catch (const ZQException &error) {
        result.outcome = Outcome::Failed;
        result.error = error.message();
    }
    m_running = true;
    deliver(std::move(result));
}

void ConsoleRunner::stop()
{
    if (!m_running || m_stopping || !m_sibling)
        return;
    m_stopping = true;
    qCInfo(lcDbTools) << "stopping the console's run after" << elapsedMs() << "ms";
    m_sibling->CancelRunning();
    m_cancelAgain.start();
}

void ConsoleRunner::deliver(Result result)
{
    m_cancelAgain.stop();
    result.elapsedMs = elapsedMs();
    if (m_stopping && result.outcome == Outcome::Failed) {
        result.outcome = Outcome::Stopped;
        result.cursor.reset();
    }
    if (m_stopping) // told to stop, it may fail whatever it runs next: a new one next time
        dropSibling();
    m_result = std::move(result);
    m_running = false;
    m_stopping = false;
    emit finished();
}

void ConsoleRunner::dropSibling()
{
    m_siblingOf = nullptr;
    if (!m_sibling)
        return;
    if (!m_thread) {
        m_sibling.reset();
        return;
    }
    // Its connection was made on the runner's thread and ends there, after any cursor of it
    // that the grid lets go of first.
    QMetaObject::invokeMethod(m_worker, [gone = std::move(m_sibling)]() mutable { gone.reset(); });
    m_sibling.reset();
}

} // namespace Tarvo::DbTools
