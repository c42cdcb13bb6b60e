# Build-wide options: warnings as errors, optional sanitizers, hardening, Qt detection.

option(CALVORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CALVORA_WITH_QT "Build the Qt windows and widgets" ON)
option(CALVORA_WITH_BENCH "Build the benchmarks" ON)
option(CALVORA_WITH_FUZZ "Build the libFuzzer targets (clang only)" OFF)
# The Debian package's build: the package manager owns the installed files, so the update check
# only tells about a new version (cmake/CalvoraInstall.cmake packages no other build).
option(CALVORA_PACKAGED "Build for the Debian package: updates come through the package manager"
    OFF)

add_compile_options(-Wall -Wextra -Werror)

if(CALVORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(CALVORA_WITH_FUZZ)
    # Coverage feedback and the sanitizers need every library the targets link instrumented,
    # not just the entry points; the targets in fuzz/ add libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

include(CalvoraHardening)

if(CALVORA_WITH_QT)
    find_package(Qt6 6.4 COMPONENTS Widgets Test QUIET)
    if(NOT Qt6_FOUND)
        message(STATUS "Qt 6 not found: windows and widgets are not built")
        set(CALVORA_WITH_QT OFF)
    endif()
endif()

# A cross-build has no GoogleTest for its target: build it from Debian's sources.
set(CALVORA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(CMAKE_CROSSCOMPILING)
    set(CALVORA_WITH_QT OFF)
    set(CALVORA_WITH_BENCH OFF)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${CALVORA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
        EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# calvora_add_gtest(NAME name SOURCES ... LIBS ...): one test program, its tests listed in CTest.
function(calvora_add_gtest)
    # SERIAL: the program's cases run one at a time (they share files outside their own folders).
    # ALONE: no other test runs beside them (they take what every test shares, such as all the
    # drive letters).
    cmake_parse_arguments(T "SERIAL;ALONE" "NAME" "SOURCES;LIBS" ${ARGN})
    # Labelled by folder below tests/ ("storage/format"): ctest -L takes a regular expression,
    # so -L storage runs every storage room and -L storage/format one.
    file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    # The shell helper and the loop-stick fixture of tests/support, for every test program.
    if(TARGET calvora_test_support)
        target_link_libraries(${T_NAME} PRIVATE calvora_test_support)
    endif()
    if(CMAKE_CROSSCOMPILING)
        # One CTest entry per program: starting Wine once per test case would cost more than
        # the tests themselves.
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${label}"
            ENVIRONMENT "CALVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};WINEDEBUG=-all")
        return()
    endif()
    set(lock)
    if(T_SERIAL)
        set(lock RESOURCE_LOCK ${T_NAME})
    endif()
    if(T_ALONE)
        set(lock RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${label}" ENVIRONMENT "CALVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen" ${lock})
endfunction()
