# The built-in fonts: the data and the composition without a display, the
# render tool as users run it, and Writef on a virtual X server against the
# render tool's pictures.
add_executable(test_font ${CMAKE_CURRENT_LIST_DIR}/test_font.cpp)
target_link_libraries(test_font PRIVATE zel_installer GTest::gtest_main)
gtest_discover_tests(test_font DISCOVERY_MODE PRE_TEST)

add_executable(writef-probe ${CMAKE_CURRENT_LIST_DIR}/writef_probe.cpp)
target_link_libraries(writef-probe PRIVATE zel_installer_x)

foreach(suite font_source font_render font_x)
  zel_installer_suite(installer_${suite} test_${suite})
endforeach()
