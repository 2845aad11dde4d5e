#include "FixturePackage.h"

#include "FixtureForm.h"

#include "FormManager.h"
#include "Global.h"

FixtureForm::FixtureForm(QWidget *owner)
    : QWidget(owner)
{
    setWindowTitle(QStringLiteral("测试窗口"));
}

std::expected<void, QString> FixturePackage::initialize(TGlobal &global)
{
    global.formManager().RegisterClass(QStringLiteral("TfrmFixture"),
                                       [](QWidget *owner) { return new FixtureForm(owner); });
    return {};
}
