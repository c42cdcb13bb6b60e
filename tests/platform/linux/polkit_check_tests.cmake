# The polkit question through pkcheck, on stand-ins; the administrator test that asks it.
calvora_add_gtest(NAME platform_linux_polkit_check_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/polkit_check_test.cpp
    LIBS calvora_platform_linux)

# The same against real polkit, as the test user, with pkexec starting a stand-in for the disk
# service (named as the service, in a folder of its own) as root.
if(TARGET calvora_polkit_test_support)
    add_executable(print_effective_user ${CMAKE_CURRENT_LIST_DIR}/print_effective_user.cpp)
    set_target_properties(print_effective_user PROPERTIES
        OUTPUT_NAME clvra-disk-service
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stand-in-service)
    calvora_add_gtest(NAME platform_linux_polkit_real_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/polkit_real_test.cpp
        LIBS calvora_platform_linux calvora_polkit_test_support)
    target_compile_definitions(platform_linux_polkit_real_tests PRIVATE
        CALVORA_STAND_IN_SERVICE="$<TARGET_FILE:print_effective_user>")
    add_dependencies(platform_linux_polkit_real_tests print_effective_user)
endif()
