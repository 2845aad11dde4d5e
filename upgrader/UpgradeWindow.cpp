#include "UpgradeWindow.h"

#include "Accessibility.h"
#include "UpgradeRun.h"
#include "Utils.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tarvo::Upgrader {

namespace {
using Kind = Release::UpgradeError::Kind;
constexpr int ProgressSteps = 1000;
} // namespace

UpgradeWindow::UpgradeWindow(Release::UpgradeRun &run, QWidget *parent)
    : QDialog(parent)
    , m_run(run)
    , m_lblVersion(new QLabel(QStringLiteral("正在向应用服务器查询最新版本…"), this))
    , m_lblFile(new QLabel(this))
    , m_pbProgress(new QProgressBar(this))
    , m_lblStatus(new QLabel(this))
    , m_btnCancel(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("系统升级"));
    setObjectName(QStringLiteral("frmUpgrade"));
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblFile->setObjectName(QStringLiteral("lblFile"));
    m_pbProgress->setObjectName(QStringLiteral("pbProgress"));
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));

    m_pbProgress->setRange(0, ProgressSteps);
    m_pbProgress->setValue(0);
    // No label stands beside the bar: it says what it measures.
    m_pbProgress->setAccessibleName(QStringLiteral("升级进度"));
    m_lblFile->setTextFormat(Qt::PlainText);
    m_lblStatus->setTextFormat(Qt::PlainText);
    m_lblStatus->setWordWrap(true);
    m_lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblVersion);
    layout->addWidget(m_lblFile);
    layout->addWidget(m_pbProgress);
    layout->addWidget(m_lblStatus, 1);
    layout->addLayout(buttons);
    m_btnCancel->setDefault(true);

    connect(m_btnCancel, &QPushButton::clicked, this, &UpgradeWindow::btnCancelClick);
    connect(&m_run, &Release::UpgradeRun::releaseFound, this, &UpgradeWindow::releaseFound);
    connect(&m_run, &Release::UpgradeRun::fileStarted, this, &UpgradeWindow::fileStarted);
    connect(&m_run, &Release::UpgradeRun::progressed, this, &UpgradeWindow::progressed);
    connect(&m_run, &Release::UpgradeRun::installing, this, &UpgradeWindow::installing);
    connect(&m_run, &Release::UpgradeRun::succeeded, this, &UpgradeWindow::succeeded);
    connect(&m_run, &Release::UpgradeRun::failed, this, &UpgradeWindow::failed);

    makeFixedDialog(this, QSize(460, 200));
    describeComponents(this);
}

void UpgradeWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_run.start();
    }
}

void UpgradeWindow::releaseFound(const QString &from, const QString &to)
{
    m_lblVersion->setText(QStringLiteral("版本：%1 → %2").arg(from, to));
}

void UpgradeWindow::fileStarted(const QString &path, int index, int count)
{
    m_lblFile->setText(QStringLiteral("正在下载（%1/%2）：%3").arg(index + 1).arg(count).arg(path));
}

void UpgradeWindow::progressed(qint64 done, qint64 total)
{
    m_pbProgress->setValue(total > 0 ? int(done * ProgressSteps / total) : 0);
}

void UpgradeWindow::installing()
{
    m_lblFile->setText(QStringLiteral("正在替换程序文件…"));
    m_btnCancel->setEnabled(false);
}

void UpgradeWindow::succeeded(const QString &version)
{
    m_pbProgress->setValue(ProgressSteps);
    m_lblFile->setText(QStringLiteral("升级完成，本机现在是版本 %1。").arg(version));
    accept();
}

void UpgradeWindow::failed(const Release::UpgradeError &error)
{
    m_error = error;
    if (error.kind == Kind::Cancelled) {
        QDialog::reject();
        return;
    }
    m_lblFile->clear();
    QString text = error.message;
    // Busy: another upgrader owns the folder; Unfinished: its message says what the next start
    // does.
    if (error.kind != Kind::Busy && error.kind != Kind::Unfinished
        && !m_run.fromVersion().isEmpty())
        text += QStringLiteral("\n本机的程序没有改动，仍是版本 %1。").arg(m_run.fromVersion());
    m_lblStatus->setText(text);
    m_btnCancel->setText(QStringLiteral("关闭"));
    m_btnCancel->setEnabled(true);
    m_btnCancel->setFocus();
}

void UpgradeWindow::btnCancelClick()
{
    reject();
}

void UpgradeWindow::reject()
{
    // Escape and the close box do what the button does.
    if (m_run.isFinished()) {
        QDialog::reject();
        return;
    }
    if (m_run.canCancel()) {
        m_btnCancel->setEnabled(false);
        m_lblStatus->setText(QStringLiteral("正在取消…"));
        m_run.cancel();
        if (!m_started)
            QDialog::reject();
    }
}

void UpgradeWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    reject();
}

} // namespace Tarvo::Upgrader
