#pragma once

#include "ConsoleLogStatements.h"
#include "ConsoleRunner.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QShortcut;
class QTimer;
class QTableView;

namespace Tarvo {
class RowCursorModel;
}

namespace Ui {
class TfrmSYS_SQL;
}

// The SQL console ("SQL语句执行"): an administrator types or loads SQL and runs it against the
// signed-in account set through Global().GetDBAccess(). "执行" runs the memo as a script cut
// at its GO lines and reports a failure in one error box; "查询" (F5) sends the memo unchanged
// as one query and shows its rows in the grid, read as the user scrolls; its errors go to the
// general error handling. Escape and the close box end the window with 2.
//
// Where the data-access layer can open a connection of its own, both run on a thread of their
// own (ConsoleRunner): the window stays usable, a status line under the grid counts the time,
// and "停止" ends the run on the database; closing the window during a run stops it first.
// Every run is recorded in the account set's T_SYS_ConsoleLog.
class TfrmSYS_SQL : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSYS_SQL(QWidget *parent = nullptr);
    ~TfrmSYS_SQL() override;

    QPlainTextEdit *edtSQL() const;
    QTableView *gridSQL() const;
    Tarvo::RowCursorModel *resultModel() const { return m_result; }
    QAction *actStop() const { return m_actStop; }
    QLabel *statusLine() const { return m_status; }
    // Whether a run is on (the three actions are disabled meanwhile).
    bool isRunning() const;
    QFileDialog *dlgOpen() const { return m_dlgOpen; }

    // The memo's whole text as typed: paragraphs joined by LF, non-breaking spaces kept.
    QString memoText() const;

    void reject() override;

public slots:
    void FormShow();
    void FormShortCut();
    void actRunExecute();
    void actOpenExecute();
    void actExecuteExecute();
    void actStopExecute();

protected:
    void showEvent(QShowEvent *event) override;
    // The script file chosen in dlgOpen; empty when the user cancels.
    virtual QString chooseFile();

private:
    void resultFetchFailed(const QString &message);
    void createToolButtons();
    void startRun(Tarvo::DbTools::ConsoleRunner::Kind kind, const QStringList &texts);
    void runFinished();
    void showElapsed();
    // Adds the run to the account set's console log; a failure is only logged.
    void recordRun(const Tarvo::DbTools::ConsoleRunner::Result &run, qint64 rows);
    // Writes the record kept back. A record is kept back while the grid reads its query on the
    // connection the record would be written on: the write would read the query out first.
    void writeRecord();

    std::unique_ptr<Ui::TfrmSYS_SQL> m_ui;
    Tarvo::RowCursorModel *m_result;
    QFileDialog *m_dlgOpen;
    QShortcut *m_escape;
    QAction *m_actStop;
    QLabel *m_status;
    QTimer *m_elapsed;
    Tarvo::DbTools::ConsoleRunner *m_runner;
    QString m_runText; // the text of the run that is on, as the log keeps it
    bool m_closeAfterRun = false;
    bool m_logTableChecked = false;
    std::optional<Tarvo::Sql::ConsoleLog::Entry> m_record;
    // The database's clock less this computer's, taken once, for the start of each run.
    std::optional<qint64> m_clockOffsetMs;
    QDateTime m_runStart;
};
