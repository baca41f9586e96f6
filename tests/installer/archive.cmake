# The archive layer's pieces on archives built byte by byte, and the
# tar-extract driver against GNU tar and on hostile archives.
add_executable(test_archive ${CMAKE_CURRENT_LIST_DIR}/test_archive.cpp)
target_link_libraries(test_archive PRIVATE zel_installer GTest::gtest_main)
gtest_discover_tests(test_archive DISCOVERY_MODE PRE_TEST)

zel_installer_suite(installer_archive test_archive TIMEOUT 600)
