#!/usr/bin/env python3
"""Lists inner identifiers that carry the outside interface's spellings.

The routes, JSON members, tables, columns and config keys keep their stored
spellings (inspact-, pagger, Assgin, Catagory, MAERCHENT), but only as string
literals at the boundary; every identifier of the code is plain English. This
reads the C++ sources, skips string literals and comments, and prints each
identifier that still has one of those spellings. Exit status 1 when any.

    tools/check_names.py [files...]   (default: the tracked sources)
"""
import re
import subprocess
import sys

OUTSIDE = re.compile(r"inspact|pagger|assgin|catagor|maerchent", re.I)
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
RAW = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')


def code_parts(src):
    """Yields (offset, text) of the source outside literals and comments."""
    i, n, start = 0, len(src), 0
    while i < n:
        c = src[i]
        end = None
        if src.startswith("//", i):
            end = src.find("\n", i)
            end = n if end < 0 else end
        elif src.startswith("/*", i):
            end = src.find("*/", i + 2)
            end = n if end < 0 else end + 2
        else:
            m = RAW.match(src, i)
            if m and (i == 0 or not (src[i - 1].isalnum() or src[i - 1] == "_")):
                close = src.find(")" + m.group(1) + '"', m.end())
                end = n if close < 0 else close + len(m.group(1)) + 2
            elif c == '"' or (c == "'" and not (i > 0 and src[i - 1].isalnum())):
                j = i + 1
                while j < n and src[j] != c:
                    j += 2 if src[j] == "\\" else 1
                end = j + 1
        if end is None:
            i += 1
            continue
        yield start, src[start:i]
        i = start = end
    yield start, src[start:]


def main(argv):
    files = argv[1:] or subprocess.check_output(
        ["git", "ls-files", "*.cpp", "*.h"], text=True).split()
    found = 0
    for path in files:
        src = open(path, encoding="utf-8").read()
        for offset, text in code_parts(src):
            for m in IDENT.finditer(text):
                if OUTSIDE.search(m.group(0)):
                    line = src.count("\n", 0, offset + m.start()) + 1
                    print(f"{path}:{line}: {m.group(0)}")
                    found += 1
    if found:
        print(f"{found} inner names with an outside spelling: spell them in plain English "
              "(the outside name stays only as a string at the boundary)", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
