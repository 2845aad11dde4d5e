#pragma once

#include "UpgradeError.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Tarvo::Release {
class UpgradeRun;
}

namespace Tarvo::Upgrader {

// The upgrader's window "系统升级": the versions from and to, the file being fetched, a progress
// bar over all bytes of the release, and a button that cancels while the files are being
// fetched. It shows what `run` does and does nothing itself; the upgrade starts when the window
// is shown.
//
// It ends with Accepted when the release was installed, and with Rejected otherwise: at once
// when the user cancelled, else once the user has read the message and closed it. While files
// are being replaced it cannot be closed.
class UpgradeWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeWindow(Release::UpgradeRun &run, QWidget *parent = nullptr);

    // Why the upgrade failed; empty when it did not (yet).
    std::optional<Release::UpgradeError> error() const { return m_error; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void releaseFound(const QString &from, const QString &to);
    void fileStarted(const QString &path, int index, int count);
    void progressed(qint64 done, qint64 total);
    void installing();
    void succeeded(const QString &version);
    void failed(const Release::UpgradeError &error);
    void btnCancelClick();

    Release::UpgradeRun &m_run;
    QLabel *m_lblVersion;
    QLabel *m_lblFile;
    QProgressBar *m_pbProgress;
    QLabel *m_lblStatus;
    QPushButton *m_btnCancel;
    std::optional<Release::UpgradeError> m_error;
    bool m_started = false;
};

} // namespace Tarvo::Upgrader
