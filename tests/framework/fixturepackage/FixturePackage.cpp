#include "FixturePackage.h"

#include "FixtureForm.h"

#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"

FixtureForm::FixtureForm(QWidget *owner)
    : QWidget(owner)
{
    setWindowTitle(QStringLiteral("测试窗口"));
}

void FixturePackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TfrmFixture"),
                                       [](QWidget *owner) { return new FixtureForm(owner); });
    global.moduleManager().RegisterModule(4242, QStringLiteral("ZQTestFixture.BPL"),
                                          {{QStringLiteral("BL"), QStringLiteral("TfrmFixture")}});
}
