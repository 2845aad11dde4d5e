#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVORELEASE_LIBRARY)
#define TARVO_RELEASE_EXPORT Q_DECL_EXPORT
#else
#define TARVO_RELEASE_EXPORT Q_DECL_IMPORT
#endif
