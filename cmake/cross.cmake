# Shared by the toolchain files: a build with Debian's cross compiler for
# the GNU triple in factsgen_triple, whose programs, the tests among them, run
# under qemu-user (these machines have no binfmt_misc, so the emulator is
# named). Debian keeps the target's C and C++ libraries in /usr/<triple>.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${factsgen_triple}-gcc)
set(CMAKE_CXX_COMPILER ${factsgen_triple}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${factsgen_qemu} -L /usr/${factsgen_triple})

# Libraries, headers and CMake packages only from the target's tree, so that
# the host's GoogleTest and Google Benchmark, built for another machine, are
# never picked: the tests build GoogleTest from its sources instead. Programs
# (Prolog systems, strace, groff, gzip) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${factsgen_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
