# Volumes mounted for a moment, on loop devices of the tests' own, with each file system's driver.
calvora_add_gtest(NAME private_mounts_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/format_library_fixture.cpp
        ${CMAKE_CURRENT_LIST_DIR}/private_mounts_test.cpp
    LIBS calvora_platform_linux calvora_storage)
