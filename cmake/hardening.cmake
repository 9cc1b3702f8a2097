# The hardening flags that Debian builds its own packages with: a
# position-independent executable, stack protector, fortified libc calls
# (their _chk forms, checked against the size of the object written), format
# string checks, and the relocations made read-only after a full bind at start.
#
# Targets link factsgen_hardening; it carries nothing when FACTSGEN_HARDEN is
# OFF, in sanitizer and fuzz builds (their instrumentation does this checking
# itself and does not combine well with the fortified calls), and for
# compilers or platforms that do not take these flags.
option(FACTSGEN_HARDEN "Build with the hardening flags of Debian packages" ON)

add_library(factsgen_hardening INTERFACE)

if(NOT FACTSGEN_HARDEN)
    return()
endif()
if(FACTSGEN_SANITIZE OR FACTSGEN_FUZZ)
    message(STATUS "factsgen: hardening flags off in sanitizer and fuzz builds")
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" OR APPLE OR WIN32)
    message(STATUS "factsgen: no hardening flags for ${CMAKE_CXX_COMPILER_ID} on ${CMAKE_SYSTEM_NAME}")
    return()
endif()

target_compile_options(factsgen_hardening INTERFACE
    -fPIE
    -fstack-protector-strong
    -Wformat -Werror=format-security
    # The fortified calls need the optimiser to know object sizes; glibc
    # warns without it. A level set by the compiler or the environment
    # gives way to this one.
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
target_link_options(factsgen_hardening INTERFACE
    -pie
    LINKER:-z,relro
    LINKER:-z,now)
