# The archive layer's pieces on archives built byte by byte, and the
# tar-extract driver against GNU tar and on hostile archives.
add_executable(test_archive ${CMAKE_CURRENT_LIST_DIR}/test_archive.cpp)
target_link_libraries(test_archive PRIVATE zel_installer GTest::gtest_main)
gtest_discover_tests(test_archive DISCOVERY_MODE PRE_TEST)

add_test(NAME installer_archive
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_archive
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(installer_archive PROPERTIES
  ENVIRONMENT "ZEL_BIN=${CMAKE_BINARY_DIR}/bin" TIMEOUT 600)
