# Data files for factsgen, the same bytes under every awk; shared by the
# shell tests, the cross check and the benchmarks. Variables (-v name=value):
#
#   n         how many data lines (required)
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

BEGIN {
    if (n == "") {
        print "lines.awk: say how many lines with -v n=COUNT" > "/dev/stderr"
        exit 2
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
