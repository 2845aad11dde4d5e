#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVOFRAMEWORK_LIBRARY)
#define TARVO_FRAMEWORK_EXPORT Q_DECL_EXPORT
#else
#define TARVO_FRAMEWORK_EXPORT Q_DECL_IMPORT
#endif
