#!/usr/bin/env python3
"""Mutation stage: every check in src/ must be guarded by a test.

    python3 .ci/mutants.py [--list]

The mutants are made from the driver and the translator by a few rules:

  condition true, condition false
      a condition (of an if, a while, a for, a ?:, a bool's initialiser or a
      returned comparison) made always true or always false; where it calls a
      function the call stays, as in (C) && false;
  operand dropped
      one operand of && or ||, or one flag of a | of flags, left out;
  operator changed
      == and != swapped, < made <= and so on;
  constant moved
      an integer or character constant inside a function that is compared
      with, assigned or handed to a call, one up and one down;
  call deleted
      a call of a failure, flush, close or signal function left out.

Each mutant is built from the build made once: the mutated file compiled
alone, and the libraries and programs that hold it linked again when a test
first needs them. It runs against the tests that run the binary and the unit
tests, each test a run of its own, until one fails: only the tests that ran
its lines in the coverage build (a mutant there changes nothing for the
others), those that caught the file's mutants most often for their time
first. The tests run as they do in the suite, each in a temporary folder of
its own, and, when the stage runs as root, as a throwaway user without
capabilities; a test that skips as that user runs as root in a bubblewrap
sandbox that writes nowhere but its folder. Run as another user, a mutant
that only such a test could catch is not decided, and says so.

Every mutant must be caught, but those written down in .ci/mutants.known with
the reason no test can catch them. A mutant that builds to the same object
as the file as it stands is skipped; one that does not build is caught by the
compiler. An entry stands for the one mutant of its text, else with null
tests written one way, else but for the names of variables, so that a
refactor of src/ keeps it; an entry that stands for no mutant (stale) or for
several fails the stage before anything is built. --list prints every mutant
in the form of that file and builds nothing. FACTSGEN_MUTANTS_ALL=1 runs the
written-down mutants too and says which a test now catches;
FACTSGEN_MUTANT_JOBS sets how many mutants are tried at once (default: three
times the number of processors).
"""

import concurrent.futures
import os
import pwd
import queue
import grp
import itertools
import json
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
import threading
import time

SOURCES = ["src/driver/main.cpp", "src/translation/parse_line.cpp", "src/translation/peano.cpp"]
KNOWN = ".ci/mutants.known"
FAILURE_CALLS = re.compile(r"(fail\w*|refuse\w*|exit|_exit|abort|usage|\w*flush\w*|\w*close|signal)$")
KEYWORDS = {"true", "false", "nullptr", "sizeof", "const", "static_cast", "return", "char", "int",
            "bool", "long", "unsigned", "size_t", "ssize_t", "struct", "auto", "void"}

# ---- reading C++ -------------------------------------------------------------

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

COMPARISONS = {"==": ["!="], "!=": ["=="], "<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"]}


class Token:
    def __init__(self, kind, text, start):
        self.kind, self.text, self.start, self.end = kind, text, start, start + len(text)


def tokenize(text):
    tokens, pos = [], 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if m is None:
            sys.exit(f"mutants: cannot read the character at offset {pos}: {text[pos:pos + 20]!r}")
        if m.lastgroup not in ("space", "comment", "directive"):
            tokens.append(Token(m.lastgroup, m.group(), pos))
        pos = m.end()
    return tokens


def matching(tokens):
    """Index of the closing bracket of each opening one, and the reverse."""
    match, stack = {}, []
    for i, t in enumerate(tokens):
        if t.text in "([{" and t.kind == "op":
            stack.append(i)
        elif t.text in ")]}" and t.kind == "op":
            j = stack.pop()
            match[i], match[j] = j, i
    return match


def template_brackets(tokens):
    """The < and > of template arguments, such as std::array<char, 16>."""
    angles = set()
    for i, t in enumerate(tokens):
        if t.text != "<" or i == 0 or tokens[i - 1].kind != "name":
            continue
        depth, j = 0, i
        while j < len(tokens):
            x = tokens[j]
            if x.text == "<":
                depth += 1
            elif x.text == ">":
                depth -= 1
                if depth == 0:
                    angles.update({i, j})
                    break
            elif not (x.kind in ("name", "number") or x.text in ("::", ",", "*", "&")):
                break
            j += 1
    return angles


def in_functions(tokens, match):
    """Which tokens stand inside a function's body, not at namespace scope:
    a body is the braces after the ) of a parameter list (or a const)."""
    inside, body_end = [False] * len(tokens), -1
    for i, t in enumerate(tokens):
        if i > body_end and t.text == "{" and tokens[i - 1].text in (")", "const"):
            body_end = match[i]
        inside[i] = i <= body_end
    return inside


class Scanner:
    """The tokens of one source file and the mutants its rules make."""

    def __init__(self, path, text):
        self.path, self.text = path, text
        self.tokens = tokenize(text)
        self.match = matching(self.tokens)
        self.angles = template_brackets(self.tokens)
        self.inside = in_functions(self.tokens, self.match)
        self.mutants = []

    def add(self, rule, first, last, replacement, needs=None, context=None):
        """Replaces the text of tokens first..last (inclusive); needs: the
        lines a test must run to see the change, by default those changed;
        context: a line that tells the mutant from others alike."""
        self.mutants.append((rule, self.tokens[first].start, self.tokens[last].end, replacement,
                             needs, context))

    def span(self, first, last):
        return self.text[self.tokens[first].start:self.tokens[last].end]

    def top_level(self, first, last, texts):
        """Tokens in first..last outside any bracket whose text is in texts."""
        found, i = [], first
        while i <= last:
            t = self.tokens[i]
            if t.kind == "op" and t.text in "([{" and i in self.match:
                i = self.match[i] + 1
                continue
            if t.text in texts and i not in self.angles:
                found.append(i)
            i += 1
        return found

    def has_call(self, first, last):
        return any(self.tokens[i].kind == "name" and self.tokens[i + 1].text == "("
                   and not self.tokens[i].text.startswith("S_IS")
                   or self.tokens[i].text in ("=", "++", "--")
                   for i in range(first, last + 1))

    # The ranges: conditions, and every expression inside brackets.
    def conditions(self):
        toks, found = self.tokens, []
        for i, t in enumerate(toks):
            if not self.inside[i]:
                continue
            if t.text in ("if", "while") and toks[i + 1].text == "(":
                found.append((i + 2, self.match[i + 1] - 1, self.body(self.match[i + 1])))
            elif t.text == "for" and toks[i + 1].text == "(":
                semis = self.top_level(i + 2, self.match[i + 1] - 1, {";"})
                if len(semis) == 2 and semis[1] > semis[0] + 1:
                    found.append((semis[0] + 1, semis[1] - 1, self.body(self.match[i + 1])))
            elif t.text == "bool" and toks[i + 1].kind == "name" and toks[i + 2].text == "=":
                end = self.statement_end(i + 3)
                found.append((i + 3, end - 1, None))
            elif t.text == "return":
                end = self.statement_end(i + 1)
                if (self.top_level(i + 1, end - 1, set(COMPARISONS) | {"&&", "||"})
                        and not self.top_level(i + 1, end - 1, {"?"})):
                    found.append((i + 1, end - 1, None))
            elif t.text == "?" :
                start = self.expression_start(i)
                found.append((start, i - 1, None))
        return found

    def body(self, close):
        """The line of the first statement after a condition's ), inside
        its braces or not."""
        k = close + 1
        if self.tokens[k].text == "{":
            k += 1
        return self.text.count("\n", 0, self.tokens[k].start) + 1

    def statement_end(self, i):
        while self.tokens[i].text != ";":
            i = self.match[i] + 1 if self.tokens[i].text in "([{" else i + 1
        return i

    def expression_start(self, i):
        """Where the operand of a ?: ends going back from it."""
        while True:
            j = i - 1
            t = self.tokens[j]
            if t.text in ")]" and j in self.match:
                i = self.match[j]
                continue
            if t.text in ("(", ",", "=", "return", ";", "{", "}", "?", ":") or t.kind == "op" and t.text == "[":
                return i
            i = j

    def expressions(self):
        """Every bracketed expression inside a function, and each condition."""
        ranges = [(first, last) for first, last, _ in self.conditions()]
        for i, t in enumerate(self.tokens):
            if self.inside[i] and t.text in ("(", "[") and i in self.match and self.match[i] > i + 1:
                for part in self.split(i + 1, self.match[i] - 1, ","):
                    ranges.append(part)
        return ranges

    def split(self, first, last, op):
        cuts = self.top_level(first, last, {op})
        bounds = [first - 1] + cuts + [last + 1]
        return [(bounds[k] + 1, bounds[k + 1] - 1) for k in range(len(bounds) - 1)]

    # The rules.
    def condition_rules(self):
        for first, last, body in self.conditions():
            # Made false, a condition changes a run only where its body ran.
            needs = None if body is None else (body,)
            if self.has_call(first, last):
                inner = self.span(first, last)
                self.add("condition true", first, last, f"({inner}) || true")
                self.add("condition false", first, last, f"({inner}) && false", needs)
            else:
                self.add("condition true", first, last, "true")
                self.add("condition false", first, last, "false", needs)

    def operand_rules(self):
        for first, last in set(self.expressions()):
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
            if not self.inside[i] or t.text not in COMPARISONS or i in self.angles:
                continue
            for other in COMPARISONS[t.text]:
                self.add("operator changed", i, i, other)

    def constant_rules(self):
        """A constant compared with, assigned, or a whole argument of a call."""
        toks = self.tokens
        for i, t in enumerate(toks):
            if not self.inside[i] or t.kind not in ("number", "char"):
                continue
            negative = toks[i - 1].text == "-" and toks[i - 2].kind == "op" and toks[i - 2].text not in ")]"
            first = i - 1 if negative else i
            before, after = toks[first - 1], toks[i + 1]
            compared = before.text in COMPARISONS or after.text in COMPARISONS
            argument = (before.text in ("(", ",") and after.text in (")", ",")
                        and self.is_call(self.enclosing(first)))
            assigned = before.text == "=" and after.text == ";"
            if not (compared or argument or assigned):
                continue
            for step in (1, -1):
                moved = moved_constant(t, -1 if negative else 1, step)
                if moved is not None:
                    self.add("constant moved", first, i, moved)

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

    def is_call(self, k):
        return k > 0 and self.tokens[k].text == "(" and self.tokens[k - 1].kind == "name" \
            and self.tokens[k - 1].text not in ("if", "while", "for", "switch", "return")

    def call_rules(self):
        toks = self.tokens
        for i, t in enumerate(toks):
            if (self.inside[i] and t.kind == "name" and FAILURE_CALLS.match(t.text)
                    and toks[i - 1].text in (";", "{", "}", ":") and toks[i + 1].text == "("
                    and toks[self.match[i + 1] + 1].text == ";"):
                # The same call stands in many places: its block's first
                # line tells them apart.
                opening = self.tokens[self.enclosing(i)].start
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
        if c in "'\\":
            return f"'\\{c}'"
        return f"'{c}'" if c.isprintable() else f"'\\x{value:02x}'"
    digits = text.rstrip("uUlL")
    suffix = text[len(digits):]
    if digits.lower().startswith("0x"):
        base, fmt = 16, "0x{:x}"
    elif digits.startswith("0") and len(digits) > 1:
        base, fmt = 8, "0{:o}"
    else:
        base, fmt = 10, "{}"
    value = sign * int(digits, base) + step
    if suffix and value < 0:
        return None
    return ("-" if value < 0 else "") + fmt.format(abs(value)) + suffix


# ---- mutants and their keys ---------------------------------------------------


def normal(line):
    """A line as it is shown: no comments, white space made single blanks."""
    kept = "".join(line[m.start():m.end()] if m.lastgroup not in ("comment",) else " "
                   for m in TOKEN.finditer(line))
    return " ".join(kept.split())


def abstract(lines, names=False):
    """The tokens of lines, null tests written one way; with names, the
    names of variables left out, so that a renamed local keeps its mutants'
    keys."""
    toks = tokenize("\n".join(lines))
    out = []
    for i, t in enumerate(toks):
        prev = toks[i - 1].text if i > 0 else ""
        after = toks[i + 1].text if i + 1 < len(toks) else ""
        if (names and t.kind == "name" and t.text not in KEYWORDS and after not in ("(", "::")
                and prev not in (".", "->", "::") and not t.text.isupper()):
            out.append("_")
        else:
            out.append(t.text)
    return " ".join(null_tests(out))


def null_tests(words):
    """p == nullptr written as !p, and p != nullptr as p."""
    out = []
    for i, w in enumerate(words):
        if w == "nullptr" and out and out[-1] in ("==", "!="):
            test = out.pop()
            if test == "==":
                k, depth = len(out), 0
                while k > 0 and (depth or out[k - 1] not in ("(", "&&", "||", ",", "?", ":", "=", "!")):
                    k -= 1
                    depth += {")": 1, "]": 1, "(": -1, "[": -1}.get(out[k], 0)
                out.insert(k, "!")
            continue
        out.append(w)
    return out


def keys(path, rule, *texts):
    """What tells a mutant from the others, ever less strictly: its text; its
    tokens with null tests written one way; those tokens but for the names
    of variables."""
    return [(path, rule) + tuple(tuple(t) for t in texts),
            (path, rule) + tuple(abstract(t) for t in texts),
            (path, rule) + tuple(abstract(t, names=True) for t in texts)]


class Mutant:
    def __init__(self, path, text, rule, start, end, replacement, needs, context):
        self.path, self.rule, self.start, self.end = path, rule, start, end
        self.replacement = replacement
        line_start = text.rfind("\n", 0, start) + 1
        line_end = text.find("\n", end)
        self.source = text[:start] + replacement + text[end:]
        self.line = text.count("\n", 0, start) + 1
        last = text.count("\n", 0, end) + 1
        self.needs = set(needs or range(self.line, last + 1))
        before = text[line_start:line_end].split("\n")
        after = (text[line_start:start] + replacement + text[end:line_end]).split("\n")
        self.before = [normal(x) for x in before]
        self.after = [x for x in (normal(x) for x in after) if x]
        self.context = [normal(context)] if context else []
        self.keys = keys(path, rule, self.context, self.before, self.after)
        self.name = f"{path}:{self.line}: {rule}"

    def entry(self):
        lines = [f"{self.path}: {self.rule}"] + [f"  @ {x}" for x in self.context]
        lines += [f"  - {x}" for x in self.before] + [f"  + {x}" for x in self.after]
        return "\n".join(lines)


def read_known(path):
    """The written-down mutants: their keys, each with its reason."""
    known, entry = {}, None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if not line.startswith(" "):
                file, _, rule = line.partition(": ")
                entry = {"file": file, "rule": rule, "context": [], "before": [], "after": [],
                         "reason": None, "line": number}
                known.setdefault("entries", []).append(entry)
            elif entry is None:
                sys.exit(f"mutants: {path}:{number}: an indented line before any entry")
            elif line.startswith("  @ "):
                entry["context"].append(line[4:])
            elif line.startswith("  - "):
                entry["before"].append(line[4:])
            elif line.startswith("  + "):
                entry["after"].append(line[4:])
            elif re.match(r"  (equivalent|unreachable): ", line):
                entry["reason"] = line.strip()
            else:
                sys.exit(f"mutants: {path}:{number}: not '  @ ', '  - ', '  + ', '  equivalent: ' "
                         f"or '  unreachable: ': {line}")
    entries = known.get("entries", [])
    for e in entries:
        if not e["before"] or not e["reason"]:
            sys.exit(f"mutants: {path}:{e['line']}: an entry needs its '-' lines and a reason")
        e["keys"] = keys(e["file"], e["rule"], *([normal(x) for x in e[k]]
                                                 for k in ("context", "before", "after")))
    return entries


# ---- the build ----------------------------------------------------------------


def run(command, **kwargs):
    """Runs a command that must succeed."""
    return subprocess.run(command, check=True, **kwargs)


class Build:
    """The tree built once: how each object is compiled and each library and
    program linked, as CMake does it."""

    def __init__(self, build):
        self.dir = build
        with open(os.path.join(build, "compile_commands.json")) as f:
            self.compiles = {object_of(e): e for e in json.load(f)}
        # Each target's link, by what it makes: the folder it runs in (CMake
        # runs link.txt in the target's build folder), its commands, and
        # what it reads.
        self.links = {}
        for top, _, files in os.walk(build):
            if "link.txt" in files and top.endswith(".dir") and "/_CMake" not in top:
                folder = os.path.dirname(os.path.dirname(top))
                with open(os.path.join(top, "link.txt")) as f:
                    commands = [shlex.split(x) for x in f.read().splitlines() if x.strip()]
                made = made_by(commands[0], folder)
                self.links[made] = (folder, commands)

    def objects_of(self, source):
        return [o for o, e in self.compiles.items()
                if os.path.realpath(e["file"]) == os.path.realpath(source)]

    def programs(self):
        return [t for t in self.links if not t.endswith(".a")]

    def inputs(self, target):
        folder, commands = self.links[target]
        return [os.path.normpath(os.path.join(folder, w)) for c in commands for w in c[1:]]


def object_of(entry):
    words = shlex.split(entry["command"])
    return os.path.normpath(os.path.join(entry["directory"], words[words.index("-o") + 1]))


def made_by(command, folder):
    """What a link command makes: the file after -o, or ar's archive."""
    k = command.index("-o") + 1 if "-o" in command else 2
    return os.path.normpath(os.path.join(folder, command[k]))


def compile_source(entry, text, out, flags=()):
    """Compiles text as entry's file, read from standard input so that the
    object names no path: the same code gives the same bytes."""
    kept, skip = [], False
    for w in shlex.split(entry["command"]):
        if skip:
            skip = False
        elif w in ("-o", "-c"):
            skip = True
        else:
            kept.append(w)
    r = subprocess.run(kept + list(flags) + ["-w", "-o", out, "-x", "c++", "-c", "-"], input=text.encode(),
                       cwd=entry["directory"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return r.returncode == 0, r.stderr.decode(errors="replace")


class NotBuilt(Exception):
    pass


class MutantBuild:
    """A variant of the build: its own objects of some source files, and its
    own libraries and programs that hold them, each made in out when a test
    first needs it; everything else is the build's own. sources maps each
    file to its text; flags are added to every compile and link."""

    def __init__(self, build, sources, out, flags=()):
        self.build, self.out, self.flags = build, out, list(flags)
        self.texts = {o: text for path, text in sources.items() for o in build.objects_of(path)}
        self.made = {}

    def get(self, target):
        """The variant's version of target, or None where target holds none
        of its files."""
        if target not in self.made:
            self.made[target] = self.make(target)
        return self.made[target]

    def make(self, target):
        mine = os.path.join(self.out, os.path.relpath(target, self.build.dir).replace("/", "_"))
        if target in self.texts:
            ok, err = compile_source(self.build.compiles[target], self.texts[target], mine, self.flags)
            if not ok:
                raise NotBuilt(first_error(err))
            return mine
        if target not in self.build.links:
            return None
        held = {i: self.get(i) for i in self.build.inputs(target) if i != target}
        held = {i: x for i, x in held.items() if x is not None}
        if not held:
            return None
        folder, commands = self.build.links[target]
        for k, c in enumerate(commands):
            words = [c[0]] + (self.flags if k == 0 and "-o" in c else [])
            for w in c[1:]:
                p = os.path.normpath(os.path.join(folder, w))
                words.append(mine if p == target else held.get(p, w))
            run(words, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return mine


# ---- running the tests --------------------------------------------------------


def taken(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        pass
    try:
        grp.getgrgid(uid)
        return True
    except KeyError:
        return False


class Sandbox:
    """Who runs the tests: this user, or as root a throwaway user without
    capabilities, and bubblewrap for the tests that need root."""

    def __init__(self):
        self.root = os.geteuid() == 0
        self.tester = None
        if self.root:
            if shutil.which("setpriv") is None:
                fail("setpriv is not installed (util-linux): it runs the mutants without root's rights")
            # Picked at random: another run of the stage on the machine has its own.
            self.tester = next(uid for uid in random.sample(range(60000, 65000), 5000)
                               if not taken(uid))
            if subprocess.run(self.as_tester(["true"])).returncode != 0:
                fail(f"setpriv cannot run the tests as user {self.tester} here")

    def as_tester(self, command):
        return ["setpriv", f"--reuid={self.tester}", f"--regid={self.tester}", "--clear-groups",
                "--inh-caps=-all", "--bounding-set=-all", "--no-new-privs"] + command

    @staticmethod
    def as_root(folders, command):
        # Every file system read-only but the case's folder; a /dev of its own
        # with the usual devices and the loop devices.
        devices = []
        for d in ["/dev/loop-control"] + sorted(x for x in os.listdir("/dev") if re.match(r"loop\d+$", x)):
            d = d if d.startswith("/") else "/dev/" + d
            if os.path.exists(d):
                devices += ["--dev-bind", d, d]
        return (["bwrap", "--ro-bind", "/", "/", "--dev", "/dev"] + devices
                + [w for f in folders for w in ("--dev-bind", f, f)]
                + ["--chdir", folders[0], "--cap-add", "ALL", "--die-with-parent", "--"] + command)


# A file written by a mutant that never stops is cut here, and no test needs
# a bigger one.
FILE_SIZE_LIMIT = 1 << 28


def limit_files():
    """For the stage and everything it starts: the tests, and the mutants."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class Unit:
    """One run of a test program: a GoogleTest suite, or a streams case."""

    def __init__(self, kind, program, name):
        self.kind, self.program, self.name = kind, program, name
        self.seconds, self.needs_root, self.covered = 0.0, False, {}
        self.label = name if kind == "gtest" else f"streams_{name}"


class Runner:
    def __init__(self, scratch, copy, sandbox):
        self.scratch, self.copy, self.sandbox = scratch, copy, sandbox
        self.count = itertools.count()

    def run(self, unit, binary, programs, limit, coverage=None):
        """Runs unit against binary; returns (verdict, log, seconds): verdict
        is None when it passed, 'skip' when it skipped, else what failed.
        With coverage (the folder of a coverage build, where the runs leave
        their counts, and its objects' sources by name), the lines each
        source ran go to unit.covered."""
        folder = os.path.join(self.scratch, "runs", str(next(self.count)))
        os.makedirs(os.path.join(folder, "tmp"))
        if unit.kind == "gtest":
            command = [programs.get(unit.program, unit.program), f"--gtest_filter={unit.name}"]
        else:
            command = ["bash", os.path.join(self.copy, "tests/streams/streams.sh"), unit.name, binary]
        if unit.needs_root:
            command = self.sandbox.as_root([folder] + ([coverage[0]] if coverage else []), command)
        elif self.sandbox.tester is not None:
            for top, dirs, files in os.walk(folder):
                for x in [top] + [os.path.join(top, d) for d in dirs]:
                    os.chown(x, self.sandbox.tester, self.sandbox.tester)
            command = self.sandbox.as_tester(command)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "HOME": folder,
               "TMPDIR": os.path.join(folder, "tmp"), "FACTSGEN_BINARY": binary,
               "FACTSGEN_EMULATOR": ""}
        begun = time.monotonic()
        # In a session of its own, so that a test that outlasts its limit
        # is ended with everything it started.
        with subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              start_new_session=True) as child:
            try:
                out, _ = child.communicate(timeout=limit)
                status = child.returncode
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                out, _ = child.communicate()
                status = 124
        log = out.decode(errors="replace")
        if coverage is not None:
            unit.covered = covered_lines(*coverage)
        shutil.rmtree(folder, ignore_errors=True)
        seconds = time.monotonic() - begun
        if status == 77 or (status == 0 and "[  SKIPPED ]" in log):
            return "skip", log, seconds
        if status == 0:
            return None, log, seconds
        if status == 124:
            return f"{unit.label} (timed out)", log, seconds
        if status in (125, 126, 127):
            return f"!{unit.label} could not be run (exit status {status})", log, seconds
        failed = re.findall(r"^\[  FAILED  \] ([^\s,]+[./][^\s,]+)", log, re.M)
        return (" ".join(sorted(set(failed))) if failed else unit.label), log, seconds


def covered_lines(folder, sources):
    """{source: the lines that ran} from the counts runs left in folder, the
    coverage build's, and the source of each of its objects by name; the
    counts are taken away."""
    covered = {path: set() for path in sources.values()}
    for name in os.listdir(folder):
        stem = name[:-len(".gcda")]
        if not name.endswith(".gcda") or stem not in sources:
            continue
        report = run(["gcov", "--json-format", "--stdout", name], cwd=folder, stdout=subprocess.PIPE,
                     stderr=subprocess.DEVNULL).stdout
        os.unlink(os.path.join(folder, name))
        for f in json.loads(report)["files"]:
            covered[sources[stem]].update(x["line_number"] for x in f["lines"] if x["count"] > 0)
    return covered


def fail(message):
    print(f"mutants: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    os.umask(0o022)
    limit_files()
    started = time.monotonic()

    def since():
        return f"{time.monotonic() - started:.0f} s so far"

    mutants = []
    for path in SOURCES:
        with open(path, encoding="utf-8") as f:
            mutants += Scanner(path, f.read()).all_mutants()
    if sys.argv[1:] == ["--list"]:
        for m in mutants:
            print(m.entry() + "\n")
        return
    if sys.argv[1:]:
        fail("usage: python3 .ci/mutants.py [--list]")

    # The list must fit the code before anything is built.
    known = read_known(KNOWN)
    # An entry stands for the one mutant of its text, the first of its keys
    # that only one mutant has: a refactor of the lines keeps it.
    by_key = {}
    for m in mutants:
        for k in m.keys:
            by_key.setdefault(k, []).append(m)
    reasons, stale, ambiguous = {}, [], []
    for e in known:
        found = []
        for k in e["keys"]:
            found = by_key.get(k, [])
            if len(found) == 1:
                break
        if len(found) == 1:
            reasons[found[0]] = e["reason"]
        elif not found:
            stale.append(e)
            print(f"FAILED {KNOWN}:{e['line']}: stale: the rules make no such mutant of {e['file']}:")
            print("\n".join(f"  - {x}" for x in e["before"]) + "\n"
                  + "\n".join(f"  + {x}" for x in e["after"]))
        else:
            ambiguous.append(e)
            print(f"FAILED {KNOWN}:{e['line']}: it stands for {len(found)} mutants: "
                  + ", ".join(m.name for m in found))
    if stale or ambiguous:
        fail(f"{len(stale)} written-down mutants are stale, {len(ambiguous)} ambiguous: "
             f"change {KNOWN} with the code")
    run_all = os.environ.get("FACTSGEN_MUTANTS_ALL") == "1"
    jobs = int(os.environ.get("FACTSGEN_MUTANT_JOBS", 3 * len(os.sched_getaffinity(0))))

    scratch = tempfile.mkdtemp()
    try:
        os.chmod(scratch, 0o755)
        return stage(mutants, reasons, run_all, jobs, scratch, since)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def copy_tree(copy):
    """The tree as git sees it, uncommitted changes too: the stage builds
    there, never here."""
    files = run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                stdout=subprocess.PIPE).stdout.decode().split("\0")
    for name in filter(None, files):
        if os.path.isfile(name):
            os.makedirs(os.path.join(copy, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(name, os.path.join(copy, name))


def list_units(programs, copy):
    """Each test of each GoogleTest program, each streams case."""
    units = []
    for p in programs:
        listing = run([p, "--gtest_list_tests"], stdout=subprocess.PIPE).stdout.decode()
        suite = None
        for line in listing.splitlines():
            if re.match(r"\S+\.$", line):
                suite = line
            elif suite and re.match(r"  \S", line):
                units.append(Unit("gtest", p, suite + line.split()[0]))
    cases = run(["bash", os.path.join(copy, "tests/streams/streams.sh"), "--list"],
                stdout=subprocess.PIPE).stdout.decode().split()
    if not cases:
        fail("streams.sh lists no cases")
    return units + [Unit("streams", "streams", c) for c in cases]


def stage(mutants, reasons, run_all, jobs, scratch, since):
    copy = os.path.join(scratch, "source")
    build = os.path.join(copy, "build-mutants")
    copy_tree(copy)
    sandbox = Sandbox()
    runner = Runner(scratch, copy, sandbox)

    print(f"== cmake --preset mutants: the tool and the tests, in {build}", flush=True)
    run(["cmake", "--preset", "mutants"], cwd=copy, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j", str(len(os.sched_getaffinity(0)))], stdout=subprocess.DEVNULL)
    b = Build(build)

    tool = os.path.join(build, "factsgen")
    programs = sorted(p for p in b.programs() if p != tool)
    units = list_units(programs, copy)
    runner_library = os.path.join(build, "tests", "libtool_runner.a")
    runs_tool = {p for p in programs if runner_library in b.inputs(p)}

    # The tests against the tool as it stands, built for coverage: each must
    # pass, or a mutant would look caught by a failure of its own; each says
    # which lines it runs, where alone a mutant can make a difference. A test
    # that skips as the throwaway user runs as root instead.
    print(f"== the {len(units)} tests against the tool as it stands, for coverage ({since()})",
          flush=True)
    texts = {}
    for path in SOURCES:
        with open(path, encoding="utf-8") as f:
            texts[os.path.join(copy, path)] = f.read()
    # The runs leave their counts beside the objects, in the folder they are
    # built in: a test at a time in each coverage build, so that each says
    # what it ran.
    free = queue.Queue()
    for k in range(len(os.sched_getaffinity(0))):
        folder = os.path.join(scratch, "coverage", str(k))
        os.makedirs(folder)
        traced = MutantBuild(b, texts, folder, ["-O0", "--coverage"])
        made = {p: traced.get(p) or p for p in programs + [tool]}
        sources = {os.path.basename(traced.get(o))[:-len(".o")]: os.path.relpath(b.compiles[o]["file"], copy)
                   for o in traced.texts}
        if sandbox.tester is not None:
            os.chown(folder, sandbox.tester, sandbox.tester)
        free.put((folder, made, sources))

    def baseline(u):
        folder, made, sources = free.get()
        try:
            return runner.run(u, made[tool], made, 600, (folder, sources))
        finally:
            free.put((folder, made, sources))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        first = list(pool.map(baseline, units))
    again = [u for u, r in zip(units, first) if r[0] == "skip" and sandbox.root]
    for u in again:
        u.needs_root = True
    if again and shutil.which("bwrap") is None:
        fail("bubblewrap is not installed: the tests that need root run as root in its sandbox")
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        second = dict(zip(again, pool.map(baseline, again)))
    if again:
        print("as root, in a sandbox of bubblewrap: " + " ".join(u.label for u in again))
    baseline_failed = False
    skipped = []
    for u, r in zip(units, first):
        verdict, log, seconds = second.get(u, r)
        u.seconds = seconds
        if verdict == "skip":
            skipped.append(u)
            last = [x for x in log.splitlines() if x.strip()]
            print(f"note: {u.label} skips here, so it catches nothing: {last[-1] if last else ''}")
        elif verdict is not None:
            print(log)
            baseline_failed = True
    if baseline_failed:
        fail("the tool as it stands fails the tests above")
    units.sort(key=lambda u: u.seconds)

    # Each file's object as it stands, compiled as its mutants are.
    objects = {}
    for path in SOURCES:
        found = b.objects_of(os.path.join(copy, path))
        if not found:
            fail(f"the build compiles no {path}")
        original = os.path.join(scratch, "original-" + os.path.basename(found[0]))
        with open(path, encoding="utf-8") as f:
            ok, err = compile_source(b.compiles[found[0]], f.read(), original, ["-O0"])
        if not ok:
            fail(f"{path} as it stands does not build: {err}")
        objects[path] = (found[0], original)

    to_run = [m for m in mutants if run_all or m not in reasons]
    print(f"== {len(to_run)} mutants, {jobs} at a time ({since()})", flush=True)

    # The tests in the order to try them: by how often each caught the
    # file's mutants it ran against so far, for the time it takes; at first
    # the quickest.
    catches, tries, lock = {}, {}, threading.Lock()

    def likeliest(path):
        with lock:
            return sorted(units, key=lambda u: -(catches.get((path, u), 0) + 0.1)
                          / (tries.get((path, u), 0) + 1) / (u.seconds + 0.01))

    # The tests that run the lines where a mutant makes a difference: the
    # others cannot catch it. Where none does (code that runs as it is
    # compiled, such as a constexpr function), every test is tried.
    seen_by = {m: {u for u in units if u.covered.get(m.path, set()) & m.needs} for m in mutants}

    def try_mutant(numbered):
        number, m = numbered
        out = os.path.join(scratch, "mutants", str(number))
        os.makedirs(out)
        mine = MutantBuild(b, {os.path.join(copy, m.path): m.source}, out, ["-O0"])
        try:
            # Built to the same object as the file as it stands: nothing to run.
            built, original = objects[m.path]
            if filecmp(mine.get(built), original):
                return m, "same", None
            binary = mine.get(tool) or tool
            missed = []
            for u in likeliest(m.path):
                if u in skipped:
                    missed.append(u.label)
                    continue
                if seen_by[m] and u not in seen_by[m]:
                    continue
                if u.kind == "gtest" and u.program not in runs_tool and mine.get(u.program) is None:
                    continue
                programs = {u.program: mine.get(u.program) or u.program} if u.kind == "gtest" else {}
                verdict, _, _ = runner.run(u, binary, programs, max(2, 10 * u.seconds))
                with lock:
                    tries[m.path, u] = tries.get((m.path, u), 0) + 1
                if verdict is not None and verdict != "skip":
                    with lock:
                        catches[m.path, u] = catches.get((m.path, u), 0) + 1
                    return m, "caught", verdict
            return m, "missed", missed
        except NotBuilt as e:
            return m, "compiler", f"the compiler: {e}"
        finally:
            shutil.rmtree(out, ignore_errors=True)

    results = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for r in pool.map(try_mutant, enumerate(to_run)):
            results.append(r)

    print(f"== results ({since()})")
    failed = report(results, mutants, reasons, run_all, sandbox.root)
    failed += touched(sandbox, scratch)
    print(f"{failed} failed ({since()})")
    return 1 if failed else 0


def report(results, mutants, reasons, run_all, root):
    """Says what became of each mutant, and for each file how many ran, were
    caught and were skipped; returns how many failed."""
    counts = {p: {"ran": 0, "caught": 0, "skipped": 0} for p in SOURCES}
    failed = 0
    for m, what, detail in results:
        c = counts[m.path]
        if what == "same":
            c["skipped"] += 1
            print(f"skipped {m.name}: builds to the object as it stands")
            continue
        c["ran"] += 1
        if m in reasons:
            if what == "caught":
                print(f"caught {m.name}, written down as {reasons[m]}: now {detail}; take it out of {KNOWN}")
                failed += 1
            else:
                c["skipped"] += 1
                c["ran"] -= 1
            continue
        if what == "caught" and not detail.startswith("!"):
            c["caught"] += 1
            print(f"caught {m.name}: {detail}")
        elif what == "compiler":
            c["caught"] += 1
            print(f"caught {m.name}: {detail}")
        elif what == "missed" and detail and not root:
            c["skipped"] += 1
            print(f"not decided here {m.name}: caught by no test that runs here; skipped: {' '.join(detail)}")
        else:
            failed += 1
            print(f"FAILED {m.name}: no test catches it{': ' + detail if what == 'caught' else ''}")
            print(m.entry())
    for m in mutants:
        if m in reasons and not run_all:
            counts[m.path]["skipped"] += 1
            print(f"not run, {reasons[m]}: {m.name}")

    print(f"{'file':32} {'ran':>5} {'caught':>7} {'skipped':>8}")
    for p in SOURCES:
        c = counts[p]
        print(f"{p:32} {c['ran']:5} {c['caught']:7} {c['skipped']:8}")
    return failed


def touched(sandbox, scratch):
    """How many things outside the mutants' own folders were touched."""
    failed = 0
    if not stat.S_ISCHR(os.stat("/dev/null").st_mode):
        print("mutants: /dev/null is no longer a device", file=sys.stderr)
        failed += 1
    if sandbox.tester is not None:
        strays = subprocess.run(["find", "/tmp", "/var/tmp", "/dev/shm", "-xdev", "-uid", str(sandbox.tester),
                                 "-not", "-path", scratch + "/*"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL).stdout.decode().split()
        if strays:
            print(f"mutants: files written outside the mutants' folders: {' '.join(strays[:5])}", file=sys.stderr)
            failed += 1

    return failed


def filecmp(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def first_error(err):
    lines = [x for x in err.splitlines() if "error" in x]
    return lines[0] if lines else err.strip()[:200]


if __name__ == "__main__":
    sys.exit(main())
