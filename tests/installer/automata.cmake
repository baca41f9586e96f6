# The Hangul input automaton: key tables case by case, and hangul-keys run
# on whole streams (every syllable, a Korean text, random keys).
add_executable(test_automata ${CMAKE_CURRENT_LIST_DIR}/test_automata.cpp)
target_link_libraries(test_automata PRIVATE zel_installer GTest::gtest_main)
gtest_discover_tests(test_automata DISCOVERY_MODE PRE_TEST)

zel_installer_suite(integration_hangul_keys test_automata)
