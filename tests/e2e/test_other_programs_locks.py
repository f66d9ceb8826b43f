"""Another program's lock on a file a command waits on is waited for whatever its kind: a record
lock of a process (lockf; fcntl, here a reader's shared one) or of an open file description
(OFD), on the whole file, on a few bytes of its text, or on the one byte past its end that a
window's hold takes. One table: those kinds x those parts x each file a command waits on (the
document and each of its companions, as the tool lists them), each with a command that waits on
it. The lock is held until the test has seen the command wait for it; then the other program
lets go, and the command goes on; where the program wrote a line under its lock first, the
command sees the change and refuses, and the line stays. Held past the limit, the command says
that another program holds a lock on that file, with nothing changed. While a command waits,
its own hold is seen by a program that locks records, as its flock is by one that flocks. A
window's hold on its round file (an OFD write lock on exactly its byte) is told apart: the
window's own step goes on while the hold stays.

The tool comes from the environment: VORN, the built vorn; STANDIN, the folder of the stand-in
`claude`. The command's wait is seen through /proc (x86-64 system call numbers)."""
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import lock_wait  # noqa: E402
from round_fixture import MODEL_ANSWER, NEW, OLD, ROUND_DOC, fingerprint  # noqa: E402
from tool_source import message  # noqa: E402
from test_companion_links import FILE, START, STEP, folder_state, source_lists  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
# Long past the tool's longest wait for a lock (five seconds).
TIMEOUT = 60
HOLD_BYTE = 0x7fffffff
DIALOGUE = '-- the dialogue, put back as a document by the window\nGIRO 1\n'
LINE = '-- added under the lock\n'

# The other program: takes a lock of the kind and on the part given, says "held", and then,
# as the test tells it, lets go ("go"), or first appends LINE ("add"); its locks go as it ends.
HOLDER = ('import fcntl, os, struct, sys\n'
          'path, kind, start, length = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n'
          'fd = os.open(path, os.O_RDWR)\n'
          'if kind == "lockf":\n'
          '    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, length, start)\n'
          'else:\n'
          '    command, kind = (fcntl.F_SETLK, fcntl.F_RDLCK) if kind == "fcntl" else (fcntl.F_OFD_SETLK, fcntl.F_WRLCK)\n'
          '    fcntl.fcntl(fd, command, struct.pack("hhqqi4x", kind, os.SEEK_SET, start, length, 0))\n'
          'print("held", flush=True)\n'
          'if sys.stdin.readline().strip() == "add":\n'
          '    os.lseek(fd, 0, os.SEEK_END)\n'
          f'    os.write(fd, {LINE.encode()!r})\n')

KINDS = ('lockf', 'fcntl', 'ofd')
PARTS = {'the whole file': (0, 0), 'a few bytes': (2, 3), "the hold's byte": (HOLD_BYTE, 1)}


def save(*more, name=FILE):
    return ['save', name] + list(more)


def row_for(ending):
    """The command that waits on the file of `ending` (after the document's name): the steps of
    the tool that make its state, from the files written first; the command and its standard
    input; what the document (or dialogue) holds after it went on (None: another text than at
    the start)."""
    dialogue = FILE + '.dialogo'
    rows = {
        '': ({FILE: OLD}, [], (save('--expect', fingerprint(OLD)), NEW), (FILE, NEW)),
        '.prima': ({FILE: OLD}, [(save('--expect', fingerprint(OLD)), NEW)],
                   (save('--undo', '--expect', fingerprint(NEW)), ''), (FILE, OLD)),
        '.dialogo': ({dialogue: DIALOGUE}, [], (save('--expect', fingerprint(DIALOGUE), name=dialogue), DIALOGUE + 'more\n'),
                     (dialogue, DIALOGUE + 'more\n')),
        '.dialogo.prima': ({dialogue: DIALOGUE}, [(save('--expect', fingerprint(DIALOGUE), name=dialogue), OLD)],
                           (save('--undo', '--expect', fingerprint(OLD), name=dialogue), ''), (dialogue, DIALOGUE)),
        # The window's own step while it holds the round: the items accepted go into FILE.
        '.giro': ({FILE: ROUND_DOC}, [START, STEP['--answers']], STEP['--accept'], (FILE, None)),
    }
    return rows[ending]


class LocksOfOtherPrograms(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-locks-')
        self.addCleanup(shutil.rmtree, self.scratch, True)
        model = os.path.join(self.scratch, 'model')
        os.mkdir(model)
        with open(os.path.join(model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        home = os.path.join(self.scratch, 'home')
        os.mkdir(home)
        self.env = {'PATH': STANDIN + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en',
                    'HOME': home, 'CLAUDE_STANDIN_DIR': model}
        self.endings = [''] + source_lists()[0]
        self.n = 0

    def folder(self, ending):
        """A fresh folder in the state where the command of `ending` has work to do."""
        self.n += 1
        path = os.path.join(self.scratch, f'f{self.n}')
        os.mkdir(path)
        files, steps, _, _ = row_for(ending)
        for name, text in files.items():
            with open(os.path.join(path, name), 'w') as f:
                f.write(text)
        for args, given in steps:
            made = subprocess.run([VORN] + args, cwd=path, env=self.env, input=given.encode(),
                                  capture_output=True, timeout=TIMEOUT)
            self.assertEqual(made.returncode, 0, made.stderr)
        self.assertTrue(os.path.isfile(os.path.join(path, FILE + ending)), ending)
        return path

    def hold(self, path, kind, part):
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, path, kind, *map(str, PARTS[part])],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdin.close(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline(), b'held\n')
        return holder

    def let_go(self, holder, what='go'):
        holder.stdin.write(what.encode() + b'\n')
        holder.stdin.flush()
        holder.wait(timeout=TIMEOUT)

    def start(self, folder, ending):
        args, given = row_for(ending)[2]
        # Given as a file: the whole of it is there before the command reads it.
        given_file = folder + '.given'
        with open(given_file, 'w') as f:
            f.write(given)
        with open(given_file) as f:
            tool = subprocess.Popen([VORN] + args, cwd=folder, env=self.env, stdin=f,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (tool.kill(), tool.wait(), tool.stdout.close(), tool.stderr.close()))
        return tool

    def until_waiting(self, tool, path):
        return lock_wait.until_waiting(tool, path, TIMEOUT)

    def read(self, folder, name):
        with open(os.path.join(folder, name)) as f:
            return f.read()

    def test_every_kind_of_lock_is_waited_for(self):
        for ending in self.endings:
            for kind in KINDS:
                for part in PARTS:
                    with self.subTest(file=FILE + ending, kind=kind, part=part):
                        folder = self.folder(ending)
                        path = os.path.join(folder, FILE + ending)
                        holder = self.hold(path, kind, part)
                        tool = self.start(folder, ending)
                        # A window's hold is told apart: the window's own step goes on while the
                        # hold stays. Every other lock is waited for until it goes.
                        window = ending == '.giro' and kind == 'ofd' and part == "the hold's byte"
                        if not window:
                            self.assertTrue(self.until_waiting(tool, path), tool.stderr.read() if tool.poll() else '')
                        if ending == '.prima':
                            # Its own hold of the document, meanwhile, keeps a program that locks
                            # records out, as its flock keeps one that flocks.
                            fd = os.open(os.path.join(folder, FILE), os.O_RDWR)
                            for lock in (lambda: fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB),
                                         lambda: fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)):
                                with self.assertRaises(OSError):
                                    lock()
                            os.close(fd)
                        if not window:
                            self.let_go(holder)
                        out, err = tool.communicate(timeout=TIMEOUT)
                        self.assertEqual(tool.returncode, 0, err)
                        self.assertNotIn('another program', err.decode())
                        name, text = row_for(ending)[3]
                        if text is None:
                            self.assertNotEqual(self.read(folder, name), row_for(ending)[0][name])
                        else:
                            self.assertEqual(self.read(folder, name), text)
                        self.assertEqual(os.path.exists(path), ending in ('', '.dialogo'))

    def test_a_line_written_under_the_lock_stays(self):
        """The other program appends a line under its lockf while the command waits: the command
        sees the change and refuses, and the line is where the program wrote it."""
        for ending in self.endings:
            if ending == '.giro':
                continue  # the tool's own record of the round
            with self.subTest(file=FILE + ending):
                folder = self.folder(ending)
                path = os.path.join(folder, FILE + ending)
                with open(path) as f:
                    before = f.read()
                holder = self.hold(path, 'lockf', 'the whole file')
                tool = self.start(folder, ending)
                self.assertTrue(self.until_waiting(tool, path), tool.stderr.read() if tool.poll() else '')
                self.let_go(holder, 'add')
                out, err = tool.communicate(timeout=TIMEOUT)
                self.assertEqual(tool.returncode, 1, out)
                self.assertEqual(err.decode(), message('changedDuringCommand', 'vorn save', FILE + ending) + '\n')
                self.assertEqual(self.read(folder, FILE + ending), before + LINE)

    def test_a_lock_held_past_the_limit_is_named(self):
        """Every file at once, each in a folder of its own, each under a lock of another kind or
        part, held until the commands end: each command says that another program holds a lock
        on its file, and changes nothing."""
        plan = dict(zip(self.endings, [('lockf', 'the whole file'), ('lockf', 'a few bytes'),
                                       ('fcntl', 'the whole file'), ('ofd', 'a few bytes'),
                                       ('ofd', 'the whole file')]))
        runs = []
        for ending in self.endings:
            folder = self.folder(ending)
            self.hold(os.path.join(folder, FILE + ending), *plan[ending])
            runs.append((ending, folder, folder_state(folder), self.start(folder, ending)))
        for ending, folder, before, tool in runs:
            with self.subTest(file=FILE + ending):
                out, err = tool.communicate(timeout=TIMEOUT)
                self.assertEqual(tool.returncode, 1, out)
                self.assertIn(message('fileLockedByOther', FILE + ending), err.decode())
                self.assertEqual(folder_state(folder), before)


if __name__ == '__main__':
    unittest.main()
