# Windows only: which system DLLs the programs may import at load time, and
# which ones are delay-loaded instead.
#
# Windows resolves an executable's normal imports before main runs, and looks
# for every DLL that is not a KnownDLL first in the executable's own folder,
# which for a downloaded setup is the Downloads folder. Only KnownDLLs (always
# mapped from the system folder) may therefore stay in the normal import
# table. Every other system DLL is delay-loaded: its first call goes through
# the delay-load hook (platform/win/dllsearch.cpp), which loads it by its full
# path in the system folder.
#
# To use another system DLL, add its name to TARVEL_DELAY_LOADED_DLLS unless it
# is in TARVEL_KNOWN_DLLS. The build checks both executables after linking and
# fails when an import is in neither list's place.

# The KnownDLLs that Windows 7, 8, 8.1, 10 and 11 all list (HKLM\SYSTEM\
# CurrentControlSet\Control\Session Manager\KnownDLLs), as far as this program
# could need them. wininet is one on Windows 7 only, so it is not here.
set(TARVEL_KNOWN_DLLS
    advapi32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32 ws2_32)

# System DLLs that are delay-loaded (lower case, without ".dll").
set(TARVEL_DELAY_LOADED_DLLS
    crypt32 dwmapi mpr netapi32 userenv uxtheme version winmm wininet wintrust winspool wtsapi32)

set(TARVEL_DELAY_IMPORT_DIR "${CMAKE_BINARY_DIR}/delayimports")
file(MAKE_DIRECTORY "${TARVEL_DELAY_IMPORT_DIR}")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(_tool nm objdump dlltool)
    find_program(TARVEL_MINGW_${_tool} ${TARVEL_MINGW_TARGET}-${_tool} REQUIRED)
endforeach()

# A delay-import library for each listed DLL that has an import library, made
# from it (same symbols, same import names), at configure time so that the
# rewritten link lines below can name it.
set(_delay_libraries)
foreach(_dll IN LISTS TARVEL_DELAY_LOADED_DLLS)
    find_library(_tarvel_import_${_dll} NAMES ${_dll} NO_CACHE)
    set(_import "${_tarvel_import_${_dll}}")
    if(NOT _import OR NOT _import MATCHES "\\.a$")
        continue()
    endif()
    set(_def "${TARVEL_DELAY_IMPORT_DIR}/${_dll}.def")
    set(_delay "${TARVEL_DELAY_IMPORT_DIR}/lib${_dll}.a")
    if("${_import}" IS_NEWER_THAN "${_delay}" OR
       "${CMAKE_CURRENT_LIST_DIR}/delayimportdef.py" IS_NEWER_THAN "${_delay}")
        execute_process(
            COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/delayimportdef.py"
                    "${TARVEL_MINGW_nm}" "${TARVEL_MINGW_objdump}" "${_import}" "${_dll}.dll" "${_def}"
            COMMAND_ERROR_IS_FATAL ANY)
        execute_process(
            COMMAND "${TARVEL_MINGW_dlltool}" --input-def "${_def}" --dllname "${_dll}.dll"
                    --output-delaylib "${_delay}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND _delay_libraries "${_dll}")
endforeach()

# The project's own "-l<name>" links find the delay-import libraries first.
link_directories(BEFORE "${TARVEL_DELAY_IMPORT_DIR}")

# Qt's static libraries name their system libraries by full path (from its
# .prl files): point those at the delay-import libraries.
get_directory_property(_imported IMPORTED_TARGETS)
foreach(_target IN LISTS _imported)
    get_target_property(_links ${_target} INTERFACE_LINK_LIBRARIES)
    if(NOT _links)
        continue()
    endif()
    set(_rewritten "${_links}")
    foreach(_dll IN LISTS _delay_libraries)
        string(REGEX REPLACE "[^;<>:$]*/lib${_dll}\\.a" "${TARVEL_DELAY_IMPORT_DIR}/lib${_dll}.a"
               _rewritten "${_rewritten}")
    endforeach()
    if(NOT _rewritten STREQUAL _links)
        set_target_properties(${_target} PROPERTIES INTERFACE_LINK_LIBRARIES "${_rewritten}")
    endif()
endforeach()

# tarvel_check_imports(TARGET): after linking, fails the build when TARGET's
# normal import table names a DLL that is not a KnownDLL.
function(tarvel_check_imports target)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${TARVEL_MINGW_objdump}
                "-DKNOWN_DLLS=${TARVEL_KNOWN_DLLS}" -DEXECUTABLE=$<TARGET_FILE:${target}>
                -P "${PROJECT_SOURCE_DIR}/cmake/TarvelCheckImports.cmake"
        VERBATIM)
endfunction()
