#!/usr/bin/env python3
"""The native side writes and reads the same bytes whatever the process's locale (GTK takes the
desktop's, and under tr_TR.UTF-8 the C library writes "%.2f" as "303,60" and upper-cases "i" to
"i"). This check fails, naming file and line, on what would follow the locale in the C and C++
files of src/ and tools/:

- a printf conversion of a floating value (%f %F %e %E %g %G %a %A, with any flags, width,
  precision and length) in a string literal, adjacent literals taken together as the compiler
  joins them: formats are looked for in the literals, wherever they are passed;
- strtod, strtof, strtold, atof, std::stod, std::stof, std::stold;
- the <cctype> and <cwctype> case and class functions (tolower, isalpha, iswspace, ...);
- std::locale::global and imbue.

Numbers go through util/decimal_text.h, the one formatter, which is not checked; ASCII words
through util/ascii.h. Files in a folder named third_party are someone else's and are not
checked. Usage: check_locale_free.py [ROOT] (default: the tree this script is in).
"""

import pathlib
import re
import sys

SOURCES = ("src", "tools")
SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}
FORMATTER = {"src/util/decimal_text.h", "src/util/decimal_text.cpp"}

# Literals that hold a "%" conversion but are no format, each with why; the literal must match
# whole, so any change to it is checked again.
NOT_FORMATS = {
    ("src/hardware/printer_service.cpp", " !%-3EGJKMRTUVadertu{"):
        "the letters of the ESC/POS commands that take one parameter byte, looked up one by one",
}

CONVERSION = re.compile(r"%(?:[-+ #0']*)(?:\*|\d+)?(?:\.(?:\*|\d*))?(?:hh|h|ll|l|L|q|j|z|Z|t)?([fFeEgGaA])")
CCTYPE = (
    "isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper isxdigit "
    "tolower toupper iswalnum iswalpha iswblank iswcntrl iswdigit iswgraph iswlower iswprint iswpunct "
    "iswspace iswupper iswxdigit iswctype towlower towupper towctrans"
).split()
PARSERS = "strtod strtof strtold atof stod stof stold".split()
BANNED_NAMES = {name: "the <cctype> function " + name + " follows the locale; use util/ascii.h" for name in CCTYPE}
BANNED_NAMES.update({name: name + " reads numbers in the locale's form" for name in PARSERS})
BANNED_NAMES["imbue"] = "imbue gives a stream a locale"

LITERAL_PREFIX = re.compile(r"(?:u8|u|U|L)?R?$")
IDENT_START = re.compile(r"[A-Za-z_]")
IDENT = re.compile(r"[A-Za-z_0-9]*")
PP_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][-+]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*")
RAW_OPEN = re.compile(r'R"([^()\\ \t\n]{0,16})\(')


class Source:
    """A C or C++ file read into its tokens of interest: string literals (with the line each
    starts on and whether only blanks and comments lie between it and the one before) and
    identifiers (with their line and what precedes them)."""

    def __init__(self, text):
        self.text = text
        self.literals = []  # (value, line, joined_to_previous)
        self.names = []  # (name, line, text before it on the line, stripped)
        self._scan()

    def _line(self, at):
        return self.text.count("\n", 0, at) + 1

    def _scan(self):
        t, i, n = self.text, 0, len(self.text)
        after_literal = False  # the last token was a string literal
        while i < n:
            c = t[i]
            if t.startswith("//", i):
                j = t.find("\n", i)
                i = n if j < 0 else j
                continue
            if t.startswith("/*", i):
                j = t.find("*/", i + 2)
                i = n if j < 0 else j + 2
                continue
            if c.isspace():
                i += 1
                continue
            if IDENT_START.match(c):
                m = IDENT.match(t, i + 1)
                word = t[i:m.end()]
                j = m.end()
                if j < n and t[j] in "\"'" and LITERAL_PREFIX.fullmatch(word):
                    i = self._literal(i, j, word, after_literal)
                    after_literal = t[j] == '"'
                    continue
                line_start = t.rfind("\n", 0, i) + 1
                self.names.append((word, self._line(i), t[line_start:i].strip()))
                i = j
                after_literal = False
                continue
            if c.isdigit() or (c == "." and i + 1 < n and t[i + 1].isdigit()):
                i = PP_NUMBER.match(t, i).end()
                after_literal = False
                continue
            if c in "\"'":
                i = self._literal(i, i, "", after_literal)
                after_literal = c == '"'
                continue
            after_literal = False
            i += 1

    def _literal(self, start, quote, prefix, after_literal):
        t = self.text
        if prefix.endswith("R") and t[quote] == '"':
            m = RAW_OPEN.match(t, quote - 1)
            if m:
                end_mark = ")" + m.group(1) + '"'
                body_start = m.end()
                j = t.find(end_mark, body_start)
                j = len(t) if j < 0 else j
                self.literals.append((t[body_start:j], self._line(start), after_literal))
                return j + len(end_mark)
        q = t[quote]
        j = quote + 1
        while j < len(t) and t[j] != q and t[j] != "\n":
            j += 2 if t[j] == "\\" else 1
        if q == '"':
            self.literals.append((t[quote + 1:j], self._line(start), after_literal))
        return j + 1


def problems(rel, text):
    src = Source(text)
    # Adjacent literals make one text: a conversion may be split between them.
    joined = []
    for value, line, glued in src.literals:
        if glued and joined:
            joined[-1].append((value, line))
        else:
            joined.append([(value, line)])
    for pieces in joined:
        whole = "".join(v for v, _ in pieces)
        if len(pieces) == 1 and (rel, whole) in NOT_FORMATS:
            continue
        at = 0
        while True:
            k = whole.find("%", at)
            if k < 0:
                break
            if whole.startswith("%%", k):
                at = k + 2
                continue
            m = CONVERSION.match(whole, k)
            if m:
                offset, line = 0, pieces[0][1]
                for value, piece_line in pieces:
                    if k < offset + len(value):
                        line = piece_line
                        break
                    offset += len(value)
                yield line, f'"{m.group(0)}" in a string literal writes a floating value in the locale\'s form'
                at = m.end()
            else:
                at = k + 1
    for name, line, before in src.names:
        if before.endswith((".", "->")) and name != "imbue":
            continue  # a member of our own
        if name in BANNED_NAMES:
            yield line, BANNED_NAMES[name]
        elif name == "global" and re.search(r"\blocale\s*::\s*$", before):
            yield line, "std::locale::global sets the process's locale"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = []
    for folder in SOURCES:
        for path in sorted((root / folder).rglob("*")):
            rel = path.relative_to(root).as_posix()
            if path.suffix not in SUFFIXES or not path.is_file() or rel in FORMATTER:
                continue
            if "third_party" in path.relative_to(root).parts:
                continue
            for line, why in sorted(problems(rel, path.read_text(encoding="utf-8", errors="replace"))):
                found.append(f"{rel}:{line}: {why}")
    for f in found:
        print(f, file=sys.stderr)
    if found:
        print(f"locale-check: {len(found)} locale-dependent use(s); numbers go through util/decimal_text.h, "
              "ASCII words through util/ascii.h", file=sys.stderr)
        return 1
    print("locale-check: the native side follows no locale.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
