#!/usr/bin/env python3
"""Writes, or checks, the check reports of the editor's fixture documents.

usage: make_reports.py VORN [--check]

Every fixture folder under fixtures/ holds `.csc` documents; beside each NAME.csc lie
NAME.en.json and NAME.it.json, the reports that VORN prints for it exactly as the editor
asks for them: `vorn --lang en|it check --json --dir . NAME.csc`, run in that folder.
The editor's tests read these reports, so they are always what the tool really prints.

Without --check the reports are written (run it after changing a fixture or the report's
form, and review the diff). With --check nothing is written; the run fails when a stored
report differs from what VORN prints now, or a report is missing or left over.
"""
import pathlib
import subprocess
import sys

LANGS = ["en", "it"]
FIXTURES = pathlib.Path(__file__).resolve().parent / "fixtures"


def report_of(vorn, folder, name, lang):
    run = subprocess.run([vorn, "--lang", lang, "check", "--json", "--dir", ".", name],
                         cwd=folder, capture_output=True, timeout=120)
    if run.returncode not in (0, 1):
        sys.exit(f"{folder.name}/{name}: vorn ended with {run.returncode}: "
                 f"{run.stderr.decode(errors='replace')}")
    return run.stdout


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    vorn, check = sys.argv[1], len(sys.argv) == 3
    stale = []
    for folder in sorted(p for p in FIXTURES.iterdir() if p.is_dir()):
        wanted = set()
        for doc in sorted(folder.glob("*.csc")):
            for lang in LANGS:
                target = folder / f"{doc.stem}.{lang}.json"
                wanted.add(target.name)
                fresh = report_of(vorn, folder, doc.name, lang)
                if not check:
                    target.write_bytes(fresh)
                elif not target.exists() or target.read_bytes() != fresh:
                    stale.append(f"{folder.name}/{target.name}")
        for leftover in sorted(folder.glob("*.json")):
            if leftover.name not in wanted:
                if check:
                    stale.append(f"{folder.name}/{leftover.name} (no document)")
                else:
                    leftover.unlink()
    if stale:
        print("reports that differ from what vorn prints now:", *stale, sep="\n  ")
        print(f"regenerate them with: {pathlib.Path(__file__).name} VORN (then review the diff)")
        sys.exit(1)


if __name__ == "__main__":
    main()
