#!/usr/bin/env python3
"""Window tests under a private Xvfb display: the editor's host on a test page (sonda), the
close button's path, and the real vorn-editor window.

usage: finestra.py sonda|chiusura SONDA OUT
       finestra.py editor VORN_EDITOR OUT
       finestra.py cartella|parte|completa|altrove|propria VORN_EDITOR_READER OUT
OUT receives the screenshot and the program's output. "completa", "altrove" and "propria" need
STANDIN, the folder of the stand-in `claude`.
"""
import hashlib
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT = 120  # a window takes seconds to open, and a minute when the whole suite runs beside it
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'editor', 'headless'))
from ospite import PERSON, as_person, as_person_possible, await_held  # noqa: E402

# The group of a team folder, as the headless tests make it.
TEAM = 47230


def fail(msg):
    print('FAIL:', msg)
    sys.exit(1)


class Xvfb:
    """A private X server on a free display number of its own."""

    def __init__(self, screen='1280x900'):
        self.screen = screen

    def __enter__(self):
        # Xvfb picks the free number itself and says which: a number chosen here could be
        # taken by another test's server between the choice and the start, and the probe
        # would then reach that server and its windows.
        read_end, write_end = os.pipe()
        # Without autorepeat: on a busy machine a key's release can come late enough for the
        # server to repeat the key, and "Lame" would reach the page as "Laame". Without a reset
        # when the last client leaves: a client that connects during the reset (the editor
        # while a probe's xdotool ends) is dropped, and the editor cannot open the display.
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', self.screen + 'x24',
                                      '-nolisten', 'tcp', '-r', '-noreset'], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b''
        deadline = time.time() + 30
        while time.time() < deadline and not number.endswith(b'\n'):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.time()))
            if not ready:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.proc.kill()
            self.proc.wait()
            fail('Xvfb did not start')
        self.display = ':' + number.strip().decode()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)


def environment(display, scratch, tag=''):
    """The environment of a window, with a home and a temporary folder of its own (`tag` tells
    two windows' apart)."""
    env = {k: os.environ[k] for k in ('PATH', 'LANG', 'LC_ALL') if k in os.environ}
    home, tmp = os.path.join(scratch, 'home' + tag), os.path.join(scratch, 'tmp' + tag)
    os.makedirs(home)
    os.makedirs(tmp)
    env.update(DISPLAY=display, HOME=home, TMPDIR=tmp, XDG_CONFIG_HOME=os.path.join(home, '.config'),
               XDG_DATA_HOME=os.path.join(home, '.local/share'), XDG_CACHE_HOME=os.path.join(home, '.cache'),
               # No GPU under Xvfb: without these WebKit draws nothing.
               GSK_RENDERER='cairo', WEBKIT_DISABLE_DMABUF_RENDERER='1')
    return env, tmp


class Program:
    """A program whose standard output is read line by line with a deadline."""

    def __init__(self, argv, env, out):
        self.log_path = os.path.join(out, 'stderr.txt')
        self.log = open(self.log_path, 'w')
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)
        self.lines = []
        self.rest = b''

    def read(self, seconds):
        """Reads what is there within `seconds`; False at the end of the output."""
        if not select.select([self.proc.stdout], [], [], max(seconds, 0))[0]:
            return True
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        self.rest += chunk
        *done, self.rest = self.rest.split(b'\n')
        self.lines += [l.decode() for l in done]
        return chunk != b''

    def until(self, line, seconds=WAIT):
        deadline = time.time() + seconds
        while line not in self.lines:
            if time.time() > deadline:
                self.proc.kill()
                fail(f'no "{line}" within {seconds} s; got {self.lines}')
            if not self.read(deadline - time.time()):
                fail(f'the program ended before "{line}"; got {self.lines}')

    def until_more(self, prefix, count, seconds=WAIT):
        """Waits until more than `count` lines begin with `prefix`; returns those lines."""
        deadline = time.time() + seconds
        while True:
            found = [l for l in self.lines if l.startswith(prefix)]
            if len(found) > count:
                return found
            if time.time() > deadline or not self.read(deadline - time.time()):
                fail(f'no new "{prefix}" line; got {self.lines}')

    def end(self, seconds=WAIT):
        deadline = time.time() + seconds
        while self.read(deadline - time.time()):
            if time.time() > deadline:
                self.proc.kill()
                fail('the program did not end')
        return self.proc.wait(10)


def run(display, argv, env):
    return subprocess.run(argv, env=dict(env, DISPLAY=display), capture_output=True, text=True, check=False)


def window_id(display, env, title_prefix, program, known=()):
    """The first window so titled that is none of `known`, and how many new ones there are."""
    start = time.time()
    deadline = start + WAIT
    while time.time() < deadline:
        r = run(display, ['xdotool', 'search', '--name', '^' + title_prefix], env)
        ids = [i for i in r.stdout.split() if i not in known]
        if ids:
            print(f'{time.time() - start:5.1f} s until the window', flush=True)
            return ids[0], len(ids)
        if program.proc.poll() is not None:
            break
        time.sleep(0.2)
    with open(program.log_path, errors='replace') as f:
        said = f.read()[-2000:]
    state = 'running' if program.proc.poll() is None else f'ended with {program.proc.returncode}'
    fail(f'no window titled {title_prefix} (the program is {state}); its stderr: {said}')


def screenshot(display, env, out, seconds=WAIT, name='shot.png', window='root'):
    """Saves the screen (or the window `window`) once it is drawn in more than a few colours and
    has stopped changing (the page draws its texts a moment after the document shows); fails
    when it stays blank."""
    shot = os.path.join(out, name)
    deadline = time.time() + seconds
    before = None
    while True:
        r = run(display, ['import', '-window', window, shot], env)
        if r.returncode != 0:
            fail('import: ' + r.stderr)
        info = run(display, ['identify', '-format', '%k %#', shot], env).stdout.split()
        colours, signature = int(info[0]), info[1]
        if colours >= 20 and signature == before:
            break
        if time.time() > deadline:
            fail(f'the window looks blank or never settles ({colours} colours)')
        before = signature if colours >= 20 else None
        time.sleep(1.5)
    print(f'screenshot {shot}: {colours} colours')


def check_no_temporary_files(tmp):
    left = os.listdir(tmp)
    if left:
        fail(f'temporary files left behind: {left}')


EXPECTED_ANSWERS = {
    'valore': ['42', True, ''],
    'senza-valore': ['', False, ''],
    'lancia-testo': ['', False, 'rotto'],
    'lancia-oggetto': ['', False, '[object Object]'],
    'lancia-errore': ['', False, 'guasto'],
    'lancia-vuoto': ['', False, 'errore JavaScript'],
    # The bridge's catch reports an Error without a message by its own string form.
    'errore-vuoto': ['', False, 'Error'],
    'valutata': ['1', True, ''],
    'indirizzo': ['https://vorn-editor.invalid/', True, ''],
    'titolo': ['sonda', True, ''],
}
EXPECTED_MESSAGES = ['{"z":1,"a":2,"m":{"y":[1,2.5,"x"],"b":null},"e":"\u2028","t":"è “ok”"}',
                     '{"azione":"annulla"}']


def test_sonda(program, out, scratch, display):
    env, tmp = environment(display, scratch)
    p = Program([program], env, out)
    p.until('pronta')
    wid, _ = window_id(display, env, 'vorn-editor: sonda', p)
    # A right click must not open the browser's menu.
    run(display, ['xdotool', 'mousemove', '--window', wid, '300', '300', 'click', '3'], env)
    time.sleep(1)
    # Activation: focus on the window, on the root window (elsewhere), on the window again. The
    # pointer leaves the window first: focus on the root follows the pointer into a window.
    run(display, ['xdotool', 'mousemove', '1270', '890'], env)
    root = run(display, ['xdotool', 'search', '--maxdepth', '0', '--name', ''], env).stdout.split()[0]
    seen = len([l for l in p.lines if l.startswith('fuoco ')])
    for target, line in ((wid, 'fuoco 1'), (root, 'fuoco 0'), (wid, 'fuoco 1')):
        run(display, ['xdotool', 'windowfocus', target], env)
        focus = p.until_more('fuoco ', seen)
        seen = len(focus)
        if focus[-1] != line:
            fail(f'focus on {target}: {focus[-1]}, expected {line}')
    screenshot(display, env, out)
    p.proc.send_signal(signal.SIGTERM)
    code = p.end()
    with open(os.path.join(out, 'stdout.txt'), 'w') as f:
        f.write('\n'.join(p.lines) + '\n')

    messages = [l[len('messaggio '):] for l in p.lines if l.startswith('messaggio ')]
    if messages != EXPECTED_MESSAGES:
        fail(f'page messages {messages!r}, expected {EXPECTED_MESSAGES!r}')
    if p.lines.count('caricata') != 1:
        fail('the ready signal reached the controller more than once')
    answers = {}
    for l in p.lines:
        if l.startswith('risposta '):
            _, name, text = l.split(' ', 2)
            if name in answers:
                fail('two answers for ' + name)
            answers[name] = json.loads(text)
    if answers != EXPECTED_ANSWERS:
        fail(f'answers {answers}, expected {EXPECTED_ANSWERS}')
    for bad in ('menu-mostrato', 'vista-non-trovata'):
        if bad in p.lines:
            fail(bad)
    if 'finestre 1' not in p.lines:
        fail('a new window was opened: ' + str([l for l in p.lines if l.startswith('finestre')]))
    if p.lines[-2:] != ['chiusa', 'apri ok'] or code != 0:
        fail(f'SIGTERM: exit {code}, last lines {p.lines[-2:]}')
    check_no_temporary_files(tmp)


def test_chiusura(program, out, scratch, display):
    env, tmp = environment(display, scratch)
    p = Program([program, '--chiudi'], env, out)
    code = p.end()
    if 'caricata' not in p.lines or p.lines[-2:] != ['chiusa', 'apri ok'] or code != 0:
        fail(f'close button: exit {code}, lines {p.lines}')
    check_no_temporary_files(tmp)


def open_editor(program, out, env, display, folder, *names, known=()):
    """Starts vorn-editor on `folder` and waits for its one window, titled with the folder, beside
    the windows `known`."""
    p = Program([program, '--lang', 'en', '--dir', folder, *names], env, out)
    wid, count = window_id(display, env, 'vorn-editor: ', p, known)
    title = run(display, ['xdotool', 'getwindowname', wid], env).stdout.strip()
    if title != 'vorn-editor: ' + folder or count != 1:
        fail(f'window title {title!r} ({count} windows)')
    return p, wid


def close_by_signal(p, sig, tmp):
    p.proc.send_signal(sig)
    code = p.end()
    if code != 0:
        fail(f'{signal.Signals(sig).name}: exit {code}')
    check_no_temporary_files(tmp)


def test_editor(program, out, scratch, display):
    env, tmp = environment(display, scratch)
    folder = os.path.join(scratch, 'cartella')
    os.makedirs(folder)
    # The window names its icon; the icon theme finds it where it would be installed.
    share = os.path.join(scratch, 'share')
    apps = os.path.join(share, 'icons', 'hicolor', 'scalable', 'apps')
    os.makedirs(apps)
    shutil.copy(os.path.join(SOURCE, 'editor', 'vorn-editor.svg'), apps)
    env['XDG_DATA_DIRS'] = share + ':/usr/local/share:/usr/share'
    p, wid = open_editor(program, out, env, display, folder)
    # GTK sets the icon property a moment after the window is mapped: wait for it, boundedly.
    deadline = time.monotonic() + WAIT
    while True:
        icon = run(display, ['xprop', '-id', wid, '_NET_WM_ICON'], env).stdout
        if 'Icon (' in icon or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if 'Icon (' not in icon:
        fail('the window has no icon: ' + icon[:200])
    screenshot(display, env, out)
    close_by_signal(p, signal.SIGHUP, tmp)


def fixture_copy(scratch, name):
    """A copy of the documents of the fixture folder `name`, in the scratch folder."""
    folder = os.path.join(scratch, name)
    os.makedirs(folder)
    fixture = os.path.join(SOURCE, 'tests', 'editor', 'fixtures', name)
    for entry in os.listdir(fixture):
        if entry.endswith('.csc'):
            shutil.copy(os.path.join(fixture, entry), folder)
    return folder


# What the page draws for the garden fixture opened on Garden: the tree's rows (level, label,
# missing-part line), the status bar's chip and message, the heading's path.
GARDEN_DRAWN = {
    'albero': [[1, 'Garden', ''], [2, 'Bed', ''], [2, 'lost — Shed', 'missing part'], [2, 'Tap [0 .. 1]', ''],
               [2, 'shelf — Shed [1 .. 2]', 'missing part'], [1, 'Porch', ''], [2, 'Swing', 'missing part'],
               [1, 'Unused connectors (1)', '']],
    'chip': 'Missing part',
    'stato': 'A part is not in the folder: I cannot check whether the entity is closed.',
    'percorso': 'garden / Garden',
}


def test_cartella(program, out, scratch, display):
    """vorn-editor on a folder of documents: the window draws the folder's model. The program is
    vorn-editor with a host that prints what the page drew ("modello" lines, reader.cpp)."""
    env, tmp = environment(display, scratch)
    folder = fixture_copy(scratch, 'garden')
    p, _ = open_editor(program, out, env, display, folder, 'Garden')

    def drawn():
        readings = [l for l in p.lines if l.startswith(('modello ', 'errore '))]
        if readings and readings[-1].startswith('errore '):
            fail('reading the page: ' + readings[-1])
        return json.loads(readings[-1][len('modello '):]) if readings else None

    deadline = time.time() + WAIT
    while drawn() != GARDEN_DRAWN:
        if time.time() > deadline or not p.read(deadline - time.time()):
            fail(f'the page drew {drawn()}, expected {GARDEN_DRAWN}')
    screenshot(display, env, out)
    # What the page shows once the window has settled is still that.
    settled = time.time() + 1
    while time.time() < settled and p.read(settled - time.time()):
        pass
    if drawn() != GARDEN_DRAWN:
        fail(f'the page drew {drawn()}, expected {GARDEN_DRAWN}')
    close_by_signal(p, signal.SIGTERM, tmp)


# Where a click on the element `s` lands on it: its centre in the page, once it is shown,
# enabled and the topmost thing there; null before.
TARGET = ('(function (s) { var e = document.querySelector(s); if (!e || e.disabled) return null;'
          ' var r = e.getBoundingClientRect(); if (r.width < 1 || r.height < 1) return null;'
          ' var x = r.left + r.width / 2, y = r.top + r.height / 2, top = document.elementFromPoint(x, y);'
          ' return top && (top === e || e.contains(top)) ? [Math.round(x), Math.round(y)] : null; })')


class Page:
    """The page of a vorn-editor-reader window, driven with the real mouse and keyboard. Each
    step waits, boundedly, until the page shows what it acts on: a click or a key sent before
    the page is ready for it would be lost on a busy machine."""

    def __init__(self, program, display, env, wid, out):
        self.p, self.display, self.env, self.wid, self.out = program, display, env, wid, out
        self.asked = 0

    def ask(self, expr):
        """The value of a page expression, as JSON."""
        self.asked += 1
        self.p.proc.stdin.write(f'{self.asked} JSON.stringify({expr})\n'.encode())
        self.p.proc.stdin.flush()
        answers = (f'valore {self.asked} ', f'errore {self.asked} ')
        deadline = time.time() + WAIT
        while True:
            for line in self.p.lines:
                if line.startswith(answers):
                    if line.startswith('errore'):
                        self.fail(f'evaluating {expr}: {line}')
                    text = line[len(answers[0]):]
                    return json.loads(text) if text != 'undefined' else None
            if time.time() > deadline or not self.p.read(deadline - time.time()):
                self.fail(f'no answer to {expr}')

    def until(self, expr, what, seconds=WAIT):
        """Waits until `expr` is truthy and returns its value."""
        start = time.time()
        deadline = start + seconds
        while True:
            value = self.ask(expr)
            if value:
                print(f'{time.time() - start:5.1f} s until {what}', flush=True)
                return value
            if time.time() > deadline:
                self.fail(f'the page never showed {what}')
            time.sleep(0.3)

    def fail(self, msg):
        run(self.display, ['import', '-window', 'root', os.path.join(self.out, 'failed.png')], self.env)
        fail(msg)

    def xdotool(self, *args):
        r = run(self.display, ['xdotool', *args], self.env)
        if r.returncode != 0:
            self.fail(f'xdotool {args}: {r.stderr}')

    def click(self, selector):
        x, y = self.until(f'{TARGET}({json.dumps(selector)})', selector)
        self.xdotool('mousemove', '--window', self.wid, str(x), str(y), 'click', '1')

    def type(self, selector, text):
        """Types into the element `selector` once it has the focus; waits until it holds `text`."""
        target = json.dumps(selector)
        self.until(f'document.activeElement === document.querySelector({target})', 'the focus on ' + selector)
        self.xdotool('type', text)
        self.until(f'document.querySelector({target}).value === {json.dumps(text)}', f'{text!r} in {selector}')

    def key(self, name):
        self.xdotool('key', name)

    def find(self, entity):
        """Shows `entity` through the tree's search field, as a person would: what the field held
        is selected first, and typed over."""
        self.click('#albero-cerca')
        self.until("document.activeElement === document.getElementById('albero-cerca')", 'the focus on the search')
        self.key('ctrl+a')
        self.type('#albero-cerca', entity)
        self.key('Return')
        self.until(f"document.getElementById('scheda-nome').textContent === {json.dumps(entity)}",
                   'the card of ' + entity)


def test_parte(program, out, scratch, display):
    """A part added through the page with the mouse and the keyboard reaches the document
    through the tool: the entity found by the search, its inside view, the part form filled in."""
    env, tmp = environment(display, scratch)
    folder = fixture_copy(scratch, 'plant')
    lame = os.path.join(folder, 'Lame.csc')
    with open(lame) as f:
        before = f.read()
    p, wid = open_editor(program, out, env, display, folder)
    page = Page(p, display, env, wid, out)
    page.until("document.querySelectorAll('#albero [role=treeitem]').length", 'the tree')
    screenshot(display, env, out)
    # The entity found by the search, the Inside view, the bar's "+ Part", the form's name
    # field and, once an existing entity is chosen, its OK.
    page.find('Lame')
    page.click('#t-dentro')
    page.click('#b-parte')
    page.click('#f-parte')
    page.type('#f-parte', 'tank')
    page.key('Tab')
    page.until("document.activeElement === document.getElementById('f-tipo')", 'the focus on the entity')
    page.xdotool('type', 'Mains')
    page.until("document.getElementById('f-tipo').value === 'Mains'", 'Mains chosen')
    page.click('#f-ok')
    deadline = time.time() + WAIT
    while True:
        with open(lame) as f:
            after = f.read()
        if after != before or time.time() > deadline:
            break
        time.sleep(0.5)
    if after != before.replace('    pump : Pump\n', '    pump : Pump\n    tank : Mains\n', 1) or after == before:
        page.fail('Lame.csc after the form: ' + after)
    # The tool's save keeps the text it replaced beside the document, after a fingerprint line:
    # the record it wrote before the move is settled so once the move is done, a moment later.
    while True:
        with open(lame + '.prima') as f:
            mark, _, kept = f.read().partition('\n')
        if mark.startswith('sha256:') or time.time() > deadline:
            break
        time.sleep(0.2)
    if not mark.startswith('sha256:') or kept != before:
        fail('Lame.csc was not saved through the tool')
    screenshot(display, env, out)
    close_by_signal(p, signal.SIGTERM, tmp)


PUMP = ('CSC Pump VERSION 1\n'
        '  STATUS HYPOTHESIS\n'
        '  PURPOSE "Moves water"\n'
        '  CAPABILITY start()\n'
        '  GUARANTEE g1: VERBAL "it starts when asked"\n'
        '    VERIFY BY JUDGEMENT "the operator watches"\n'
        'END\n')
PROPOSAL = ('  GUARANTEE g3 DETAILS g1 STATUS HYPOTHESIS: VERBAL "within a second"\n'
            '                                             VERIFY BY JUDGEMENT "stopwatch"\n')


def test_completa(program, out, scratch, display):
    """A refine round from the card's Complete button: the stand-in model proposes one line,
    the person accepts it and writes it, and the tool writes it into the document."""
    env, tmp = environment(display, scratch)
    model = os.path.join(scratch, 'claude')
    os.makedirs(model)
    with open(os.path.join(model, 'answer'), 'w') as f:
        json.dump({'formato': 'vorn-refine-5', 'domande': [], 'nuove_csc': [], 'sostituzioni': [], 'interfaccia': [],
                   'proposte': [{'tipo': 'GUARANTEE', 'id': 'g3', 'dettaglia': 'g1', 'testo': 'within a second',
                                 'verifica': 'JUDGEMENT', 'verifica_testo': 'stopwatch'}]}, f)
    env.update(PATH=os.environ['STANDIN'] + os.pathsep + env.get('PATH', '/usr/bin:/bin'), CLAUDE_STANDIN_DIR=model)
    folder = os.path.join(scratch, 'cartella')
    os.makedirs(folder)
    pump = os.path.join(folder, 'Pump.csc')
    with open(pump, 'w') as f:
        f.write(PUMP)
    p, wid = open_editor(program, out, env, display, folder)
    page = Page(p, display, env, wid, out)
    page.until("document.querySelectorAll('#albero [role=treeitem]').length", 'the tree')
    screenshot(display, env, out)
    # The card's Complete button, then the proposal's Accept and the panel's Write the
    # accepted lines.
    page.find('Pump')
    page.click('#b-completa')
    page.click('[id^="c-acc-"]')
    page.until("document.querySelector('[id^=\"c-acc-\"]').getAttribute('aria-pressed') === 'true'", 'the accepted proposal')
    if not os.path.exists(os.path.join(model, 'call.1', 'stdin')):
        page.fail('a proposal without a call of the model')
    screenshot(display, env, out, name='proposta.png')
    page.click('#c-scrivi')
    want = PUMP.replace('    VERIFY BY JUDGEMENT "the operator watches"\n',
                        '    VERIFY BY JUDGEMENT "the operator watches"\n' + PROPOSAL, 1)
    deadline = time.time() + WAIT
    while True:
        with open(pump) as f:
            after = f.read()
        if after == want or time.time() > deadline:
            break
        time.sleep(0.5)
    if after != want:
        page.fail('Pump.csc after the round: ' + after)
    if os.path.exists(pump + '.giro'):
        fail('the round file stayed')
    screenshot(display, env, out, name='scritta.png')
    close_by_signal(p, signal.SIGTERM, tmp)


def two_windows_on_a_round(program, out, scratch, display, names):
    """A folder of the documents `names` (Garden first), and two windows on it, B and A, each
    with the stand-in model (its folder: "claude" in the scratch folder) and its two answers: B starts Complete on Garden and answers its question
    before A's window comes over it. The folder, the windows' pages by tag, and their temporary
    folders."""
    model = os.path.join(scratch, 'claude')
    os.makedirs(model)
    proposal = {'tipo': 'GUARANTEE', 'id': 'g3', 'dettaglia': 'g1', 'testo': 'within a second',
                'verifica': 'JUDGEMENT', 'verifica_testo': 'stopwatch'}
    for n, questions in (('1', [{'testo': 'How fast?', 'scelte': ['1 s', '2 s']}]), ('2', [])):
        with open(os.path.join(model, 'answer.' + n), 'w') as f:
            json.dump({'formato': 'vorn-refine-5', 'domande': questions, 'nuove_csc': [], 'sostituzioni': [],
                       'interfaccia': [], 'proposte': [proposal]}, f)
    folder = os.path.join(scratch, 'cartella')
    os.makedirs(folder)
    for name in names:
        with open(os.path.join(folder, name + '.csc'), 'w') as f:
            f.write(PUMP.replace('CSC Pump', 'CSC ' + name))
    pages, tmps = {}, {}
    for tag in ('b', 'a'):
        env, tmps[tag] = environment(display, scratch, tag)
        env.update(PATH=os.environ['STANDIN'] + os.pathsep + env.get('PATH', '/usr/bin:/bin'),
                   CLAUDE_STANDIN_DIR=model)
        os.makedirs(os.path.join(out, tag), exist_ok=True)
        p, wid = open_editor(program, os.path.join(out, tag), env, display, folder,
                             known=[page.wid for page in pages.values()])
        page = pages[tag] = Page(p, display, env, wid, out)
        page.until("document.querySelectorAll('#albero [role=treeitem]').length", 'the tree')
        page.find('Garden')
        if tag == 'b':
            # B's round, its question answered: the answer is in the round file.
            page.click('#b-completa')
            page.click('#c-scelta-1-2')
            page.click('#c-avanti')
            page.until("!!document.querySelector('[id^=\"c-acc-\"]')", 'the proposals')
    return folder, pages, tmps


# The page's words for a round that another window still runs.
ALTROVE = ("A Complete round on Garden is open in another window that is still running (yours or a colleague's): "
           'finish it there. Once that window is closed, you can resume or close it here.')


def test_altrove(program, out, scratch, display):
    """Two windows on one folder: B starts Complete on Garden and answers its question; A
    presses Complete on Garden and is told that another window that still runs has the round,
    at the window's size and at 800 x 600; and again after a terminal's save of Garden.csc,
    which leaves B's hold where it was, and after another program rewrote Garden.csc.giro by
    rename with the same bytes, which B, doing nothing, holds again, also when a member of the
    folder's team made it and it is his. Once B is killed, A is
    offered the round a closed window left, and closes it."""
    folder, pages, tmps = two_windows_on_a_round(program, out, scratch, display, ['Garden'])
    a = pages['a']
    round_file = os.path.join(folder, 'Garden.csc.giro')
    with open(round_file, 'rb') as f:
        kept = f.read()

    def shown(page):
        """The panel scrolled into sight, as a person would at 800 x 600, where the card comes
        below the workbench."""
        page.ask("(function () { document.getElementById('scheda-completa').scrollIntoView({block: 'center'});"
                 " return true; })()")

    def shot(name, size, windows):
        """The windows side by side at `size`, B on the left: the screen, or A's window alone."""
        width, height = size.split('x')
        for n, page in enumerate(windows):
            page.xdotool('windowsize', page.wid, width, height)
            page.xdotool('windowmove', page.wid, str(n * (int(width) + 10)), '0')
            page.until(f'window.innerWidth === {width}', 'the window at ' + size)
            shown(page)
        screenshot(display, a.env, out, name=f'{name}-{size}.png', window='root' if len(windows) > 1 else a.wid)

    def panel():
        return a.ask("document.querySelector('#scheda-completa .cc-msg').textContent")

    def told_again(after, name):
        """A presses Complete on Garden again and is told that B has the round, shown as `name`."""
        a.ask("(function () { document.getElementById('b-completa').scrollIntoView({block: 'center'}); return true; })()")
        a.click('#b-completa')
        a.until("Completa.completa && Completa.completa.fase === 'altrove'", 'the round held by another window after ' + after)
        if panel() != ALTROVE:
            a.fail(f'after {after} the panel says: {panel()}')
        for size in ('1200x800', '800x600'):
            shot(name, size, [pages['b'], a])

    a.click('#b-completa')
    a.until("Completa.completa && Completa.completa.fase === 'altrove'", 'the round held by another window')
    if panel() != ALTROVE:
        a.fail('the panel says: ' + str(panel()))
    for size in ('1200x800', '800x600'):
        shot('altrove', size, [pages['b'], a])
    # A terminal saves Garden.csc: a new file in its place, B's round still B's.
    a.click('#c-chiudi')
    garden = os.path.join(folder, 'Garden.csc')
    with open(garden, 'rb') as f:
        text = f.read()
    saved = subprocess.run([os.path.join(os.path.dirname(program), 'vorn'), 'save', 'Garden.csc', '--expect',
                            'sha256:' + hashlib.sha256(text).hexdigest()], cwd=folder, env=a.env,
                           input=text.replace(b'Moves water', b'Waters the garden'), capture_output=True)
    if saved.returncode != 0:
        a.fail('the terminal save: ' + saved.stderr.decode())
    told_again('the save', 'altrove-salvato')
    # Another program rewrites the round file by rename with the same bytes (sed -i, a sync tool):
    # B holds the new file once it has looked at its round files, and A is told so.
    a.click('#c-chiudi')
    with open(round_file + '.new', 'wb') as f:
        f.write(kept)
    os.rename(round_file + '.new', round_file)
    await_held(round_file, WAIT)
    told_again('the rename', 'altrove-rinominato')
    with open(round_file, 'rb') as f:
        if f.read() != kept:
            a.fail('the round file changed')
    # A member of the folder's team does the same as himself (root's rename where no other person
    # can run here): the round file is his now, which B's person could only read were she not
    # root. B holds it again all the same, and A is told so.
    a.click('#c-chiudi')
    member = as_person_possible()
    if member:
        os.chmod(scratch, 0o711)
        os.chown(folder, -1, TEAM)
        os.chmod(folder, 0o2775)
    rename = ('import os, sys; p = sys.argv[1]; data = open(p, "rb").read(); '
              'f = open(p + ".new", "wb"); f.write(data); f.close(); os.rename(p + ".new", p)')
    argv = ['/usr/bin/python3', '-c', rename, round_file]
    subprocess.run(as_person(argv, PERSON, (TEAM,)) if member else argv, check=True, capture_output=True)
    if member and os.stat(round_file).st_uid != PERSON:
        a.fail('the round file is not the member\'s')
    await_held(round_file, WAIT)
    told_again('a member\'s rename', 'altrove-membro')
    pages['b'].p.proc.kill()
    pages['b'].p.proc.wait()
    a.click('#c-chiudi')
    a.ask("(function () { document.getElementById('b-completa').scrollIntoView({block: 'center'}); return true; })()")
    a.click('#b-completa')
    a.until("Completa.completa && Completa.completa.fase === 'aperto'", 'the offer for a round a closed window left')
    for size in ('800x600', '1200x800'):
        shot('aperto', size, [a])
    shown(a)
    a.click('#c-chiudi-giro')
    a.until('!Completa.completa', 'the round closed')
    if os.path.exists(round_file):
        a.fail('the round file stayed')
    close_by_signal(a.p, signal.SIGTERM, tmps['a'])


# The page's words for a removal refused while a running window holds the round, and for a
# window's own round going on.
REFUSED = ('Garden.csc has a Complete round open in another window that is still running '
           '(Garden.csc.giro): I am removing nothing; finish or close the round there first')
OWN = 'This is the Complete round on Garden that you started in this window: it goes on from where you left it.'


def test_propria(program, out, scratch, display):
    """Two windows on one folder: B starts Complete on Garden and answers its question; A asks to
    remove Garden and is refused, the round named; B goes to another card and back, presses
    Complete again and goes on with its own round where it stood, then writes it. At the
    windows' size and at 800 x 600."""
    folder, pages, tmps = two_windows_on_a_round(program, out, scratch, display, ['Garden', 'Tank'])
    b, a = pages['b'], pages['a']

    def shot(name, size, windows, shown):
        """The windows side by side at `size`, B on the left, each scrolled to `shown`; the
        screen, or the one window alone."""
        width, height = size.split('x')
        for n, page in enumerate(windows):
            page.xdotool('windowsize', page.wid, width, height)
            page.xdotool('windowmove', page.wid, str(n * (int(width) + 10)), '0')
            page.until(f'window.innerWidth === {width}', 'the window at ' + size)
            page.ask(f"(function () {{ document.querySelector({json.dumps(shown)}).scrollIntoView({{block: 'center'}});"
                     " return true; })()")
        screenshot(display, a.env, out, name=f'{name}-{size}.png',
                   window='root' if len(windows) > 1 else windows[0].wid)

    garden = os.path.join(folder, 'Garden.csc')
    a.click('#b-togli-csc')
    a.click('#f-ok')
    a.until("!document.getElementById('esito').hidden && document.getElementById('esito').textContent.length > 0",
            'the outcome of the removal')
    said = a.ask("document.getElementById('esito').textContent")
    if REFUSED not in said:
        a.fail('the outcome says: ' + said)
    if not os.path.exists(garden) or not os.path.exists(garden + '.giro'):
        a.fail('Garden or its round file went')
    for size in ('1200x800', '800x600'):
        shot('rifiuto', size, [b, a], '#esito')
    # B leaves the round for another card, comes back and presses Complete again.
    b.find('Tank')
    b.until("document.getElementById('scheda-completa').hidden", 'the panel left')
    b.find('Garden')
    b.ask("(function () { document.getElementById('b-completa').scrollIntoView({block: 'center'}); return true; })()")
    b.click('#b-completa')
    b.until("Completa.completa && Completa.completa.fase === 'proposte'", 'its own round again')
    note = b.ask("document.querySelector('#scheda-completa > .cc-nota').textContent")
    if note != OWN:
        b.fail('the panel says: ' + str(note))
    if os.path.exists(os.path.join(scratch, 'claude', 'call.3')):
        b.fail('the model was called again')
    for size in ('1200x800', '800x600'):
        shot('propria', size, [b], '#scheda-completa')
    for button in ('[id^="c-acc-"]', '#c-scrivi'):
        b.ask(f"(function () {{ document.querySelector({json.dumps(button)}).scrollIntoView({{block: 'center'}});"
              " return true; })()")
        b.click(button)
    b.until('!Completa.completa', 'the round written')
    if os.path.exists(garden + '.giro'):
        b.fail('the round file stayed')
    close_by_signal(a.p, signal.SIGTERM, tmps['a'])
    close_by_signal(b.p, signal.SIGTERM, tmps['b'])


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    mode, program, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    tests = {'sonda': test_sonda, 'chiusura': test_chiusura, 'editor': test_editor, 'cartella': test_cartella,
             'parte': test_parte, 'completa': test_completa, 'altrove': test_altrove, 'propria': test_propria}
    # Two windows of 1200 x 800 side by side for "altrove" and "propria".
    with tempfile.TemporaryDirectory() as scratch, Xvfb('2420x900' if mode in ('altrove', 'propria') else '1280x900') as x:
        tests[mode](program, out, scratch, x.display)
    print('PASS', mode)


if __name__ == '__main__':
    main()
