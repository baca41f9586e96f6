add_executable(test_jobs ${CMAKE_CURRENT_LIST_DIR}/test_jobs.cpp ${CMAKE_CURRENT_LIST_DIR}/test_jobloop.cpp)
target_link_libraries(test_jobs PRIVATE zel_installer GTest::gtest_main)
target_compile_definitions(test_jobs PRIVATE ZEL_TEST_TMP="${CMAKE_BINARY_DIR}/tmp")
gtest_discover_tests(test_jobs DISCOVERY_MODE PRE_TEST)
