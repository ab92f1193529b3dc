#!/usr/bin/env python3
"""Finds temporaries that GCC 12 destroys twice inside a co_await expression.

GCC 12 runs the destructor of an aggregate temporary (a lambda closure, a
brace-initialised struct) that is created inside the full expression of a
co_await twice: a closure that captures a std::string by value ends in a
double free. Such a value must be given a name before the co_await.

Flags, inside each co_await expression: a lambda whose capture list takes
anything by value (everything but "&", "&name" and "this"), and a
brace-initialised temporary written as Name{...}.
Usage: co_await_docasne.py FOLDER...   (exit 1 when anything is found)
"""
import pathlib
import re
import sys

PRIPONY = {".cpp", ".hpp", ".h", ".cc"}


def bez_komentarov_a_textov(text: str) -> str:
    """Blanks out comments, string and character literals, keeping offsets."""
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
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                i += 1
                continue
            koniec = ")" + m.group(1) + '"'
            j = text.find(koniec, i + m.end())
            j = n if j < 0 else j + len(koniec)
            for k in range(i + 1, j - 1):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):  # digit separator 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def vyraz(text: str, start: int) -> str:
    """The co_await expression from `start` to its end."""
    hlbka = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "([{":
            hlbka += 1
        elif c in ")]}":
            if hlbka == 0:
                break
            hlbka -= 1
        elif c == ";" and hlbka == 0:
            break
        i += 1
    return text[start:i]


LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?:\(|\{|mutable\b|->)")
AGREGAT = re.compile(r"(?<![\w\]\)])([A-Za-z_][\w:]*(?:<[^;{}()]*?>)?)\{")
NIE_TYPY = {"return", "co_return", "co_await", "else", "do", "try"}


def hodnotou(zachytenie: str) -> bool:
    for polozka in (p.strip() for p in zachytenie.split(",")):
        if not polozka or polozka == "&" or polozka == "this" or polozka == "*this":
            if polozka == "*this":
                return True
            continue
        if polozka.startswith("&") and "=" not in polozka:
            continue
        return True
    return False


def skontroluj(cesta: pathlib.Path) -> list[str]:
    povodny = cesta.read_text(encoding="utf-8", errors="replace")
    text = bez_komentarov_a_textov(povodny)
    nalezy = []
    for m in re.finditer(r"\bco_await\b", text):
        v = vyraz(text, m.end())
        riadok = text.count("\n", 0, m.start()) + 1
        for lm in LAMBDA.finditer(v):
            if hodnotou(lm.group(1)):
                nalezy.append(f"{cesta}:{riadok}: lambda capturing by value inside co_await: [{lm.group(1).strip()}]")
        for am in AGREGAT.finditer(v):
            meno = am.group(1)
            if meno in NIE_TYPY:
                continue
            nalezy.append(f"{cesta}:{riadok}: brace-initialised temporary inside co_await: {meno}{{")
    return nalezy


def main() -> int:
    nalezy = []
    for koren in sys.argv[1:]:
        for p in sorted(pathlib.Path(koren).rglob("*")):
            if p.suffix in PRIPONY and "node_modules" not in p.parts:
                nalezy.extend(skontroluj(p))
    for n in nalezy:
        print(n)
    if nalezy:
        print(f"{len(nalezy)} temporaries inside co_await: give each a name before the co_await (GCC 12 destroys them twice)")
        return 1
    print("no temporaries inside co_await")
    return 0


if __name__ == "__main__":
    sys.exit(main())
