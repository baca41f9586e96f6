# The installer from a medium, driven under Xvfb; Apache serves what it installed.
add_test(NAME installer_e2e
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_installer
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(installer_e2e PROPERTIES
  TIMEOUT 900
  ENVIRONMENT "ZEL_BIN=${CMAKE_BINARY_DIR}/bin;ZEL_ART=${CMAKE_BINARY_DIR}/installer/art;ZEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZEL_ARTIFACTS=${CMAKE_BINARY_DIR}/installer-artifacts")
