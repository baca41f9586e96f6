# The Hangul input automaton: key tables case by case, and hangul-keys run
# on whole streams (every syllable, a Korean text, random keys).
add_executable(test_automata ${CMAKE_CURRENT_LIST_DIR}/test_automata.cpp)
target_link_libraries(test_automata PRIVATE zel_installer GTest::gtest_main)
gtest_discover_tests(test_automata DISCOVERY_MODE PRE_TEST)

add_test(NAME integration_hangul_keys
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_automata
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(integration_hangul_keys PROPERTIES
  ENVIRONMENT "ZEL_BIN=${CMAKE_BINARY_DIR}/bin;ZEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
