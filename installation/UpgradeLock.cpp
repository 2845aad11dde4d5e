#include "UpgradeLock.h"

#include <QDir>

namespace Tarvo::Release {

UpgradeLock::UpgradeLock(const QString &fileName)
    : m_lock(fileName)
{}

UpgradeResult<std::unique_ptr<UpgradeLock>> UpgradeLock::acquire(const UpgradeLayout &layout)
{
    auto lock = std::make_unique<UpgradeLock>(layout.lockFile);
    if (lock->m_lock.tryLock(0))
        return lock;
    if (lock->m_lock.error() == QLockFile::LockFailedError)
        return upgradeFailure(UpgradeError::Kind::Busy,
                              QStringLiteral("本机的程序正在升级，请等升级结束。"));
    return upgradeFailure(
        UpgradeError::Kind::NotWritable,
        QStringLiteral("无法在程序文件夹旁写入“%1”，不能升级：请以有权修改程序文件夹的用户运行。")
            .arg(QDir::toNativeSeparators(layout.lockFile)));
}

} // namespace Tarvo::Release
