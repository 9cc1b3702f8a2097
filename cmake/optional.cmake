# Everything but the tool itself is optional. What is missing is said once
# in the configure output, with what it is for and the Debian package that
# brings it.
function(factsgen_missing what purpose package)
    message(STATUS "Not found: ${what}, needed for ${purpose} (Debian package ${package})")
endfunction()
