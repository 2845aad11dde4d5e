#pragma once

#include <QByteArray>
#include <QtGlobal>

// Fixture packages that must show whether any of their code ran set the environment variable
// "TARVO_FIXTURE_LOADED_<name>" from a global initialiser, which runs when the library is
// loaded, before the framework calls anything in it.
inline QByteArray loadMarker(const char *packageName)
{
    return QByteArray("TARVO_FIXTURE_LOADED_") + packageName;
}

inline bool markLoaded(const char *packageName)
{
    return qputenv(loadMarker(packageName).constData(), QByteArray("1"));
}
