# The window: quellary. Everything but the entry is a library, so the tests drive the same window.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

set(QUELLARY_ICON_SIZES 16 24 32 48 64 128 256)

add_library(quellary_window STATIC
    application_setup.cpp
    error_box.cpp
    handler_errors.cpp
    host_box.cpp
    log_view.cpp
    program_icon.cpp
    unit1.cpp
    window_font.cpp
)
set_target_properties(quellary_window PROPERTIES AUTOMOC ON)
target_include_directories(quellary_window PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(quellary_window PUBLIC quellary_options quellary_check quellary_serverlist Qt6::Widgets)

# The icon's raw pixels, uncompressed, so the window uses them in place (see program_icon.cpp).
set(icon_files "")
foreach(size IN LISTS QUELLARY_ICON_SIZES)
    list(APPEND icon_files resources/quellary-${size}.rgba)
endforeach()
qt_add_resources(quellary_window quellary_icons PREFIX /icons BASE resources FILES ${icon_files}
                 OPTIONS --no-compress)

qt_add_executable(quellary WIN32 main.cpp)
target_link_libraries(quellary PRIVATE quellary_window)

if(WIN32)
    set(QUELLARY_ICON_FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/quellary.ico)
    configure_file(resources/quellary.rc.in ${CMAKE_CURRENT_BINARY_DIR}/quellary.rc @ONLY)
    target_sources(quellary PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/quellary.rc)
endif()

install(TARGETS quellary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
    install(FILES resources/quellary.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES resources/org.example.quellary.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size IN LISTS QUELLARY_ICON_SIZES)
        install(FILES resources/quellary-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME quellary.png)
    endforeach()
    install(FILES resources/quellary.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
