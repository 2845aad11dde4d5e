#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QFileDialog;
class QPlainTextEdit;
class QShortcut;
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
class TfrmSYS_SQL : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSYS_SQL(QWidget *parent = nullptr);
    ~TfrmSYS_SQL() override;

    QPlainTextEdit *edtSQL() const;
    QTableView *gridSQL() const;
    Tarvo::RowCursorModel *resultModel() const { return m_result; }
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

protected:
    void showEvent(QShowEvent *event) override;
    // The script file chosen in dlgOpen; empty when the user cancels.
    virtual QString chooseFile();

private:
    void resultFetchFailed(const QString &message);
    void createToolButtons();

    std::unique_ptr<Ui::TfrmSYS_SQL> m_ui;
    Tarvo::RowCursorModel *m_result;
    QFileDialog *m_dlgOpen;
    QShortcut *m_escape;
};
