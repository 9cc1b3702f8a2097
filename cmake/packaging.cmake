# Installation from source, under a prefix of the user's choice:
#
#   cmake --install build --prefix /usr/local   # bin/factsgen, share/man/man1/factsgen.1,
#                                               # share/doc/factsgen/{CHANGELOG.md,LICENSE,examples}
#
# The Debian package (debian/) installs the same files with debhelper, which
# puts its own changelog and copyright file in place of CHANGELOG.md and
# LICENSE.
include(GNUInstallDirs)

install(TARGETS factsgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/factsgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The man page's examples refer to these.
install(FILES ${PROJECT_SOURCE_DIR}/examples/readings.csv ${PROJECT_SOURCE_DIR}/examples/print_facts.pl
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
