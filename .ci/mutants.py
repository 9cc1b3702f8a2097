#!/usr/bin/env python3
"""Mutation stage: every check in src/ must be guarded by a test.

    python3 .ci/mutants.py [--list]

The mutants are made from the driver and the translator by a few rules: a
condition (of an if, a while, a for, a ?:, a bool's initialiser or a returned
comparison) made always true or always false, a call in it kept, as in
(C) && false; one operand of && or ||, or one flag of a | of flags, dropped;
a comparison's operator changed; an integer or character constant that is
compared with, assigned or handed to a call moved one up and one down; a call
of a failure, flush, close or signal function deleted.

The tree is built once. A mutant is its file compiled alone, and the programs
that hold it linked again when a test first needs them; one that compiles to
the object of the file as it stands is skipped, one that does not compile is
caught. It runs against each unit test and streams case that ran its lines in
the coverage build, until one fails: those that caught the file's mutants
most often for their time first. Each test runs in a
temporary folder of its own and, when the stage runs as root, as a throwaway
user without capabilities; a test that skips as that user runs as root in a
bubblewrap sandbox that writes nowhere but its folder. Run as another user, a
mutant that only a skipping test could catch is not decided, and says so.

Every mutant must be caught but those written down in .ci/mutants.known with
the reason no test can catch them. An entry stands for the one mutant of its
text, null tests written one way, else for the one of that text but for the
names of variables among those no entry has yet, so that a refactor of src/
keeps it; an entry that stands for no mutant (stale) or for several fails the
stage before anything is built.
--list prints every mutant in the form of that file and builds nothing.
"""

import collections
import concurrent.futures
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

SOURCES = ["src/driver/main.cpp", "src/translation/parse_line.cpp", "src/translation/peano.cpp"]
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
        self.path, self.text, self.mutants = path, text, []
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
        # Which tokens stand in a function's body: the braces after the ) of
        # a parameter list or a const.
        self.inside, body_end = [], -1
        for i, t in enumerate(toks):
            if i > body_end and t.text == "{" and toks[i - 1].text in (")", "const"):
                body_end = self.match[i]
            self.inside.append(i <= body_end)

    def add(self, rule, first, last, replacement, needs=None, context=None):
        """Replaces tokens first..last; needs: the lines a test must run to
        see the change (else those changed); context: a line that tells the
        mutant from others alike."""
        self.mutants.append((rule, self.tokens[first].start, self.tokens[last].end, replacement,
                             needs, context))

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
                    self.mutants.append(("operand dropped", start, end, "", None, None))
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
                # The same call stands in many places: its block's first line
                # tells them apart.
                opening = toks[self.enclosing(i)].start
                line = self.text[self.text.rfind("\n", 0, opening) + 1:self.text.find("\n", opening)]
                self.add("call deleted", i, self.match[i + 1] + 1, "", context=line)

    def all_mutants(self):
        self.condition_rules()
        self.operand_rules()
        self.comparison_rules()
        self.constant_rules()
        self.call_rules()
        seen, unique = set(), []
        for m in self.mutants:
            if m[1:4] not in seen:
                seen.add(m[1:4])
                unique.append(Mutant(self.path, self.text, *m))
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


def keys(path, rule, texts):
    """What tells a mutant from the others: its text, else its text but for
    the names of variables."""
    return [(path, rule) + tuple(key(t, names) for t in texts) for names in (True, False)]


class Mutant:
    def __init__(self, path, text, rule, start, end, replacement, needs, context):
        self.path, self.rule = path, rule
        line_start, line_end = text.rfind("\n", 0, start) + 1, text.find("\n", end)
        self.source = text[:start] + replacement + text[end:]
        self.line = text.count("\n", 0, start) + 1
        self.needs = set(needs or range(self.line, text.count("\n", 0, end) + 2))
        after = text[line_start:start] + replacement + text[end:line_end]
        self.before = [normal(x) for x in text[line_start:line_end].split("\n")]
        self.after = [x for x in map(normal, after.split("\n")) if x]
        self.context = [normal(context)] if context else []
        self.keys = keys(path, rule, (self.context, self.before, self.after))
        self.name = f"{path}:{self.line}: {rule}"

    def entry(self):
        return "\n".join([f"{self.path}: {self.rule}"] + [f"  @ {x}" for x in self.context]
                         + [f"  - {x}" for x in self.before] + [f"  + {x}" for x in self.after])


def read_known():
    """The written-down mutants: (line, its texts by mark, its reason)."""
    entries = []
    with open(KNOWN, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if not line.startswith(" "):
                entries.append((number, line, {"@": [], "-": [], "+": []}, []))
            elif entries and line[2:4] in ("@ ", "- ", "+ ") and line[:2] == "  ":
                entries[-1][2][line[2]].append(normal(line[4:]))
            elif entries and re.match(r"  (equivalent|unreachable): ", line):
                entries[-1][3].append(line.strip())
            else:
                fail(f"{KNOWN}:{number}: not a file and rule, nor '  @ ', '  - ', '  + ', "
                     f"'  equivalent: ' or '  unreachable: ' under one: {line}")
    for number, _, texts, reason in entries:
        if not texts["-"] or len(reason) != 1:
            fail(f"{KNOWN}:{number}: an entry needs its '-' lines and one reason")
    return entries


def written_down(mutants):
    """{mutant: the reason it is written down}. An entry stands for the one
    mutant of its text, else for the one of its text but for the names of
    variables among those no entry has yet; one that stands for none or for
    several fails."""
    reasons, left = {}, []
    for number, head, texts, reason in read_known():
        path, _, rule = head.partition(": ")
        left.append((number, path, keys(path, rule, (texts["@"], texts["-"], texts["+"])), texts, reason[0]))
    for level in (0, 1):
        by_key, unmatched = {}, []
        for m in mutants:
            if m not in reasons:
                by_key.setdefault(m.keys[level], []).append(m)
        for e in left:
            found = by_key.get(e[2][level], [])
            if len(found) == 1:
                reasons[found[0]] = e[4]
            else:
                unmatched.append(e + (found,))
        left = [e[:5] for e in unmatched]
    for number, path, _, texts, _, found in unmatched:
        print(f"FAILED {KNOWN}:{number}: " + (
            f"it stands for {len(found)} mutants: " + ", ".join(m.name for m in found) if found
            else f"stale: the rules make no such mutant of {path}:\n"
            + "\n".join([f"  - {x}" for x in texts["-"]] + [f"  + {x}" for x in texts["+"]])))
    if unmatched:
        fail(f"{len(unmatched)} written-down mutants are stale or ambiguous: change {KNOWN} with the code")
    return reasons


# ---- the build ----------------------------------------------------------------


class Build:
    """The tree built once: how each object is compiled, and each library
    and program linked (link.txt, run in the target's build folder)."""

    def __init__(self, folder):
        self.dir, self.compiles, self.links = folder, {}, {}
        with open(os.path.join(folder, "compile_commands.json")) as f:
            for e in json.load(f):
                words = shlex.split(e["command"])
                self.compiles[os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1]))] = e
        for top, _, files in os.walk(folder):
            if "link.txt" in files and top.endswith(".dir") and "/_CMake" not in top:
                where = os.path.dirname(os.path.dirname(top))
                with open(os.path.join(top, "link.txt")) as f:
                    commands = [shlex.split(x) for x in f.read().splitlines() if x.strip()]
                first = commands[0]
                made = first[first.index("-o") + 1 if "-o" in first else 2]
                self.links[os.path.normpath(os.path.join(where, made))] = (where, commands)

    def objects_of(self, source):
        return [o for o, e in self.compiles.items() if os.path.realpath(e["file"]) == os.path.realpath(source)]

    def inputs(self, target):
        where, commands = self.links[target]
        return [os.path.normpath(os.path.join(where, w)) for c in commands for w in c[1:]]


def compile_source(entry, text, out, flags):
    """Compiles text as entry's file, read from standard input so that the
    object names no path: the same code gives the same bytes. Returns the
    compiler's first error, or None."""
    words = shlex.split(entry["command"])
    kept = [w for k, w in enumerate(words) if w not in ("-o", "-c") and words[k - 1] not in ("-o", "-c")]
    r = subprocess.run(kept + flags + ["-w", "-o", out, "-x", "c++", "-c", "-"], input=text.encode(),
                       cwd=entry["directory"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = [x for x in r.stderr.decode(errors="replace").splitlines() if "error" in x] + ["?"]
    return errors[0] if r.returncode else None


class NotBuilt(Exception):
    pass


class Variant:
    """The build with some files' text changed: its own objects of them, and
    its own libraries and programs that hold them, made in out when first
    asked for; get gives None for a target that holds none of them."""

    def __init__(self, build, texts, out, flags):
        self.build, self.out, self.flags, self.made = build, out, flags, {}
        self.texts = {o: text for path, text in texts.items() for o in build.objects_of(path)}

    def get(self, target):
        if target not in self.made:
            self.made[target] = self.make(target)
        return self.made[target]

    def make(self, target):
        mine = os.path.join(self.out, os.path.relpath(target, self.build.dir).replace("/", "_"))
        if target in self.texts:
            error = compile_source(self.build.compiles[target], self.texts[target], mine, self.flags)
            if error:
                raise NotBuilt(error)
            return mine
        if target not in self.build.links:
            return None
        held = {i: self.get(i) for i in self.build.inputs(target) if i != target}
        held = {i: x for i, x in held.items() if x is not None}
        if not held:
            return None
        where, commands = self.build.links[target]
        for k, c in enumerate(commands):
            paths = [os.path.normpath(os.path.join(where, w)) for w in c[1:]]
            run([c[0]] + (self.flags if k == 0 and "-o" in c else [])
                + [mine if p == target else held.get(p, w) for p, w in zip(paths, c[1:])],
                cwd=where, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return mine


# ---- running the tests --------------------------------------------------------


class Unit:
    """One run of a test program: a GoogleTest test, or a streams case."""

    def __init__(self, program, name):
        self.program, self.name = program, name
        self.seconds, self.needs_root, self.covered = 0.0, False, {}
        self.label = name if program else f"streams_{name}"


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

    def __init__(self, scratch, copy):
        self.scratch, self.copy, self.count = scratch, copy, itertools.count()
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
    def as_root(folders, command):
        devices = [d for d in ["/dev/loop-control"] + sorted(
            "/dev/" + x for x in os.listdir("/dev") if re.match(r"loop\d+$", x)) if os.path.exists(d)]
        return (["bwrap", "--ro-bind", "/", "/", "--dev", "/dev"]
                + [w for f in devices + folders for w in ("--dev-bind", f, f)]
                + ["--chdir", folders[0], "--cap-add", "ALL", "--die-with-parent", "--"] + command)

    def run(self, unit, binary, program, limit, coverage=None):
        """Runs unit against binary (program: the unit test's program);
        returns (verdict, log, seconds): verdict is None when it passed,
        'skip' when it skipped, else what failed. With coverage (the folder
        where the runs leave their counts, and its objects' sources by
        name), the lines each source ran go to unit.covered."""
        folder = os.path.join(self.scratch, "runs", str(next(self.count)))
        os.makedirs(os.path.join(folder, "tmp"))
        command = ([program, f"--gtest_filter={unit.name}"] if unit.program else
                   ["bash", os.path.join(self.copy, "tests/streams/streams.sh"), unit.name, binary])
        if unit.needs_root:
            command = self.as_root([folder] + ([coverage[0]] if coverage else []), command)
        elif self.tester is not None:
            for x in (folder, os.path.join(folder, "tmp")):
                os.chown(x, self.tester, self.tester)
            command = self.as_tester(command)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "HOME": folder,
               "TMPDIR": os.path.join(folder, "tmp"), "FACTSGEN_BINARY": binary, "FACTSGEN_EMULATOR": ""}
        begun = time.monotonic()
        # In a session of its own, so that a test that outlasts its limit is
        # ended with everything it started.
        with subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, start_new_session=True) as child:
            try:
                out, status = child.communicate(timeout=limit)[0], child.returncode
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                out, status = child.communicate()[0], 124
        log, seconds = out.decode(errors="replace"), time.monotonic() - begun
        if coverage is not None:
            unit.covered = covered_lines(*coverage)
        shutil.rmtree(folder, ignore_errors=True)
        failed = sorted(set(re.findall(r"^\[  FAILED  \] ([^\s,]+[./][^\s,]+)", log, re.M)))
        if status == 77 or (status == 0 and "[  SKIPPED ]" in log):
            verdict = "skip"
        elif status == 0:
            verdict = None
        elif status == 124:
            verdict = f"{unit.label} (timed out)"
        elif status in (125, 126, 127):
            verdict = f"!{unit.label} could not be run (exit status {status})"
        else:
            verdict = " ".join(failed) or unit.label
        return verdict, log, seconds


def covered_lines(folder, sources):
    """{source: the lines that ran}, from the counts the runs left in folder
    beside the objects, named as in sources; the counts are taken away."""
    covered = {path: set() for path in sources.values()}
    for name in os.listdir(folder):
        if name.endswith(".gcda") and name[:-5] in sources:
            report = run(["gcov", "--json-format", "--stdout", name], cwd=folder, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout
            os.unlink(os.path.join(folder, name))
            for f in json.loads(report)["files"]:
                covered[sources[name[:-5]]].update(x["line_number"] for x in f["lines"] if x["count"] > 0)
    return covered


def list_units(programs, copy):
    """Each test of each GoogleTest program, each streams case."""
    units = []
    for p in programs:
        suite = None
        for line in run([p, "--gtest_list_tests"], stdout=subprocess.PIPE).stdout.decode().splitlines():
            if re.match(r"\S+\.$", line):
                suite = line
            elif suite and re.match(r"  \S", line):
                units.append(Unit(p, suite + line.split()[0]))
    cases = run(["bash", os.path.join(copy, "tests/streams/streams.sh"), "--list"],
                stdout=subprocess.PIPE).stdout.decode().split()
    if not cases:
        fail("streams.sh lists no cases")
    return units + [Unit(None, c) for c in cases]


# ---- the stage ----------------------------------------------------------------


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    os.umask(0o022)
    # For the stage and everything it starts.
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    mutants = []
    for path in SOURCES:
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
    # there, never here.
    copy = os.path.join(scratch, "source")
    build = os.path.join(copy, "build-mutants")
    for name in run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                    stdout=subprocess.PIPE).stdout.decode().split("\0"):
        if name and os.path.isfile(name):
            os.makedirs(os.path.join(copy, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(name, os.path.join(copy, name))
    runner = Runner(scratch, copy)
    say(f"cmake --preset mutants: the tool and the tests, in {build}")
    run(["cmake", "--preset", "mutants"], cwd=copy, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j", str(cpus)], stdout=subprocess.DEVNULL)
    b = Build(build)
    tool = os.path.join(build, "factsgen")
    programs = sorted(p for p in b.links if not p.endswith(".a") and p != tool)
    units = list_units(programs, copy)
    runs_tool = {p for p in programs if os.path.join(build, "tests", "libtool_runner.a") in b.inputs(p)}
    texts = {}
    for path in SOURCES:
        with open(path, encoding="utf-8") as f:
            texts[path] = f.read()

    # Each test against the tool as it stands, built for coverage, a test at
    # a time in each of the coverage builds: it must pass, or a mutant would
    # look caught by a failure of its own, and it says which lines it runs,
    # where alone a mutant can make a difference. A test that skips as the
    # throwaway user runs as root instead.
    say(f"the {len(units)} tests against the tool as it stands, for coverage")
    free = queue.Queue()
    for k in range(cpus):
        folder = os.path.join(scratch, "coverage", str(k))
        os.makedirs(folder)
        traced = Variant(b, {os.path.join(copy, p): t for p, t in texts.items()}, folder, ["-O0", "--coverage"])
        made = {p: traced.get(p) or p for p in programs + [tool]}
        sources = {os.path.basename(traced.get(o))[:-2]: os.path.relpath(b.compiles[o]["file"], copy)
                   for o in traced.texts}
        if runner.tester is not None:
            os.chown(folder, runner.tester, runner.tester)
        free.put((folder, made, sources))

    def baseline(u):
        folder, made, sources = free.get()
        try:
            return runner.run(u, made[tool], u.program and made[u.program], 600, (folder, sources))
        finally:
            free.put((folder, made, sources))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = dict(zip(units, pool.map(baseline, units)))
        again = [u for u in units if results[u][0] == "skip" and runner.tester is not None]
        if again and shutil.which("bwrap") is None:
            fail("bubblewrap is not installed: the tests that need root run as root in its sandbox")
        for u in again:
            u.needs_root = True
        results.update(zip(again, pool.map(baseline, again)))
    if again:
        print("as root, in a sandbox of bubblewrap: " + " ".join(u.label for u in again))
    skipped = []
    for u in units:
        verdict, log, u.seconds = results[u]
        if verdict == "skip":
            skipped.append(u)
            print(f"note: {u.label} skips here, so it catches nothing: {(log.strip().splitlines() or [''])[-1]}")
        elif verdict is not None:
            print(log)
            fail(f"the tool as it stands fails {u.label}")
    units.sort(key=lambda u: u.seconds)

    # Each file's object as it stands, compiled as its mutants are.
    objects = {}
    for path in SOURCES:
        found = b.objects_of(os.path.join(copy, path))
        if not found:
            fail(f"the build compiles no {path}")
        objects[path] = (found[0], os.path.join(scratch, "original-" + os.path.basename(found[0])))
        if compile_source(b.compiles[found[0]], texts[path], objects[path][1], ["-O0"]):
            fail(f"{path} as it stands does not build")

    catches, tries = collections.Counter(), collections.Counter()

    def try_mutant(numbered):
        number, m = numbered
        out = os.path.join(scratch, "mutants", str(number))
        os.makedirs(out)
        mine = Variant(b, {os.path.join(copy, m.path): m.source}, out, ["-O0"])
        try:
            built, original = objects[m.path]
            with open(mine.get(built), "rb") as x, open(original, "rb") as y:
                if x.read() == y.read():
                    return m, "same", None
            binary = mine.get(tool) or tool
            # Only the tests that ran a line the mutant changes can catch it;
            # where none did (code run as it is compiled, such as a
            # constexpr function), every test is tried.
            seen = [u for u in units if u.covered.get(m.path, set()) & m.needs] or units
            # Those that caught the file's mutants most often, for the times
            # they were tried and their time, first (an update lost between
            # threads only changes the order).
            for u in sorted(seen, key=lambda u: -(catches[m.path, u] + 0.1) / (tries[m.path, u] + 1)
                            / (u.seconds + 0.01)):
                if u in skipped or u.program and u.program not in runs_tool and mine.get(u.program) is None:
                    continue
                verdict = runner.run(u, binary, u.program and (mine.get(u.program) or u.program),
                                     max(2, 10 * u.seconds))[0]
                tries[m.path, u] += 1
                if verdict not in (None, "skip"):
                    catches[m.path, u] += 1
                    return m, "caught", verdict
            return m, "missed", [u.label for u in skipped]
        except NotBuilt as e:
            return m, "caught", f"the compiler: {e}"
        finally:
            shutil.rmtree(out, ignore_errors=True)

    to_run = [m for m in mutants if m not in reasons]
    say(f"{len(to_run)} mutants, {jobs} at a time")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(try_mutant, enumerate(to_run)))
    say("results")

    # What became of each mutant, and for each file how many ran, were
    # caught and were skipped.
    counts = {p: [0, 0, 0] for p in SOURCES}
    failed = 0
    for m, what, detail in results:
        c = counts[m.path]
        if what == "same":
            c[2] += 1
            print(f"skipped {m.name}: builds to the object as it stands")
            continue
        c[0] += 1
        if what == "caught" and not detail.startswith("!"):
            c[1] += 1
            print(f"caught {m.name}: {detail}")
        elif what == "missed" and detail and runner.tester is None:
            c[2] += 1
            print(f"not decided here {m.name}: caught by no test that runs here; skipped: {' '.join(detail)}")
        else:
            failed += 1
            print(f"FAILED {m.name}: no test catches it{': ' + detail if what == 'caught' else ''}\n{m.entry()}")
    for m in mutants:
        if m in reasons:
            counts[m.path][2] += 1
            print(f"not run, {reasons[m]}: {m.name}")
    print(f"{'file':32} {'ran':>5} {'caught':>7} {'skipped':>8}")
    for p in SOURCES:
        print(f"{p:32} {counts[p][0]:5} {counts[p][1]:7} {counts[p][2]:8}")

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
