# Writef, the one text routine that talks to X.
target_sources(zel_installer_x PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zelout_x11.cpp)
