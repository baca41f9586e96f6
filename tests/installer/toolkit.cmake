# The widget toolkit under Xvfb, through widget-demo.
zel_installer_suite(installer_toolkit test_toolkit TIMEOUT 900
  ENV "ZEL_ART=${CMAKE_BINARY_DIR}/installer/art" "ZEL_ARTIFACTS=${CMAKE_BINARY_DIR}/toolkit-artifacts")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/toolkit-artifacts)

# The containers' bounds, destroyed dialogs and the single focus, on a
# private Xvfb the test starts itself.
add_executable(test_toolkit_x ${CMAKE_CURRENT_LIST_DIR}/test_toolkit_x.cpp)
target_link_libraries(test_toolkit_x PRIVATE zel_installer_x GTest::gtest_main)
gtest_discover_tests(test_toolkit_x DISCOVERY_MODE PRE_TEST)
