#include "ufrmSYS_SQL.h"
#include "ui_ufrmSYS_SQL.h"

#include "Accessibility.h"
#include "BusyCursor.h"
#include "DBAccess.h"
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
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>

using Tarvo::ErrorHandlingApplication;
using Tarvo::RowCursorModel;
using Tarvo::ZQException;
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

} // namespace

TfrmSYS_SQL::TfrmSYS_SQL(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TfrmSYS_SQL>())
    , m_result(new RowCursorModel(this))
    , m_dlgOpen(new QFileDialog(this))
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    m_ui->setupUi(this);
    // A fixed dialog border with the system menu only: no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    // The image list's order: 执行, 打开, 查询.
    m_ui->actRun->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_ui->actOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_ui->actExecute->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // F5 must work wherever the focus is, also with the toolbar hidden.
    addActions({m_ui->actRun, m_ui->actOpen, m_ui->actExecute});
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
    // The grid's query goes before the window does, not whenever the model happens to.
    m_result->clear();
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
    done(2);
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
    const QString text = memoText();
    if (trimBlanks(text).isEmpty())
        return;
    const QStringList batches = splitScript(text);
    bool executed = false;
    {
        const Tarvo::BusyCursor busy;
        executed = requireDBAccess()->ExecuteBatch(batches).has_value();
    }
    if (!executed)
        DlgError(QStringLiteral("脚本执行失败！"), QStringLiteral("错误"));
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
    const Tarvo::BusyCursor busy; // also when the statement throws
    const auto access = requireDBAccess();
    // The previous result lets go of its query first: where the engine allows one open query
    // per connection, the new one would otherwise have to read the old one out.
    m_result->clear();
    // A query the engine refuses goes to the general error handling, as every console error.
    if (const auto shown = m_result->setCursor(access->OpenCursor(memoText())); !shown)
        throw ZQException(shown.error());
    // Sized by the rows read so far, which are the ones on screen.
    QHeaderView *header = m_ui->gridSQL->horizontalHeader();
    m_ui->gridSQL->resizeColumnsToContents();
    for (int column = 0; column < header->count(); ++column) {
        if (header->sectionSize(column) > kMaxInitialColumnWidth)
            header->resizeSection(column, kMaxInitialColumnWidth);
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
