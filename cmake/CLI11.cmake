# CLI11 is header-only; found as a header (not through its CMake package) so that the Windows
# cross build can take it from the native include folder the way it takes Boost.
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(cli11_headers INTERFACE)
target_include_directories(cli11_headers SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})
