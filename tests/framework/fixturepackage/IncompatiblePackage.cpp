#include "IncompatiblePackage.h"

#include "LoadMarker.h"

#include "FormManager.h"
#include "Global.h"

#include <QWidget>

namespace {
const bool loaded = markLoaded("ZQTestIncompatible");
}

std::expected<void, QString> IncompatiblePackage::initialize(TGlobal &global)
{
    Q_UNUSED(loaded)
    global.formManager().RegisterClass(QStringLiteral("TfrmIncompatible"),
                                       [](QWidget *owner) { return new QWidget(owner); });
    return {};
}
