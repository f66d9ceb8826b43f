#!/usr/bin/env python3
"""Generates a folder of valid documents for the editor benchmarks, each of which checks clean.

usage: editor_folder.py COUNT FOLDER

The folder holds the profile Timing.csc, then groups of five documents, in this order, cut
after COUNT documents in all:
  LinkK.csc  a CSC importing Timing, with its concrete forms (BINDING) and its test plan
             (VERIFICATION)
  BusK.csc   the same for a second connector
  FeedK.csc  a leaf entity that offers LinkK and uses BusK
  TapK.csc   a leaf entity that offers BusK and uses Link(K-1), the previous group's connector
  PlantK.csc an entity made of a FeedK and a TapK: BusK couples them inside, LinkK and
             Link(K-1) pass through
Every document cites only documents before it, so any count gives a folder that checks clean.
"""
import os
import pathlib
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# The profile and the connectors (a CSC with its BINDING and VERIFICATION) of the check
# benchmarks, which check clean.
from gen_docs import PROFILE, unit as connector  # noqa: E402


def leaf(name, offers, uses):
    lines = [f"ENTITY {name} VERSION 1", "  STATUS HYPOTHESIS", f'  PURPOSE "Runs the pump of {offers}"',
             f"  OFFERS {offers} VERSION 1"]
    lines += [f"  USES {u}" for u in uses]
    lines += [f"  GUARANTEE G1: ALWAYS ({offers}.running IMPLIES {offers}.level > 0)",
              "  SCENARIO morning EXPECT ADMITTED", f"    @ 0 s {offers}.request(litres: 5)", "END"]
    return "\n".join(lines) + "\n"


def plant(name, feed, tap, offers, uses):
    lines = [f"ENTITY {name} VERSION 1", "  STATUS HYPOTHESIS", f'  PURPOSE "A feed and a tap for {offers}"',
             f"  OFFERS {offers}"]
    lines += [f"  USES {u}" for u in uses]
    lines += ["  COMPOSED OF", f"    feed : {feed}", f"    tap : {tap}", "END"]
    return "\n".join(lines) + "\n"


def documents(count):
    """(name, text, names it cites) of the folder's documents, in the order they are made."""
    out = [("Timing.csc", PROFILE, [])]
    k = 0
    while len(out) < count:
        before = [f"Link{k - 1}"] if k > 0 else []
        group = [
            (f"Link{k}.csc", connector(f"Link{k}"), ["Timing", f"Link{k}"]),
            (f"Bus{k}.csc", connector(f"Bus{k}"), ["Timing", f"Bus{k}"]),
            (f"Feed{k}.csc", leaf(f"Feed{k}", f"Link{k}", [f"Bus{k}"]), [f"Link{k}", f"Bus{k}"]),
            (f"Tap{k}.csc", leaf(f"Tap{k}", f"Bus{k}", before), [f"Bus{k}"] + before),
            (f"Plant{k}.csc", plant(f"Plant{k}", f"Feed{k}", f"Tap{k}", f"Link{k}", before),
             [f"Link{k}", f"Feed{k}", f"Tap{k}"] + before),
        ]
        out += group[:count - len(out)]
        k += 1
    return out


def groups(count):
    """How many groups a folder of `count` documents starts."""
    return (count - 1 + 4) // 5


def affected_by(name, count):
    """The document `name` and every document whose check reaches it through citations, at
    any depth: what an edit of `name` has checked again."""
    cites = {n: [c + ".csc" for c in cited] for n, _, cited in documents(count)}
    out = {name}
    grew = True
    while grew:
        grew = False
        for n, cited in cites.items():
            if n not in out and any(c in out for c in cited):
                out.add(n)
                grew = True
    return sorted(out)


def write(count, folder):
    root = pathlib.Path(folder)
    root.mkdir(parents=True, exist_ok=True)
    for name, text, _ in documents(count):
        (root / name).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write(int(sys.argv[1]), sys.argv[2])
