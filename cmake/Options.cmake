# Quellary's build options, all in one place: set them with -D<name>=<value> when configuring.

# The window (quellary) needs Qt 6 Widgets (and Qt 6 Test for its tests), except on Windows, where
# it is made of the system's own controls and needs nothing more. ON fails to configure without
# Qt 6, saying what to install; OFF builds everything else; AUTO builds the window when Qt 6 is
# found (on Windows always). AUTO is the default when cross-compiling: Qt for the target is
# seldom at hand.
if(CMAKE_CROSSCOMPILING)
    set(quellary_window_default AUTO)
else()
    set(quellary_window_default ON)
endif()
set(QUELLARY_BUILD_WINDOW ${quellary_window_default} CACHE STRING
    "Build the window (quellary): ON, OFF, or AUTO (only when Qt 6 is found, or on Windows)")
set_property(CACHE QUELLARY_BUILD_WINDOW PROPERTY STRINGS ON OFF AUTO)

option(QUELLARY_BUILD_TESTS "Build the tests" ON)
option(QUELLARY_BUILD_BENCH "Build the benchmarks (when Google Benchmark is installed)" ON)
option(QUELLARY_BUILD_FUZZ "Build the fuzz targets (when the compiler is clang)" ON)

# Cross builds compile GoogleTest from its sources: the installed library is for this machine.
set(QUELLARY_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

# The sanitizers every fuzz target is built with; scripts/fuzz-smoke builds the fast targets again
# with none, in a build folder of their own, and replays what they find under these.
set(QUELLARY_FUZZ_SANITIZERS "address,undefined" CACHE STRING
    "Sanitizers for the fuzz targets besides fuzzer (comma-separated; empty for none)")

# Where the services' systemd units go: relative to the install prefix unless absolute; systemd
# reads /usr/local/lib/systemd/system too.
set(QUELLARY_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where the services' systemd units are installed")
