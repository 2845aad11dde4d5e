#include "RobotPlugin.h"

#include "Robot.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Tarvo::WineTest {

QObject *RobotPlugin::create(const QString &key, const QString &parameters)
{
    Q_UNUSED(parameters)
    // The programs that Tarvo.exe starts (the upgrader) inherit its environment: only the
    // program itself is played.
    if (key.compare(QLatin1String("tarvo-robot"), Qt::CaseInsensitive) != 0
        || QFileInfo(QCoreApplication::applicationFilePath())
                   .fileName()
                   .compare(QLatin1String("Tarvo.exe"), Qt::CaseInsensitive)
               != 0)
        return nullptr;
    return new Robot;
}

} // namespace Tarvo::WineTest
