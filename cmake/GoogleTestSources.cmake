# GoogleTest built from Debian's sources (package googletest), for cross builds: the installed
# libgtest is for this machine, not the target. Gives the same GTest::gtest and GTest::gtest_main
# targets as find_package(GTest).
if(NOT EXISTS ${QUELLARY_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QUELLARY_GTEST_SOURCE_DIR}: install googletest")
endif()

set(BUILD_GMOCK OFF)
set(INSTALL_GTEST OFF)
add_subdirectory(${QUELLARY_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
