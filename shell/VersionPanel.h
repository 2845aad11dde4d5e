#pragma once

#include "VersionReport.h"

#include <QDialog>

class QPushButton;

namespace Tarvo::Shell {

// "版本信息": the versions the session runs with (client, the account set's database, what the
// patch service announces, the packages loaded) and, where two disagree, what fixes it. Where
// the upgrader fixes it and is installed, "升级客户端" starts it the way the middle-tier login's
// version label does, and the panel closes with UpgradeStarted: the program must end so that
// the upgrader can replace its files.
class VersionPanel final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int UpgradeStarted = 3;

    explicit VersionPanel(VersionReport report, QWidget *owner = nullptr);

    const VersionReport &report() const { return m_report; }

private:
    void startUpgrader();

    VersionReport m_report;
};

} // namespace Tarvo::Shell
