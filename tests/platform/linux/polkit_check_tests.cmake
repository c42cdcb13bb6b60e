# The polkit question through pkcheck, on stand-ins; the administrator test that asks it.
calvora_add_gtest(NAME platform_linux_polkit_check_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/polkit_check_test.cpp
    LIBS calvora_platform_linux)
