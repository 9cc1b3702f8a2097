# Installation from source, under a prefix of the user's choice:
#
#   cmake --install build --prefix /usr/local   # bin/{factsgen,factsgen-lines},
#       # share/man/man1/{factsgen.1,factsgen-lines.1},
#       # share/doc/factsgen/{CHANGELOG.md,LICENSE,README.md,prolog.md},
#       # share/doc/factsgen/examples/{print_facts.pl,readings.csv}
#
# The Debian package (debian/) installs the same files with debhelper, which
# puts its own changelog and copyright file in place of CHANGELOG.md and
# LICENSE and compresses the larger documents.
include(GNUInstallDirs)

install(TARGETS factsgen factsgen-lines RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The man pages in the tree name no version; each page installed is a copy
# whose .TH line names the project's, made whenever CMake runs, and CMake
# runs again when a page changes. factsgen_man_page and
# factsgen-lines_man_page name the copies, which the tests check.
foreach(program IN ITEMS factsgen factsgen-lines)
    set(man_page_source ${PROJECT_SOURCE_DIR}/docs/${program}.1)
    set(${program}_man_page ${PROJECT_BINARY_DIR}/${program}.1)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${man_page_source})
    file(READ ${man_page_source} man_page)
    string(TOUPPER ${program} title)
    string(REGEX REPLACE "^(\\.TH ${title} 1 \"[^\"]*\" \"factsgen)\"" "\\1 ${PROJECT_VERSION}\""
        versioned_man_page "${man_page}")
    if(versioned_man_page STREQUAL man_page)
        message(FATAL_ERROR "${man_page_source} must begin with .TH ${title} 1 \"<date>\" \"factsgen\": "
            "the version comes from CMakeLists.txt")
    endif()
    file(WRITE ${${program}_man_page} "${versioned_man_page}")
    install(FILES ${${program}_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The man page names these.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/prolog.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/readings.csv ${PROJECT_SOURCE_DIR}/examples/print_facts.pl
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
