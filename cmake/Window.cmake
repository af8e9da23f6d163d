# Decides whether the window is built (QUELLARY_BUILD_WINDOW, see Options.cmake), looking for Qt 6
# once, so that every folder agrees. Leaves QUELLARY_BUILD_WINDOW ON or OFF.
if(NOT QUELLARY_BUILD_WINDOW)
    return()
endif()
# On Windows the window is made of the system's own controls and needs nothing more.
if(WIN32)
    set(QUELLARY_BUILD_WINDOW ON)
    return()
endif()
find_package(Qt6 QUIET COMPONENTS Widgets)
if(Qt6_FOUND)
    set(QUELLARY_BUILD_WINDOW ON)
elseif(QUELLARY_BUILD_WINDOW STREQUAL "AUTO")
    message(STATUS "Qt 6 Widgets not found for this target: the window (quellary) is left out")
    set(QUELLARY_BUILD_WINDOW OFF)
else()
    if(CMAKE_CROSSCOMPILING)
        set(quellary_qt_hint "Name the folder of a Qt 6 built for ${CMAKE_SYSTEM_NAME} with -DCMAKE_PREFIX_PATH=<folder>")
    else()
        set(quellary_qt_hint "Install it (Debian: apt-get install qt6-base-dev) or name its folder with -DCMAKE_PREFIX_PATH=<folder>")
    endif()
    message(FATAL_ERROR
        "The window (quellary) needs Qt 6 Widgets, which was not found. ${quellary_qt_hint}; "
        "or configure with -DQUELLARY_BUILD_WINDOW=OFF to build everything but the window.")
endif()
