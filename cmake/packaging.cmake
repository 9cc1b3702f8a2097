# What an install puts in place: the rules below are the one list of it, for
# an install from source under a prefix of the user's choice,
#
#   cmake --install build --prefix /usr/local
#
# and for the Debian package, which debhelper's CMake build installs with
# them; debian/rules only puts Debian's changelog and copyright file in
# place, the copyright file standing for LICENSE, and compresses the larger
# documents.
include(GNUInstallDirs)

# The release this tree is: project(VERSION), dated by its section of
# CHANGELOG.md, "## <version> (<YYYY-MM-DD>)". CMake runs again when the
# changelog changes.
set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
file(STRINGS ${changelog} release REGEX "^## ${version_pattern} \\(")
if(NOT release MATCHES "^## ${version_pattern} \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
    message(FATAL_ERROR "${changelog} has no section '## ${PROJECT_VERSION} (<YYYY-MM-DD>)': "
        "a new version in CMakeLists.txt is released there, dated")
endif()
set(factsgen_release_date ${CMAKE_MATCH_1})

# factsgen_man_page(<name>): installs docs/<name>.1 in section 1, configured:
# its .TH line names @PROJECT_VERSION@ and @factsgen_release_date@, filled in
# here. The configured pages are the global property FACTSGEN_MAN_PAGES,
# which the suite checks.
function(factsgen_man_page name)
    set(page ${PROJECT_BINARY_DIR}/${name}.1)
    configure_file(${PROJECT_SOURCE_DIR}/docs/${name}.1 ${page} @ONLY)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set_property(GLOBAL APPEND PROPERTY FACTSGEN_MAN_PAGES ${page})
endfunction()

# The programs.
install(TARGETS factsgen factsgen-lines RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
factsgen_man_page(factsgen)
factsgen_man_page(factsgen-lines)

# The documents, which the man page names, and the examples beside them.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/prolog.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/readings.csv DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
