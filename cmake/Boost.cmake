# Boost.Asio and Boost.Beast, header-only (Debian libboost-dev). Boost.System is header-only too
# since 1.69, so nothing is linked but the threads and, on Windows, WinSock.
find_path(BOOST_ASIO_INCLUDE_DIR boost/asio.hpp REQUIRED)
find_package(Threads REQUIRED)
add_library(boost_asio INTERFACE)
target_include_directories(boost_asio SYSTEM INTERFACE ${BOOST_ASIO_INCLUDE_DIR})
target_compile_definitions(boost_asio INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_DISABLE_BOOST_DATE_TIME)
target_link_libraries(boost_asio INTERFACE Threads::Threads $<$<PLATFORM_ID:Windows>:ws2_32 mswsock>)
# Only the headers, for libraries whose public headers name a Boost type (boost::system::error_code)
# but use no Asio themselves.
add_library(boost_headers INTERFACE)
target_include_directories(boost_headers SYSTEM INTERFACE ${BOOST_ASIO_INCLUDE_DIR})
