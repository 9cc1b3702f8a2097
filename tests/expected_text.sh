#!/bin/sh
# Prints the text of one name in expected_texts, beside this script, as the
# tests expect factsgen to print it: each %s filled in turn with the next
# fill. Fails, saying why, when the file has no text of that name or the
# fills are not one for each %s of the text. The shell tests call it through
# lib.sh; scripts that cannot source lib.sh call it themselves.
#
#   sh tests/expected_text.sh <name> [<fill>...]
set -eu
texts=$(dirname "$0")/expected_texts
name=$1
shift
# The text is what follows the first tab.
rest=$(awk -F '\t' -v name="$name" \
    '$1 == name { sub(/^[^\t]*\t/, ""); print; found = 1; exit } END { exit !found }' "$texts") || {
    echo "expected_text.sh: $texts has no text named $name" >&2
    exit 1
}
text=
for fill; do
    case $rest in
    *%s*) ;;
    *)
        echo "expected_text.sh: $name: more fills than %s in '$text$rest'" >&2
        exit 1
        ;;
    esac
    text=$text${rest%%"%s"*}$fill
    rest=${rest#*"%s"}
done
case $rest in
*%s*)
    echo "expected_text.sh: $name: fewer fills than %s in '$text$rest'" >&2
    exit 1
    ;;
esac
printf '%s\n' "$text$rest"
