"""Driving vorn-editor-headless from a test: start it on a folder, send it lines, read the
scripts it evaluates as parsed calls, close it.

The program and the tool come from the environment: HEADLESS (the built vorn-editor-headless,
with the real vorn beside it), STANDIN (the folder of the stand-in `claude`). Every run gets a
private HOME, settings folder and TMPDIR.
"""
import atexit
import fcntl
import json
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WAIT = 180  # seconds for one answer: a scan runs the tool once per document, slow on a busy machine
HEADLESS = os.environ.get('HEADLESS', '')
STANDIN = os.environ.get('STANDIN', '')
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
FIXTURES = os.path.join(SOURCE, 'tests', 'editor', 'fixtures')
MODELS = os.path.join(SOURCE, 'tests', 'editor', 'expected', 'models')
# Runs a program so that file permissions bind it, root included (see the script).
UNPRIVILEGED = os.path.join(SOURCE, 'tests', 'unprivileged.sh')
PERMISSIONS_SKIP = 'file permissions cannot be made to bind the program here (root without CAP_SETPCAP?)'


# A person with no account and a colleague of his, for runs as someone other than root: ids
# no account of this machine's uses (the account files are never read for them).
PERSON, COLLEAGUE = 47231, 47232


# The byte of a round file that a window's hold locks.
BYTE = 0x7fffffff
F_OFD_GETLK = 36


def held_by_a_window(path):
    """Whether a window's hold, a lock of an open description on exactly its byte (a read lock,
    which needs no write on the file), is on the file at `path` now."""
    fd = os.open(path, os.O_RDONLY)
    try:
        got = fcntl.fcntl(fd, F_OFD_GETLK, struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, BYTE, 1, 0))
    finally:
        os.close(fd)
    kind, _, start, length, pid = struct.unpack('hhqqi4x', got)
    return kind != fcntl.F_UNLCK and (start, length, pid) == (BYTE, 1, -1)


def await_held(path, seconds=WAIT):
    """Waits, at most `seconds`, until a window holds the file at `path` now: a window looks at its
    round files every moment, and takes again one made anew with its round."""
    end = time.monotonic() + seconds
    while not held_by_a_window(path):
        if time.monotonic() > end:
            raise AssertionError(f'no window holds {path} within {seconds} s')
        time.sleep(0.02)


def as_person_possible():
    """Whether a run can be made as PERSON: only root can, with setpriv (util-linux)."""
    return os.geteuid() == 0 and shutil.which('setpriv') is not None


def as_person(argv, uid=PERSON, groups=()):
    """`argv` run as `uid` (PERSON unless given), in his own group and `groups` besides."""
    others = [f'--groups={",".join(map(str, groups))}'] if groups else ['--clear-groups']
    return ['setpriv', f'--reuid={uid}', f'--regid={uid}'] + others + ['--'] + argv


_FOR_ANYONE = []


def programs_for_anyone():
    """HEADLESS, the vorn beside it and the folder of the stand-in `claude`, copied once into a
    folder anyone may pass through: the build's own folder may be closed to another person (a
    clone in a private folder). The copies go when the tests end."""
    if not _FOR_ANYONE:
        folder = tempfile.mkdtemp(prefix='vorn-headless-programs-')
        os.chmod(folder, 0o755)
        atexit.register(shutil.rmtree, folder, True)
        for program in (HEADLESS, os.path.join(os.path.dirname(HEADLESS), 'vorn')):
            _FOR_ANYONE.append(shutil.copy(program, folder))
        _FOR_ANYONE.append(shutil.copytree(STANDIN, os.path.join(folder, 'stand-ins')))
    return tuple(_FOR_ANYONE)


def own_folders(folder, tag, uid=None):
    """A home and a temporary folder of one run's own in the scratch folder, which goes with the
    test, given to `uid` when the run is another person's: the test's own TMPDIR and HOME may be
    closed to him."""
    made = tuple(os.path.join(folder.scratch, f'{kind}-{tag}') for kind in ('home', 'tmp'))
    for path in made:
        os.makedirs(path)
        if uid is not None:
            os.chown(path, uid, uid)
    return made


def give_to_person(folder):
    """Everything of the run's scratch folder (documents, home, temporary folder) made PERSON's."""
    for at, dirs, files in os.walk(folder.scratch):
        for name in [at] + [os.path.join(at, n) for n in dirs + files]:
            os.lchown(name, PERSON, PERSON)


def permissions_bind():
    """Whether a run with `unprivileged` is bound by file permissions: anyone but root is; root
    only where tests/unprivileged.sh can take its capabilities away."""
    if os.geteuid() != 0:
        return True
    return subprocess.run(['sh', UNPRIVILEGED, 'true'], stderr=subprocess.DEVNULL).returncode == 0


class Call:
    """One evaluated script, `name("a", "b", ...);`, with its arguments as texts."""

    def __init__(self, line):
        self.line = line
        open_ = line.index('(')
        if not line.endswith(');'):
            raise ValueError('not a call: ' + line)
        self.name = line[:open_]
        self.args = json.loads('[' + line[open_ + 1:-2] + ']')
        if not all(isinstance(a, str) for a in self.args):
            raise ValueError('an argument is not a string: ' + line)

    # vornDisegna(model, time, outcome, select, documents)
    @property
    def model(self):
        return json.loads(self.args[0])

    @property
    def time(self):
        return self.args[1] if self.name == 'vornDisegna' else self.args[0]

    @property
    def outcome(self):
        return json.loads(self.args[2])

    @property
    def select(self):
        return self.args[3]

    @property
    def documents(self):
        """The folder's documents sent beside the model: (file, number of blocks) pairs."""
        return [(d['file'], d['blocchi']) for d in json.loads(self.args[4])]

    def __repr__(self):
        return self.line[:200]


def notice(line):
    """The page's block and the words of a line that says, of the window's own accord, that a
    round it runs was closed elsewhere: it may come between any two answers, at the window's look
    at its round files, and is kept apart from them. None for any other line."""
    try:
        report = json.loads(Call(line).args[0]) if line.startswith('vornCompleta(') else None
    except ValueError:  # left to the test that reads it
        return None
    return (report['nome'], report['chiuso_altrove']) if isinstance(report, dict) and 'chiuso_altrove' in report else None


class Folder:
    """A scratch folder of documents (and the run's home, settings and temporary folders)."""

    def __init__(self, name='cartella'):
        self.scratch = tempfile.mkdtemp(prefix='vorn-headless-')
        self.path = os.path.join(self.scratch, name)
        for d in (name, 'home', 'tmp'):
            os.makedirs(os.path.join(self.scratch, d))
        self.tmp = os.path.join(self.scratch, 'tmp')
        self.runs = []

    def write(self, name, text, mode='w'):
        with open(os.path.join(self.path, name), mode) as f:
            f.write(text)

    def copy_fixture(self, folder, names=None):
        """The documents of a fixture folder, or of the repository's examples (all of them, or
        `names`)."""
        src = os.path.join(SOURCE, 'examples') if folder == 'examples' else os.path.join(FIXTURES, folder)
        for name in sorted(os.listdir(src)):
            if name.endswith('.csc') and (names is None or name in names):
                shutil.copy(os.path.join(src, name), self.path)

    def snapshot(self, but=None):
        """Every file of the folder with its bytes, the tool's undo files included; a link that
        leads to nothing with where it leads. `but`: a name left out, no file to read."""
        out = {}
        for name in sorted(os.listdir(self.path)):
            if name == but:
                continue
            path = os.path.join(self.path, name)
            if os.path.islink(path) and not os.path.exists(path):
                out[name] = 'a link to ' + os.readlink(path)
                continue
            with open(path, 'rb') as f:
                out[name] = f.read()
        return out

    def link_in_place(self, name, elsewhere):
        """Another program puts a link in place of `name`, to the file that stood there, moved to
        `elsewhere` (outside the folder), or to a file of its own there."""
        path = os.path.join(self.path, name)
        if os.path.exists(path):
            os.replace(path, elsewhere)
        else:
            with open(elsewhere, 'w') as f:
                f.write('-- a file of another program\n')
        os.symlink(elsewhere, path)

    def remove(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


class Modello:
    """The stand-in `claude` for the runs on one folder: its control files and its records in
    the scratch folder's "claude", or `name` (see tests/stand-ins/claude.cpp)."""

    def __init__(self, folder, name='claude'):
        self.dir = os.path.join(folder.scratch, name)
        os.makedirs(self.dir)

    def env(self, person=False):
        """The environment that makes every model call of a run (as PERSON, `person`) reach the
        stand-in."""
        standin = programs_for_anyone()[2] if person else STANDIN
        return {'PATH': standin + os.pathsep + os.environ.get('PATH', '/usr/bin:/bin'), 'CLAUDE_STANDIN_DIR': self.dir}

    def set(self, name, text):
        """Writes the control file `name` ("answer", "sleep", "exit.2", ...)."""
        with open(os.path.join(self.dir, name), 'w') as f:
            f.write(text)

    def recorded(self, n, name):
        """What call n recorded as `name`, or None."""
        path = os.path.join(self.dir, f'call.{n}', name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def await_record(self, n, name, seconds=60):
        """Whether call n records `name` within `seconds`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.recorded(n, name) is not None:
                return True
            time.sleep(0.02)
        return False

    def calls(self):
        path = os.path.join(self.dir, 'calls')
        if not os.path.exists(path):
            return 0
        with open(path) as f:
            return int(f.read())


def entity_document(name, purpose='A part of the test folder.'):
    return f'ENTITY {name} VERSION 0.1\n  PURPOSE "{purpose}"\nEND\n'


class Headless:
    """One run of vorn-editor-headless. With `log`, the tool it runs is a wrapper beside a copy
    of the program that records every argument list before running the real vorn. A `hook`
    (Python code, the tool's arguments in `args`, the open folder current) runs in the wrapper
    after the record and before the real vorn; it may change files or exit in its place. Two
    runs on one folder at once each need their own `tag` for the wrapper's folder and log. With
    `unprivileged`, file permissions bind the program and what it starts, root included; with
    `person`, it runs as PERSON, or as the user id given, in his own group and `groups` (see
    as_person_possible)."""

    def __init__(self, folder, *args, lang='en', log=False, env=None, dir=True, hook='', tag='',
                 unprivileged=False, person=False, groups=()):
        self.folder = folder
        folder.runs.append(self)
        # Another person runs copies that he can reach.
        program, real = HEADLESS, os.path.join(os.path.dirname(HEADLESS), 'vorn')
        if person:
            program, real, _ = programs_for_anyone()
        self.log = None
        if log or hook:
            bindir = os.path.join(folder.scratch, 'bin' + tag)
            os.makedirs(bindir, exist_ok=True)
            source, program = program, os.path.join(bindir, 'vorn-editor-headless')
            shutil.copy(source, program)
            self.log = os.path.join(folder.scratch, f'vorn{tag}.log')
            wrapper = os.path.join(bindir, 'vorn')
            with open(wrapper, 'w') as f:
                # One JSON array per run, so names with blanks stay apart.
                # The interpreter of this test itself (a shim first on PATH may cost seconds a start),
                # without site packages, which it needs none of; for another person, the system's,
                # which he may run.
                python = (shutil.which('python3', path='/usr/bin:/bin') or sys.executable) if person else sys.executable
                f.write(f'#!{python} -S\nimport json, os, sys\nargs = sys.argv[1:]\n'
                        f'open({self.log!r}, "a").write(json.dumps(args) + "\\n")\n'
                        f'{hook}\n'
                        f'os.execv({real!r}, [{real!r}] + args)\n')
            os.chmod(wrapper, 0o755)
        argv = [program] + (['--lang', lang] if lang else []) + list(args)
        if unprivileged and os.geteuid() == 0:
            argv = ['sh', UNPRIVILEGED] + argv
        if person:
            argv = as_person(argv, self.uid(person), groups)
        if dir and '--dir' not in args:
            argv += ['--dir', folder.path]
        home = os.path.join(folder.scratch, 'home')
        run_env = {k: v for k, v in os.environ.items()
                   if k not in ('VORN_LANG', 'LC_ALL', 'LC_MESSAGES', 'LANG', 'DISPLAY', 'WAYLAND_DISPLAY')}
        run_env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), TMPDIR=folder.tmp)
        run_env.update(env or {})
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     cwd=folder.scratch, env=run_env)
        self.lines = queue.Queue()
        self.notices = []
        self.notice_seen = threading.Condition()
        self.err_lines = []
        self.err_seen = threading.Condition()
        self.marks = 0
        self.out_reader = threading.Thread(target=self._read_out, daemon=True)
        self.out_reader.start()
        self.err_reader = threading.Thread(target=self._read_err, daemon=True)
        self.err_reader.start()

    @staticmethod
    def uid(person):
        return PERSON if person is True else person

    def _read_out(self):
        for raw in self.proc.stdout:
            line = raw.decode().rstrip('\n')
            said = notice(line)
            if said is None:
                self.lines.put(line)
                continue
            with self.notice_seen:
                self.notices.append(said)
                self.notice_seen.notify_all()
        self.lines.put(None)

    def notice(self, seconds=WAIT):
        """The next word the window said of its own accord that a round it runs was closed
        elsewhere (the page's block, the words); fails when none comes in time."""
        with self.notice_seen:
            if not self.notice_seen.wait_for(lambda: self.notices, seconds):
                raise AssertionError(f'no word of a closed round within {seconds} s')
            return self.notices.pop(0)

    def _read_err(self):
        for raw in self.proc.stderr:
            with self.err_seen:
                self.err_lines.append(raw.decode(errors='replace').rstrip('\n'))
                self.err_seen.notify_all()

    def send(self, *lines):
        """Writes the lines; a program that has already ended (a start error) reads none."""
        try:
            for l in lines:
                self.proc.stdin.write(l.encode() + b'\n')
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def call(self, seconds=WAIT):
        """The next evaluated script; fails when none comes in time or the program ended."""
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            raise AssertionError(f'no script within {seconds} s') from None
        if line is None:
            raise AssertionError('the program ended; standard error: ' + self.stderr())
        return Call(line)

    def settle(self):
        """Waits until every line sent so far has been handled: a marker line that the
        program refuses on standard error comes back in turn, after them."""
        self.marks += 1
        mark = f'@segno-{self.marks}'
        self.send(mark)
        want = 'headless: riga sconosciuta: ' + mark
        with self.err_seen:
            if not self.err_seen.wait_for(lambda: want in self.err_lines, WAIT):
                raise AssertionError('the program does not answer')

    def refocus(self, change=None):
        """The window loses activation, `change()` runs on the folder meanwhile, and the
        window is activated again."""
        self.send('@blur')
        self.settle()
        if change:
            change()
        self.send('@focus')

    def empty(self):
        """Asserts that every line sent so far has been handled and drew nothing."""
        self.settle()
        if not self.lines.empty():
            raise AssertionError('unexpected script: ' + str(self.lines.get())[:300])

    def close(self, seconds=WAIT):
        """Closes the window (end of input); returns the exit code."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:  # what was left unwritten has nobody to read it
            pass
        code = self.proc.wait(seconds)
        self.out_reader.join(seconds)
        self.err_reader.join(seconds)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code

    def stderr(self):
        """Standard error so far, without the marker lines of `settle`."""
        with self.err_seen:
            return ''.join(l + '\n' for l in self.err_lines if not l.startswith('headless: riga sconosciuta: @segno-'))

    def remaining(self):
        """The scripts left after the close."""
        out = []
        while True:
            line = self.lines.get(timeout=WAIT)
            if line is None:
                return out
            out.append(Call(line))

    def tool_runs(self):
        if not self.log or not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(l) for l in f]


def running(pid):
    """Whether the process `pid` runs (a zombie nobody has reaped yet does not)."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except (OSError, IndexError):
        return False


def ended(pid, seconds=10):
    """Whether the process `pid` has stopped running within `seconds`."""
    end = time.monotonic() + seconds
    while running(pid):
        if time.monotonic() > end:
            return False
        time.sleep(0.02)
    return True


def run_once(folder, *args, lines=('@pronta',), **kw):
    """Starts, sends `lines`, closes: (exit code, scripts, standard error, tool runs)."""
    h = Headless(folder, *args, **kw)
    h.send(*lines)
    code = h.close()
    return code, h.remaining(), h.stderr(), h.tool_runs()


class HeadlessTest(unittest.TestCase):
    """A test case with a fresh folder per test that also checks, after each run, that the
    program left nothing in its temporary folder."""

    def setUp(self):
        if not HEADLESS:
            self.skipTest('HEADLESS is not set')
        self.folder = Folder()

    def tearDown(self):
        # A run that a failed test left going is killed; it cannot clean up after itself.
        killed = False
        for h in self.folder.runs:
            if h.proc.poll() is None:
                h.proc.kill()
                h.proc.wait()
                killed = True
        left = os.listdir(self.folder.tmp)
        self.folder.remove()
        if not killed:
            self.assertEqual(left, [], 'temporary files left behind')


# The list of files an outcome says were written, in either language.
WRITTEN = re.compile(r'(?:Files written|Scritti i file): ([^;]*)')


def message(**fields):
    """An action message as the page would post it."""
    return json.dumps(fields, ensure_ascii=False)


class ActionTest(HeadlessTest):
    """Page actions on a running editor: start it, send an action, read the draw after it, and
    look at the folder."""

    def start(self, **kw):
        self.h = Headless(self.folder, **kw)
        self.h.send('@pronta')
        return self.h.call()

    def act(self, **fields):
        """Sends one action and gives back the draw that follows it."""
        self.h.send(message(**fields))
        c = self.h.call()
        self.assertEqual(c.name, 'vornDisegna', c)
        # Whatever the action, its outcome names each file it wrote once.
        text = c.outcome.get('testo', '') if c.args[2] and isinstance(c.outcome, dict) else ''
        for listed in WRITTEN.findall(text):
            names = listed.split(', ')
            self.assertEqual(len(names), len(set(names)), text)
        return c

    def outcome(self, **fields):
        return self.act(**fields).outcome

    def elsewhere(self, change):
        """Another program runs `change()` on the folder while the window is not active; the
        window, active again, draws the folder as it is now."""
        self.h.refocus(change)
        c = self.h.call()
        self.assertEqual(c.name, 'vornDisegna', c)
        return c

    def read(self, name):
        with open(os.path.join(self.folder.path, name), encoding='utf-8', newline='') as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.folder.path, name))

    def snapshot(self):
        return self.folder.snapshot()

    def writes(self):
        """The tool runs after the language that change files: save and new."""
        return [r[2:] for r in self.h.tool_runs() if r[2] in ('save', 'new')]

    def finish(self):
        self.assertEqual(self.h.close(), 0, self.h.stderr())
        self.assertEqual(self.h.stderr(), '')
