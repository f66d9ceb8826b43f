#!/usr/bin/env python3
"""Counts the words of the names in the code, to redo docs/glossary.md.

Reads the C++ of tool/ and editor/ and the page's scripts (editor/page/*.js), leaves out
comments, string literals and #include lines, splits every identifier into words at "_" and at
camelCase humps ("rigaNonRiconosciuta" gives riga, non, riconosciuta; "kTxCount" k, tx, count),
and counts each word once per use of a name. tools/name_words.txt sorts the words met into
Italian and other ones; the script prints the most frequent Italian words as the glossary's
table (with the English the glossary already gives, "?" for a word it lacks), the share of
the uses of Italian words they cover, and the words the list does not sort yet:

    python3 tools/name_words.py [--top 200]
"""
import argparse
import collections
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
WORDS = ROOT / "tools" / "name_words.txt"
GLOSSARY = ROOT / "docs" / "glossary.md"

NAME = re.compile(r"[0-9][A-Za-z0-9_]*|[A-Za-z_][A-Za-z0-9_]*")  # numbers are skipped whole
HUMP = re.compile(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+")
INCLUDE = re.compile(r"^\s*#\s*include.*$", re.M)


def sources():
    files = [p for d in ("tool", "editor") for p in (ROOT / d).rglob("*") if p.suffix in (".cpp", ".h")]
    files += (ROOT / "editor" / "page").glob("*.js")
    return sorted(files)


def code_only(text, js):
    """The text with comments and string literals blanked; a template literal's ${...} kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif text[i] in "\"'" or (js and text[i] == "`"):
            quote, i = text[i], i + 1
            while i < n and text[i] != quote:
                if text[i] == "\\":
                    i += 1
                elif quote == "`" and text.startswith("${", i):
                    end = text.find("}", i)
                    end = n if end < 0 else end
                    out.append(" " + text[i + 2:end] + " ")
                    i = end
                i += 1
            i += 1
            out.append(" ")
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def count_words():
    counts = collections.Counter()
    for path in sources():
        text = code_only(INCLUDE.sub("", path.read_text(encoding="utf-8")), path.suffix == ".js")
        for name in NAME.findall(text):
            if name[0].isdigit():
                continue
            for part in name.split("_"):
                counts.update(w.lower() for w in HUMP.findall(part))
    return counts


def read_sorted_words():
    italian, other = set(), set()
    for line in WORDS.read_text(encoding="utf-8").splitlines():
        label, _, words = line.partition(":")
        if label == "italian":
            italian.update(words.split())
        elif label == "other":
            other.update(words.split())
    return italian, other


def glossary_english():
    english = {}
    if GLOSSARY.exists():
        for line in GLOSSARY.read_text(encoding="utf-8").splitlines():
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if line.startswith("|") and len(cells) == 3 and cells[0].isalpha() and cells[0].islower():
                english[cells[0]] = cells[1]
    return english


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--top", type=int, default=200, help="how many Italian words to table")
    top = parser.parse_args().top
    counts = count_words()
    italian, other = read_sorted_words()
    english = glossary_english()
    found = sorted(((c, w) for w, c in counts.items() if w in italian), key=lambda cw: (-cw[0], cw[1]))
    total = sum(c for c, _ in found)
    covered = sum(c for c, _ in found[:top])
    print(f"{total} uses of {len(found)} Italian words in names; the {top} most frequent cover "
          f"{covered} ({100 * covered / max(total, 1):.1f} %).\n")
    print("| Italian | English | uses |\n|---|---|---|")
    for c, w in found[:top]:
        print(f"| {w} | {english.get(w, '?')} | {c} |")
    unsorted = sorted(((c, w) for w, c in counts.items() if w not in italian and w not in other),
                      key=lambda cw: (-cw[0], cw[1]))
    if unsorted:
        print("\nnot yet sorted in tools/name_words.txt: " + ", ".join(f"{w} ({c})" for c, w in unsorted))


if __name__ == "__main__":
    main()
