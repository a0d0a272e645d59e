# Builds the MSI of one Windows build (cmake -P, from the target msi in
# packaging/windows/CMakeLists.txt):
#   BUILD_DIR  the build tree, installed into a staging folder as the zip is
#   WXS        the WiX source; WIXL, MSIEXTRACT the msitools programs
#   ARCH       x86 or x64; VERSION, MANUFACTURER, ICON for the source
#   OUTPUT     the .msi to write
# The source lists the files one by one (the shortcuts and the sim folder
# need them by name), so the package is checked against the staged files,
# byte for byte: a file added to the zip and not to the source, or the other
# way round, stops the build instead of shipping an installer without it.
foreach(name BUILD_DIR WXS WIXL MSIEXTRACT ARCH VERSION MANUFACTURER ICON OUTPUT)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "msi.cmake: ${name} is not set")
    endif()
endforeach()

# Runs a command in the work folder; its output is shown only when it fails.
function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "msi.cmake: failed (${status}): ${command}\n${output}")
    endif()
endfunction()

# A list of the files under `root`, relative to it, into `out`.
function(files_under root out)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
    list(SORT found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

set(work ${OUTPUT}.work)
set(stage ${work}/stage)
set(extracted ${work}/extracted)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip)
# wixl takes the source's files by paths relative to where it runs.
file(COPY_FILE ${ICON} ${work}/halvoric-sample.ico)
run(${WIXL} --arch ${ARCH} -D Version=${VERSION} -D Arch=${ARCH} -D Manufacturer=${MANUFACTURER}
    -D StageDir=stage -D Icon=halvoric-sample.ico -o package.msi ${WXS})

# The extracted package holds the program folder under the name of the
# folder it goes into ("Program Files/", or nothing for x64's).
run(${MSIEXTRACT} -C ${extracted} ${work}/package.msi)
file(GLOB_RECURSE programs LIST_DIRECTORIES false ${extracted}/*/halvoric-cardcheck.exe)
list(LENGTH programs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "msi.cmake: the package holds ${count} halvoric-cardcheck.exe, not one")
endif()
get_filename_component(installed ${programs} DIRECTORY)

files_under(${stage} staged_files)
files_under(${installed} packaged_files)
set(missing ${staged_files})
list(REMOVE_ITEM missing ${packaged_files})
set(extra ${packaged_files})
list(REMOVE_ITEM extra ${staged_files})
if(missing OR extra)
    message(FATAL_ERROR "msi.cmake: ${WXS} and the installed files disagree.\n"
        "  Installed but not in the package: ${missing}\n"
        "  In the package but not installed: ${extra}")
endif()
foreach(file ${staged_files})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${stage}/${file} ${installed}/${file}
        RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "msi.cmake: ${file} in the package differs from the installed one")
    endif()
endforeach()

file(RENAME ${work}/package.msi ${OUTPUT})
file(REMOVE_RECURSE ${work})
