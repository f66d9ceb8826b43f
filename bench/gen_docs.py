#!/usr/bin/env python3
"""Generates realistic vorn documents for the check benchmarks.

usage:
  gen_docs.py single LINES FILE     one document of about LINES lines: a profile, then units
                                    of a CSC with its binding and test plan, and every few
                                    units an ENTITY that offers and uses them
  gen_docs.py folder COUNT FOLDER   COUNT documents that cite one another: units Pump0.csc ...
                                    and entities Site0.csc ..., each entity offering its pump,
                                    using the two pumps before it and made of the site before
                                    it; plus the shared Timing.csc
  gen_docs.py feature LINES FILE    a Gherkin feature file of LINES lines (scenarios of a
                                    Given, a When, a Then and an And line) for the peer parser
  gen_docs.py entity PARTS FILE     an ENTITY of PARTS parts joined in a ring, with six VARIANT
                                    groups (64 compositions), and each part's own ENTITY
  gen_docs.py chain COUNT FILE      a PROFILE of COUNT extensions, each reducing to the next;
  gen_docs.py circle COUNT FILE     the same, the last reducing to the first; a CSC uses the
                                    first one
  gen_docs.py defines COUNT FILE    a CSC of COUNT DEFINEs, each using the one before it
  gen_docs.py tiny 0 FILE           a five-line document
"""
import pathlib
import sys

PROFILE = """PROFILE Timing VERSION 1
  STATUS RATIFIED BY D-1
  PURPOSE "Timing patterns shared by every unit"

  EXTENSION settles
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition, d : Duration)
    FORM "settles c WITHIN d"
    MEANING "once true, c stays true for at least d"
    VERIFY V1 C2, C4 ; V2 "by a long run on the bench"
    SOURCE "plant handbook, chapter 3"
    REDUCES TO WHENEVER c THEN c WITHIN d
  END

  EXTENSION steady
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition)
    FORM "steady c"
    MEANING "c does not flicker"
    VERIFY V1 C2, C3
    SOURCE "plant handbook, chapter 4"
  END
END

"""


def unit(name, profile_version="1"):
    """A CSC with its BINDING and VERIFICATION: 49 lines."""
    return f"""-- Unit {name}: a pump with its board and its test plan.
CSC {name} VERSION 1
  STATUS HYPOTHESIS
  IMPORT PROFILE Timing VERSION {profile_version}
  PURPOSE "Keeps tank {name} between its two marks"

  TYPE Level := Integer [0 .. 100]
  TYPE Mode := {{idle, filling, draining}}
  CAPABILITY Fill(target: Level)
  EVENT IN request(litres: Integer [0 .. 100])
  EVENT OUT filled(level: Level)
  STATE level : Level INITIAL 0
  STATE running : Boolean INITIAL false
  STATE mode : Mode INITIAL idle
  DEFINE full := level >= 90
  DEFINE busy := running OR full

  GUARANTEE g1: WHENEVER request THEN running WITHIN 2 s
  GUARANTEE g2: ALWAYS (full IMPLIES NOT running)
  GUARANTEE g3: settles running WITHIN 5 s
  GUARANTEE g4: steady busy
  GUARANTEE g5: VERBAL "the pump is quiet at night"
    VERIFY BY JUDGEMENT "a person listens from the house"
  ASSUME a1: ALWAYS level <= 100
  SCENARIO fill EXPECT ADMITTED
    @ 0 s request(litres: 10)
    @ 1 s running = true
    @ 30 s filled(level: 40)
  SCENARIO drain GIVEN level = 50 EXPECT ADMITTED
    @ 0 s running = false
END

BINDING {name} VERSION 1 AS board
  STATUS RATIFIED BY D-2
  BIND level : VERBAL "float sensor on input 3"
  BIND running : VERBAL "relay K1"
  BIND request.litres : VERBAL "counter register 12"
  BIND Fill.target : VERBAL "set point register 4"
END

VERIFICATION {name} VERSION 1
  IMPORT PROFILE Timing VERSION {profile_version}
  MEANS scope OBSERVES request, running RESOLUTION 10 ms USING board
  MEANS probe OBSERVES level, running RESOLUTION 1 s
  SCENARIO fill TRANSLATES fill
    @ 0 s
    @ 2 s
END

"""


def entity(name, offers, uses, parts):
    lines = [f"ENTITY {name} VERSION 1", "  STATUS HYPOTHESIS",
             f'  PURPOSE "Joins {len(offers) + len(uses)} units"']
    lines += [f"  OFFERS {o} VERSION 1" for o in offers]
    lines += [f"  USES {u}" for u in uses]
    if parts:
        lines.append("  COMPOSED OF")
        lines += [f"    {p.lower()}part : {p}" for p in parts]
    for i, o in enumerate(offers):
        lines.append(f"  GUARANTEE G{i}: ALWAYS ({o}.running IMPLIES {o}.level > 0)")
    lines.append("  SCENARIO morning EXPECT ADMITTED")
    for i, o in enumerate(offers):
        lines.append(f"    @ {i} s {o}.request(litres: 5)")
    lines.append("END")
    return "\n".join(lines) + "\n\n"


def single(lines, path):
    out = [PROFILE]
    count = PROFILE.count("\n")
    n = 0
    while count < lines:
        names = []
        for _ in range(4):
            name = f"Unit{n}"
            n += 1
            names.append(name)
            text = unit(name)
            out.append(text)
            count += text.count("\n")
        text = entity(f"Plant{n}", names[:2], names[2:], [])
        out.append(text)
        count += text.count("\n")
    pathlib.Path(path).write_text("".join(out), encoding="utf-8")


def folder(count, path):
    root = pathlib.Path(path)
    root.mkdir(parents=True, exist_ok=True)
    (root / "Timing.csc").write_text(PROFILE, encoding="utf-8")
    for k in range(count // 2):
        (root / f"Pump{k}.csc").write_text(unit(f"Pump{k}"), encoding="utf-8")
        uses = [f"Pump{j}" for j in range(max(0, k - 2), k)]
        parts = [f"Site{k - 1}"] if k > 0 else []
        (root / f"Site{k}.csc").write_text(entity(f"Site{k}", [f"Pump{k}"], uses, parts),
                                           encoding="utf-8")


def feature(lines, path):
    out = ["Feature: Pumps", ""]
    n = 0
    while len(out) < lines:
        out += [f"  Scenario: fill tank {n}", f"    Given the tank {n} is at level {n % 90}",
                f"    When the pump {n} runs for 5 seconds", "    Then the level rises",
                f"    And the pump {n} stops", ""]
        n += 1
    pathlib.Path(path).write_text("\n".join(out[:lines]) + "\n", encoding="utf-8")


def ring_entity(parts, path):
    out = ["ENTITY Ring VERSION 1", '  PURPOSE "a ring of parts"']
    out += [f"  p{i} : Part{i}" for i in range(parts)]
    for g in range(6):
        for c in "ab":
            out += [f"  VARIANT g{g} = {c}", f"    q{g}{c} : Part0"]
    out.append("END")
    for i in range(parts):
        out += [f"ENTITY Part{i} VERSION 1", '  PURPOSE "p"', f"  USES C{i}",
                f"  OFFERS C{(i + 1) % parts}", "END"]
    pathlib.Path(path).write_text("\n".join(out) + "\n", encoding="utf-8")


def reductions(count, circle, path):
    out = ["PROFILE Chain VERSION 1", "  STATUS RATIFIED BY D-1", '  PURPOSE "reductions"']
    for i in range(count):
        last = i == count - 1
        target = ("e0 (c AND c)" if circle else "ALWAYS (c AND c)") if last else f"e{i + 1} (c AND c)"
        out += [f"  EXTENSION e{i}", "    KIND PATTERN", "    LEVEL CSC",
                "    PARAMS (c : Condition)", f'    FORM "e{i} c"', '    MEANING "m"',
                '    VERIFY V2 JUDGEMENT "j"', '    SOURCE "s"', f"    REDUCES TO {target}",
                "  END"]
    out += ["END", "", "CSC User VERSION 1", "  IMPORT PROFILE Chain VERSION 1",
            '  PURPOSE "uses the first extension"', "  STATE on : Boolean INITIAL false",
            "  GUARANTEE g1: e0 on", "END"]
    pathlib.Path(path).write_text("\n".join(out) + "\n", encoding="utf-8")


def defines(count, path):
    out = ["CSC Chain VERSION 1", '  PURPOSE "a chain of definitions"',
           "  STATE level : Integer [0 .. 100] INITIAL 0", "  DEFINE d0 := level > 0"]
    out += [f"  DEFINE d{i} := d{i - 1} OR level > {i % 100}" for i in range(1, count)]
    out += [f"  GUARANTEE g1: ALWAYS d{count - 1}", "END"]
    pathlib.Path(path).write_text("\n".join(out) + "\n", encoding="utf-8")


def tiny(path):
    pathlib.Path(path).write_text(
        'CSC Tiny VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "a small component"\n'
        "  STATE on : Boolean INITIAL false\nEND\n", encoding="utf-8")


def main():
    kinds = {
        "single": lambda n, p: single(n, p),
        "folder": lambda n, p: folder(n, p),
        "feature": lambda n, p: feature(n, p),
        "entity": lambda n, p: ring_entity(n, p),
        "chain": lambda n, p: reductions(n, False, p),
        "circle": lambda n, p: reductions(n, True, p),
        "defines": lambda n, p: defines(n, p),
        "tiny": lambda n, p: tiny(p),
    }
    if len(sys.argv) != 4 or sys.argv[1] not in kinds:
        sys.exit(__doc__)
    kinds[sys.argv[1]](int(sys.argv[2]), sys.argv[3])


if __name__ == "__main__":
    main()
