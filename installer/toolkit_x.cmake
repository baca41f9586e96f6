# The widget toolkit, its artwork and the demonstration program.
set(ZEL_ART_DIR ${CMAKE_CURRENT_LIST_DIR}/art)
set(ZEL_ART_OUT ${CMAKE_CURRENT_BINARY_DIR}/art)
set(ZEL_ART_CPP ${ZEL_ART_OUT}/art_pictures.cpp)

if(EXISTS /usr/bin/python3 AND NOT Python3_EXECUTABLE)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The button labels are drawn with the installer's own font by
# hangul-render; without it the generator leaves the labels out.
file(GLOB ZEL_ART_SOURCES CONFIGURE_DEPENDS ${ZEL_ART_DIR}/*)
set(ZEL_ART_RENDER "")
set(ZEL_ART_RENDER_DEP "")
if(TARGET hangul-render)
  set(ZEL_ART_RENDER --render $<TARGET_FILE:hangul-render>)
  set(ZEL_ART_RENDER_DEP hangul-render)
endif()
add_custom_command(
  OUTPUT ${ZEL_ART_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_art.py
          --art ${ZEL_ART_DIR} --out ${ZEL_ART_OUT} ${ZEL_ART_RENDER}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_art.py ${ZEL_ART_SOURCES} ${ZEL_ART_RENDER_DEP}
  COMMENT "Drawing the installer's pictures"
  VERBATIM)

target_sources(zel_installer_x PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OTitle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OTitleWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OMessageWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ODrawButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OToggle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ODialog.cpp
  ${ZEL_ART_CPP})

add_executable(widget-demo ${CMAKE_CURRENT_LIST_DIR}/widget_demo_main.cpp)
target_link_libraries(widget-demo PRIVATE zel_installer_x)
