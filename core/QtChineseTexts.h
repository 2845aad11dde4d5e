#pragma once

#include "core_global.h"

#include <QTranslator>

namespace Tarvo {

// Qt's own texts in Chinese — the standard buttons read 是/否/确定/取消 — for as long as it
// lives, from Qt's translations folder. Made after the application object.
class TARVO_CORE_EXPORT QtChineseTexts final
{
public:
    QtChineseTexts();

private:
    QTranslator m_translator; // leaves the application when destroyed
};

} // namespace Tarvo
