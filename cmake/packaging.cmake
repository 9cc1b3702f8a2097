# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local   # bin/factsgen, share/man/man1/factsgen.1
#   (cd build && cpack -G DEB)                  # factsgen_<version>_<arch>.deb, under /usr
include(GNUInstallDirs)

install(TARGETS factsgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/factsgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The man page's examples refer to these.
install(FILES ${PROJECT_SOURCE_DIR}/examples/readings.csv ${PROJECT_SOURCE_DIR}/examples/print_facts.pl
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(FACTSGEN_MAINTAINER "factsgen developers <factsgen@example.org>"
    CACHE STRING "Name and e-mail address for the Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME factsgen)
set(CPACK_PACKAGE_VENDOR "factsgen developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${FACTSGEN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FACTSGEN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS swi-prolog-nox)
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "factsgen reads a text file whose data lines hold four integers from 0 to 255
separated by commas, and writes a Prolog facts base with one lit/4 fact for
every data line, each number written as a Peano numeral: 0, s(0), s(s(0)), and
so on. Comment lines (a % in the first column) and blank lines are copied, or
dropped with --discard-junk.")
# dpkg-shlibdeps (package dpkg-dev) works out the library versions; without it
# the package names the libraries that every C++ program needs.
find_program(FACTSGEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FACTSGEN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
