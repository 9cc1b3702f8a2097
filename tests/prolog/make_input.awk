# Writes a factsgen input that holds every value 0..255 in every argument
# position, one data line per row, in a different spelling from row to row
# (blanks, tabs, form feeds, signs, leading zeros, -0, CR LF), mixed with blank
# lines and comment lines full of what looks like Prolog or is not UTF-8. The
# rows themselves, as print_facts.pl prints them, go to the file named by the
# variable "expected". Deterministic: the same two files on every run.
#
#   awk -v expected=rows.txt -f make_input.awk > input.csv

function spell(v, variant) {
    if (v == 0 && variant % 2 == 1)
        return "-0"
    if (variant == 4)
        return "+" v
    if (variant == 6)
        return sprintf("%03d", v)
    return v
}

function data_line(row, a, b, c, d, v) {
    v = row % 8
    a = spell(a, v); b = spell(b, v); c = spell(c, v); d = spell(d, v)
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
    comment[0] = "% lit(s(0),0,0,0). is not a fact: it sits in a comment"
    comment[1] = "%1,2,3,4"
    comment[2] = "% quotes: 'single, quoted', \"double\", 0'c, `back` and a \\ backslash"
    comment[3] = "%% /* not the start of a block comment"
    comment[4] = "%! lit(A, B, C, D) :- fail."
    comment[5] = "% a comment ended by CR LF, lit(0,0,0,0).\r"
    comment[6] = "%"
    comment[7] = "% */ :- halt. ?- lit(X, Y, Z, W)."
    ncomments = 8

    printf "%% Every value in every position, %d rows.\n", 256
    # ISO 8859-1, not UTF-8: a comment is copied byte for byte.
    printf "%% caf\351 cr\350me br\373l\351e\n"
    for (row = 0; row < 256; row++) {
        if (row % 32 == 0)
            print comment[(row / 32) % ncomments]
        if (row % 16 == 8)
            printf "\n"
        # Each column is a permutation of 0..255 (7 and 101 are odd).
        a = row
        b = 255 - row
        c = (row * 7 + 3) % 256
        d = (row * 101 + 50) % 256
        printf "%s", data_line(row, a, b, c, d)
        printf "%d,%d,%d,%d\n", a, b, c, d > expected
    }
    printf "\n%% The end, without a line feed."
}
