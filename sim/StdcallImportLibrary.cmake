# The import library of the i686 TRAVOSK.dll. The DLL exports the plain names
# (GetNumCards), as the card maker's does, but a program that includes
# travosk.h calls the __stdcall names (_GetNumCards@0 through __imp_); the
# linker's own import library knows only the plain ones. This one maps each
# __stdcall name, taken from the compiled exports, to its plain export.
# cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DDLL=<name.dll> -DOUTPUT=<lib.a>
#       -DOBJECTS=<objects, ;-separated> -P StdcallImportLibrary.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only ${OBJECTS}
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[ \t]T _[A-Za-z_][A-Za-z0-9_]*@[0-9]+" stdcall "${symbols}")
if(NOT stdcall)
    message(FATAL_ERROR "no __stdcall exports in ${OBJECTS}")
endif()
set(def "LIBRARY ${DLL}\nEXPORTS\n")
foreach(line IN LISTS stdcall)
    string(REGEX REPLACE ".*T _" "" name "${line}")
    string(APPEND def "    ${name}\n")
endforeach()
file(WRITE ${OUTPUT}.def "${def}")
# --kill-at: the name imported from the DLL is the one without @N.
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${OUTPUT}.def --dllname ${DLL} --output-lib ${OUTPUT}
    COMMAND_ERROR_IS_FATAL ANY)
