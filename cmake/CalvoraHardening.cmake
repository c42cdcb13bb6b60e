# Debian's hardening flags (what dpkg-buildflags gives a package) for every program, packaged or
# not: a stack protector, libc calls checked against buffer sizes, position-independent programs,
# and relocations made read-only and bound at start.

option(CALVORA_HARDENING "Build with the distribution's hardening flags" ON)
if(NOT CALVORA_HARDENING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro -Wl,-z,now)

# _FORTIFY_SOURCE needs the optimizer (glibc warns without it, and the warnings are errors), and
# is left out where AddressSanitizer or libFuzzer intercept the same calls. The compiler may
# define it already: undefined first, so the level is ours.
if(NOT CALVORA_SANITIZE AND NOT CALVORA_WITH_FUZZ)
    set(optimized "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    add_compile_options("$<${optimized}:-U_FORTIFY_SOURCE>" "$<${optimized}:-D_FORTIFY_SOURCE=2>")
    unset(optimized)
endif()
