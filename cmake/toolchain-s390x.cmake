# Cross build for s390x (big-endian) with g++-s390x-linux-gnu, run under
# qemu-user:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(factsgen_triple s390x-linux-gnu)
set(factsgen_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
