#include "UpgraderProgram.h"

#include "Platform.h"
#include "SiteFolder.h"
#include "UpgradeRun.h"
#include "UpgradeWindow.h"
#include "ZQConfiguration.h"

#include "UpgraderLog.h"

#include <QDir>

namespace Tarvo::Upgrader {

UpgraderProgram::UpgraderProgram(const QString &appFolder, SourceFactory sourceFactory)
    : m_appFolder(QDir(appFolder).absolutePath())
    , m_sourceFactory(sourceFactory ? std::move(sourceFactory) : &UpgraderProgram::channelSource)
{}

QString UpgraderProgram::programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Tarvo.exe");
#else
    return QStringLiteral("Tarvo");
#endif
}

int UpgraderProgram::exec()
{
    TZQConfiguration configuration(QDir(SiteFolder::locate(m_appFolder)).filePath(SiteFolder::configurationFileName()));
    Release::UpgradeResult<std::unique_ptr<Release::ReleaseSource>> source = m_sourceFactory(configuration);
    Release::UpgradeRun run(m_appFolder, configuration, source ? source->get() : nullptr);
    if (!source)
        run.setSourceError(source.error());

    UpgradeWindow window(run);
    const int result = window.exec();

    // Another upgrader is at work: that one starts the program when it is done.
    if (!(window.error() && window.error()->kind == Release::UpgradeError::Kind::Busy)) {
        const QString program = QDir(m_appFolder).filePath(programFileName());
        if (!Platform::instance().shellOpen(program, QString()))
            qCWarning(lcUpgrader) << "Could not start" << QDir::toNativeSeparators(program);
    }
    return result == QDialog::Accepted ? 0 : 1;
}

Release::UpgradeResult<std::unique_ptr<Release::ReleaseSource>>
UpgraderProgram::channelSource(const TZQConfiguration &)
{
    // The channel's release requests come with the application server's release store.
    return Release::upgradeFailure(Release::UpgradeError::Kind::NotConfigured,
                                   QStringLiteral("升级程序还不能从应用服务器取得版本。"));
}

} // namespace Tarvo::Upgrader
