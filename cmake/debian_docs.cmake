# The documentation files of the Debian package, made from the one source of
# each so that they cannot drift apart:
#   CHANGELOG.md -> changelog.gz   (a Debian changelog, as dpkg and lintian read it)
#   LICENSE      -> copyright      (machine-readable copyright format 1.0)
#   factsgen.1   -> factsgen.1.gz
# Every .gz is made with gzip -9n: best compression, and no file name or time
# in the header, so the same source gives the same bytes.
#
# Included, it only defines the functions (packaging.cmake uses the release
# date); run as a script it makes one file:
#   cmake -DACTION=changelog -DINPUT=CHANGELOG.md -DOUTPUT=changelog.gz
#         -DPACKAGE=factsgen -DMAINTAINER="Name <address>" -P debian_docs.cmake
#         (an OUTPUT without .gz is left uncompressed)
#   cmake -DACTION=copyright -DINPUT=LICENSE -DOUTPUT=copyright -DPACKAGE=factsgen -P ...
#   cmake -DACTION=gzip -DINPUT=factsgen.1 -DOUTPUT=factsgen.1.gz -DGZIP=/bin/gzip -P ...

# The versions of CHANGELOG.md, newest first, as lists: <prefix>_versions,
# <prefix>_dates (YYYY-MM-DD) and, for version i, <prefix>_items_<i> (each
# item's text with its lines joined by one blank; a semicolon in the text
# stands there as the character of code 1, as CMake lists split at ";").
function(factsgen_read_changelog file prefix)
    file(READ ${file} content)
    string(ASCII 1 semicolon)
    string(REPLACE ";" "${semicolon}" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(versions)
    set(dates)
    set(count 0)
    set(item "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
            _factsgen_end_item()
            list(APPEND versions ${CMAKE_MATCH_1})
            list(APPEND dates ${CMAKE_MATCH_2})
            math(EXPR count "${count} + 1")
            set(items_${count})
        elseif(line MATCHES "^##")
            message(FATAL_ERROR "${file}: a version heading must read '## <version> (<YYYY-MM-DD>)': ${line}")
        elseif(count GREATER 0 AND line MATCHES "^- (.*)$")
            _factsgen_end_item()
            set(item "${CMAKE_MATCH_1}")
        elseif(count GREATER 0 AND NOT item STREQUAL "" AND line MATCHES "^  +([^ ].*)$")
            string(APPEND item " ${CMAKE_MATCH_1}")
        elseif(count GREATER 0 AND NOT line STREQUAL "")
            message(FATAL_ERROR "${file}: under a version, only '- ' items and their indented lines: ${line}")
        else()
            _factsgen_end_item()
        endif()
    endforeach()
    _factsgen_end_item()
    if(count EQUAL 0)
        message(FATAL_ERROR "${file} has no version section")
    endif()
    set(${prefix}_versions ${versions} PARENT_SCOPE)
    set(${prefix}_dates ${dates} PARENT_SCOPE)
    foreach(i RANGE 1 ${count})
        if(NOT items_${i})
            message(FATAL_ERROR "${file}: the section of version ${i} has no items")
        endif()
        set(${prefix}_items_${i} "${items_${i}}" PARENT_SCOPE)
    endforeach()
endfunction()

# Closes the item being read in factsgen_read_changelog (a macro: it works on
# that function's variables).
macro(_factsgen_end_item)
    if(NOT item STREQUAL "")
        list(APPEND items_${count} "${item}")
        set(item "")
    endif()
endmacro()

# Seconds since 1970-01-01 and the day of the week (0 = Sunday) of the
# midnight (UTC) that starts the day YYYY-MM-DD.
function(factsgen_date date epoch_var weekday_var)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" ignored "${date}")
    # Leading zeros would read as octal.
    math(EXPR y "1${CMAKE_MATCH_1} - 10000")
    math(EXPR m "1${CMAKE_MATCH_2} - 100")
    math(EXPR d "1${CMAKE_MATCH_3} - 100")
    # Days since the epoch of the proleptic Gregorian calendar, counting
    # years from March so that the leap day comes last.
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR mp "${m} + 9")
    else()
        math(EXPR mp "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR days "${era} * 146097 + ${doe} - 719468")
    math(EXPR epoch "${days} * 86400")
    # 1970-01-01 was a Thursday.
    math(EXPR weekday "(${days} + 4) % 7")
    set(${epoch_var} ${epoch} PARENT_SCOPE)
    set(${weekday_var} ${weekday} PARENT_SCOPE)
endfunction()

# The date as a Debian changelog trailer gives it: "Tue, 22 Dec 2026 00:00:00 +0000".
function(factsgen_rfc2822_date date out_var)
    factsgen_date(${date} epoch weekday)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" ignored "${date}")
    set(year ${CMAKE_MATCH_1})
    math(EXPR month "1${CMAKE_MATCH_2} - 101")
    set(day ${CMAKE_MATCH_3})
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    list(GET months ${month} month_name)
    set(${out_var} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Text wrapped to lines of at most width characters, each but the first
# starting with indent; returned as one string with line feeds.
function(_factsgen_wrap text first indent width out_var)
    string(REGEX REPLACE " +" ";" words "${text}")
    set(result "")
    set(line "${first}")
    set(fresh TRUE)
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(fresh)
            string(APPEND line "${word}")
            set(fresh FALSE)
        elseif(length GREATER width)
            string(APPEND result "${line}\n")
            set(line "${indent}${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${out_var} "${result}${line}\n" PARENT_SCOPE)
endfunction()

function(_factsgen_gzip input output)
    if(NOT GZIP)
        find_program(GZIP gzip)
    endif()
    if(NOT GZIP)
        message(FATAL_ERROR "gzip is needed to make ${output}")
    endif()
    execute_process(COMMAND ${GZIP} -9n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE ${output})
        message(FATAL_ERROR "gzip -9n ${input} failed: ${status}")
    endif()
endfunction()

function(_factsgen_write_changelog)
    factsgen_read_changelog(${INPUT} log)
    list(LENGTH log_versions count)
    set(text "")
    foreach(i RANGE 1 ${count})
        math(EXPR index "${i} - 1")
        list(GET log_versions ${index} version)
        list(GET log_dates ${index} date)
        factsgen_rfc2822_date(${date} when)
        string(APPEND text "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
        foreach(item IN LISTS log_items_${i})
            _factsgen_wrap("${item}" "  * " "    " 78 lines)
            string(APPEND text "${lines}")
        endforeach()
        string(APPEND text "\n -- ${MAINTAINER}  ${when}\n")
        if(i LESS count)
            string(APPEND text "\n")
        endif()
    endforeach()
    string(ASCII 1 semicolon)
    string(REPLACE "${semicolon}" ";" text "${text}")
    if(OUTPUT MATCHES "^(.*)\\.gz$")
        file(WRITE ${CMAKE_MATCH_1} "${text}")
        _factsgen_gzip(${CMAKE_MATCH_1} ${OUTPUT})
    else()
        file(WRITE ${OUTPUT} "${text}")
    endif()
endfunction()

# The licence text is LICENSE after its title and copyright lines; the
# format wants it indented by one blank, an empty line written as " .".
function(_factsgen_write_copyright)
    file(READ ${INPUT} licence)
    if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
        message(FATAL_ERROR "${INPUT} is no longer the MIT License with one copyright line; "
                            "the package's copyright file says Expat: make it match")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    string(REPLACE "\n" "\n " body " ${CMAKE_MATCH_2}")
    string(REPLACE "\n \n" "\n .\n" body "${body}")
    file(WRITE ${OUTPUT}
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: ${PACKAGE}\n"
         "\n"
         "Files: *\n"
         "Copyright: ${holder}\n"
         "License: Expat\n"
         "${body}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(ACTION STREQUAL "changelog")
        _factsgen_write_changelog()
    elseif(ACTION STREQUAL "copyright")
        _factsgen_write_copyright()
    elseif(ACTION STREQUAL "gzip")
        _factsgen_gzip(${INPUT} ${OUTPUT})
    else()
        message(FATAL_ERROR "debian_docs.cmake: ACTION must be changelog, copyright or gzip")
    endif()
endif()
