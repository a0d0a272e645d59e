# Build and install rules shared by the programs of this project.

# halvoric_card_program(<target>)
# A program that loads the card library: in the build tree it finds the
# simulated card library beside itself (RUNPATH $ORIGIN); installed, it keeps
# no such path, so that the card maker's library is the one it finds.
function(halvoric_card_program target)
    set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "")
    if(TARGET travosk)
        add_dependencies(${target} travosk)
    endif()
endfunction()

find_program(GZIP gzip REQUIRED)

# halvoric_install_program(<target> [SHARED_LIBRARY] DESTINATION <dir>)
# Installs the target's file as built, less the build tree's RUNPATH (the
# $ORIGIN that finds the simulator beside a program), so that an installed
# program finds the card maker's library. install(TARGETS) would take a copy
# relinked for the install, which only `make install` and CPack make, and
# `cmake --install` right after a build would fail. Stripped (CPack,
# `cmake --install --strip`) as Debian strips: also without the compiler's
# .comment and .note sections.
function(halvoric_install_program target)
    cmake_parse_arguments(ARG "SHARED_LIBRARY" "DESTINATION" "" ${ARGN})
    if(ARG_SHARED_LIBRARY)
        install(FILES $<TARGET_FILE:${target}> DESTINATION ${ARG_DESTINATION})
        set(strip_options --strip-unneeded)
    else()
        install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${ARG_DESTINATION})
        set(strip_options)
    endif()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
    install(CODE "
        file(RPATH_REMOVE FILE \"${installed}\")
        if(CMAKE_INSTALL_DO_STRIP AND NOT \"${CMAKE_STRIP}\" STREQUAL \"\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                    ${strip_options} \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()
    ")
endfunction()

# halvoric_install_compressed(<file> DESTINATION <dir>)
# Installs the file compressed with gzip -9n (no name or time stamp in the
# header, so that the package is reproducible), as Debian installs manual
# pages and changelogs.
function(halvoric_install_compressed file)
    cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
    get_filename_component(name ${file} NAME)
    get_filename_component(source ${file} ABSOLUTE)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/gz/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${GZIP} -9nf ${copy}
        DEPENDS ${source}
        VERBATIM)
    string(MAKE_C_IDENTIFIER "halvoric_gz_${name}" target)
    add_custom_target(${target} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${ARG_DESTINATION})
endfunction()
