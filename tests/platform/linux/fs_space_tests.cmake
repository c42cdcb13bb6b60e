# The on-disk readers of FAT, exFAT and NTFS against crafted volumes.
calvora_add_gtest(NAME fs_space_tests
    SOURCES fs_space_test.cpp crafted_volumes.cpp
    LIBS calvora_platform_linux calvora_storage)
