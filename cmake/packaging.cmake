# Installation from source, under a prefix of the user's choice:
#
#   cmake --install build --prefix /usr/local   # bin/factsgen, share/man/man1/factsgen.1,
#       # share/doc/factsgen/{CHANGELOG.md,LICENSE,README.md,prolog.md},
#       # share/doc/factsgen/examples/{readings.csv,failing-lines,fix-lines},
#       # the decoder (below)
#
# The Debian package (debian/) installs the same files with debhelper, which
# puts its own changelog and copyright file in place of CHANGELOG.md and
# LICENSE and compresses the larger documents.
include(GNUInstallDirs)

install(TARGETS factsgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The man page in the tree names no version; the page installed is a copy
# whose .TH line names the project's, made whenever CMake runs, and CMake
# runs again when the page changes.
set(man_page_source ${PROJECT_SOURCE_DIR}/docs/factsgen.1)
set(factsgen_man_page ${PROJECT_BINARY_DIR}/factsgen.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${man_page_source})
file(READ ${man_page_source} man_page)
string(REGEX REPLACE "^(\\.TH FACTSGEN 1 \"[^\"]*\" \"factsgen)\"" "\\1 ${PROJECT_VERSION}\""
    versioned_man_page "${man_page}")
if(versioned_man_page STREQUAL man_page)
    message(FATAL_ERROR "${man_page_source} must begin with .TH FACTSGEN 1 \"<date>\" \"factsgen\": "
        "the version comes from CMakeLists.txt")
endif()
file(WRITE ${factsgen_man_page} "${versioned_man_page}")
install(FILES ${factsgen_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The man page names these.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/prolog.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/readings.csv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/failing-lines ${PROJECT_SOURCE_DIR}/examples/fix-lines
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The decoder, where each Prolog system finds it. SWI-Prolog attaches at
# start-up every pack in the pack folder of its data folders, among them
# share/swi-prolog of /usr, /usr/local (XDG_DATA_DIRS) and ~/.local
# (XDG_DATA_HOME): installed under any of these prefixes, the pack factsgen
# makes `use_module(library(print_facts))` work for every user. GNU Prolog
# has no library path: its users name share/factsgen/print_facts.pl, a link
# to the pack's file, which gplc compiles from there.
set(decoder_pack ${CMAKE_INSTALL_DATADIR}/swi-prolog/pack/factsgen)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/decoder/pack.pl CONTENT
"name(factsgen).
version('${PROJECT_VERSION}').
title('The decoder of factsgen\\'s facts bases: library(print_facts)').
")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/decoder/link)
file(CREATE_LINK ../swi-prolog/pack/factsgen/prolog/print_facts.pl
    ${PROJECT_BINARY_DIR}/decoder/link/print_facts.pl SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/decoder/pack.pl DESTINATION ${decoder_pack})
install(FILES ${PROJECT_SOURCE_DIR}/examples/print_facts.pl DESTINATION ${decoder_pack}/prolog)
install(FILES ${PROJECT_BINARY_DIR}/decoder/link/print_facts.pl
    DESTINATION ${CMAKE_INSTALL_DATADIR}/factsgen)
