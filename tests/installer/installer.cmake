# The installer from a medium, driven under Xvfb; Apache serves what it installed.
zel_installer_suite(installer_e2e test_installer TIMEOUT 900
  ENV "ZEL_ART=${CMAKE_BINARY_DIR}/installer/art" "ZEL_ARTIFACTS=${CMAKE_BINARY_DIR}/installer-artifacts")
