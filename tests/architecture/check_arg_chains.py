#!/usr/bin/env python3
"""Fails on a chained QString::arg in src/.

`QString::arg` replaces the lowest-numbered place marker still in the text, so in
`tr("%1 %2").arg(name).arg(n)` a name holding "%1" or "%2" is itself replaced by the second
call: the message no longer says what was there. One call with every argument
(`.arg(name, QString::number(n))`) reads the markers once, from the format alone.

The scan skips comments and string and character literals, so neither hides a chain nor
makes one. `--self-test` runs it over a few fixtures, each a fault it must find or a form it
must let pass.
"""
import argparse
import pathlib
import sys


def code_only(text):
    """The text with comments and literals blanked, positions kept."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            d = text.find("(", i + 2)
            delim = text[i + 2:d]
            end = text.find(")" + delim + '"', d)
            end = n if end < 0 else end + len(delim) + 2
            for k in range(i + 1, end):
                if out[k] != "\n":
                    out[k] = " "
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def chains(text):
    """Line numbers where an .arg( call is applied to the result of another."""
    code = code_only(text)
    found = []
    i = 0
    while True:
        i = code.find(".arg(", i)
        if i < 0:
            return found
        # Walk back over blanks to what the call is applied to.
        j = i - 1
        while j >= 0 and code[j].isspace():
            j -= 1
        if j >= 0 and code[j] == ")":
            depth = 0
            k = j
            while k >= 0:
                if code[k] == ")":
                    depth += 1
                elif code[k] == "(":
                    depth -= 1
                    if depth == 0:
                        break
                k -= 1
            if code[max(0, k - 4):k] == ".arg":
                found.append(code.count("\n", 0, i) + 1)
        i += 5


def scan(root):
    faults = []
    for path in sorted(pathlib.Path(root, "src").rglob("*")):
        if path.suffix not in (".cpp", ".h", ".in"):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for line in chains(text):
            faults.append(f"{path.relative_to(root)}:{line}: chained .arg(): pass every "
                          "argument to one call")
    return faults


FIXTURES = [
    ('QStringLiteral("%1 %2").arg(name).arg(n);', 1),
    ('QStringLiteral("%1 %2")\n    .arg(name)\n    .arg(QString::number(n));', 1),
    ('tr("%1").arg(f(x).arg(y));', 0),  # an inner text's own call, not a chain
    ('QStringLiteral("%1 %2").arg(name, QString::number(n));', 0),
    ('// .arg(a).arg(b) in a comment\nx = 1;', 0),
    ('s = ".arg(a).arg(b)";', 0),
    ('QStringLiteral("%1").arg(a) /* note */ .arg(b);', 1),
    ('QStringLiteral("%1%2").arg(g(a, b)).arg(c);', 1),
]


def self_test():
    bad = []
    for text, expected in FIXTURES:
        got = len(chains(text))
        if got != expected:
            bad.append(f"fixture {text!r}: {got} chains found, {expected} expected")
    return bad


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    faults = self_test() if args.self_test else scan(args.root)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
