# Data lines of four seeded random values 0 .. range-1, the same under every
# awk: a Park-Miller generator, exact in double precision.
#
#   awk -v n=LINES -v range=RANGE -v seed=SEED -f bench/random_lines.awk
BEGIN {
    x = seed
    for (i = 0; i < n; i++) {
        line = ""
        for (j = 0; j < 4; j++) {
            x = (x * 48271) % 2147483647
            line = line (j ? "," : "") int(x / 2147483647 * range)
        }
        print line
    }
}
