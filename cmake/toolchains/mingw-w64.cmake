# Shared part of the mingw-w64 toolchain files; they set TARVEL_MINGW_TARGET
# and include this file.
#
# Compilers: Debian's mingw-w64 "-posix" ones (Qt needs std::mutex and
# std::thread, which the "win32" thread model lacks). Qt and the gSOAP runtime:
# the prefix that scripts/windows-toolchain installs, by default
# /opt/tarvel-windows-toolchain/<target>. Host tools (moc, uic, rcc from the
# static Qt; lrelease, wsdl2h and soapcpp2 from Debian) run on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TARVEL_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVEL_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVEL_MINGW_TARGET}-windres)

if(NOT DEFINED TARVEL_WINDOWS_TOOLCHAIN_ROOT)
    if(DEFINED ENV{TARVEL_WINDOWS_TOOLCHAIN_ROOT})
        set(TARVEL_WINDOWS_TOOLCHAIN_ROOT "$ENV{TARVEL_WINDOWS_TOOLCHAIN_ROOT}")
    else()
        set(TARVEL_WINDOWS_TOOLCHAIN_ROOT /opt/tarvel-windows-toolchain)
    endif()
endif()
set(_prefix "${TARVEL_WINDOWS_TOOLCHAIN_ROOT}/${TARVEL_MINGW_TARGET}")
if(NOT EXISTS "${_prefix}/qt/lib/cmake/Qt5/Qt5Config.cmake")
    message(FATAL_ERROR "No Windows toolchain in ${_prefix}: run scripts/windows-toolchain ${TARVEL_MINGW_TARGET}")
endif()
# Try-compile projects see these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVEL_WINDOWS_TOOLCHAIN_ROOT TARVEL_MINGW_TARGET)

set(CMAKE_FIND_ROOT_PATH "${_prefix}/qt" "/usr/${TARVEL_MINGW_TARGET}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(TARVEL_GSOAP_RUNTIME_DIR "${_prefix}/gsoap" CACHE PATH "")
# lrelease is not part of the target's qtbase: Debian's Qt 5 Linguist tools.
set(Qt5LinguistTools_DIR "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/Qt5LinguistTools"
    CACHE PATH "")

# One self-contained executable: no libgcc, libstdc++ or winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release executables without symbol tables (a static Qt carries large ones).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
