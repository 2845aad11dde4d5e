#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVOCORE_LIBRARY)
#define TARVO_CORE_EXPORT Q_DECL_EXPORT
#else
#define TARVO_CORE_EXPORT Q_DECL_IMPORT
#endif
