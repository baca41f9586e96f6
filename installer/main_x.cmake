target_sources(zel_installer_x PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xsession.cpp)
add_executable(installer ${CMAKE_CURRENT_SOURCE_DIR}/installer_main.cpp)
target_link_libraries(installer PRIVATE zel_installer_x)
