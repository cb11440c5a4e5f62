# cmake -DOBJDUMP=... -DKNOWN_DLLS=a;b;... -DEXECUTABLE=file.exe -P TarvelCheckImports.cmake
#
# Fails when the executable's normal import table names a DLL outside
# KNOWN_DLLS (compared without regard to case). Windows searches the
# executable's own folder for those before main runs; they belong in the
# delay-loaded list of cmake/TarvelDelayLoad.cmake.
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}" OUTPUT_VARIABLE _dump
                COMMAND_ERROR_IS_FATAL ANY)
# objdump prints the normal import tables before the delay-import tables.
string(FIND "${_dump}" "The Import Tables" _begin)
if(_begin EQUAL -1)
    message(FATAL_ERROR "${EXECUTABLE}: no import table found")
endif()
string(SUBSTRING "${_dump}" ${_begin} -1 _imports)
string(FIND "${_imports}" "Delay Import Tables" _end)
if(NOT _end EQUAL -1)
    string(SUBSTRING "${_imports}" 0 ${_end} _imports)
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" _names "${_imports}")
string(TOLOWER "${KNOWN_DLLS}" _known)
set(_unknown)
foreach(_line IN LISTS _names)
    string(REGEX REPLACE "^DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" _dll "${_line}")
    string(TOLOWER "${_dll}" _dll)
    if(NOT _dll IN_LIST _known)
        list(APPEND _unknown "${_dll}")
    endif()
endforeach()
if(_unknown)
    list(JOIN _unknown ", " _unknown)
    message(FATAL_ERROR "${EXECUTABLE} imports DLLs that are not KnownDLLs at load time: "
                        "${_unknown}. Add them to TARVEL_DELAY_LOADED_DLLS (cmake/TarvelDelayLoad.cmake).")
endif()
list(LENGTH _names _count)
message(STATUS "${EXECUTABLE}: ${_count} load-time imports, all KnownDLLs")
