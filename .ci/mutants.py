#!/usr/bin/env python3
"""Mutation stage: every check in src/ must be guarded by a test.

    python3 .ci/mutants.py [--list]

The mutants are made from every source under src/ by a few rules: a
condition (of an if, a while, a for, a ?:, a bool's initialiser or a returned
comparison) made always true or always false, a call in it kept, as in
(C) && false; one operand of && or ||, or one flag of a | of flags, dropped;
a comparison's operator changed; an integer or character constant that is
compared with, assigned or handed to a call moved one up and one down; a call
of a failure, flush, close or signal function deleted.

The tests are those CTest lists (ctest --show-only=json-v1), each run as
CTest would: its command, folder, environment, time limit and skip rules.
The tree is configured once with the preset mutants (CMAKE_GENERATOR picks
the generator) and built; copies of it stand in for it, each in a bubblewrap
namespace of its own, so that every copy is up to date where it stands. A
mutant is written into a copy's source, and the targets that a test runs
are built there with cmake --build when the test first needs them; one that
does not build is caught. It runs against each test that ran its lines in
the coverage build, until one fails: those that caught the file's mutants
most often for their time first. Each test runs in a temporary folder of its
own and, when the stage runs as root, as a throwaway user without
capabilities; a test that skips as that user runs as root in a bubblewrap
sandbox that writes nowhere but its folder. Run as another user, a mutant
that only a skipping test could catch is not decided, and says so.

Every mutant must be caught but those written down in .ci/mutants.known with
the reason no test can catch them, each named by its function and the
tokens of the condition or statement it changes (how, that file says). An
entry that stands for no mutant (stale) or for one of several alike fails
the stage before anything is built. --list prints every mutant in the form
of that file and builds nothing.
"""

import collections
import concurrent.futures
import glob
import json
import os
import pwd
import grp
import itertools
import queue
import random
import re
import resource
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

KNOWN = ".ci/mutants.known"
FAILURE_CALLS = re.compile(r"(fail\w*|refuse\w*|exit|_exit|abort|usage|\w*flush\w*|\w*close|signal)$")
KEYWORDS = {"true", "false", "nullptr", "sizeof", "const", "static_cast", "return", "char", "int",
            "bool", "long", "unsigned", "size_t", "ssize_t", "struct", "auto", "void"}
COMPARISONS = {"==": ["!="], "!=": ["=="], "<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"]}
TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<directive>^[ \t]*\#[^\n]*)
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])*')
  | (?P<number>0[xX][0-9a-fA-F]+[uUlL]*|\d+[uUlL]*)
  | (?P<name>[A-Za-z_]\w*)
  | (?P<op>->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||::|[-+*/%&|^!~<>=?:;,.(){}\[\]])
""", re.S | re.M | re.X)
# A file written by a mutant that never stops is cut here; no test needs more.
FILE_SIZE_LIMIT = 1 << 28


def fail(message):
    sys.exit(f"mutants: {message}")


def run(command, **kwargs):
    """Runs a command that must succeed."""
    return subprocess.run(command, check=True, **kwargs)


# ---- the mutants --------------------------------------------------------------


class Token:
    def __init__(self, m):
        self.kind, self.text, self.start, self.end = m.lastgroup, m.group(), m.start(), m.end()


def tokenize(text):
    tokens, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if m is None:
            fail(f"cannot read the character at offset {pos}: {text[pos:pos + 20]!r}")
        if m.lastgroup not in ("space", "comment", "directive"):
            tokens.append(Token(m))
        pos = m.end()
    return tokens


class Scanner:
    """The tokens of one source file and the mutants its rules make."""

    def __init__(self, path, text):
        self.path, self.text, self.mutants, self.condition_ranges = path, text, [], None
        toks = self.tokens = tokenize(text)
        # The closing bracket of each opening one, and the reverse.
        self.match, stack = {}, []
        for i, t in enumerate(toks):
            if t.kind == "op" and t.text in "([{":
                stack.append(i)
            elif t.kind == "op" and t.text in ")]}":
                j = stack.pop()
                self.match[i], self.match[j] = j, i
        # The < and > of template arguments, such as std::array<char, 16>.
        self.angles = set()
        for i, t in enumerate(toks):
            if t.text != "<" or i == 0 or toks[i - 1].kind != "name":
                continue
            depth = 0
            for j in range(i, len(toks)):
                depth += {"<": 1, ">": -1}.get(toks[j].text, 0)
                if toks[j].text == ">" and depth == 0:
                    self.angles.update({i, j})
                if depth == 0 or toks[j].text not in "<>" and not (
                        toks[j].kind in ("name", "number") or toks[j].text in ("::", ",", "*", "&")):
                    break
        # Which tokens stand in a function's body, the braces after the ) of
        # a parameter list or a const, and the function's name.
        self.inside, self.function, self.body, body_end, name = [], [], {}, -1, None
        for i, t in enumerate(toks):
            if i > body_end and t.text == "{" and toks[i - 1].text in (")", "const"):
                body_end = self.match[i]
                close = i - 1 if toks[i - 1].text == ")" else i - 2
                name = toks[self.match[close] - 1].text
                self.body[i] = name
            self.inside.append(i <= body_end)
            self.function.append(name if i <= body_end else None)

    def add(self, rule, first, last, replacement, needs=None):
        """Replaces tokens first..last; needs: the lines a test must run to
        see the change (else those changed)."""
        self.mutants.append((rule, first, self.tokens[first].start, self.tokens[last].end, replacement,
                             needs))

    def statement(self, i):
        """The first and last token of what holds token i: the head of an if,
        while, for or switch, else the simple statement, less a case label."""
        toks, k = self.tokens, i
        while True:
            o = self.enclosing(k)
            if o < 0 or toks[o].text == "{":
                break
            if toks[o].text == "(" and toks[o - 1].text in ("if", "while", "for", "switch"):
                return o - 1, self.match[o]
            k = o
        first = k
        while True:
            t = toks[first - 1]
            if t.text in (";", "{", "}", "else") or t.text == ")" and self.control_head(first - 1):
                break
            first = self.match[first - 1] if t.text in ")]" else first - 1
        if toks[first].text in ("case", "default"):
            first = self.top_level(first, k, {":"})[0] + 1
        return first, self.statement_end(first)

    def site(self, i, start, end):
        """Where a change of the text from start to end at token i stands:
        the innermost condition that holds it, else its statement (by
        offsets)."""
        if self.condition_ranges is None:
            self.condition_ranges = [(first, last) for first, last, _ in self.conditions()]
        held = [(self.tokens[a].start, self.tokens[b].end) for a, b in self.condition_ranges if a <= i <= b]
        held = [(a, b) for a, b in held if a <= start and end <= b]
        if held:
            return max(held)
        a, b = self.statement(i)
        return self.tokens[a].start, self.tokens[b].end

    def control_head(self, close):
        return self.tokens[self.match[close] - 1].text in ("if", "while", "for", "switch")

    def block_head(self, i):
        """The first and last token of the head of the block that holds token
        i, such as its if, or None in the function's own block."""
        o = self.enclosing(i)
        if o < 0 or o in self.body:
            return None
        if self.tokens[o - 1].text == ")" and self.control_head(o - 1):
            return self.statement(o - 1)
        return (o - 1, o - 1) if self.tokens[o - 1].text in ("else", "do") else None

    def top_level(self, first, last, texts):
        """Tokens in first..last outside any bracket whose text is in texts."""
        found, i = [], first
        while i <= last:
            t = self.tokens[i]
            if t.kind == "op" and t.text in "([{" and i in self.match:
                i = self.match[i]
            elif t.text in texts and i not in self.angles:
                found.append(i)
            i += 1
        return found

    def split(self, first, last, op):
        bounds = [first - 1] + self.top_level(first, last, {op}) + [last + 1]
        return [(bounds[k] + 1, bounds[k + 1] - 1) for k in range(len(bounds) - 1)]

    def statement_end(self, i):
        while self.tokens[i].text != ";":
            i = self.match[i] + 1 if self.tokens[i].text in "([{" else i + 1
        return i

    def line_of(self, i):
        return self.text.count("\n", 0, self.tokens[i].start) + 1

    def enclosing(self, i):
        """The opening bracket around token i."""
        depth = 0
        for k in range(i - 1, -1, -1):
            t = self.tokens[k].text
            if t in ")]}":
                depth += 1
            elif t in "([{":
                if depth == 0:
                    return k
                depth -= 1
        return -1

    def conditions(self):
        """(first, last, the line of the body where it has one)."""
        toks, found = self.tokens, []
        for i, t in enumerate(toks):
            if not self.inside[i]:
                continue
            if t.text in ("if", "while", "for") and toks[i + 1].text == "(":
                close = self.match[i + 1]
                body = self.line_of(close + 2 if toks[close + 1].text == "{" else close + 1)
                if t.text != "for":
                    found.append((i + 2, close - 1, body))
                    continue
                semis = self.top_level(i + 2, close - 1, {";"})
                if len(semis) == 2 and semis[1] > semis[0] + 1:
                    found.append((semis[0] + 1, semis[1] - 1, body))
            elif t.text == "bool" and toks[i + 1].kind == "name" and toks[i + 2].text == "=":
                found.append((i + 3, self.statement_end(i + 3) - 1, None))
            elif t.text == "return":
                end = self.statement_end(i + 1)
                if (self.top_level(i + 1, end - 1, set(COMPARISONS) | {"&&", "||"})
                        and not self.top_level(i + 1, end - 1, {"?"})):
                    found.append((i + 1, end - 1, None))
            elif t.text == "?":
                # The operand of ?: starts after the nearest of these, going back.
                k = i
                while True:
                    p = toks[k - 1]
                    if p.text in ")]" and k - 1 in self.match:
                        k = self.match[k - 1]
                    elif p.text in ("(", ",", "=", "return", ";", "{", "}", "?", ":", "["):
                        break
                    else:
                        k -= 1
                found.append((k, i - 1, None))
        return found

    def condition_rules(self):
        for first, last, body in self.conditions():
            # Made false, a condition changes a run only where its body ran.
            needs = None if body is None else (body,)
            toks = self.tokens
            if any(toks[i].kind == "name" and toks[i + 1].text == "(" and not toks[i].text.startswith("S_IS")
                   or toks[i].text in ("=", "++", "--") for i in range(first, last + 1)):
                inner = self.text[toks[first].start:toks[last].end]
                self.add("condition true", first, last, f"({inner}) || true")
                self.add("condition false", first, last, f"({inner}) && false", needs)
            else:
                self.add("condition true", first, last, "true")
                self.add("condition false", first, last, "false", needs)

    def operand_rules(self):
        ranges = {(first, last) for first, last, _ in self.conditions()}
        for i, t in enumerate(self.tokens):
            if self.inside[i] and t.text in ("(", "[") and i in self.match and self.match[i] > i + 1:
                ranges.update(self.split(i + 1, self.match[i] - 1, ","))
        for first, last in ranges:
            self.drop_operands(first, last)

    def drop_operands(self, first, last):
        for op in ("||", "&&", "|"):
            parts = self.split(first, last, op)
            if len(parts) > 1:
                for k, (a, b) in enumerate(parts):
                    # The operand, the operator next to it and the blank between.
                    if k + 1 < len(parts):
                        start, end = self.tokens[a].start, self.tokens[parts[k + 1][0]].start
                    else:
                        start, end = self.tokens[parts[k - 1][1]].end, self.tokens[b].end
                    self.mutants.append(("operand dropped", a, start, end, "", None))
                if op != "|":
                    for a, b in parts:
                        self.drop_operands(a, b)
                return

    def comparison_rules(self):
        for i, t in enumerate(self.tokens):
            if self.inside[i] and t.text in COMPARISONS and i not in self.angles:
                for other in COMPARISONS[t.text]:
                    self.add("operator changed", i, i, other)

    def constant_rules(self):
        toks = self.tokens
        for i, t in enumerate(toks):
            if not self.inside[i] or t.kind not in ("number", "char"):
                continue
            negative = toks[i - 1].text == "-" and toks[i - 2].kind == "op" and toks[i - 2].text not in ")]"
            first = i - 1 if negative else i
            before, after = toks[first - 1], toks[i + 1]
            k = self.enclosing(first)
            call = (k > 0 and toks[k].text == "(" and toks[k - 1].kind == "name"
                    and toks[k - 1].text not in ("if", "while", "for", "switch", "return"))
            if (before.text in COMPARISONS or after.text in COMPARISONS
                    or before.text in ("(", ",") and after.text in (")", ",") and call
                    or before.text == "=" and after.text == ";"):
                for step in (1, -1):
                    moved = moved_constant(t, -1 if negative else 1, step)
                    if moved is not None:
                        self.add("constant moved", first, i, moved)

    def call_rules(self):
        toks = self.tokens
        for i, t in enumerate(toks):
            if (self.inside[i] and t.kind == "name" and FAILURE_CALLS.match(t.text)
                    and toks[i - 1].text in (";", "{", "}", ":") and toks[i + 1].text == "("
                    and toks[self.match[i + 1] + 1].text == ";"):
                self.add("call deleted", i, self.match[i + 1] + 1, "")

    def all_mutants(self):
        self.condition_rules()
        self.operand_rules()
        self.comparison_rules()
        self.constant_rules()
        self.call_rules()
        seen, unique = set(), []
        for rule, first, start, end, replacement, needs in self.mutants:
            if (start, end, replacement) not in seen:
                seen.add((start, end, replacement))
                unique.append(Mutant(self, rule, first, start, end, replacement, needs))
        return unique


def moved_constant(token, sign, step):
    """The text of the constant one up or one down, or None."""
    text = token.text
    if token.kind == "char":
        value = ord(bytes(text[1:-1], "ascii").decode("unicode_escape")) + step
        if not 0 <= value < 128:
            return None
        c = chr(value)
        return f"'\\{c}'" if c in "'\\" else f"'{c}'" if c.isprintable() else f"'\\x{value:02x}'"
    digits = text.rstrip("uUlL")
    suffix = text[len(digits):]
    base, fmt = ((16, "0x{:x}") if digits.lower().startswith("0x") else
                 (8, "0{:o}") if digits.startswith("0") and len(digits) > 1 else (10, "{}"))
    value = sign * int(digits, base) + step
    if suffix and value < 0:
        return None
    return ("-" if value < 0 else "") + fmt.format(abs(value)) + suffix


def normal(line):
    """A line as it is shown: no comments, white space made single blanks."""
    return " ".join(TOKEN.sub(lambda m: " " if m.lastgroup == "comment" else m.group(), line).split())


def key(lines, names):
    """The tokens of lines, p == nullptr written as !p and p != nullptr as
    p; without names, the names of variables left out, so that a renamed
    local keeps its key."""
    toks, out = tokenize("\n".join(lines)), []
    for i, t in enumerate(toks):
        prev = toks[i - 1].text if i > 0 else ""
        after = toks[i + 1].text if i + 1 < len(toks) else ""
        if t.text == "nullptr" and out and out[-1] in ("==", "!="):
            if out.pop() == "==":
                k, depth = len(out), 0
                while k > 0 and (depth or out[k - 1] not in ("(", "&&", "||", ",", "?", ":", "=", "!")):
                    k -= 1
                    depth += {")": 1, "]": 1, "(": -1, "[": -1}.get(out[k], 0)
                out.insert(k, "!")
        elif (not names and t.kind == "name" and t.text not in KEYWORDS and after not in ("(", "::")
              and prev not in (".", "->", "::") and not t.text.isupper()):
            out.append("_")
        else:
            out.append(t.text)
    return " ".join(out)


# Where an entry of the known mutants looks for its mutant, in this order:
# in its function or anywhere in src/, by its text or by its text but for
# the names of variables.
LEVELS = [(True, True), (True, False), (False, True), (False, False)]


class Mutant:
    """One mutant: the file with its change, where the change stands (the
    function, the condition or statement as it is and as the mutant has it,
    for a deleted call the head of its block) and the lines a test must run
    to see it."""

    def __init__(self, scanner, rule, first, start, end, replacement, needs):
        text, toks = scanner.text, scanner.tokens
        self.path, self.rule, self.function = scanner.path, rule, scanner.function[first]
        self.source = text[:start] + replacement + text[end:]
        self.line = text.count("\n", 0, start) + 1
        self.needs = set(needs or range(self.line, text.count("\n", 0, end) + 2))
        a, b = scanner.site(first, start, end)
        self.before = normal(text[a:b])
        self.after = normal(text[min(a, start):start] + replacement + text[end:max(b, end)])
        head = scanner.block_head(first) if rule == "call deleted" else None
        self.context = normal(text[toks[head[0]].start:toks[head[1]].end]) if head else ""
        self.name = f"{self.path}:{self.line}: {rule}"

    def key(self, level):
        return entry_key(self.function, self.rule, (self.context, self.before, self.after), level)

    def entry(self):
        return "\n".join([f"{self.function}: {self.rule}"] + [f"  {mark} {x}" for mark, x in (
            ("@", self.context), ("-", self.before), ("+", self.after)) if x])


def entry_key(function, rule, texts, level):
    in_function, names = level
    return (function if in_function else None, rule) + tuple(key([t], names) for t in texts)


RULES = ("condition true", "condition false", "operand dropped", "operator changed", "constant moved",
         "call deleted")


class Entry:
    def __init__(self, number, function, rule):
        self.number, self.function, self.rule = number, function, rule
        self.texts, self.reason, self.found = {"@": [], "-": [], "+": []}, [], []

    def key(self, level):
        return entry_key(self.function, self.rule, tuple(" ".join(self.texts[x]) for x in "@-+"), level)


def read_known():
    """The written-down mutants, in the order of the file."""
    entries = []
    with open(KNOWN, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            head = re.match(r"([A-Za-z_]\w*): (.*)$", line)
            if not line.strip() or line.startswith("#"):
                continue
            if head and head.group(2) in RULES:
                entries.append(Entry(number, head.group(1), head.group(2)))
            elif entries and line[2:4] in ("@ ", "- ", "+ ") and line[:2] == "  ":
                entries[-1].texts[line[2]].append(normal(line[4:]))
            elif entries and re.match(r"  (equivalent|unreachable): ", line):
                entries[-1].reason.append(line.strip())
            else:
                fail(f"{KNOWN}:{number}: not a function and rule, nor '  @ ', '  - ', '  + ', "
                     f"'  equivalent: ' or '  unreachable: ' under one: {line}")
    for e in entries:
        if not e.texts["-"] or len(e.reason) != 1:
            fail(f"{KNOWN}:{e.number}: an entry needs its '-' lines and one reason")
    return entries


def written_down(mutants):
    """{mutant: the reason it is written down}. Level by level (LEVELS),
    entries alike stand for as many mutants of their key among those no
    entry has yet, one each; an entry that stands for none at any level
    (stale), or only where more mutants than entries have its key
    (ambiguous), fails."""
    reasons, left = {}, read_known()
    for level in LEVELS:
        by_key, alike = {}, {}
        for m in mutants:
            if m not in reasons:
                by_key.setdefault(m.key(level), []).append(m)
        for e in left:
            alike.setdefault(e.key(level), []).append(e)
        left = []
        for k, group in alike.items():
            found = by_key.get(k, [])
            if len(found) == len(group):
                for e, m in zip(group, found):
                    reasons[m] = e.reason[0]
                continue
            for e in group:
                e.found = e.found or found
            left += group
    for e in sorted(left, key=lambda e: e.number):
        print(f"FAILED {KNOWN}:{e.number}: " + (
            f"{len(e.found)} mutants have its text: " + ", ".join(m.name for m in e.found) if e.found
            else f"stale: the rules make no such mutant in {e.function} or elsewhere:\n"
            + "\n".join(f"  {x} {t}" for x in "@-+" for t in e.texts[x])))
    if left:
        fail(f"{len(left)} written-down mutants are stale or ambiguous: change {KNOWN} with the code")
    return reasons


# ---- the build ----------------------------------------------------------------


class Tree:
    """A copy of the source and its build, configured once at the path of
    the first (base), so that every copy is up to date as it stands: its
    commands run where the copy stands in for the base, in a bubblewrap
    namespace of its own."""

    def __init__(self, base, folder):
        self.base, self.folder, self.changed = base, folder, None
        if folder != base:
            os.makedirs(os.path.dirname(folder), exist_ok=True)
            run(["cp", "-a", base, folder])

    def inside(self, command, options=()):
        return (["bwrap", "--dev-bind", "/", "/", "--bind", self.folder, self.base] + list(options)
                + ["--"] + command)

    def write(self, path, text):
        """Puts text in the copy's source as path, and the file changed before
        back as it was, as a file newer than the mutant's objects, which the
        build then makes again."""
        if self.changed not in (None, path):
            shutil.copyfile(os.path.join(self.base, "source", self.changed),
                            os.path.join(self.folder, "source", self.changed))
        with open(os.path.join(self.folder, "source", path), "w", encoding="utf-8") as f:
            f.write(text)
        self.changed = path

    def build(self, targets):
        """Builds targets; returns the build's first error, or None."""
        r = subprocess.run(self.inside(["cmake", "--build", os.path.join(self.base, "build"), "--target"]
                                       + sorted(targets)), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        errors = [x for x in r.stdout.decode(errors="replace").splitlines() if re.search(r"\berror\b:", x)] + ["?"]
        return errors[0] if r.returncode else None


def configure(source, build, flags):
    """Configures the mutants preset's build of source in build, asking
    CMake's file API for its targets; the generator is CMAKE_GENERATOR's
    where set. Returns {artifact path: target name}."""
    query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query))
    open(query, "w").close()
    generator = ["-G", os.environ["CMAKE_GENERATOR"]] if os.environ.get("CMAKE_GENERATOR") else []
    # The tests of a GoogleTest program are listed when ctest first reads
    # them, not again each time a mutant relinks the program.
    run(["cmake", "--preset", "mutants", "-B", build, "-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST"]
        + generator + flags, cwd=source, stdout=subprocess.DEVNULL)
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")

    def read(name):
        with open(os.path.join(reply, name)) as f:
            return json.load(f)

    index = read(next(x for x in os.listdir(reply) if x.startswith("index-")))
    model = read(next(r["jsonFile"] for r in index["objects"] if r["kind"] == "codemodel"))
    artifacts = {}
    for t in model["configurations"][0]["targets"]:
        for a in read(t["jsonFile"]).get("artifacts", []):
            artifacts[os.path.normpath(os.path.join(build, a["path"]))] = t["name"]
    return artifacts


# ---- running the tests --------------------------------------------------------


class Unit:
    """One test as CTest lists it (ctest --show-only=json-v1): its command,
    the targets it runs, how it passes and skips."""

    def __init__(self, test, artifacts):
        self.name, self.command = test["name"], test["command"]
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        self.cwd = props.get("WORKING_DIRECTORY")
        self.environment = dict(x.split("=", 1) for x in props.get("ENVIRONMENT", []))
        self.skip_code = props.get("SKIP_RETURN_CODE")
        self.skip_patterns = props.get("SKIP_REGULAR_EXPRESSION", [])
        self.will_fail = props.get("WILL_FAIL", False)
        self.targets = {artifacts[os.path.normpath(w)] for w in self.command if os.path.normpath(w) in artifacts}
        self.seconds, self.needs_root, self.covered = 0.0, False, {}
        self.label = self.name
        unknown = set(props) - {"WORKING_DIRECTORY", "ENVIRONMENT", "SKIP_RETURN_CODE", "SKIP_REGULAR_EXPRESSION",
                                "WILL_FAIL", "TIMEOUT", "LABELS", "DISABLED"}
        if unknown:
            fail(f"test {self.name}: the stage does not know how to run it with {' '.join(sorted(unknown))}")


def list_units(build, artifacts):
    """Every test CTest lists in build but those disabled."""
    listed = json.loads(run(["ctest", "--test-dir", build, "--show-only=json-v1"], stdout=subprocess.PIPE).stdout)
    tests = [t for t in listed["tests"] if not any(
        p["name"] == "DISABLED" and p["value"] for p in t.get("properties", []))]
    if not tests:
        fail(f"ctest lists no tests in {build}")
    return [Unit(t, artifacts) for t in tests]


def free_id(uid):
    for lookup in (pwd.getpwuid, grp.getgrgid):
        try:
            lookup(uid)
            return False
        except KeyError:
            pass
    return True


class Runner:
    """Runs a test in a folder of its own under scratch: as this user, or as
    root as a throwaway user without capabilities (picked at random, so
    that another run of the stage has its own), and the tests that need
    root in bubblewrap with every file system read-only but their folders."""

    def __init__(self, scratch):
        self.scratch, self.count = scratch, itertools.count()
        self.tester = None
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                fail("setpriv is not installed (util-linux): it runs the tests without root's rights")
            self.tester = next(u for u in random.sample(range(60000, 65000), 5000) if free_id(u))
            if subprocess.run(self.as_tester(["true"])).returncode:
                fail(f"setpriv cannot run the tests as user {self.tester} here")

    def as_tester(self, command):
        return ["setpriv", f"--reuid={self.tester}", f"--regid={self.tester}", "--clear-groups",
                "--inh-caps=-all", "--bounding-set=-all", "--no-new-privs"] + command

    @staticmethod
    def as_root(folder, tree, writable, cwd, command):
        devices = [d for d in ["/dev/loop-control"] + sorted(
            "/dev/" + x for x in os.listdir("/dev") if re.match(r"loop\d+$", x)) if os.path.exists(d)]
        return (["bwrap", "--ro-bind", "/", "/", "--dev", "/dev"]
                + [w for f in devices + [folder] for w in ("--dev-bind", f, f)]
                + ["--bind" if writable else "--ro-bind", tree.folder, tree.base]
                + ["--chdir", cwd, "--cap-add", "ALL", "--die-with-parent", "--"] + command)

    def run(self, unit, tree, limit, coverage=None):
        """Runs unit in tree; returns (verdict, log, seconds): verdict is None
        when it passed, 'skip' when it skipped, else what failed. With
        coverage (the objects' counts in tree, by source), the lines each
        source ran go to unit.covered."""
        folder = os.path.join(self.scratch, "runs", str(next(self.count)))
        os.makedirs(os.path.join(folder, "tmp"))
        cwd = unit.cwd or folder
        if unit.needs_root:
            command = self.as_root(folder, tree, coverage is not None, cwd, unit.command)
        else:
            if self.tester is not None:
                for x in (folder, os.path.join(folder, "tmp")):
                    os.chown(x, self.tester, self.tester)
            command = tree.inside(self.as_tester(unit.command) if self.tester is not None else unit.command,
                                  ["--chdir", cwd, "--die-with-parent"])
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "HOME": folder,
               "TMPDIR": os.path.join(folder, "tmp")}
        env.update(unit.environment)
        begun = time.monotonic()
        # In a session of its own, so that a test that outlasts its limit is
        # ended with everything it started.
        with subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, start_new_session=True) as child:
            try:
                out, status = child.communicate(timeout=limit)[0], child.returncode
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                out, status = child.communicate()[0], None
        log, seconds = out.decode(errors="replace"), time.monotonic() - begun
        if coverage is not None:
            unit.covered = covered_lines(tree, coverage)
        shutil.rmtree(folder, ignore_errors=True)
        failed = sorted(set(re.findall(r"^\[  FAILED  \] ([^\s,]+[./][^\s,]+)", log, re.M)))
        if status is not None and (status == unit.skip_code
                                   or any(re.search(x, log) for x in unit.skip_patterns)):
            verdict = "skip"
        elif status is None:
            verdict = f"{unit.label} (timed out)"
        elif (status == 0) != unit.will_fail:
            verdict = None
        elif status in (125, 126, 127):
            verdict = f"!{unit.label} could not be run (exit status {status})"
        else:
            verdict = " ".join(failed) or unit.label
        return verdict, log, seconds


def covered_lines(tree, sources):
    """{source: the lines that ran}, from the counts the runs left in tree
    beside the objects ({object: source}); the counts are taken away."""
    covered = {path: set() for path in sources.values()}
    for obj, path in sources.items():
        counts = os.path.join(tree.folder, os.path.relpath(obj, tree.base))[:-len(".o")] + ".gcda"
        if not os.path.exists(counts):
            continue
        report = run(["gcov", "--json-format", "--stdout", counts], cwd=os.path.dirname(counts),
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        os.unlink(counts)
        for f in json.loads(report)["files"]:
            covered[path].update(x["line_number"] for x in f["lines"] if x["count"] > 0)
    return covered


def objects(build, source_dir):
    """{object: source under src/, relative} of build's compile_commands.json."""
    found = {}
    with open(os.path.join(build, "compile_commands.json")) as f:
        for e in json.load(f):
            path = os.path.relpath(os.path.normpath(os.path.join(e["directory"], e["file"])), source_dir)
            words = shlex.split(e["command"])
            found[os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1]))] = path
    return {o: p for o, p in found.items() if p.startswith("src" + os.sep)}


# ---- the stage ----------------------------------------------------------------


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    os.umask(0o022)
    # For the stage and everything it starts.
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    mutants = []
    for path in sorted(glob.glob("src/**/*.cpp", recursive=True)):
        with open(path, encoding="utf-8") as f:
            mutants += Scanner(path, f.read()).all_mutants()
    if sys.argv[1:] == ["--list"]:
        print("\n\n".join(m.entry() for m in mutants))
        return 0
    if sys.argv[1:]:
        fail("usage: python3 .ci/mutants.py [--list]")
    reasons = written_down(mutants)
    scratch = tempfile.mkdtemp()
    try:
        os.chmod(scratch, 0o755)
        return stage(mutants, reasons, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def stage(mutants, reasons, scratch):
    started, cpus = time.monotonic(), len(os.sched_getaffinity(0))
    jobs = 3 * cpus

    def say(text):
        print(f"== {text} ({time.monotonic() - started:.0f} s so far)", flush=True)

    # The tree as git sees it, uncommitted changes too: the stage builds
    # there, never here; once for the mutants, once for coverage.
    base = os.path.join(scratch, "tree")
    source = os.path.join(base, "source")
    for name in run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                    stdout=subprocess.PIPE).stdout.decode().split("\0"):
        if name and os.path.isfile(name):
            os.makedirs(os.path.join(source, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(name, os.path.join(source, name))
    if shutil.which("bwrap") is None:
        fail("bubblewrap is not installed: each copy of the build stands in for the first in a "
             "namespace of its own")
    runner = Runner(scratch)
    traced = os.path.join(scratch, "coverage")
    say(f"cmake --preset mutants: the tool and the tests, in {base}/build, and for coverage in {traced}/build")
    artifacts = configure(source, os.path.join(base, "build"), [])
    traced_artifacts = configure(source, os.path.join(traced, "build"),
                                 ["-DCMAKE_CXX_FLAGS=--coverage", "-DCMAKE_CXX_FLAGS_DEBUG=-O0"])
    run(["cmake", "--build", os.path.join(traced, "build"), "-j", str(cpus)], stdout=subprocess.DEVNULL)
    traced_units = list_units(os.path.join(traced, "build"), traced_artifacts)
    sources = objects(os.path.join(traced, "build"), source)
    texts = {m.path: None for m in mutants}
    for path in texts:
        with open(path, encoding="utf-8") as f:
            texts[path] = f.read()

    # Each test against the tool as it stands, built for coverage, a test at
    # a time in each copy of the coverage build: it must pass, or a mutant
    # would look caught by a failure of its own, and it says which lines it
    # runs, where alone a mutant can make a difference. A test that skips as
    # the throwaway user runs as root instead. The mutants' build is made
    # meanwhile.
    say(f"the {len(traced_units)} tests against the tool as it stands, for coverage")
    free = queue.Queue()
    for k in range(jobs):
        tree = Tree(traced, os.path.join(scratch, "coverage-copies", str(k)))
        if runner.tester is not None:
            run(["chown", "-R", f"{runner.tester}:{runner.tester}", tree.folder])
        free.put(tree)

    def baseline(u):
        tree = free.get()
        try:
            return runner.run(u, tree, 600, sources)
        finally:
            free.put(tree)

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        built = pool.submit(run, ["cmake", "--build", os.path.join(base, "build"), "-j", str(cpus)],
                            stdout=subprocess.DEVNULL)
        results = dict(zip(traced_units, pool.map(baseline, traced_units)))
        again = [u for u in traced_units if results[u][0] == "skip" and runner.tester is not None]
        for u in again:
            u.needs_root = True
        results.update(zip(again, pool.map(baseline, again)))
        built.result()
    if again:
        print("as root, in a sandbox of bubblewrap: " + " ".join(u.label for u in again))
    # The same tests in the mutants' build, with what the runs found.
    units = {u.name: u for u in list_units(os.path.join(base, "build"), artifacts)}
    if set(units) != {u.name for u in traced_units}:
        fail("the build for coverage lists other tests than the mutants' build: "
             + " ".join(sorted(set(units) ^ {u.name for u in traced_units})))
    skipped = []
    for t in traced_units:
        u = units[t.name]
        verdict, log, u.seconds = results[t]
        u.covered, u.needs_root = t.covered, t.needs_root
        if verdict == "skip":
            skipped.append(u)
            print(f"note: {u.label} skips here, so it catches nothing: {(log.strip().splitlines() or [''])[-1]}")
        elif verdict is not None:
            print(log)
            fail(f"the tool as it stands fails {u.label}")
    units = sorted(units.values(), key=lambda u: u.seconds)

    catches, tries = collections.Counter(), collections.Counter()
    trees = queue.Queue()
    for k in range(jobs):
        trees.put(Tree(base, os.path.join(scratch, "copies", str(k))))

    def try_mutant(m):
        tree = trees.get()
        try:
            tree.write(m.path, m.source)
            built = set()
            # Only the tests that ran a line the mutant changes can catch it;
            # where none did (code run as it is compiled, such as a
            # constexpr function), every test is tried.
            seen = [u for u in units if u.covered.get(m.path, set()) & m.needs] or units
            # Those that caught the file's mutants most often, for the times
            # they were tried and their time, first (an update lost between
            # threads only changes the order).
            for u in sorted(seen, key=lambda u: -(catches[m.path, u] + 0.1) / (tries[m.path, u] + 1)
                            / (u.seconds + 0.01)):
                if u in skipped:
                    continue
                if u.targets - built:
                    error = tree.build(u.targets | built)
                    if error:
                        return m, "caught", f"the build: {error}"
                    built |= u.targets
                verdict = runner.run(u, tree, max(2, 10 * u.seconds))[0]
                tries[m.path, u] += 1
                if verdict not in (None, "skip"):
                    catches[m.path, u] += 1
                    return m, "caught", verdict
            return m, "missed", [u.label for u in skipped]
        finally:
            trees.put(tree)

    to_run = [m for m in mutants if m not in reasons]
    say(f"{len(to_run)} mutants, {jobs} at a time")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(try_mutant, to_run))
    say("results")

    # What became of each mutant, and for each file how many ran, were
    # caught and are written down.
    counts = {p: [0, 0, 0] for p in texts}
    failed = 0
    for m, what, detail in results:
        c = counts[m.path]
        c[0] += 1
        if what == "caught" and not detail.startswith("!"):
            c[1] += 1
            print(f"caught {m.name}: {detail}")
        elif what == "missed" and detail and runner.tester is None:
            print(f"not decided here {m.name}: caught by no test that runs here; skipped: {' '.join(detail)}")
        else:
            failed += 1
            print(f"FAILED {m.name}: no test catches it{': ' + detail if what == 'caught' else ''}\n{m.entry()}")
    for m in mutants:
        if m in reasons:
            counts[m.path][2] += 1
            print(f"not run, {reasons[m]}: {m.name}")
    width = max(len(p) for p in texts)
    print(f"{'file':{width}} {'ran':>5} {'caught':>7} {'known':>6}")
    for p in texts:
        print(f"{p:{width}} {counts[p][0]:5} {counts[p][1]:7} {counts[p][2]:6}")

    # Nothing outside the mutants' own folders may have been touched.
    if not stat.S_ISCHR(os.stat("/dev/null").st_mode):
        print("mutants: /dev/null is no longer a device", file=sys.stderr)
        failed += 1
    if runner.tester is not None:
        strays = subprocess.run(["find", "/tmp", "/var/tmp", "/dev/shm", "-xdev", "-uid", str(runner.tester),
                                 "-not", "-path", scratch + "/*"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL).stdout.decode().split()
        if strays:
            print(f"mutants: files written outside the mutants' folders: {' '.join(strays[:5])}", file=sys.stderr)
            failed += 1
    print(f"{failed} failed ({time.monotonic() - started:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
