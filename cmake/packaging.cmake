# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local   # bin/factsgen, share/man/man1/factsgen.1.gz,
#                                               # share/doc/factsgen/{changelog.gz,copyright,examples}
#   (cd build && cpack -G DEB)                  # factsgen_<version>_<arch>.deb, under /usr
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)

set(FACTSGEN_MAINTAINER "factsgen developers <factsgen@example.org>"
    CACHE STRING "Name and e-mail address for the Maintainer field of the Debian package")

install(TARGETS factsgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the
# compilers' version notes, as Debian strips its binaries.
if(CMAKE_STRIP)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:factsgen>\"
                RESULT_VARIABLE status)
            if(NOT status EQUAL 0)
                message(FATAL_ERROR \"strip --remove-section=.comment failed\")
            endif()
        endif()")
endif()

# The man page, changelog and copyright file are made at build time from
# docs/factsgen.1, CHANGELOG.md and LICENSE (see debian_docs.cmake).
find_program(FACTSGEN_GZIP gzip)
mark_as_advanced(FACTSGEN_GZIP)
set(docs_dir ${PROJECT_BINARY_DIR}/debian-docs)
file(MAKE_DIRECTORY ${docs_dir})
set(docs_script ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
if(FACTSGEN_GZIP)
    set(man_page ${docs_dir}/factsgen.1.gz)
    set(changelog ${docs_dir}/changelog.gz)
    add_custom_command(OUTPUT ${man_page}
        COMMAND ${CMAKE_COMMAND} -DACTION=gzip -DINPUT=${PROJECT_SOURCE_DIR}/docs/factsgen.1
                -DOUTPUT=${man_page} -DGZIP=${FACTSGEN_GZIP} -P ${docs_script}
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/factsgen.1 ${docs_script}
        COMMENT "Compressing the man page"
    VERBATIM)
else()
    factsgen_missing(gzip "the man page and the changelog are installed uncompressed" gzip)
    set(man_page ${PROJECT_SOURCE_DIR}/docs/factsgen.1)
    set(changelog ${docs_dir}/changelog)
endif()
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -DACTION=changelog -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${changelog} -DGZIP=${FACTSGEN_GZIP} -DPACKAGE=${PROJECT_NAME}
            "-DMAINTAINER=${FACTSGEN_MAINTAINER}" -P ${docs_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${docs_script}
    COMMENT "Making the Debian changelog from CHANGELOG.md"
    VERBATIM)
add_custom_command(OUTPUT ${docs_dir}/copyright
    COMMAND ${CMAKE_COMMAND} -DACTION=copyright -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE
            -DOUTPUT=${docs_dir}/copyright -DPACKAGE=${PROJECT_NAME} -P ${docs_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${docs_script}
    COMMENT "Making the copyright file from LICENSE"
    VERBATIM)
add_custom_target(factsgen_docs ALL DEPENDS ${man_page} ${changelog} ${docs_dir}/copyright)

install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog} ${docs_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The man page's examples refer to these.
install(FILES ${PROJECT_SOURCE_DIR}/examples/readings.csv ${PROJECT_SOURCE_DIR}/examples/print_facts.pl
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The package's files and archives carry the date of the newest release in
# CHANGELOG.md, as Debian's own tools do, so that the same source gives the
# same package; a SOURCE_DATE_EPOCH in the environment takes precedence.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
factsgen_read_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md release)
list(GET release_versions 0 newest_version)
if(NOT newest_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG.md begins with ${newest_version}, the project is ${PROJECT_VERSION}")
endif()
list(GET release_dates 0 newest_date)
factsgen_date(${newest_date} release_epoch weekday)
file(WRITE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
     "    set(ENV{SOURCE_DATE_EPOCH} ${release_epoch})\n"
     "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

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
    factsgen_missing(dpkg-shlibdeps "the package's Depends names its libraries without versions" dpkg-dev)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
