# Read by cpack for each generator. The Debian package lives under /usr and
# also takes the files of the debian install component; an archive (such as
# `cpack -G TGZ`) holds the plain relocatable tree.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_ICADDLINT_BINARY_DIR};icaddlint;ALL;/"
      "${CPACK_ICADDLINT_BINARY_DIR};icaddlint;debian;/")
endif()
