# Compiler warnings for the project's own targets only: GoogleTest built from
# source and other projects' code keep their own flags.
option(FACTSGEN_WERROR "Treat compiler warnings as errors" OFF)

function(factsgen_warnings)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
        return()
    endif()
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            $<$<BOOL:${FACTSGEN_WERROR}>:-Werror>)
    endforeach()
endfunction()
