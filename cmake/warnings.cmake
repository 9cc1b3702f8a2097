# Compiler warnings for the project's own targets only: GoogleTest built from
# source and other projects' code keep their own flags. Warnings become
# errors with -DCMAKE_CXX_FLAGS=-Werror.
function(factsgen_warnings)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
        return()
    endif()
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    endforeach()
endfunction()
