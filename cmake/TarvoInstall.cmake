# What `cmake --install` lays out besides the programs, libraries and packages (which their own
# helpers install), and the Debian package `cpack` makes of it. See docs/installation.md.
#
#   <prefix>/lib/tarvo/            the application folder: Tarvo, tarvo-admin, tarvo-appserver,
#                                  libTarvo*.so and
#                                  every package under its exact file name, RPATH $ORIGIN
#   <prefix>/lib/tarvo/Tarvo.ini   a first site configuration, only when there is none yet
#                                  (component Site, left out of the Debian package)
#   <prefix>/lib/tarvo/ReleaseKey.pub   the publisher's key, when TARVO_RELEASE_PUBLIC_KEY names one
#   <prefix>/lib/tarvo/Release.version  the highest version the installation has held
#   <prefix>/bin/tarvo, tarvo-admin, tarvo-appserver   launchers (symbolic links)
#   <prefix>/share/applications/tarvo.desktop, share/icons/hicolor/64x64/apps/tarvo.png
#   <prefix>/share/doc/tarvo/examples/Tarvo.ini   the configuration of a new site, commented
#   <prefix>/share/doc/tarvo/examples/tarvo-appserver.ini   the application server's, commented
#
# On Windows the prefix is the application folder, and the rest of this file does not apply:
# no launchers, desktop entry or Debian package; scripts/build-windows.sh adds Qt beside the
# program and zips the folder.

option(TARVO_INSTALL_SITE
    "cmake --install lays out a first Tarvo.ini in the application folder, which makes that folder the site"
    ON)

# On Windows the site's ODBC driver is Microsoft's, which every Windows has.
set(TARVO_SITE_INI ${CMAKE_SOURCE_DIR}/resources/Tarvo.ini)
if(WIN32)
    file(READ ${TARVO_SITE_INI} ini)
    string(REPLACE "OdbcDriver=FreeTDS" "OdbcDriver=SQL Server" ini "${ini}")
    set(TARVO_SITE_INI ${CMAKE_BINARY_DIR}/Tarvo.ini)
    file(CONFIGURE OUTPUT ${TARVO_SITE_INI} CONTENT "${ini}" @ONLY NEWLINE_STYLE CRLF)
endif()

if(TARVO_INSTALL_SITE)
    install(CODE "
        set(site \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TARVO_INSTALL_APPDIR}/Tarvo.ini\")
        if(EXISTS \"\${site}\")
            message(STATUS \"Keeping: \${site}\")
        else()
            message(STATUS \"Installing: \${site}\")
            file(COPY_FILE \"${TARVO_SITE_INI}\" \"\${site}\")
        endif()
    " COMPONENT Site)
endif()

# What the installation itself holds for its upgrades (docs/upgrade.md), never the site's shared
# Tarvo.ini: the publisher's public key, and the record of the highest version it has held.
set(TARVO_RELEASE_PUBLIC_KEY "" CACHE STRING
    "The publisher's Ed25519 public key (base64, as tarvo-release keygen prints it) that the installed program checks its upgrades with; none when empty")
if(TARVO_RELEASE_PUBLIC_KEY)
    if(NOT TARVO_RELEASE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
        message(FATAL_ERROR "TARVO_RELEASE_PUBLIC_KEY is no base64 key: give the line tarvo-release keygen or public-key prints")
    endif()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release-key/ReleaseKey.pub CONTENT "${TARVO_RELEASE_PUBLIC_KEY}\n")
    install(FILES ${CMAKE_BINARY_DIR}/release-key/ReleaseKey.pub DESTINATION ${TARVO_INSTALL_APPDIR}
        COMPONENT Runtime)
endif()
# The build's version, unless the folder already records a higher one: installing an older build
# over an installation never lowers the version its upgrades must go above.
install(CODE "
    set(record \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TARVO_INSTALL_APPDIR}/Release.version\")
    set(recorded 0)
    if(EXISTS \"\${record}\")
        file(STRINGS \"\${record}\" recorded LIMIT_COUNT 1)
    endif()
    if(\"\${recorded}\" VERSION_GREATER \"${TARVO_CLIENT_VERSION}\")
        message(STATUS \"Keeping: \${record} (\${recorded})\")
    else()
        message(STATUS \"Installing: \${record}\")
        file(WRITE \"\${record}\" \"${TARVO_CLIENT_VERSION}\\n\")
    endif()
" COMPONENT Runtime)

# The packages of this build, one file name a line, for the installation check.
get_property(tarvo_packages GLOBAL PROPERTY TARVO_PACKAGES)
set(tarvo_package_files "")
foreach(package IN LISTS tarvo_packages)
    string(APPEND tarvo_package_files "$<TARGET_FILE_NAME:${package}>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tarvo-packages.txt CONTENT "${tarvo_package_files}")

if(WIN32)
    # The application server's configuration, commented, to copy beside it.
    install(FILES ${CMAKE_SOURCE_DIR}/resources/tarvo-appserver.ini DESTINATION examples
        COMPONENT Runtime)
    return()
endif()

set(TARVO_ICON_SIZE 64x64)
install(FILES ${CMAKE_SOURCE_DIR}/resources/images/tarvo.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${TARVO_ICON_SIZE}/apps COMPONENT Runtime)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Tarvo.ini ${CMAKE_SOURCE_DIR}/resources/tarvo-appserver.ini
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvo/examples COMPONENT Runtime)

# The desktop entry names the launcher by its full installed path, so it also works for a
# prefix outside PATH; the icon is found by name in the system's icon theme folders, by path
# elsewhere.
install(CODE "
    set(TARVO_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarvo\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\" OR CMAKE_INSTALL_PREFIX STREQUAL \"/usr/local\")
        set(TARVO_ICON tarvo)
    else()
        set(TARVO_ICON \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/${TARVO_ICON_SIZE}/apps/tarvo.png\")
    endif()
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/tarvo.desktop\")
    message(STATUS \"Installing: \${entry}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/resources/tarvo.desktop.in\" \"\${entry}\" @ONLY)
" COMPONENT Runtime)

# The Debian package: the Runtime component under /usr. Its site lives in /var/lib/tarvo when an
# administrator sets one up there, else in each user's own folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvo")
set(CPACK_PACKAGE_CONTACT "Tarvo shell team <shell@tarvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvo管理系统 - desktop shell of the Tarvo business suite")
set(CPACK_PACKAGE_DESCRIPTION
    "Signs a user in to one account set, directly on the database server or through an application server, and hosts every business window as a tab of one main window.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the programs link are found by dpkg-shlibdeps; what Qt loads at run time
# (the SQL drivers, the Chinese texts of its dialogs) and the font are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/app)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-odbc, qt6-translations-l10n, fonts-noto-cjk")
# The ODBC driver of the sqlserver engine.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc")
include(CPack)
