target_sources(zel_installer PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/jobs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/jobloop.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/messages.cpp)
