calvora_add_gtest(NAME platform_linux_route_connection_tests
    SOURCES route_connection_test.cpp
    LIBS calvora_platform_linux)
