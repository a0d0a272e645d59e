# Windows builds (cross-compiled with mingw-w64, see cmake/toolchains/).

enable_language(RC)

# The C and C++ runtimes and winpthread linked in, so that every program and
# the simulated TRAVOSK.dll import Windows' own DLLs only and run from a
# plain folder.
add_link_options(-static -static-libgcc -static-libstdc++)
# GCC 12 warns of overlapping copies inside std::string's operator+ at -O3,
# wrongly (GCC bug 105329); the Linux build at -O2 does not show it.
add_compile_options(-Wno-restrict)
# Windows 10's declarations (what older systems lack is looked up at run
# time); the wide-character API.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# Address space layout randomisation and a non-executable data segment
# (binutils' defaults already, stated so they stay).
add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
endif()

# The programs and their tests under wine, each test in a wine prefix of the
# build tree's own: x86_64 under the host's wine64, i686 under wine's 32-bit
# layer in the chroot of tools/wine32-chroot.sh. A machine that cannot run
# them reports the tests skipped (status 77, see tools/wine-env.sh).
if(CMAKE_CROSSCOMPILING)
    set(HALVORIC_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND EXISTS /usr/lib/wine/wine64)
        set(HALVORIC_WINE_ARCH x64)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${HALVORIC_WINEPREFIX})
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(HALVORIC_WINE_ARCH x86)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine32-run.sh ${HALVORIC_WINEPREFIX})
    endif()
endif()

# halvoric_wine_tests(<tests...>): tests that run Windows programs under wine;
# they pick this build's wine and report a machine that cannot run it as a skip.
function(halvoric_wine_tests)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT HALVORIC_WINE_ARCH=${HALVORIC_WINE_ARCH})
    set_property(TEST ${ARGN} PROPERTY SKIP_RETURN_CODE 77)
    set_property(TEST ${ARGN} APPEND PROPERTY LABELS wine)
endfunction()

set(HALVORIC_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)

# halvoric_windows_resources(<target> DESCRIPTION <text> [MANIFEST <file>])
# A version resource, and for a program a manifest: run as the invoking user
# (no elevation prompt), supported Windows versions; MANIFEST replaces it. The manifest sets no
# UTF-8 active code page: the card library's names are in the system's ANSI
# code page.
function(halvoric_windows_resources target)
    cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST" "" ${ARGN})
    if(NOT ARG_MANIFEST)
        set(ARG_MANIFEST ${HALVORIC_WINDOWS_DIR}/program.manifest)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(HALVORIC_RC_TYPE VFT_APP)
        set(HALVORIC_RC_MANIFEST_LINE
            "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${ARG_MANIFEST}\"")
    else()
        set(HALVORIC_RC_TYPE VFT_DLL)
        set(HALVORIC_RC_MANIFEST_LINE "")
    endif()
    set(HALVORIC_RC_NAME $<TARGET_FILE_BASE_NAME:${target}>)
    set(HALVORIC_RC_FILE $<TARGET_FILE_NAME:${target}>)
    set(HALVORIC_RC_DESCRIPTION "${ARG_DESCRIPTION}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${HALVORIC_WINDOWS_DIR}/program.rc.in ${rc}.in @ONLY)
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
    target_sources(${target} PRIVATE ${rc})
endfunction()

# halvoric_windows_program(<target> DESCRIPTION <text> [MANIFEST <file>])
# A program that loads the card library: its resources, and its launcher on
# the simulated cards, <program>-sim.cmd, beside it in the build tree and in
# the package, where the simulator sits in sim\ (cmake/windows/program-sim.cmd.in).
function(halvoric_windows_program target)
    cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST" "" ${ARGN})
    halvoric_windows_resources(${target} DESCRIPTION "${ARG_DESCRIPTION}" MANIFEST "${ARG_MANIFEST}")
    if(TARGET travosk)
        add_dependencies(${target} travosk)
    endif()
    get_target_property(PROGRAM ${target} OUTPUT_NAME)
    if(NOT PROGRAM)
        set(PROGRAM ${target})
    endif()
    set(launcher ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${PROGRAM}-sim.cmd)
    configure_file(${HALVORIC_WINDOWS_DIR}/program-sim.cmd.in ${launcher} @ONLY NEWLINE_STYLE CRLF)
    install(TARGETS ${target} RUNTIME DESTINATION .)
    install(PROGRAMS ${launcher} DESTINATION .)
endfunction()
