#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVOINSTALLATION_LIBRARY)
#define TARVO_INSTALLATION_EXPORT Q_DECL_EXPORT
#else
#define TARVO_INSTALLATION_EXPORT Q_DECL_IMPORT
#endif
