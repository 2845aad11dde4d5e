#include "ufrmSYS_SQL.h"
#include "ui_ufrmSYS_SQL.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "ConsoleLogStatements.h"
#include "DBAccess.h"
#include "DbToolsLog.h"
#include "Dialogs.h"
#include "ErrorHandlingApplication.h"
#include "Global.h"
#include "RowCursorModel.h"
#include "ScriptText.h"
#include "Utils.h"
#include "ZQException.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

using Tarvo::ErrorHandlingApplication;
using Tarvo::RowCursorModel;
using Tarvo::ZQException;
using Tarvo::DbTools::ConsoleRunner;
namespace ConsoleLog = Tarvo::Sql::ConsoleLog;
using Tarvo::DbTools::decodeScriptFile;
using Tarvo::DbTools::splitScript;
using Tarvo::DbTools::trimBlanks;

namespace {

std::shared_ptr<IDBAccess> requireDBAccess()
{
    auto access = Global().GetDBAccess();
    if (!access)
        throw ZQException(QStringLiteral("数据库未连接。"));
    return access;
}

// A column wider than this would push the others off the screen; the user can still widen it.
constexpr int kMaxInitialColumnWidth = 300;
// How often the status line counts on while a run is on.
constexpr int kElapsedTickMs = 100;

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

TfrmSYS_SQL::TfrmSYS_SQL(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TfrmSYS_SQL>())
    , m_result(new RowCursorModel(this))
    , m_dlgOpen(new QFileDialog(this))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), this))
    , m_actStop(new QAction(QStringLiteral("停止"), this))
    , m_status(new QLabel(this))
    , m_elapsed(new QTimer(this))
    , m_runner(new ConsoleRunner(RowCursorModel(nullptr).chunkRows(), this))
{
    m_ui->setupUi(this);
    m_actStop->setObjectName(QStringLiteral("actStop"));
    m_actStop->setEnabled(false);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setContentsMargins(4, 2, 4, 2);
    m_ui->layoutForm->addWidget(m_status);
    m_elapsed->setInterval(kElapsedTickMs);
    // A fixed dialog border with the system menu only: no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    // The image list's order: 执行, 打开, 查询.
    m_ui->actRun->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_ui->actOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_ui->actExecute->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_actStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    // F5 must work wherever the focus is, also with the toolbar hidden.
    addActions({m_ui->actRun, m_ui->actOpen, m_ui->actExecute, m_actStop});
    createToolButtons();

    // The upper part keeps its share (134 of 373 pixels) when the window is maximised.
    m_ui->RzSplitter1->setSizes({134, 239});

    m_ui->gridSQL->setModel(m_result);
    m_ui->gridSQL->verticalHeader()->setDefaultSectionSize(m_ui->gridSQL->fontMetrics().height()
                                                           + 6);

    m_dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    m_dlgOpen->setFileMode(QFileDialog::ExistingFile);
    m_dlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
#ifdef Q_OS_WIN
    m_dlgOpen->setNameFilter(QStringLiteral("SQL Server 文件 (*.SQL)"));
#else
    // Names are case-sensitive here, and scripts are often saved as *.sql.
    m_dlgOpen->setNameFilter(QStringLiteral("SQL Server 文件 (*.SQL *.sql)"));
#endif

    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, &TfrmSYS_SQL::FormShortCut);
    connect(m_ui->actRun, &QAction::triggered, this, &TfrmSYS_SQL::actRunExecute);
    connect(m_ui->actOpen, &QAction::triggered, this, &TfrmSYS_SQL::actOpenExecute);
    connect(m_ui->actExecute, &QAction::triggered, this, &TfrmSYS_SQL::actExecuteExecute);
    connect(m_actStop, &QAction::triggered, this, &TfrmSYS_SQL::actStopExecute);
    connect(m_runner, &ConsoleRunner::finished, this, &TfrmSYS_SQL::runFinished);
    connect(m_elapsed, &QTimer::timeout, this, &TfrmSYS_SQL::showElapsed);
    // Queued: the grid asks for rows while it lays itself out, no place for a message box.
    connect(m_result,
            &RowCursorModel::fetchFailed,
            this,
            &TfrmSYS_SQL::resultFetchFailed,
            Qt::QueuedConnection);

    // No label stands beside the memo or the grid; they are announced by what they hold.
    m_ui->edtSQL->setAccessibleName(QStringLiteral("SQL语句"));
    m_ui->gridSQL->setAccessibleName(m_ui->PageControl1->tabText(0));
    Tarvo::describeComponents(this);
    m_ui->edtSQL->setFocus();
}

TfrmSYS_SQL::~TfrmSYS_SQL()
{
    if (m_runner->isRunning())
        m_runner->stop();
    // The grid's query goes before the window does, not whenever the model happens to, and
    // before the runner whose thread reads it.
    m_result->clear();
    writeRecord();
}

void TfrmSYS_SQL::createToolButtons()
{
    const auto spacer = [this](int width) {
        auto *gap = new QWidget(m_ui->RzToolbar1);
        gap->setFixedWidth(width);
        return gap;
    };
    const auto button = [this](const char *name, QAction *action) {
        auto *tool = new QToolButton(m_ui->RzToolbar1);
        tool->setObjectName(QLatin1String(name));
        tool->setDefaultAction(action);
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tool->setFixedWidth(52);
        return tool;
    };
    m_ui->RzToolbar1->addWidget(spacer(10));
    m_ui->RzToolbar1->addWidget(button("RzToolButton1", m_ui->actOpen));
    m_ui->RzToolbar1->addWidget(spacer(8));
    m_ui->RzToolbar1->addWidget(button("btnRun", m_ui->actRun));
    m_ui->RzToolbar1->addWidget(spacer(8));
    m_ui->RzToolbar1->addWidget(button("RzToolButton2", m_ui->actExecute));
    m_ui->RzToolbar1->addWidget(spacer(8));
    m_ui->RzToolbar1->addWidget(button("btnStop", m_actStop));
}

QPlainTextEdit *TfrmSYS_SQL::edtSQL() const
{
    return m_ui->edtSQL;
}

QTableView *TfrmSYS_SQL::gridSQL() const
{
    return m_ui->gridSQL;
}

QString TfrmSYS_SQL::memoText() const
{
    // toPlainText() would turn non-breaking spaces into blanks, also inside string literals.
    QString text = m_ui->edtSQL->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void TfrmSYS_SQL::reject()
{
    // The run ends on the database first; the window closes when it has.
    if (m_runner->isRunning()) {
        m_closeAfterRun = true;
        m_runner->stop();
        return;
    }
    done(2);
}

bool TfrmSYS_SQL::isRunning() const
{
    return m_runner->isRunning();
}

void TfrmSYS_SQL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSYS_SQL::FormShow()
{
    ZQMaxForm(this);
}

void TfrmSYS_SQL::FormShortCut()
{
    close();
}

void TfrmSYS_SQL::actRunExecute()
{
    if (m_runner->isRunning())
        return;
    const QString text = memoText();
    if (trimBlanks(text).isEmpty())
        return;
    m_runText = text;
    startRun(ConsoleRunner::Kind::Script, splitScript(text));
}

void TfrmSYS_SQL::actOpenExecute()
{
    const QString fileName = chooseFile();
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ZQException(QStringLiteral("无法打开文件“%1”：%2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
    m_ui->edtSQL->setPlainText(decodeScriptFile(file.readAll()));
}

void TfrmSYS_SQL::actExecuteExecute()
{
    if (m_runner->isRunning())
        return;
    m_runText = memoText();
    startRun(ConsoleRunner::Kind::Query, {m_runText});
}

void TfrmSYS_SQL::actStopExecute()
{
    m_runner->stop();
    if (m_runner->isStopping())
        m_status->setText(QStringLiteral("正在停止…"));
}

void TfrmSYS_SQL::startRun(ConsoleRunner::Kind kind, const QStringList &texts)
{
    const auto access = requireDBAccess();
    if (kind == ConsoleRunner::Kind::Query) {
        // The previous result lets go of its query first: where the engine allows one open
        // query per connection, the new one would otherwise have to read the old one out.
        m_result->clear();
    }
    writeRecord();
    if (!m_clockOffsetMs) {
        try {
            m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(access->GetDateTime());
        } catch (const ZQException &error) {
            qCWarning(Tarvo::DbTools::lcDbTools).noquote()
                << "the console's log takes this computer's clock:" << error.message();
            m_clockOffsetMs = 0;
        }
    }
    m_runStart = QDateTime::currentDateTime().addMSecs(*m_clockOffsetMs);
    for (QAction *action : {m_ui->actRun, m_ui->actOpen, m_ui->actExecute})
        action->setEnabled(false);
    m_actStop->setEnabled(true);
    m_status->setText(QStringLiteral("正在运行…"));
    m_elapsed->start();
    // Where the run happens here, the cursor is busy until it ends (also when it throws).
    const Tarvo::BusyCursor busy;
    m_runner->start(access, kind, texts);
}

void TfrmSYS_SQL::showElapsed()
{
    if (m_runner->isRunning() && !m_runner->isStopping())
        m_status->setText(QStringLiteral("正在运行… %1 秒").arg(seconds(m_runner->elapsedMs())));
}

void TfrmSYS_SQL::runFinished()
{
    m_elapsed->stop();
    ConsoleRunner::Result run = m_runner->takeResult();
    for (QAction *action : {m_ui->actRun, m_ui->actOpen, m_ui->actExecute})
        action->setEnabled(true);
    m_actStop->setEnabled(false);

    qint64 rows = run.rows;
    QString status;
    switch (run.outcome) {
    case ConsoleRunner::Outcome::Completed:
        status = QStringLiteral("完成，用时 %1 秒").arg(seconds(run.elapsedMs));
        break;
    case ConsoleRunner::Outcome::Failed:
        status = QStringLiteral("失败，用时 %1 秒").arg(seconds(run.elapsedMs));
        break;
    case ConsoleRunner::Outcome::Stopped:
        status = QStringLiteral("已停止，用时 %1 秒").arg(seconds(run.elapsedMs));
        break;
    }
    QString queryError;
    if (run.kind == ConsoleRunner::Kind::Query && run.cursor) {
        if (const auto shown = m_result->setCursor(std::move(run.cursor)); !shown) {
            run.outcome = ConsoleRunner::Outcome::Failed;
            run.error = shown.error();
        } else {
            if (!m_result->hasOpenCursor())
                rows = m_result->rowCount();
            // Sized by the rows read so far, which are the ones on screen.
            QHeaderView *header = m_ui->gridSQL->horizontalHeader();
            m_ui->gridSQL->resizeColumnsToContents();
            for (int column = 0; column < header->count(); ++column) {
                if (header->sectionSize(column) > kMaxInitialColumnWidth)
                    header->resizeSection(column, kMaxInitialColumnWidth);
            }
        }
    }
    if (rows >= 0 && run.outcome == ConsoleRunner::Outcome::Completed)
        status += QStringLiteral("，%1 行").arg(rows);
    m_status->setText(status);
    recordRun(run, rows);

    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        done(2);
        return;
    }
    if (run.outcome != ConsoleRunner::Outcome::Failed)
        return;
    if (run.kind == ConsoleRunner::Kind::Script)
        DlgError(QStringLiteral("脚本执行失败！"), QStringLiteral("错误"));
    else // a query the engine refuses goes to the general error handling, as every console error
        ErrorHandlingApplication::reportError(run.error);
}

void TfrmSYS_SQL::recordRun(const ConsoleRunner::Result &run, qint64 rows)
{
    ConsoleLog::Entry entry;
    entry.userId = Global().GetUser().UserID;
    entry.userName = Global().GetUser().Name;
    entry.computer = GetComputer();
    entry.durationMs = run.elapsedMs;
    entry.rows = rows;
    switch (run.outcome) {
    case ConsoleRunner::Outcome::Completed:
        entry.outcome = ConsoleLog::completed();
        break;
    case ConsoleRunner::Outcome::Failed:
        entry.outcome = ConsoleLog::failed();
        entry.error = run.error;
        break;
    case ConsoleRunner::Outcome::Stopped:
        entry.outcome = ConsoleLog::stopped();
        break;
    }
    entry.kind
        = run.kind == ConsoleRunner::Kind::Script ? m_ui->actRun->text() : m_ui->actExecute->text();
    entry.text = m_runText;
    entry.startMs = m_runStart.toMSecsSinceEpoch();
    m_record = std::move(entry);
    if (m_runner->runsApart() || !m_result->hasOpenCursor())
        writeRecord();
}

void TfrmSYS_SQL::writeRecord()
{
    if (!m_record)
        return;
    ConsoleLog::Entry entry = *std::exchange(m_record, std::nullopt);
    const auto access = Global().GetDBAccess();
    if (!access)
        return;
    try {
        if (!m_logTableChecked) {
            if (access->GetValue(ConsoleLog::tableExistsQuery()).isNull()) {
                // Another workstation may make it at the same moment; the insert tells.
                if (const auto made = access->ExecuteBatch(ConsoleLog::schema()); !made)
                    qCWarning(Tarvo::DbTools::lcDbTools).noquote()
                        << "cannot create the console log:" << made.error();
            }
            m_logTableChecked = true;
        }
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(entry.startMs);
        entry.start = ConsoleLog::startLiteral(access->dateLiteral(start.date()), start.time());
        if (const auto written = access->ExecuteBatch({ConsoleLog::insertStatement(entry)});
            !written)
            qCWarning(Tarvo::DbTools::lcDbTools).noquote()
                << "cannot record the console's run:" << written.error();
    } catch (const ZQException &error) {
        qCWarning(Tarvo::DbTools::lcDbTools).noquote()
            << "cannot record the console's run:" << error.message();
    }
}

QString TfrmSYS_SQL::chooseFile()
{
    if (m_dlgOpen->exec() != QDialog::Accepted)
        return {};
    return m_dlgOpen->selectedFiles().value(0);
}

void TfrmSYS_SQL::resultFetchFailed(const QString &message)
{
    ErrorHandlingApplication::reportError(message);
}
