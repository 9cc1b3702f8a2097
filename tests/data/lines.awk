# Lines for factsgen, the same bytes under every awk; shared by the shell
# tests, the cross check, the benchmarks and the randomized C++ tests.
# Variables (-v name=value):
#
#   kind      data: a file of data lines for the tool (the default);
#             field, parser_line or file: records for the C++ tests, below
#   n         how many data lines or records (required)
#
# With kind=data:
#   values    random: four seeded random values 0 .. range-1 a line (the
#             default); every: every value 0..255 in every argument position,
#             each column a permutation of 0..255 every 256 lines
#   range     with values=random: the values are below it (default 256)
#   seed      with values=random: the seed, 1 .. 2147483646 (default 1)
#   spell     1: each line spelled in one of eight ways in turn: blanks, tabs,
#             form feeds and vertical tabs around the numbers, signs, -0,
#             leading zeros, CR LF endings (default 0: plain lines)
#   junk      1: comment lines full of what looks like Prolog, one in ISO
#             8859-1, and blank lines among the data lines, and a last
#             comment without a line feed (default 0: data lines only)
#   bad       1: the last line is 1,2,3,256, out of range (default 0)
#   expected  a file that receives every data line's four values as plain
#             a,b,c,d lines, as examples/print_facts.pl prints them
#
#   awk -v n=300000 -v range=256 -v seed=20240601 -f tests/data/lines.awk
#   awk -v n=256 -v values=every -v spell=1 -v junk=1 -v expected=rows.txt -f tests/data/lines.awk
#
# With the other kinds, one record an output line, record i drawn from seed
# + i alone (seed a whole number, default 1), so that one record can be
# drawn again by itself. Mostly plain numbers and delimiters; now and then
# every kind of white space, signs, leading zeros, values past 255 and past
# a long, bytes of 128 and above, NULs, CR LF endings and no last line feed.
# A byte outside ! to ~, and the backslash itself, is written as a backslash
# and three octal digits, so that a record holds no blank and no line feed:
#   field        a field as it may stand where a number is expected
#   parser_line  a delimiter, a blank, and one line for the parser of that
#                delimiter
#   file         a whole input file of up to 39 comma-separated lines of
#                every kind: data lines, comments, blank lines and ones that
#                only look like junk
#
#   awk -v kind=file -v n=300 -v seed=1 -f tests/data/lines.awk

# Park-Miller's generator, exact in double precision, so that every awk
# draws the same values.
function next_random() {
    x = (x * 48271) % 2147483647
    return x
}

function spell_value(v, variant) {
    if (v == 0 && variant % 2 == 1)
        return "-0"
    if (variant == 4)
        return "+" v
    if (variant == 6)
        return sprintf("%03d", v)
    return v
}

function spelled(row, a, b, c, d, v) {
    v = row % 8
    a = spell_value(a, v); b = spell_value(b, v); c = spell_value(c, v); d = spell_value(d, v)
    if (v == 0) return a "," b "," c "," d "\n"
    if (v == 1) return " " a ", " b " ," c "," d "\n"
    if (v == 2) return a ",\t" b "\t,\t" c "," d "\t\n"
    if (v == 3) return a "," b "," c "," d "\r\n"
    if (v == 4) return a "," b "," c "," d "   \n"
    if (v == 5) return a " , " b " , " c " , " d " \r\n"
    if (v == 6) return "\f" a ",\v" b ", " c ",  " d "\n"
    return "  " a "," b ",\t " c "," d " \t\r\n"
}

# The records of the C++ tests. No expression below draws twice, so that
# every awk draws in the same order.

function below(k) {
    return int(next_random() / 2147483647 * k)
}

function chance(percent) {
    return below(100) < percent
}

function one_in(k) {
    return below(k) == 0
}

function pick(list, count) {
    return list[1 + below(count)]
}

# Neighbouring seeds start close together; a few draws spread them apart.
function reseed(s, i) {
    x = s % 2147483646 + 1
    for (i = 0; i < 4; i++)
        next_random()
}

# A list of choices separated by @, written as records are but for blanks,
# which may stand as they are.
function choices(list, listed, count, i, j, item, out) {
    count = split(listed, list, "@")
    for (i = 1; i <= count; i++) {
        item = list[i]
        out = ""
        for (j = 1; j <= length(item); j++)
            out = out (substr(item, j, 1) == " " ? byte[32] : substr(item, j, 1))
        list[i] = out
    }
    return count
}

function zeros(count, out) {
    out = ""
    while (count-- > 0)
        out = out "0"
    return out
}

# Up to three characters of white space of every kind, line feeds only where
# asked; with look_alikes, now and then a byte that is white space elsewhere
# but not to isspace (NBSP, NEL).
function white_space(line_feeds, look_alikes, out, k, c) {
    out = ""
    for (k = below(4); k > 0; k--) {
        c = blank_code[below(6)]
        if (c == 10 && !line_feeds)
            c = 32
        if (look_alikes && chance(3))
            c = chance(50) ? 160 : 133
        out = out byte[c]
    }
    return out
}

# A line feed, now and then CR LF; where the line may lack one (the last line
# of a file), sometimes nothing.
function ending(may_lack) {
    if (may_lack && one_in(4))
        return ""
    return one_in(5) ? byte[13] byte[10] : byte[10]
}

function digits(out, count) {
    out = zeros(chance(20) ? below(30) : 0)
    count = chance(80) ? 1 + below(3) : below(26)
    while (count-- > 0)
        out = out below(10)
    return out
}

# Any byte at all, biased towards the ones that end or extend a number.
function any_byte() {
    return chance(50) ? pick(usual_bytes, usual_count) : byte[below(256)]
}

function field(out) {
    out = white_space(1, 1)
    out = out pick(signs, sign_count)
    if (chance(5))
        out = out white_space(1, 1)
    if (!chance(8))
        out = out digits()
    if (chance(20))
        out = out any_byte()
    return out
}

# A plain number, now and then just past 255 or with leading zeros.
function plain_number(out) {
    out = chance(5) ? zeros(1 + below(3)) : ""
    return out (chance(10) ? 250 + below(10) : below(300))
}

# Numbers at the edges of the range and of the conversion, mostly valid.
function number(valid) {
    if (valid)
        return one_in(3) ? below(256) "" : pick(good_numbers, good_count)
    return pick(bad_numbers, bad_count)
}

# Numbers and delimiters only, as most data files are.
function plain_line(delim, out, i) {
    out = plain_number()
    for (i = 1; i < 4; i++) {
        out = out delim
        out = out plain_number()
    }
    i = chance(10)
    return out ending(i)
}

# One line for the parser alone: mostly well-formed, so that the fact writer
# gets its share, else anything around and instead of the numbers and
# delimiters.
function parser_line(delim, out, i) {
    if (chance(40))
        return plain_line(delim)
    out = ""
    for (i = 0; i < 4; i++) {
        if (i > 0) {
            out = out white_space(0, 1)
            out = out (chance(95) ? delim : any_byte())
        }
        if (chance(85)) {
            out = out white_space(1, 1)
            if (chance(5))
                out = out "+"
            out = out below(300)
        } else {
            out = out field()
        }
    }
    out = out white_space(0, 1)
    if (chance(10))
        out = out any_byte()
    if (!chance(3))
        out = out byte[10]
    if (chance(20))
        out = out any_byte()
    return out
}

# A data line of a file, comma-separated; an invalid one is wrong in one
# field or delimiter, or in what follows the last number.
function data_line(valid, last, broken, line, k) {
    broken = valid ? 4 : below(4)
    line = white_space(0, 0)
    for (k = 0; k < 4; k++) {
        line = line number(k != broken)
        line = line white_space(0, 0)
        if (k < 3) {
            line = line (!valid && k == broken && one_in(3) ? pick(wrong_delims, wrong_count) : ",")
            line = line white_space(0, 0)
        }
    }
    if (!valid && one_in(3))
        line = line pick(tails, tail_count)
    return line ending(last)
}

function comment_line(last, line) {
    line = "%" pick(comment_bodies, body_count)
    if (one_in(4))
        line = line "\\000after" byte[32] "a" byte[32] "NUL"
    return line ending(last)
}

# Lines whose text is one character, and lines that only look like junk but
# are data lines that fail.
function odd_line(last, may_fail) {
    if (last && one_in(2))
        return pick(singles, single_count)
    if (may_fail && one_in(2))
        return pick(failing_lines, failing_count)
    return pick(blank_lines, blank_count)
}

# Half the files hold only lines that translate; the others now and then a
# line that must stop the run.
function file(lines, with_faults, text, i, last, line_kind, flag) {
    lines = below(40)
    with_faults = one_in(2)
    text = ""
    for (i = 0; i < lines; i++) {
        last = i + 1 == lines
        line_kind = below(20)
        if (line_kind < 13) {
            flag = !(with_faults && one_in(12))
            text = text data_line(flag, last)
        } else if (line_kind < 17) {
            text = text comment_line(last)
        } else {
            flag = with_faults && one_in(4)
            text = text odd_line(last, flag)
        }
    }
    return text
}

function records(i, delim) {
    for (i = 0; i < 256; i++)
        byte[i] = i > 32 && i < 127 && i != 92 ? sprintf("%c", i) : sprintf("\\%03o", i)
    split("32 9 10 11 12 13", blank_code, " ")
    for (i = 1; i <= 6; i++)
        blank_code[i - 1] = blank_code[i] + 0
    sign_count = choices(signs, "@@@@+@-@+-@--@-+")
    usual_count = choices(usual_bytes, ",@:@;@x@\\000@\\012@ @%@5")
    good_count = choices(good_numbers, "0@1@2@9@10@99@100@127@128@200@254@255@-0@+0@+1@007@0255@000@+255@-000@00000000000000000000001")
    bad_count = choices(bad_numbers, "256@257@999@1000@-1@-255@-256@+-1@-@+@@x@0x1@1e2@12345678901234567890@-12345678901234567890@9223372036854775808@- 1@\\2401")
    wrong_count = choices(wrong_delims, ";@@,,@, ,@.")
    tail_count = choices(tails, ",5@ % note@x@\\000@1")
    body_count = choices(comment_bodies, "@ a comment@%@ 1,2,3,4@\\011'quoted', lit(0).@\\303\\251t\\303\\251")
    single_count = choices(singles, "%@x@7@ @\\015")
    blank_count = choices(blank_lines, "\\012@a\\000rest\\012@%\\000\\012")
    failing_count = choices(failing_lines, "\\000%\\012@\\015\\012@ \\011\\012@  % not a comment\\012")
    # Mostly the comma; also delimiters that a number or white space could
    # swallow, which the quick reading of plain lines must leave alone.
    delim_count = choices(delims, ",@,@,@,@,@::@;,@ ,@\\240@+@-@0@7@ @\\011@\\012")

    for (i = 0; i < n; i++) {
        reseed((seed == "" ? 1 : seed) + i)
        if (kind == "field") {
            print field()
        } else if (kind == "parser_line") {
            delim = pick(delims, delim_count)
            print delim " " parser_line(delim)
        } else {
            print file()
        }
    }
}

BEGIN {
    if (n == "") {
        print "lines.awk: say how many lines with -v n=COUNT" > "/dev/stderr"
        exit 2
    }
    if (kind == "")
        kind = "data"
    if (kind != "data" && kind != "field" && kind != "parser_line" && kind != "file") {
        print "lines.awk: kind must be data, field, parser_line or file, not " kind > "/dev/stderr"
        exit 2
    }
    if (kind != "data") {
        records()
        exit
    }
    if (values == "")
        values = "random"
    if (values != "random" && values != "every") {
        print "lines.awk: values must be random or every, not " values > "/dev/stderr"
        exit 2
    }
    if (range == "")
        range = 256
    x = seed == "" ? 1 : seed

    comment[0] = "% lit(s(0),0,0,0). is not a fact: it sits in a comment"
    comment[1] = "%1,2,3,4"
    comment[2] = "% quotes: 'single, quoted', \"double\", 0'c, `back` and a \\ backslash"
    comment[3] = "%% /* not the start of a block comment"
    comment[4] = "%! lit(A, B, C, D) :- fail."
    comment[5] = "% a comment ended by CR LF, lit(0,0,0,0).\r"
    comment[6] = "%"
    comment[7] = "% */ :- halt. ?- lit(X, Y, Z, W)."
    ncomments = 8

    if (junk) {
        printf "%% Every value in every position, %d rows.\n", n
        # ISO 8859-1, not UTF-8: a comment is copied byte for byte.
        printf "%% caf\351 cr\350me br\373l\351e\n"
    }
    for (row = 0; row < n; row++) {
        if (junk && row % 32 == 0)
            print comment[(row / 32) % ncomments]
        if (junk && row % 16 == 8)
            printf "\n"
        if (values == "every") {
            # Each column is a permutation of 0..255 (7 and 101 are odd).
            r = row % 256
            a = r
            b = 255 - r
            c = (r * 7 + 3) % 256
            d = (r * 101 + 50) % 256
        } else {
            a = int(next_random() / 2147483647 * range)
            b = int(next_random() / 2147483647 * range)
            c = int(next_random() / 2147483647 * range)
            d = int(next_random() / 2147483647 * range)
        }
        if (spell)
            printf "%s", spelled(row, a, b, c, d)
        else
            printf "%d,%d,%d,%d\n", a, b, c, d
        if (expected != "")
            printf "%d,%d,%d,%d\n", a, b, c, d > expected
    }
    if (bad)
        printf "1,2,3,256\n"
    else if (junk)
        printf "\n%% The end, without a line feed."
}
