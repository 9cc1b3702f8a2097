# Everything but the tool itself is optional. What is missing is said once
# in the configure output, as optional, with what is left out without it and
# the Debian package that brings it, so that a build of the tool alone on a
# new machine does not look broken.
function(factsgen_missing what consequence package)
    message(STATUS "optional: ${what} not found; ${consequence} (Debian package ${package})")
endfunction()
