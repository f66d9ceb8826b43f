#!/usr/bin/env python3
"""Holds the scripts of the page script (editor/page/*.js but the bridge, ponte.js) to the way
they are built:

- each file is a module: 'use strict', at most one top-level name (its namespace), and a
  "// Uses: A, B." line naming exactly the other modules it reaches; the only other globals it
  sets are the page's entry points on window (the host's calls, and applicaLingua by its name);
- the page state is assigned only by its owner: no file assigns a member of another module's
  namespace (nor anything reached through one), and a module's variable that it changes after
  its declaration goes out only through a getter, never as a copy;
- no function is longer than 80 lines.

Before the files it runs its own table of small cases, so that a rule that stops finding what it
should fails too.

usage: module_rules.py PAGE_DIR
"""
import pathlib
import re
import sys

MAX_LINES = 80
ENTRY_POINTS = {'vornDisegna', 'vornControllato', 'vornAvviso', 'vornCompleta', 'applicaLingua'}
WORD = re.compile(r'[A-Za-z_$][\w$]*')
# After these a slash starts a regular expression, not a division.
REGEX_AFTER_WORDS = {'return', 'typeof', 'case', 'in', 'of', 'new', 'delete', 'void', 'throw', 'else', 'do'}


def tokens(text):
    """The tokens of a script, without comments, strings and regular expressions (each of the
    last two becomes one token 'STR'), as (text, line, depth) with depth the number of open
    brackets of any kind before the token."""
    out, i, n, line, depth = [], 0, len(text), 1, 0
    last = ''
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith('//', i):
            i = text.find('\n', i)
            i = n if i < 0 else i
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
        elif c in '\'"`' or (c == '/' and (last == '' or last in '(,=:[!&|?{};+-*%<>~^' or last in REGEX_AFTER_WORDS)):
            start, j, in_class = line, i + 1, False
            while j < n:
                d = text[j]
                if d == '\\':
                    j += 2
                    continue
                if d == '\n':
                    line += 1
                if c == '/' and d == '[':
                    in_class = True
                elif c == '/' and d == ']':
                    in_class = False
                elif d == c and not in_class:
                    break
                j += 1
            if c == '/':
                j += 1
                while j < n and text[j].isalpha():
                    j += 1
            else:
                j += 1
            out.append(('STR', start, depth))
            last = 'STR'
            i = j
        else:
            m = WORD.match(text, i)
            if m:
                tok = m.group(0)
            elif text.startswith('=>', i) or text[i:i + 2] in ('==', '!=', '<=', '>=', '+=', '-=', '*=', '/=', '%=', '++', '--', '&&', '||'):
                tok = text[i:i + 3] if text[i:i + 3] in ('===', '!==') else text[i:i + 2]
            elif c.isdigit():
                tok = re.match(r'[\d.]+', text[i:]).group(0)
            else:
                tok = c
            if tok in ')]}':
                depth -= 1
            out.append((tok, line, depth))
            if tok in '([{':
                depth += 1
            last = tok
            i += len(tok)
    return out


def matching(toks, k):
    """The index of the bracket that closes the one at k."""
    depth = toks[k][2]
    for j in range(k + 1, len(toks)):
        if toks[j][0] in ')]}' and toks[j][2] == depth:
            return j
    return len(toks) - 1


def top_names(toks):
    """The names a script declares or assigns at its top level."""
    names = []
    for k, (t, _, depth) in enumerate(toks):
        if depth != 0:
            continue
        if t in ('var', 'let', 'const', 'function', 'class') and k + 1 < len(toks) and WORD.fullmatch(toks[k + 1][0]):
            names.append(toks[k + 1][0])
        elif (WORD.fullmatch(t) and k + 1 < len(toks) and toks[k + 1][0] == '='
              and (k == 0 or toks[k - 1][0] in (';', '}'))):
            names.append(t)
    return names


def window_sets(toks):
    """The names the script sets on window."""
    return [toks[k + 2][0] for k in range(len(toks) - 3)
            if toks[k][0] == 'window' and toks[k + 1][0] == '.' and toks[k + 3][0] == '=']


def functions(toks):
    """(name, first line, last line, is the module wrapper) of every function, arrows with a
    body included."""
    found = []
    for k, (t, line, depth) in enumerate(toks):
        if t == 'function':
            j = k + 1
            name = toks[j][0] if WORD.fullmatch(toks[j][0]) else '(anonymous)'
            while toks[j][0] != '(':
                j += 1
            j = matching(toks, j) + 1
            wrapper = depth == 1 and k > 0 and toks[k - 1][0] == '('
        elif t == '=>' and k + 1 < len(toks) and toks[k + 1][0] == '{':
            j, name, wrapper = k + 1, '(arrow)', False
        else:
            continue
        if j < len(toks) and toks[j][0] == '{':
            found.append((name, line, toks[matching(toks, j)][1], wrapper))
    return found


def foreign_writes(toks, own, namespaces):
    """Assignments to anything reached through another module's namespace, as (line, text)."""
    found = []
    for k, (t, line, _) in enumerate(toks):
        if t not in namespaces or t == own or (k > 0 and toks[k - 1][0] == '.'):
            continue
        if k > 0 and toks[k - 1][0] in ('++', '--'):
            found.append((line, toks[k - 1][0] + t))
            continue
        j, path = k + 1, t
        while j + 1 < len(toks) and toks[j][0] in ('.', '['):
            if toks[j][0] == '.':
                path += '.' + toks[j + 1][0]
                j += 2
            else:
                path += '[]'
                j = matching(toks, j) + 1
        if path != t and j < len(toks) and (toks[j][0] in ('=', '++', '--') or (toks[j][0].endswith('=') and toks[j][0] not in ('==', '===', '!=', '!==', '<=', '>='))):
            found.append((line, path + ' ' + toks[j][0]))
    return found


def module_vars(toks):
    """The variables declared in the module's own scope (inside its wrapper, at depth 2)."""
    names = []
    for k, (t, _, depth) in enumerate(toks):
        if t == 'var' and depth == 2:
            j = k + 1
            while True:
                names.append(toks[j][0])
                j += 1
                while j < len(toks) and not (toks[j][0] in (',', ';') and toks[j][2] == 2):
                    j += 1
                if j >= len(toks) or toks[j][0] == ';':
                    break
                j += 1
    return names


def handed_out(toks):
    """The variables the module's last return hands out as plain members (name: name)."""
    ret = max((k for k, t in enumerate(toks) if t[0] == 'return' and t[2] == 2), default=-1)
    if ret < 0 or toks[ret + 1][0] != '{':
        return set()
    end = matching(toks, ret + 1)
    return {toks[k + 1][0] for k in range(ret + 1, end - 3)
            if toks[k][0] in ('{', ',') and toks[k + 2][0] == ':' and toks[k + 3][0] == toks[k + 1][0]}


def stale_copies(toks):
    """Module variables assigned after their declaration but handed out as a plain member."""
    handed = handed_out(toks)
    return [name for name in module_vars(toks) if name in handed and
            any(toks[k][0] == name and toks[k + 1][0] in ('=', '++', '--', '+=', '-=') and toks[k - 1][0] not in ('.', 'var', ',')
                for k in range(1, len(toks) - 1))]


def uses_line(text):
    m = re.search(r'^\s*// Uses: (.*)\.$', text, re.M)
    if not m:
        return None
    return set() if m.group(1) == 'nothing' else {x.strip() for x in m.group(1).split(',')}


def check(files):
    """files: name -> text. Answers the list of faults."""
    faults = []
    parsed = {name: tokens(text) for name, text in files.items()}
    namespaces = {}
    for name, toks in parsed.items():
        tops = top_names(toks)
        if len(tops) > 1:
            faults.append(f'{name}: {len(tops)} top-level names ({", ".join(tops)}), at most one')
        if tops:
            namespaces[tops[0]] = name
    for name, toks in parsed.items():
        text = files[name]
        own = next((ns for ns, f in namespaces.items() if f == name), None)
        if "'use strict';" not in text:
            faults.append(f"{name}: no 'use strict'")
        for w in window_sets(toks):
            if w not in ENTRY_POINTS:
                faults.append(f'{name}: sets window.{w}, not an entry point of the page')
        used = {t for k, (t, _, _) in enumerate(toks)
                if t in namespaces and t != own and k + 1 < len(toks) and toks[k + 1][0] == '.' and toks[k - 1][0] != '.'}
        listed = uses_line(text)
        if listed is None:
            faults.append(f'{name}: no "// Uses: ..." line')
        elif listed != used:
            faults.append(f'{name}: "Uses: {", ".join(sorted(listed)) or "nothing"}" but it uses {", ".join(sorted(used)) or "nothing"}')
        for line, what in foreign_writes(toks, own, namespaces):
            faults.append(f'{name}:{line}: assigns {what}, state of another module')
        for var in stale_copies(toks):
            faults.append(f'{name}: {var} changes but is handed out as a copy, not through a getter')
        for fn, first, last, wrapper in functions(toks):
            if not wrapper and last - first + 1 > MAX_LINES:
                faults.append(f'{name}:{first}: function {fn} has {last - first + 1} lines, at most {MAX_LINES}')
    return faults


def module(name, body, uses='nothing'):
    return f"var {name} = (function () {{\n  'use strict';\n  // Uses: {uses}.\n{body}\n  return {{ f: f }};\n}})();\n"


# Each case: files, and a piece of text every fault found must contain one of (none: no fault).
CASES = [
    ({'a.js': module('A', '  function f() { return B.g(); }', 'B'), 'b.js': module('B', '  function f() {}')}, []),
    ({'a.js': module('A', '  function f() {}') + 'var Other = 1;\n'}, ['2 top-level names']),
    ({'a.js': module('A', '  function f() {}') + 'function helper() {}\n'}, ['2 top-level names']),
    ({'a.js': module('A', '  function f() {}') + 'leaked = 1;\n'}, ['2 top-level names']),
    ({'a.js': module('A', '  function f() { window.vornDisegna = f; window.stray = f; }')}, ['window.stray']),
    ({'a.js': module('A', '  function f() { return B.g(); }'), 'b.js': module('B', '  function f() {}')}, ['but it uses B']),
    ({'a.js': module('A', '  function f() {}', 'B'), 'b.js': module('B', '  function f() {}')}, ['but it uses nothing']),
    ({'a.js': module('A', '  function f() { B.state = 1; }', 'B'), 'b.js': module('B', '  function f() {}')},
     ['assigns B.state =']),
    ({'a.js': module('A', '  function f() { B.sel.tipo = "x"; B.list[0] += 1; }', 'B'), 'b.js': module('B', '  function f() {}')},
     ['assigns B.sel.tipo =', 'assigns B.list[] +=']),
    ({'a.js': module('A', '  function f() { B.count++; if (B.x === 1 && B.y <= 2) B.go(/=/); }', 'B'),
      'b.js': module('B', '  function f() {}')}, ['assigns B.count ++']),
    ({'a.js': module('A', '  var n = 0;\n  function f() { n = 1; }').replace('return { f: f }', 'return { f: f, n: n }')},
     ['n changes but is handed out as a copy']),
    ({'a.js': module('A', '  var n = 0;\n  function f() { n = 1; }').replace('return { f: f }', 'return { f: f, get n() { return n; } }')}, []),
    ({'a.js': module('A', '  function f() {\n' + '    f();\n' * 80 + '  }')}, ['function f has 82 lines']),
    ({'a.js': module('A', '  function f() {\n    var s = "}" + /\\}/.source + \'{\';\n' + '    f();\n' * 76 + '  }')}, []),
    ({'a.js': "var A = (function () {\n  // Uses: nothing.\n  function f() {}\n  return { f: f };\n})();\n"}, ['no \'use strict\'']),
]


def self_test():
    ok = True
    for files, expected in CASES:
        faults = check(files)
        missed = [e for e in expected if not any(e in f for f in faults)]
        extra = [f for f in faults if not any(e in f for e in expected)]
        if missed or extra:
            ok = False
            print(f'module_rules.py: own case {sorted(files)} expected {expected}, found {faults}', file=sys.stderr)
    return ok


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    if not self_test():
        sys.exit(1)
    page = pathlib.Path(argv[1])
    # ponte.js is the bridge script, which the host injects into every document on its own: not
    # a part of the page script.
    files = {p.name: p.read_text(encoding='utf-8') for p in sorted(page.glob('*.js')) if p.name != 'ponte.js'}
    if not files:
        sys.exit(f'module_rules.py: no script in {page}')
    faults = check(files)
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f'module_rules.py: {len(files)} page scripts hold to the module rules')


if __name__ == '__main__':
    main(sys.argv)
