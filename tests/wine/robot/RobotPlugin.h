#pragma once

#include <QGenericPlugin>

namespace Tarvo::WineTest {

// Lets Qt create the robot while the program's application object starts: the program is
// started with QT_QPA_GENERIC_PLUGINS=tarvo-robot and this plugin's folder on the plugin path,
// which is the one way into an unchanged Windows program that Qt itself offers.
class RobotPlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "robot.json")

public:
    QObject *create(const QString &key, const QString &parameters) override;
};

} // namespace Tarvo::WineTest
