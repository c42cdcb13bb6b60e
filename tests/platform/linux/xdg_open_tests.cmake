# The desktop's "open" through xdg-open, with stand-in scripts for xdg-open.
calvora_add_gtest(NAME platform_linux_xdg_open_tests SOURCES xdg_open_test.cpp
    LIBS calvora_platform_linux)
