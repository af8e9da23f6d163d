# libgcrypt: Blowfish and SHA-256 for the greeting decoder. Natively from pkg-config (Debian:
# libgcrypt20-dev); for Windows the static libraries of libgcrypt-mingw-w64-dev and
# libgpg-error-mingw-w64-dev, so the programs need no extra DLLs.
if(TARGET quellary_gcrypt)
    return()
endif()
add_library(quellary_gcrypt INTERFACE)
if(WIN32)
    find_path(QUELLARY_GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
    find_library(QUELLARY_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
    find_library(QUELLARY_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
    target_include_directories(quellary_gcrypt SYSTEM INTERFACE ${QUELLARY_GCRYPT_INCLUDE_DIR})
    # libgpg-error's own dependency; libgcrypt's (user32, advapi32) are linked by default.
    target_link_libraries(quellary_gcrypt INTERFACE ${QUELLARY_GCRYPT_LIBRARY} ${QUELLARY_GPG_ERROR_LIBRARY} ws2_32)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUELLARY_GCRYPT REQUIRED IMPORTED_TARGET GLOBAL libgcrypt)
    target_link_libraries(quellary_gcrypt INTERFACE PkgConfig::QUELLARY_GCRYPT)
endif()
