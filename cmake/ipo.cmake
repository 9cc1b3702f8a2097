# Whole-program optimisation (link-time optimisation) in the optimised build
# types, so that the fact writer can inline the numeral renderer, which lives
# in another source file.
#
# factsgen_ipo(targets...) turns it on for the given targets where the
# compiler and linker support it; sanitizer builds too, whose instrumentation
# it keeps (the fuzzer builds its own copy of the translator without it).
# With IPO on, CMake archives the static library with the compiler's
# LTO-aware archiver (gcc-ar, llvm-ar).
include(CheckIPOSupported)

check_ipo_supported(RESULT factsgen_ipo LANGUAGES CXX)
if(factsgen_ipo)
    message(STATUS "factsgen: whole-program optimisation in the optimised build types")
else()
    message(STATUS "factsgen: whole-program optimisation not supported here, so off")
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
