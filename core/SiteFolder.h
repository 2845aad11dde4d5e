#pragma once

#include "core_global.h"

#include <QString>

namespace Tarvo {

// Where a site's writable state lives: the framework configuration "Tarvo.ini" (with the site
// key), and beside it the embedded engine's "Data/" and the login profile "Profile/".
//
// An installed program cannot keep them beside itself: its folder belongs to the package
// manager and is not writable by its users. So the site folder is the first of
//   1. the application folder, when it holds a Tarvo.ini (a site installed as one folder:
//      `cmake --install` lays out a first Tarvo.ini there, and a Windows workstation keeps its
//      configuration beside the program);
//   2. the system site folder (TARVO_SYSTEM_SITE_DIR, /var/lib/tarvo on Linux), when it holds a
//      Tarvo.ini (a site an administrator sets up for every user of the machine);
//   3. the user's own folder (for instance ~/.local/share/tarvo), made when missing.
// A folder without Tarvo.ini never becomes a site by itself, so the build folder, a package
// manager's folder or a folder that root happens to be able to write stay clean.
class TARVO_CORE_EXPORT SiteFolder
{
public:
    // The site folder for a program in `appFolder`, without a trailing separator.
    static QString locate(const QString &appFolder);
    // The same rules over the given folders.
    static QString
    locate(const QString &appFolder, const QString &systemFolder, const QString &userFolder);

    // The folders the rules look at, in order; the system folder is empty where there is none.
    static QString systemFolder();
    static QString userFolder();

    static QString configurationFileName() { return QStringLiteral("Tarvo.ini"); }
};

} // namespace Tarvo
