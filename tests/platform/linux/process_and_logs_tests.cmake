# The program's location, the administrator test, the log files' folder and file services.
calvora_add_gtest(NAME platform_linux_process_and_logs_tests
    SOURCES linux_process_test.cpp linux_log_location_test.cpp linux_local_files_test.cpp
    LIBS calvora_platform_linux)
