# Cross-builds Quellary for 64-bit Windows with Debian's mingw-w64 compilers
# (g++-mingw-w64-x86-64-posix), the window (quellary.exe, made of Windows' own controls)
# included; -DQUELLARY_BUILD_WINDOW=OFF leaves it out.
#
#   cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELLARY_MINGW_TARGET x86_64-w64-mingw32)

# The posix thread model: GCC 12's win32 model has no std::thread or std::mutex. C is for
# GoogleTest, which enables it.
set(CMAKE_C_COMPILER ${QUELLARY_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELLARY_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELLARY_MINGW_TARGET}-windres)

# Windows 10 headers; Asio insists on a stated version.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
# Static runtime (libstdc++, libgcc, winpthread), so the programs run without extra DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Boost (Asio, Beast) is header-only and the same for every target, but its Debian package puts
# it in the native /usr/include, which must not reach the cross compiler (glibc headers would
# shadow the Windows ones). A folder that links only boost/ (and the header-only CLI/ and
# nlohmann/) is searched instead. Made once, in the real build folder; try_compile projects get
# its path passed on.
if(NOT QUELLARY_ASIO_LINKS)
    set(QUELLARY_NATIVE_ASIO_INCLUDE /usr/include)
    if(NOT EXISTS ${QUELLARY_NATIVE_ASIO_INCLUDE}/boost/asio.hpp)
        message(FATAL_ERROR "boost/asio.hpp is not in ${QUELLARY_NATIVE_ASIO_INCLUDE}: install libboost-dev")
    endif()
    set(QUELLARY_ASIO_LINKS ${CMAKE_BINARY_DIR}/mingw-asio)
    file(MAKE_DIRECTORY ${QUELLARY_ASIO_LINKS}/include)
    foreach(entry boost CLI nlohmann)
        if(NOT EXISTS ${QUELLARY_ASIO_LINKS}/include/${entry})
            file(CREATE_LINK ${QUELLARY_NATIVE_ASIO_INCLUDE}/${entry} ${QUELLARY_ASIO_LINKS}/include/${entry} SYMBOLIC)
        endif()
    endforeach()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUELLARY_ASIO_LINKS)

# Headers, libraries and packages come only from the mingw-w64 tree and the Boost links; programs
# (compilers, wine) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUELLARY_MINGW_TARGET} ${QUELLARY_ASIO_LINKS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the .exe files under Wine: quiet, with no display, in a Wine folder of the build's
# own, and without offering to download Mono or Gecko (no test needs them).
find_program(QUELLARY_WINE NAMES wine wine64)
if(QUELLARY_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env -u DISPLAY -u WAYLAND_DISPLAY
            WINEDEBUG=-all WINEARCH=win64 WINEPREFIX=${CMAKE_BINARY_DIR}/wine
            WINEDLLOVERRIDES=mscoree,mshtml=
            ${QUELLARY_WINE})
endif()
