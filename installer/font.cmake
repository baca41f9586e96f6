# The built-in fonts: the glyph pictures in font/ become the font data at
# build time, and the render tool draws text with them into PBM pictures.
if(EXISTS /usr/bin/python3 AND NOT Python3_EXECUTABLE)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZEL_FONT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/font)
set(ZEL_FONT_DATA ${CMAKE_CURRENT_BINARY_DIR}/font_data.cpp)
add_custom_command(OUTPUT ${ZEL_FONT_DATA}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_font.py ${ZEL_FONT_DIR} ${ZEL_FONT_DATA}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_font.py
    ${ZEL_FONT_DIR}/latin.txt ${ZEL_FONT_DIR}/initials.txt
    ${ZEL_FONT_DIR}/medials.txt ${ZEL_FONT_DIR}/finals.txt
  COMMENT "Building the installer's font data from its glyph pictures")
target_sources(zel_installer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zelout.cpp ${ZEL_FONT_DATA})

add_executable(hangul-render ${CMAKE_SOURCE_DIR}/tools/hangul_render.cpp)
target_link_libraries(hangul-render PRIVATE zel_installer)
