# The hardening Debian applies to its packages (what `dpkg-buildflags` gives
# with DEB_BUILD_MAINT_OPTIONS=hardening=+all on Debian 12): position
# independent executables, a stack protector, libc's checked variants of
# string and memory calls, and a relocation table made read-only after all
# symbols are bound at start. tools/package-test.sh checks the binaries.
#
# Off in sanitizer and fuzzing builds: those exist to find faults, and
# AddressSanitizer misses overflows inside libc's checked calls, which it
# does not intercept. Windows builds get the PE equivalents in
# cmake/Windows.cmake.
include(CMakeDependentOption)
cmake_dependent_option(HALVORIC_HARDEN
    "Compile and link with Debian's hardening flags (PIE, stack protector, _FORTIFY_SOURCE, relro, BIND_NOW)"
    ON "NOT HALVORIC_SANITIZE;NOT HALVORIC_FUZZ" OFF)

if(HALVORIC_HARDEN AND NOT WIN32)
    # Executables are linked with -pie as well as compiled with -fPIE
    # (CMAKE_POSITION_INDEPENDENT_CODE), where the toolchain supports it.
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES C CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)

    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    # _FORTIFY_SOURCE does nothing without optimisation (and glibc warns
    # about it), so Debug builds go without. Undefined first, in case the
    # compiler or the caller's flags define another level.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
