# The Debian package: `cpack -G DEB` in the build directory makes
# icaddlint_<version>-<release>_<arch>.deb from the installed tree, under /usr.

set(ICADDLINT_PACKAGE_MAINTAINER "The icaddlint developers <icaddlint@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME "icaddlint")
set(CPACK_PACKAGE_VENDOR "The icaddlint developers")
set(CPACK_PACKAGE_CONTACT "${ICADDLINT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker and fixer for ICADD/Texas tagged text files")
set(CPACK_PACKAGE_DESCRIPTION
    "icaddlint checks plain-text files tagged to the ICADD/Texas standards, the
tagged source of braille, large-print and audio editions. It reports tags
that fail to pair, nest or stand in their containers, characters that do
not belong in a clean tagged file, and a census of every tag. It can also
write a repaired copy of the file.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# A walk reads .gitignore with libgit2, loaded when a walk needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgit2-1.5")
find_program(ICADDLINT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ICADDLINT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(ICADDLINT_PROGRAM_LINK_OPTIONS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libzip4")  # the C++ runtime is linked in
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libzip4")
  endif()
endif()

# Debian wants a copyright file in its machine-readable form and a
# compressed changelog in the documentation directory. They go into the
# package only, through an install component of their own.
set(ICADDLINT_DEBIAN_DIR "${PROJECT_BINARY_DIR}/debian")

file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE "${ICADDLINT_DEBIAN_DIR}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: icaddlint\n\n"
     "Files: *\n"
     "Copyright: ${copyright_holders}\n"
     "License: Expat\n ${licence}\n")

# SOURCE_DATE_EPOCH, when set, gives the date, so the package is reproducible.
string(TIMESTAMP ICADDLINT_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian-changelog.in"
               "${ICADDLINT_DEBIAN_DIR}/changelog.Debian" @ONLY)
find_program(ICADDLINT_GZIP gzip)
if(ICADDLINT_GZIP)
  add_custom_command(
    OUTPUT "${ICADDLINT_DEBIAN_DIR}/changelog.Debian.gz"
    COMMAND "${ICADDLINT_GZIP}" -9nkf "${ICADDLINT_DEBIAN_DIR}/changelog.Debian"
    DEPENDS "${ICADDLINT_DEBIAN_DIR}/changelog.Debian"
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
  add_custom_target(icaddlint_debian_changelog ALL DEPENDS "${ICADDLINT_DEBIAN_DIR}/changelog.Debian.gz")
  install(FILES "${ICADDLINT_DEBIAN_DIR}/changelog.Debian.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
install(FILES "${ICADDLINT_DEBIAN_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_ICADDLINT_BINARY_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackagingPerGenerator.cmake")

include(CPack)
