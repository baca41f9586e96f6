# The archive layer: "tar:" paths, the archive cache and entry tree, tar
# reading (gzip through zlib) and the copy out with modes and times.
target_sources(zel_installer PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/utilvfs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/container.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vfs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vfscopy.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(zel_installer PUBLIC ZLIB::ZLIB)

# The copy jobs' extraction without a display.
add_executable(tar-extract ${CMAKE_CURRENT_SOURCE_DIR}/tar_extract_main.cpp)
target_link_libraries(tar-extract PRIVATE zel_installer)
