# cpp-httplib, as the target cpp_httplib; QUELLARY_HAVE_HTTPLIB says whether there is one.
# Debian's package is a compiled library whose header holds declarations only, built with TLS and
# compression: its pkg-config flags must come along, or the classes would not match. The Windows
# cross build cannot use that library; it takes the header-only httplib.h from Debian's source
# package, which scripts/test-windows unpacks into its build folder and names in
# QUELLARY_HTTPLIB_HEADER_DIR. Without it the exporter is left out of that build.
add_library(cpp_httplib INTERFACE)
if(CMAKE_CROSSCOMPILING)
    set(QUELLARY_HTTPLIB_HEADER_DIR "" CACHE PATH "Folder of a header-only httplib.h for cross builds")
    if(QUELLARY_HTTPLIB_HEADER_DIR AND EXISTS ${QUELLARY_HTTPLIB_HEADER_DIR}/httplib.h)
        target_include_directories(cpp_httplib SYSTEM INTERFACE ${QUELLARY_HTTPLIB_HEADER_DIR})
        target_link_libraries(cpp_httplib INTERFACE Threads::Threads $<$<PLATFORM_ID:Windows>:ws2_32>)
        set(QUELLARY_HAVE_HTTPLIB ON)
    else()
        message(STATUS "No header-only httplib.h (QUELLARY_HTTPLIB_HEADER_DIR): quellary-exporter is not built")
        set(QUELLARY_HAVE_HTTPLIB OFF)
    endif()
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    target_link_libraries(cpp_httplib INTERFACE PkgConfig::CPP_HTTPLIB)
    set(QUELLARY_HAVE_HTTPLIB ON)
endif()
