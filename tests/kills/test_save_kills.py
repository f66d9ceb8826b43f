"""vorn save, its undo and its removal killed at each step of their writes (kills.py), and the
temporary files of killed writers swept by the next write in their folder.

After a kill at any step the document holds its old or its new bytes; `--undo` then puts back
the text from before the last save or removal that completed (or the removed file), or refuses
saying truly why (never "modified after the last save", never advice that cannot work); an
undo killed at any step and run again is done; the next write leaves no temporary file of a
writer that is gone, and never touches a link, another user's file, a live writer's file, nor
any file that is not a leftover of the folder's documents and companions (other programs'
temporary files stay byte for byte; a leftover of another file of vorn's goes only at that
file's write).

The tool comes from the environment: VORN, the built vorn."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from typing import NamedTuple

import kills
import leftovers

VORN = os.environ.get('VORN', '')
FILE = 'Pump.csc'
OLDER = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water"\nEND\n'
OLD = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water fast"\nEND\n'
NEW = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water at night"\nEND\n'
NEXT = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water at dawn"\nEND\n'
ROOT = os.geteuid() == 0

NOT_COMPLETED = (f'vorn save: the last save of {FILE} did not complete: {FILE} holds its text from '
                 'before that save, so there is nothing to put back\n')
REMOVAL_NOT_COMPLETED = (f'vorn save: the last removal of {FILE} did not complete: {FILE} still holds its '
                         'text, so there is nothing to put back\n')
NOTHING = f'vorn save: {FILE}.prima does not exist: there is nothing to put back\n'
EXISTS = f'vorn save: {FILE} already exists: I am writing nothing\n'
ALREADY = f'vorn save: {FILE} already holds this text: I am writing nothing\n'


def fingerprint(text):
    return 'sha256:' + hashlib.sha256(text.encode()).hexdigest()


def undo_as_found(doc):
    """The undo a caller asks for, having read the document as it is."""
    return ['save', FILE, '--undo', '--expect', 'nuovo' if doc is None else fingerprint(doc)]


def retried(args):
    """The killed command run again as it was: the caller still has the fingerprint it gave."""
    return lambda doc: list(args)


def pending(earlier, own):
    """The record of a save or removal that had not completed, carrying the record before it."""
    return f'scrivendo {len(earlier.encode())}\n{earlier}{own}'


# The record of the save of OLD over OLDER, and the commands run from it.
SAVED = fingerprint(OLD) + '\n' + OLDER
SAVE = ['save', FILE, '--expect', fingerprint(OLD)]
UNDO = ['save', FILE, '--undo', '--expect', fingerprint(NEW)]
REMOVE = ['save', FILE, '--remove', '--expect', fingerprint(OLD)]
UNDO_REMOVAL = ['save', FILE, '--undo', '--expect', 'nuovo']


class Row(NamedTuple):
    name: str
    doc: str         # the document before the command; None: no document
    record: str      # FILE.prima before the command; None: no undo file
    args: list
    input: str
    undo: object     # the undo's arguments for the document as the kill left it
    outcomes: set    # (document after the kill, undo's exit code, undo's stderr, document after the undo)
    input_again: str = ''  # the input of the command run after the kill


ROWS = [
    # After a save or a removal killed at any step, the undo puts back the text from before the
    # last one that completed.
    Row('save', OLD, SAVED, SAVE, NEW, undo_as_found,
        {(NEW, 0, '', OLD),      # moved: its undo
         (OLD, 0, '', OLDER)}),  # not moved: the save before is undone
    Row('first save', OLD, None, SAVE, NEW, undo_as_found,
        {(NEW, 0, '', OLD),
         (OLD, 1, NOTHING, OLD),          # killed before its record
         (OLD, 1, NOT_COMPLETED, OLD)}),  # killed between its record and its move
    # The save run again as it was: its text already in place, or saved now.
    Row('save, retried', OLD, SAVED, SAVE, NEW, retried(SAVE),
        {(NEW, 1, ALREADY, NEW), (OLD, 0, '', NEW)}, NEW),
    Row('save after one that did not complete', OLD, pending(SAVED, fingerprint(NEXT) + '\n' + OLD), SAVE, NEW,
        undo_as_found, {(NEW, 0, '', OLD), (OLD, 0, '', OLDER)}),
    Row('removal', OLD, SAVED, REMOVE, '', undo_as_found,
        {(None, 0, '', OLD),     # removed: put back
         (OLD, 0, '', OLDER)}),  # not removed: the save before is undone
    Row('first removal', OLD, None, REMOVE, '', undo_as_found,
        {(None, 0, '', OLD),
         (OLD, 1, NOTHING, OLD),
         (OLD, 1, REMOVAL_NOT_COMPLETED, OLD)}),
    # An undo killed at any step, retried as it was or with the document as found: done.
    Row('undo, retried', NEW, fingerprint(NEW) + '\n' + OLD, UNDO, '', retried(UNDO),
        {(NEW, 0, '', OLD),   # killed before its move: the undo again
         (OLD, 0, '', OLD)}),  # killed after its move: finished
    Row('undo, then the undo of what is found', NEW, fingerprint(NEW) + '\n' + OLD, UNDO, '', undo_as_found,
        {(NEW, 0, '', OLD), (OLD, 0, '', OLD)}),
    Row('undo of a removal, retried', None, 'tolto\n' + OLD, UNDO_REMOVAL, '', retried(UNDO_REMOVAL),
        {(None, 0, '', OLD), (OLD, 0, '', OLD)}),
    Row('undo of a removal, then the undo of what is found', None, 'tolto\n' + OLD, UNDO_REMOVAL, '', undo_as_found,
        {(None, 0, '', OLD), (OLD, 0, '', OLD)}),
]


@unittest.skipUnless(kills.STRACE, 'strace is not installed')
class SaveKilledAtEachStep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sleeper = subprocess.Popen(['sleep', '600'])
        gone = subprocess.Popen(['true'])
        gone.wait()
        cls.dead = gone.pid
        cls.user = leftovers.user_files(cls.dead)
        cls.kills = {}

    @classmethod
    def tearDownClass(cls):
        cls.sleeper.kill()
        cls.sleeper.wait()
        if cls.kills:
            print(f'\nkills: {sum(cls.kills.values())}', cls.kills, file=sys.stderr)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-kills-')
        self.dir = os.path.join(self.scratch, 'folder')
        self.outside = os.path.join(self.scratch, 'outside')
        os.mkdir(self.dir)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def vorn(self, args, input=''):
        p = subprocess.run([VORN] + args, cwd=self.dir, input=input.encode(), capture_output=True, timeout=60,
                           env={'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'LC_ALL': 'C.UTF-8'})
        return p.returncode, p.stderr.decode()

    def doc(self):
        try:
            with open(self.path(FILE)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def record(self):
        try:
            with open(self.path(FILE + '.prima')) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def strangers(self):
        """Temporary names the sweep must leave, with what each is: a live writer's file, a link
        out of the folder, (for root) another user's file, a leftover of a file that is not a
        document nor a companion, and the user's own files."""
        out = {f'.{FILE}.tmp{self.sleeper.pid}-0': 'live', f'.{FILE}.tmp{self.dead}-1': 'link',
               f'.{FILE}.giro.tmp{self.sleeper.pid}-4': 'live', f'.Notes.txt.tmp{self.dead}-0': 'other file'}
        if ROOT:
            out[f'.{FILE}.tmp{self.dead}-2'] = 'other user'
        out.update((name, 'user') for name in self.user)
        return out

    def lay(self, row):
        """The folder as the row starts from, with leftovers of gone writers and the strangers."""
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        with open(self.outside, 'w') as f:
            f.write('not in the folder')
        if row.doc is not None:
            with open(self.path(FILE), 'w') as f:
                f.write(row.doc)
        if row.record is not None:
            with open(self.path(FILE + '.prima'), 'w') as f:
                f.write(row.record)
        for name in leftovers.vorn_leftovers(FILE, self.dead) + [f'.Other.csc.prima.tmp{self.dead}-4']:
            with open(self.path(name), 'w') as f:
                f.write(OLDER)
        leftovers.plant(self.dir, self.user)
        for name, kind in self.strangers().items():
            if kind == 'link':
                os.symlink(self.outside, self.path(name))
            elif kind != 'user':
                with open(self.path(name), 'w') as f:
                    f.write(OLDER)
                if kind == 'other user':
                    os.chown(self.path(name), 4242, 4242)

    def temporary(self):
        return sorted(n for n in os.listdir(self.dir) if '.tmp' in n)

    def assert_strangers_kept(self, step):
        self.assertEqual(self.temporary(), sorted(self.strangers()), step)
        self.assertEqual(leftovers.read(self.dir, self.user), self.user, step)
        with open(self.outside) as f:
            self.assertEqual(f.read(), 'not in the folder', step)
        if ROOT:
            self.assertEqual(os.stat(self.path(f'.{FILE}.tmp{self.dead}-2')).st_uid, 4242, step)

    def test_undo_after_a_kill_at_each_step(self):
        for row in ROWS:
            self.lay(row)
            argv = [VORN] + row.args
            steps = kills.steps(argv, cwd=self.dir, input=row.input.encode())
            self.assertGreater(len(steps), 5, row.name)
            seen = set()
            for step in steps:
                with self.subTest(row=row.name, step=str(step)):
                    self.lay(row)
                    run = kills.killed(argv, step, cwd=self.dir, input=row.input.encode())
                    self.assertTrue(run.killed, run)
                    killed_doc = self.doc()
                    if row.args is REMOVE and killed_doc is not None:
                        # A removal that did not complete: nothing to put back as removed.
                        self.assertEqual(self.vorn(UNDO_REMOVAL), (1, EXISTS))
                        self.assertEqual(self.doc(), killed_doc)
                    record = self.record()
                    code, err = self.vorn(row.undo(killed_doc), row.input_again)
                    outcome = (killed_doc, code, err if code else '', self.doc())
                    self.assertIn(outcome, row.outcomes)
                    seen.add(outcome)
                    if row.input_again and code:
                        # The refused retry left the undo as the save made it.
                        self.assertEqual(self.record(), record)
                        self.assertEqual(self.vorn(UNDO), (0, ''))
                        self.assertEqual(self.doc(), OLD)
                    # The next write takes what gone writers left, and nothing else.
                    now = self.doc()
                    self.assertEqual(self.vorn(['save', FILE, '--expect', fingerprint(now)], NEXT), (0, ''))
                    self.assert_strangers_kept(step)
            # Every window between two writes was hit.
            self.assertEqual(seen, row.outcomes, row.name)
            self.kills[row.name] = len(steps)

    def test_an_undo_never_puts_back_a_record_that_a_save_replaced(self):
        """An undo has read the undo file and the document and waits before its first lock, while
        two saves take the document away and back to the same text: the record it read no
        longer belongs to that text, and it puts nothing back."""
        with open(self.path(FILE), 'w') as f:
            f.write(NEW)
        with open(self.path(FILE + '.prima'), 'w') as f:
            f.write(fingerprint(NEW) + '\n' + OLD)
        log = os.path.join(self.scratch, 'log')
        undo = subprocess.Popen(kills.pausing('flock', 3, log) + [VORN] + UNDO, cwd=self.dir,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            for _ in range(600):
                if os.path.exists(log):
                    with open(log) as f:
                        if 'flock(' in f.read():
                            break
                time.sleep(0.05)
            else:
                self.fail('the undo never reached its first lock')
            self.assertEqual(self.vorn(['save', FILE, '--expect', fingerprint(NEW)], NEXT), (0, ''))
            self.assertEqual(self.vorn(['save', FILE, '--expect', fingerprint(NEXT)], NEW), (0, ''))
            out, err = undo.communicate(timeout=60)
        finally:
            undo.kill()
            undo.wait()
        self.assertEqual((undo.returncode, err.decode()),
                         (1, f'vorn save: {FILE}.prima changed during the command: nothing written\n'))
        self.assertEqual(self.doc(), NEW)
        # The undo of the last save is there, whole.
        self.assertEqual(self.vorn(UNDO), (0, ''))
        self.assertEqual(self.doc(), NEXT)

    def test_a_create_killed_between_its_link_and_its_unlink(self):
        """Where the no-replace move is missing a create links, then unlinks its temporary file:
        killed in between, it leaves that name as a second link of the new document. The next
        save of the document removes it (its writer is gone) and succeeds."""
        faults = {'renameat2': 'error=EINVAL'}
        for name, args, input in (('new', ['new', 'Valve'], ''),
                                  ('save of a new file', ['save', 'Valve.csc', '--expect', 'nuovo'], OLD)):
            with self.subTest(command=name):
                for f in os.listdir(self.dir):
                    os.remove(self.path(f))
                argv = [VORN] + args
                steps = kills.steps(argv, cwd=self.dir, input=input.encode(), faults=faults)
                linked = next(i for i, s in enumerate(steps) if s.call in ('link', 'linkat'))
                unlink = next(s for s in steps[linked:] if s.call in ('unlink', 'unlinkat'))
                os.remove(self.path('Valve.csc'))
                run = kills.killed(argv, unlink, cwd=self.dir, input=input.encode(), faults=faults)
                self.assertTrue(run.killed, run)
                with open(self.path('Valve.csc')) as f:
                    made = f.read()
                self.assertEqual(os.stat(self.path('Valve.csc')).st_nlink, 2)
                self.assertEqual(len(self.temporary()), 1)
                code, err = self.vorn(['save', 'Valve.csc', '--expect', fingerprint(made)], NEXT)
                self.assertEqual((code, err), (0, ''))
                self.assertEqual(sorted(os.listdir(self.dir)), ['Valve.csc', 'Valve.csc.prima'])
                self.assertEqual(os.stat(self.path('Valve.csc')).st_nlink, 1)

    def test_every_command_that_writes_sweeps_the_folder(self):
        pending = OLD.replace('  PURPOSE', '  STATUS HYPOTHESIS\n  PURPOSE')
        rows = [
            ('new', ['new', 'Valve'], ''),
            ('save', ['save', FILE, '--expect', fingerprint(pending)], NEW),
            ('remove', ['save', FILE, '--remove', '--expect', fingerprint(pending)], ''),
            ('undo', ['save', FILE, '--undo', '--expect', fingerprint(pending)], ''),
            ('ratify', ['ratify', FILE, '--all', 'D-1'], ''),
        ]
        for name, args, input in rows:
            with self.subTest(command=name):
                self.lay(Row(name, pending, fingerprint(pending) + '\n' + OLDER, args, input, None, set()))
                self.assertEqual(self.vorn(args, input)[0], 0, name)
                self.assert_strangers_kept(name)


if __name__ == '__main__':
    unittest.main()
