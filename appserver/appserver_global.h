#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVOAPPSERVER_LIBRARY)
#define TARVO_APPSERVER_EXPORT Q_DECL_EXPORT
#else
#define TARVO_APPSERVER_EXPORT Q_DECL_IMPORT
#endif
