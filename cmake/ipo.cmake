# Whole-program optimisation (link-time optimisation) in the optimised build
# types, so that the fact writer can inline the numeral renderer, which lives
# in another source file.
#
# factsgen_ipo(targets...) turns it on for the given targets where the
# compiler and linker support it. It stays off in sanitizer and fuzz builds,
# whose instrumentation is meant to see the code as written and whose link
# times it would only lengthen. With IPO on, CMake archives the static
# library with the compiler's LTO-aware archiver (gcc-ar, llvm-ar).
include(CheckIPOSupported)

set(factsgen_ipo OFF)
if(FACTSGEN_SANITIZE OR FACTSGEN_FUZZ)
    message(STATUS "factsgen: whole-program optimisation off in sanitizer and fuzz builds")
else()
    check_ipo_supported(RESULT factsgen_ipo_supported OUTPUT factsgen_ipo_output LANGUAGES CXX)
    if(factsgen_ipo_supported)
        set(factsgen_ipo ON)
        message(STATUS "factsgen: whole-program optimisation in the optimised build types")
    else()
        message(STATUS "factsgen: whole-program optimisation not supported here, so off")
    endif()
endif()

function(factsgen_ipo)
    if(NOT factsgen_ipo)
        return()
    endif()
    set_target_properties(${ARGN} PROPERTIES
        INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
        INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON
        INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
endfunction()
