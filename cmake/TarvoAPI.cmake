# Helpers that keep each folder's CMakeLists.txt to a few lines.

# add_tarvo_library(<name> [STATIC] SOURCES ... [DEPENDS ...] [PUBLIC_DEPENDS ...])
# A shared library in the application folder (and installed there), with an export macro
# <NAME>_EXPORT from <name>_global.h and the alias Tarvo::<name>.
function(add_tarvo_library name)
    cmake_parse_arguments(arg "STATIC" "" "SOURCES;DEPENDS;PUBLIC_DEPENDS" ${ARGN})
    if(arg_STATIC)
        add_library(${name} STATIC ${arg_SOURCES})
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        add_library(${name} SHARED ${arg_SOURCES})
        if(WIN32)
            set_target_properties(${name} PROPERTIES PREFIX "") # TarvoCore.dll, as Windows names DLLs
        endif()
    endif()
    add_library(Tarvo::${name} ALIAS ${name})
    string(TOUPPER ${name} upper)
    target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${arg_DEPENDS} PUBLIC ${arg_PUBLIC_DEPENDS})
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
    if(NOT arg_STATIC)
        # On Windows the DLL is the runtime artifact and its import library the archive, which
        # only a developer needs.
        install(TARGETS ${name}
            RUNTIME DESTINATION ${TARVO_INSTALL_APPDIR} COMPONENT Runtime
            LIBRARY DESTINATION ${TARVO_INSTALL_APPDIR} COMPONENT Runtime
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
    endif()
endfunction()

# Every package of the installation, listed by add_tarvo_package: the global property
# TARVO_PACKAGES holds their targets and TarvoPackages builds them all.
set_property(GLOBAL PROPERTY TARVO_PACKAGES "")
add_custom_target(TarvoPackages)

# add_tarvo_package(<target> FILE_NAME <exact file name> SOURCES ... [DEPENDS ...]
#                   [METADATA <json>] [TEST_FIXTURE [COMPAT_VERSION <version>]])
# A package: a Qt plugin built under exactly the file name the shell loads. Its plugin metadata
# is generated from METADATA (default: package.json beside it, which lists the modules the
# package brings) with three fields added: Name, the file name without its suffix; Version, the
# project's; CompatVersion, the package interface version of this framework. The package's
# Q_PLUGIN_METADATA names the generated file "<Name>.json".
# A package is built into the application folder, installed there and listed in
# TARVO_PACKAGES. A TEST_FIXTURE is built for the tests only, beside them, and may claim another
# COMPAT_VERSION to play a package made for another framework.
function(add_tarvo_package target)
    cmake_parse_arguments(arg "TEST_FIXTURE" "FILE_NAME;METADATA;COMPAT_VERSION" "SOURCES;DEPENDS" ${ARGN})
    if(NOT arg_METADATA)
        set(arg_METADATA ${CMAKE_CURRENT_SOURCE_DIR}/package.json)
    endif()
    if(NOT arg_COMPAT_VERSION)
        set(arg_COMPAT_VERSION ${TARVO_PACKAGE_INTERFACE_VERSION})
    elseif(NOT arg_TEST_FIXTURE)
        message(FATAL_ERROR "${target}: only a test fixture may claim a COMPAT_VERSION of its own")
    endif()

    get_filename_component(name "${arg_FILE_NAME}" NAME_WLE)
    file(READ "${arg_METADATA}" json)
    string(JSON json SET "${json}" Name "\"${name}\"")
    string(JSON json SET "${json}" Version "\"${PROJECT_VERSION}\"")
    string(JSON json SET "${json}" CompatVersion "\"${arg_COMPAT_VERSION}\"")
    set(metadata_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_metadata)
    set(metadata ${metadata_dir}/${name}.json)
    # Written only when it changes, so that an unrelated configure run rebuilds nothing.
    set(old "")
    if(EXISTS ${metadata})
        file(READ ${metadata} old)
    endif()
    if(NOT old STREQUAL "${json}\n")
        file(WRITE ${metadata} "${json}\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_METADATA})

    add_library(${target} MODULE ${arg_SOURCES} ${arg_METADATA})
    # moc finds the generated metadata through the include path.
    target_include_directories(${target} PRIVATE ${metadata_dir})
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME "${arg_FILE_NAME}")
    target_link_libraries(${target} PRIVATE Tarvo::TarvoFramework ${arg_DEPENDS})
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
    if(arg_TEST_FIXTURE)
        set_target_properties(${target} PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/packages)
    else()
        set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TARVO_APP_DIR})
        install(TARGETS ${target} LIBRARY DESTINATION ${TARVO_INSTALL_APPDIR} COMPONENT Runtime)
        set_property(GLOBAL APPEND PROPERTY TARVO_PACKAGES ${target})
        add_dependencies(TarvoPackages ${target})
    endif()
endfunction()

# install_tarvo_program(<target> [LAUNCHER <name>])
# Installs an executable into the application folder, and a symbolic link <name> to it in the
# bin folder of the prefix. The program finds its folder through its own real path, so it runs
# the same when started through the link. Windows has no launchers: the application folder is
# the whole installation there.
function(install_tarvo_program target)
    cmake_parse_arguments(arg "" "LAUNCHER" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${TARVO_INSTALL_APPDIR} COMPONENT Runtime)
    if(arg_LAUNCHER AND NOT WIN32)
        file(RELATIVE_PATH to_app /${CMAKE_INSTALL_BINDIR} /${TARVO_INSTALL_APPDIR})
        install(CODE "
            set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${arg_LAUNCHER}\")
            message(STATUS \"Installing: \${link}\")
            file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            file(CREATE_LINK \"${to_app}/$<TARGET_FILE_NAME:${target}>\" \"\${link}\" SYMBOLIC)
        " COMPONENT Runtime)
    endif()
endfunction()

# add_tarvo_test(<name> SOURCES ... [DEPENDS ...] [ARGS ...])
# A Qt Test executable registered with CTest, run without a display; ARGS are the arguments CTest
# runs it with (for instance one test function and data row, when another CTest test runs the
# rest of the same executable).
function(add_tarvo_test name)
    cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS;ARGS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${TARVO_APP_DIR}")
    target_link_libraries(${name} PRIVATE Qt6::Test ${arg_DEPENDS})
    target_compile_definitions(${name} PRIVATE
        SRCDIR="${CMAKE_CURRENT_SOURCE_DIR}/" APPDIR="${TARVO_APP_DIR}/")
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
    add_test(NAME ${name} COMMAND ${name} ${arg_ARGS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# add_tarvo_fuzzer(<name> SOURCES ... [DEPENDS ...])
# A libFuzzer target fuzz_<name> in <build>/fuzz, for a build configured with TARVO_FUZZ; its
# seeds are fuzz/corpus/<name>, its dictionary fuzz/<name>.dict when there is one
# (scripts/fuzz.sh runs it). TarvoFuzzers builds them all.
function(add_tarvo_fuzzer name)
    cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS" ${ARGN})
    set(target fuzz_${name})
    add_executable(${target} ${arg_SOURCES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
        BUILD_RPATH "${TARVO_APP_DIR}")
    target_link_libraries(${target} PRIVATE ${arg_DEPENDS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/common)
    add_dependencies(TarvoFuzzers ${target})
endfunction()
