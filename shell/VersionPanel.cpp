#include "VersionPanel.h"

#include "Accessibility.h"
#include "Global.h"
#include "Platform.h"
#include "Utils.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Tarvo::Shell {

namespace {

const QString kUpgrader = QStringLiteral("ZQUpgrade.exe");
const QString kNone = QStringLiteral("—");

QLabel *valueLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto label = new QLabel(text.isEmpty() ? kNone : text, parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

VersionPanel::VersionPanel(VersionReport report, QWidget *owner)
    : QDialog(owner)
    , m_report(std::move(report))
{
    setObjectName(QStringLiteral("TfrmVersionPanel"));
    setWindowTitle(QStringLiteral("版本信息"));

    auto versions = new QFormLayout;
    versions->addRow(QStringLiteral("客户端版本："),
                     valueLabel(QStringLiteral("lblClientVersion"), m_report.clientVersion, this));
    const QString database = m_report.databaseVersion.isEmpty()
                                 ? QStringLiteral("无法读取（%1）").arg(m_report.databaseError)
                                 : m_report.databaseVersion;
    versions->addRow(QStringLiteral("账套数据库版本："),
                     valueLabel(QStringLiteral("lblDatabaseVersion"), database, this));
    const QString announced = !m_report.middleTier ? QStringLiteral("—（直接连接数据库，不适用）")
                              : m_report.announcedVersion.isEmpty()
                                  ? QStringLiteral("—（应用服务器没有回答）")
                                  : m_report.announcedVersion;
    versions->addRow(QStringLiteral("应用服务器发布的版本："),
                     valueLabel(QStringLiteral("lblAnnouncedVersion"), announced, this));

    auto packagesCaption = new QLabel(QStringLiteral("已加载的程序包："), this);
    packagesCaption->setObjectName(QStringLiteral("lblPackages"));
    auto packages = new QTreeWidget(this);
    packages->setObjectName(QStringLiteral("lvPackages"));
    packages->setRootIsDecorated(false);
    packages->setHeaderLabels({QStringLiteral("程序包"), QStringLiteral("版本")});
    packages->setAccessibleName(packagesCaption->text()); // item views do not follow buddies
    packagesCaption->setBuddy(packages);
    for (const VersionReport::Package &package : std::as_const(m_report.packages))
        new QTreeWidgetItem(
            packages, {package.fileName, package.version.isEmpty() ? kNone : package.version});
    packages->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    packages->header()->setStretchLastSection(false);
    packages->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    const QList<VersionReport::Disagreement> disagreements = m_report.disagreements();
    QStringList lines;
    for (const VersionReport::Disagreement &one : disagreements)
        lines << one.text;
    auto verdict = new QLabel(lines.isEmpty() ? QStringLiteral("各版本一致，不需要升级。")
                                              : lines.join(QLatin1Char('\n')),
                              this);
    verdict->setObjectName(QStringLiteral("lblVerdict"));
    verdict->setWordWrap(true);

    auto buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("btnBox"));
    const bool upgraderInstalled = QFileInfo(Global().GetAppPath() + kUpgrader).isFile();
    if (m_report.upgradeFixes() && upgraderInstalled) {
        QPushButton *upgrade
            = buttons->addButton(QStringLiteral("升级客户端"), QDialogButtonBox::ActionRole);
        upgrade->setObjectName(QStringLiteral("btnUpgrade"));
        connect(upgrade, &QPushButton::clicked, this, &VersionPanel::startUpgrader);
    }
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto layout = new QVBoxLayout(this);
    layout->addLayout(versions);
    layout->addWidget(packagesCaption);
    layout->addWidget(packages, 1);
    layout->addWidget(verdict);
    layout->addWidget(buttons);
    // Like the other dialogs of the shell: moved and closed, never minimised or maximised.
    Tarvo::makeFixedDialog(this, QSize(460, 360));
    close->setFocus();
    Tarvo::describeComponents(this);
}

void VersionPanel::startUpgrader()
{
    const QString upgrader = Global().GetAppPath() + kUpgrader;
    if (!QFileInfo(upgrader).isFile())
        return;
    try {
        Platform::instance().shellOpen(upgrader, QString());
    } catch (...) {
        // As at the login: the program ends whether or not the upgrader could be started.
    }
    done(UpgradeStarted);
}

} // namespace Tarvo::Shell
