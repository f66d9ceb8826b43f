#!/usr/bin/env python3
"""Checks the JSON check reports ("vorn-check" version 5) against their fixed form.

usage: check_json.py VORN CASES_DIR

1. Every expected `stdout` (and `stdout.it`) under CASES_DIR that holds a JSON check report is parsed with
   Python's json module; its "impronta" must be the SHA-256 of the case's input file.
2. Every document under an `in/` folder of CASES_DIR is checked with `vorn check --json`
   in English and in Italian (documents the tool refuses to load are skipped); a folder
   whose contents equal one already checked is not checked again.

Each report must parse, be written byte for byte in the fixed layout, hold every member
in its order with the enumerated values, list the file's lines, carry the file's
fingerprint, and end with the exit code and outcome line of the text report.
"""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile

TOP = ["forma", "versione", "lingua", "file", "impronta", "opzioni", "righe", "blocchi",
       "rapporto", "esito"]
BLOCK = ["tipo", "nome", "versione", "intestazione_valida", "da", "a", "stato", "decisione",
         "scopo", "dichiarazioni", "garanzie", "citazioni"]
REPORT = {
    "conteggi": None,
    "errori": ["riga", "codice", "messaggio", "in"],
    "gradi": ["riga", "tipo", "id", "grado"],
    "undecided": ["riga", "nome"],
    "ipotesi": ["riga", "tipo", "id"],
    "non_riconosciute": ["riga", "testo", "motivo"],
    "tipi_non_dichiarati": ["nome", "righe"],
    "non_controllate": ["riga", "testo", "tipo", "nome", "motivo"],
    "ha_entita": None,
    "usi": ["riga", "testo", "parte", "nome", "versione", "esito", "offerta_da", "da_fuori",
            "parti_non_controllate", "in"],
    "ha_composizioni": None,
    "composizioni": ["riga", "entita", "nomi"],
    "assenze": ["riga", "codice", "senza", "messaggio", "in"],
    "ha_binding": None,
    "ha_verification": None,
    "forme_mancanti": ["riga", "testo", "blocco", "csc_trovata", "elementi"],
    "copertura": ["riga", "blocco", "righe", "csc_trovata", "mezzi", "non_eseguite"],
    "da_giudicare": ["riga", "testo", "voce"],
    "non_eseguiti": ["nome", "righe", "codice"],
}
COUNTS = ["righe", "riconosciute", "commenti", "vuote", "non_riconosciute", "verbale", "formale",
          "estensione_dichiarata", "non_riconosciuta", "forme_mancanti", "non_eseguite_piano"]
LINE_KINDS = {"riconosciuta", "vuota", "commento", "non_riconosciuta"}
STATES = {"senza_stato", "ipotesi", "contratto", "non_valido"}
GRADES = {"verbale", "non_riconosciuta", "formale", "estensione_dichiarata"}
STATE_OF = {"intestazione_non_valida", "profilo", "suo", "intestazione", "dettaglio"}
CITE_KINDS = {"OFFERS", "USES", "PART", "IMPORT", "LEGATA", "USING"}
FOUND = ["dove", "percorso", "riga", "versione", "stato", "stato_blocco", "errori",
         "non_riconosciute"]


class Bad(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Bad(what)


def keys(obj, want, where):
    expect(isinstance(obj, dict), f"{where}: not an object")
    expect(list(obj) == want, f"{where}: members {list(obj)}, expected {want}")


def jstr(text):
    out = ['"']
    short = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f",
             "\r": "\\r"}
    for ch in text:
        if ch in short:
            out.append(short[ch])
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append(f"\\u{ord(ch):04x}")
        else:
            out.append(ch)
    return "".join(out) + '"'


def inline(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return jstr(v)
    if isinstance(v, list):
        return "[" + ", ".join(inline(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ", ".join(jstr(k) + ": " + inline(x) for k, x in v.items()) + "}"
    raise Bad(f"unexpected value {v!r}")


def layout(doc):
    """The report as the fixed layout writes it."""
    members = []
    for k, v in doc.items():
        if k in ("righe", "blocchi"):
            val = "[]" if not v else "[\n    " + ",\n    ".join(inline(x) for x in v) + "\n  ]"
        elif k == "rapporto":
            val = "{\n    " + ",\n    ".join(jstr(a) + ": " + inline(b) for a, b in v.items()) + "\n  }"
        else:
            val = inline(v)
        members.append("  " + jstr(k) + ": " + val)
    return ("{\n" + ",\n".join(members) + "\n}\n").encode()


def text_lines(data):
    """The lines of a document as the analysis sees them: no byte-order mark, CR LF as LF."""
    text = data.decode()
    if text.startswith("\ufeff"):
        text = text[1:]
    lines = text.replace("\r\n", "\n").split("\n")
    return lines[:-1] if lines[-1] == "" else lines


def check_variant(v, where):
    if v is not None:
        keys(v, ["dimensione", "scelta"], where)


def check_block(b, where):
    kind = b.get("tipo")
    want = list(BLOCK)
    if kind in ("BINDING", "VERIFICATION"):
        want.append("legata")
    if kind == "BINDING":
        want.append("nome_proprio")
    if kind == "PROFILE":
        want.append("estensioni")
    if kind == "ENTITY":
        want.append("varianti")
    keys(b, want, where)
    expect((b["stato"] is None) == (kind == "VERIFICATION"), f"{where}: stato {b['stato']}")
    expect(b["stato"] is None or b["stato"] in STATES, f"{where}: stato {b['stato']}")
    if b["scopo"] is not None:
        keys(b["scopo"], ["riga", "fino", "testo", "da_compilare"], f"{where}.scopo")
    for d in b["dichiarazioni"]:
        keys(d, ["riga", "fino", "tipo", "nome", "testo", "variante"], f"{where}.dichiarazioni")
        expect(d["tipo"] != "ROW", f"{where}: a ROW declaration is listed")
        check_variant(d["variante"], f"{where}.dichiarazioni")
    for g in b["garanzie"]:
        keys(g, ["da", "a", "tipo", "id", "dettaglia", "livello", "grado", "stato", "decisione",
                 "stato_di", "testo", "variante"], f"{where}.garanzie")
        expect(g["grado"] in GRADES and g["stato"] in ("contratto", "ipotesi")
               and g["stato_di"] in STATE_OF, f"{where}.garanzie: {g}")
        expect(g["stato"] == "contratto" or g["decisione"] is None, f"{where}: decision of a hypothesis")
        check_variant(g["variante"], f"{where}.garanzie")
    lines = []
    for c in b["citazioni"]:
        want = ["riga", "tipo", "parte", "nome", "versione_citata"]
        want += ["molteplicita"] if c.get("tipo") == "PART" else []
        keys(c, want + ["trovata", "variante"], f"{where}.citazioni")
        expect(c["tipo"] in CITE_KINDS, f"{where}.citazioni: tipo {c['tipo']}")
        keys(c["trovata"], FOUND, f"{where}.citazioni.trovata")
        check_variant(c["variante"], f"{where}.citazioni")
        lines.append(c["riga"])
    expect(lines == sorted(lines), f"{where}: citations not in line order")
    for e in b.get("estensioni", []):
        keys(e, ["nome", "da", "a", "kind", "level", "riduzione"], f"{where}.estensioni")
        expect(e["nome"] != "", f"{where}: a nameless extension is listed")
    for v in b.get("varianti", []):
        keys(v, ["riga", "dimensione", "scelta"], f"{where}.varianti")


def check_report(data, source, lang=None, strict=None):
    """Checks one report (bytes) for the document bytes `source`; returns the parsed report."""
    doc = json.loads(data)
    keys(doc, TOP, "document")
    expect(layout(doc) == data, "not written in the fixed layout")
    expect(doc["forma"] == "vorn-check" and doc["versione"] == 5, "forma or versione")
    expect(doc["lingua"] in ("en", "it") and (lang is None or doc["lingua"] == lang), "lingua")
    fp = "sha256:" + hashlib.sha256(source).hexdigest()
    expect(doc["impronta"] == fp, f"impronta {doc['impronta']}, file {fp}")
    keys(doc["opzioni"], ["strict", "dir"], "opzioni")
    expect(strict is None or doc["opzioni"]["strict"] == strict, "opzioni.strict")
    lines = text_lines(source)
    expect([r.get("testo") for r in doc["righe"]] == lines, "righe are not the file's lines")
    for i, r in enumerate(doc["righe"]):
        keys(r, ["n", "tipo", "testo"], "righe")
        expect(r["n"] == i + 1 and r["tipo"] in LINE_KINDS, f"righe: {r}")
    for i, b in enumerate(doc["blocchi"]):
        check_block(b, f"blocchi[{i}]")
    rep = doc["rapporto"]
    keys(rep, list(REPORT), "rapporto")
    keys(rep["conteggi"], COUNTS, "conteggi")
    expect(rep["conteggi"]["righe"] == len(lines), "conteggi.righe")
    for name, fields in REPORT.items():
        if fields is None:
            continue
        for row in rep[name]:
            keys(row, fields, f"rapporto.{name}")
    nc = [r["riga"] for r in rep["non_controllate"]]
    expect(nc == sorted(nc), "non_controllate not in line order")
    expect(rep["ha_composizioni"] == bool(rep["composizioni"]), "ha_composizioni")
    esito = doc["esito"]
    keys(esito, ["errori", "codice", "riga"], "esito")
    expect(esito["errori"] == len(rep["errori"]), "esito.errori")
    unrec = rep["conteggi"]["non_riconosciute"]
    code = 1 if esito["errori"] else 3 if doc["opzioni"]["strict"] and unrec else 0
    expect(esito["codice"] == code, f"esito.codice {esito['codice']}, expected {code}")
    return doc


def input_of(case):
    """The document that a case folder's command checks, relative to its `in/` folder."""
    args = shlex.split((case / "cmd").read_text())
    rest = [a for a in args[args.index("check") + 1:]] if "check" in args else []
    files, skip = [], False
    for a in rest:
        if skip:
            skip = False
        elif a == "--dir":
            skip = True
        elif not a.startswith("-"):
            files.append(a)
    return case / "in" / files[-1]


def goldens(root):
    count, failures = 0, []
    for out in sorted(p for p in root.rglob("stdout*") if p.name in ("stdout", "stdout.it")):
        data = out.read_bytes()
        if not data.startswith(b'{\n  "forma": "vorn-check"'):
            continue
        count += 1
        case = out.parent
        try:
            check_report(data, input_of(case).read_bytes())
        except (Bad, ValueError, OSError, IndexError) as e:
            failures.append(f"{case.relative_to(root)}: {e}")
    return count, failures


def fixture_key(folder):
    """The contents of a fixture folder: names, bytes, modes and links. Twin cases (the same
    documents checked in another language) share one key."""
    h = hashlib.sha256()
    for p in sorted(folder.rglob("*")):
        rel = p.relative_to(folder).as_posix().encode()
        if p.is_symlink():
            h.update(b"L" + rel + b"\0" + os.readlink(p).encode() + b"\0")
        elif p.is_dir():
            h.update(b"D" + rel + b"\0%o\0" % p.stat().st_mode)
        else:
            h.update(b"F" + rel + b"\0%o\0" % p.stat().st_mode + p.read_bytes() + b"\0")
    return h.hexdigest()


def check_document(vorn, work, doc, where, lang):
    """Checks one document's reports in one language: None when the tool refused to load it,
    else the failure text or the empty text."""
    rel = doc.relative_to(work).as_posix()
    base = [vorn, "--lang", lang, "check"]
    run = lambda extra: subprocess.run(base + extra + [rel], cwd=work, capture_output=True,
                                       timeout=60)
    js, text = run(["--json"]), run([])
    if js.returncode == 2 and text.returncode == 2:
        return None  # the tool refused to load it: no report
    try:
        expect(js.returncode == text.returncode,
               f"exit code {js.returncode}, text report {text.returncode}")
        rep = check_report(js.stdout, doc.read_bytes(), lang, False)
        last = text.stdout.decode().rstrip("\n").split("\n")[-1]
        expect(rep["esito"]["riga"] == last, "outcome differs from the text report")
        expect(rep["esito"]["codice"] == js.returncode, "esito.codice is not the exit code")
    except (Bad, ValueError) as e:
        return f"{where}: {e}"
    return ""


def sweep(vorn, root):
    """Every distinct fixture folder once, its documents in both languages, several at a time."""
    folders, seen = [], set()
    for folder in sorted(p for p in root.rglob("in") if p.is_dir()):
        key = fixture_key(folder)
        if key not in seen:
            seen.add(key)
            folders.append(folder)
    with tempfile.TemporaryDirectory(prefix="vorn-json-") as tmp, \
            concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        jobs = []
        for n, folder in enumerate(folders):
            work = pathlib.Path(tmp) / str(n) / "in"
            shutil.copytree(folder, work, symlinks=True)
            for doc in sorted(p for p in work.rglob("*") if p.is_file() and not p.is_symlink()):
                if doc.name == ".keep":
                    continue
                for lang in ("en", "it"):
                    where = f"{folder.relative_to(root)}/{doc.relative_to(work).as_posix()} ({lang})"
                    jobs.append(pool.submit(check_document, vorn, work, doc, where, lang))
        results = [j.result() for j in jobs]
    checked = [r for r in results if r is not None]
    return len(checked), [r for r in checked if r]


def main():
    vorn, root = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2])
    n1, f1 = goldens(root)
    n2, f2 = sweep(vorn, root)
    for f in f1 + f2:
        print("FAIL", f)
    print(f"{n1} expected reports and {n2} reports of fixtures checked, {len(f1) + len(f2)} failed")
    sys.exit(1 if f1 or f2 or n1 == 0 or n2 == 0 else 0)


if __name__ == "__main__":
    main()
