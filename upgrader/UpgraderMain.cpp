// ZQUpgrade.exe: upgrades the installation it lives in from the application server, then starts
// the program again. Takes no arguments.
#include "QtChineseTexts.h"
#include "UpgraderProgram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const Tarvo::QtChineseTexts qtChineseTexts;
    return Tarvo::Upgrader::UpgraderProgram(QCoreApplication::applicationDirPath()).exec();
}
