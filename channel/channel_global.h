#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVOCHANNEL_LIBRARY)
#define TARVO_CHANNEL_EXPORT Q_DECL_EXPORT
#else
#define TARVO_CHANNEL_EXPORT Q_DECL_IMPORT
#endif
