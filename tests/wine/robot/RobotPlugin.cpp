#include "RobotPlugin.h"

#include "Robot.h"

namespace Tarvo::WineTest {

QObject *RobotPlugin::create(const QString &key, const QString &specification)
{
    Q_UNUSED(specification)
    if (key.compare(QLatin1String("tarvo-robot"), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new Robot;
}

} // namespace Tarvo::WineTest
