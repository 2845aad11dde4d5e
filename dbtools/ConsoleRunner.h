#pragma once

#include "CompactRows.h"
#include "DBAccess.h"
#include "RowCursor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

class QThread;

namespace Tarvo::DbTools {

// Runs the SQL console's statements. Where the data-access layer can make a sibling
// (IDBAccess::CreateSibling, called on the runner's thread) the statements run on that thread
// over the sibling, so the window stays usable and stop() can end a run on the database; finished()
// then comes from the event loop. Where it cannot, they run on the layer itself, before
// start() returns, and cannot be stopped.
//
// A query's first rows are read on the runner's thread with the query, so the grid shows them
// without waiting; its cursor (in the outcome) reads further rows on that thread too, and
// hands out none while a later run is on rather than wait for it.
class ConsoleRunner final : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Script, Query };
    enum class Outcome { Completed, Failed, Stopped };

    struct Result
    {
        Kind kind = Kind::Script;
        Outcome outcome = Outcome::Completed;
        QString error;
        // The rows of a query; null for a script or a failure.
        std::unique_ptr<RowCursor> cursor;
        // Rows read (a query read to its end) or affected, as far as known; -1 otherwise.
        qint64 rows = -1;
        qint64 elapsedMs = 0;
    };

    // `firstRows`: how many rows of a query are read with it.
    explicit ConsoleRunner(qsizetype firstRows = 256, QObject *parent = nullptr);
    ~ConsoleRunner() override;

    // Runs `texts` (a script's batches, or the one text of a query) against `access`.
    void start(const std::shared_ptr<IDBAccess> &access, Kind kind, const QStringList &texts);
    // Asks the database to end the run; finished() follows soon with Outcome::Stopped.
    void stop();
    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }
    // Whether the last run started happened off this thread (and so could be stopped).
    bool runsApart() const { return m_apart; }
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    // The outcome of the run that has finished.
    Result takeResult() { return std::move(m_result); }

signals:
    void finished();

private:
    struct Shared;
    class ApartCursor;

    void runHere(IDBAccess &access, Kind kind, const QStringList &texts);
    void deliver(Result result);
    // Lets go of the sibling (on the runner's thread): the next run makes a new one.
    void dropSibling();

    qsizetype m_firstRows;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<IDBAccess> m_sibling;
    const IDBAccess *m_siblingOf = nullptr;
    bool m_running = false;
    bool m_stopping = false;
    bool m_apart = false;
    QElapsedTimer m_clock;
    QTimer m_cancelAgain;
    Result m_result;
};

} // namespace Tarvo::DbTools
