# The Hangul input automaton and its key tables, and hangul-keys, which
# types standard input on it without X.
target_sources(zel_installer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Automata.cpp)
add_executable(hangul-keys ${CMAKE_CURRENT_SOURCE_DIR}/hangul_keys_main.cpp)
target_link_libraries(hangul-keys PRIVATE zel_installer)
