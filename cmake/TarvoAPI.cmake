# Helpers that keep each folder's CMakeLists.txt to a few lines.

# add_tarvo_library(<name> [STATIC] SOURCES ... [DEPENDS ...] [PUBLIC_DEPENDS ...])
# A shared library in the application folder, with an export macro
# <NAME>_EXPORT from <name>_global.h and the alias Tarvo::<name>.
function(add_tarvo_library name)
    cmake_parse_arguments(arg "STATIC" "" "SOURCES;DEPENDS;PUBLIC_DEPENDS" ${ARGN})
    if(arg_STATIC)
        add_library(${name} STATIC ${arg_SOURCES})
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
        add_library(${name} SHARED ${arg_SOURCES})
    endif()
    add_library(Tarvo::${name} ALIAS ${name})
    string(TOUPPER ${name} upper)
    target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${arg_DEPENDS} PUBLIC ${arg_PUBLIC_DEPENDS})
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# add_tarvo_package(<target> FILE_NAME <exact file name> SOURCES ... [DEPENDS ...])
# A package: a Qt plugin built under exactly the file name the shell loads.
function(add_tarvo_package target)
    cmake_parse_arguments(arg "" "FILE_NAME;OUTPUT_DIRECTORY" "SOURCES;DEPENDS" ${ARGN})
    add_library(${target} MODULE ${arg_SOURCES})
    if(NOT arg_OUTPUT_DIRECTORY)
        set(arg_OUTPUT_DIRECTORY ${TARVO_APP_DIR})
    endif()
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX "" OUTPUT_NAME "${arg_FILE_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}")
    target_link_libraries(${target} PRIVATE Tarvo::TarvoFramework ${arg_DEPENDS})
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# add_tarvo_test(<name> SOURCES ... [DEPENDS ...])
# A Qt Test executable registered with CTest, run without a display.
function(add_tarvo_test name)
    cmake_parse_arguments(arg "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${TARVO_APP_DIR}")
    target_link_libraries(${name} PRIVATE Qt6::Test ${arg_DEPENDS})
    target_compile_definitions(${name} PRIVATE
        SRCDIR="${CMAKE_CURRENT_SOURCE_DIR}/" APPDIR="${TARVO_APP_DIR}/")
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
