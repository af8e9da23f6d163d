# Tests of the window, driven on the real window with Qt Test on the offscreen platform (no display
# needed). Each test case reaches only its own loopback address, 127.0.4.N.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

add_library(quellary_window_test_support STATIC window_fixture.cpp window_test_case.cpp)
target_link_libraries(quellary_window_test_support
    PUBLIC quellary_window quellary_test_support Qt6::Test
    PRIVATE boost_asio)

function(quellary_add_window_test name)
    add_executable(${name} ${name}.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE quellary_window_test_support)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

quellary_add_window_test(window_keyboard_test)
# Clicks queued with the system, as a click made while a run waits for the network is.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_link_libraries(window_keyboard_test PRIVATE Qt6::GuiPrivate)
quellary_add_window_test(window_host_box_test)
quellary_add_window_test(window_run_test)
quellary_add_window_test(window_close_test)
quellary_add_window_test(window_error_box_test)
quellary_add_window_test(window_layout_test)
quellary_add_window_test(window_start_test)
quellary_add_window_test(window_log_test)
quellary_add_window_test(window_entry_bytes_test)
target_compile_definitions(window_entry_bytes_test PRIVATE QUELLARY_TEST_DATA_DIR="${QUELLARY_TEST_DATA_DIR}")
quellary_add_window_test(caption_label_test)
quellary_add_window_test(window_icon_test)
target_compile_definitions(window_icon_test PRIVATE QUELLARY_ICON_DIR="${PROJECT_SOURCE_DIR}/app/resources")

# Without a display: the rule and the program, which a POSIX shell starts with a cleared environment.
if(NOT WIN32)
    add_executable(window_display_tests window_display_test.cpp)
    target_link_libraries(window_display_tests PRIVATE quellary_window quellary_test_support GTest::gtest GTest::gtest_main)
    target_compile_definitions(window_display_tests PRIVATE QUELLARY_WINDOW_PROGRAM="$<TARGET_FILE:quellary>")
    add_dependencies(window_display_tests quellary)
    gtest_discover_tests(window_display_tests TEST_PREFIX window_display. DISCOVERY_TIMEOUT 30
                         DISCOVERY_MODE ${QUELLARY_TEST_DISCOVERY} PROPERTIES TIMEOUT 120)
endif()
