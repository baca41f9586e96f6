target_sources(zel_installer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/johab.cpp)
