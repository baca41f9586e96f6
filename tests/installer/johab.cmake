add_executable(test_johab ${CMAKE_CURRENT_LIST_DIR}/test_johab.cpp)
target_link_libraries(test_johab PRIVATE zel_installer GTest::gtest_main)
gtest_discover_tests(test_johab DISCOVERY_MODE PRE_TEST)
