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

Every guarded write of the tool (the list in tool/main.cpp) killed at each step and run again
as it was: it does its work, or finds it in place and says what is there, never that another
program changed the file; a refused run again writes nothing, and the document and its undo
are as one run that was never killed leaves them.

The tool comes from the environment: VORN, the built vorn."""
import hashlib
import itertools
import os
import re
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
GONE = f'vorn save: file not found: {FILE}\n'
NOT_REMOVED = (f'vorn save: {FILE}.prima is not that of a removed file: --undo --expect nuovo needs a file '
               'removed with --remove\n')
OF_ONE_GONE = (f'vorn save: {FILE}.prima keeps the undo of an earlier {FILE}, which is no longer there: the {FILE} '
               f'there now was made after it, so there is nothing to put back; I am writing nothing and {FILE}.prima '
               'stays as it is\n')
CREATED = f'vorn new: {FILE} already exists: I am not overwriting it\n'
# The same where a link to nothing takes the name: said as it is.
NOWHERE = {CREATED: f'vorn new: {FILE} is a link to a file that is not there: I am not overwriting it\n',
           EXISTS: f'vorn save: {FILE} is a link to a file that is not there: I am writing nothing\n'}
# What no guarded write run again may say when nobody else wrote.
CHANGED_BY_OTHER = 'modified by another program'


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


# A document with lines to approve, and the same approved by each form of ratify.
PENDING = ('CSC Pump VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE "moves water fast"\n'
           '  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL "it starts when asked"\n'
           '    VERIFY BY JUDGEMENT "watch"\nEND\n')
HEADER_APPROVED = PENDING.replace('STATUS HYPOTHESIS\n', 'STATUS RATIFIED BY D-1\n')
LINE_APPROVED = PENDING.replace('G1 STATUS HYPOTHESIS', 'G1 STATUS RATIFIED BY D-1')
ALL_APPROVED = HEADER_APPROVED.replace('G1 STATUS HYPOTHESIS', 'G1 STATUS RATIFIED BY D-1')
RATIFY = ['ratify', FILE, '--expect', fingerprint(PENDING)]
APPROVED = {  # each form: its arguments after RATIFY, the text it writes, what it says run again
    'all': (['--all', 'D-1'], ALL_APPROVED,
            'vorn ratify: CSC Pump is already entirely part of the contract: I am changing nothing\n'),
    'line': (['G1', 'D-1'], LINE_APPROVED,
             'vorn ratify: G1 is already part of the contract (line 4): I am changing nothing\n'),
    'header': (['D-1'], HEADER_APPROVED,
               'vorn ratify: the CSC Pump is already approved (D-1): I am changing nothing\n'),
}

# The record of the save of OLD over OLDER, and the commands run from it.
SAVED = fingerprint(OLD) + '\n' + OLDER
SAVE = ['save', FILE, '--expect', fingerprint(OLD)]
UNDO = ['save', FILE, '--undo', '--expect', fingerprint(NEW)]
REMOVE = ['save', FILE, '--remove', '--expect', fingerprint(OLD)]
UNDO_REMOVAL = ['save', FILE, '--undo', '--expect', 'nuovo']
NEW_FILE = ['save', FILE, '--expect', 'nuovo']


class Row(NamedTuple):
    name: str
    doc: str         # the document before the command; None: no document
    record: str      # FILE.prima before the command; None: no undo file
    args: list
    input: str
    undo: object     # the undo's arguments for the document as the kill left it
    outcomes: set    # (document after the kill, undo's exit code, undo's stderr, document after the undo)
    input_again: str = ''  # the input of the command run after the kill
    again: bool = False    # a guarded write run again as it was after the kill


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
    Row('save after one that did not complete', OLD, pending(SAVED, fingerprint(NEXT) + '\n' + OLD), SAVE, NEW,
        undo_as_found, {(NEW, 0, '', OLD), (OLD, 0, '', OLDER)}),
    Row('removal', OLD, SAVED, REMOVE, '', undo_as_found,
        {(None, 0, '', OLD),     # removed: put back
         (OLD, 0, '', OLDER)}),  # not removed: the save before is undone
    Row('first removal', OLD, None, REMOVE, '', undo_as_found,
        {(None, 0, '', OLD),
         (OLD, 1, NOTHING, OLD),
         (OLD, 1, REMOVAL_NOT_COMPLETED, OLD)}),
    # An undo killed at any step, with the document as found: done.
    Row('undo, then the undo of what is found', NEW, fingerprint(NEW) + '\n' + OLD, UNDO, '', undo_as_found,
        {(NEW, 0, '', OLD), (OLD, 0, '', OLD)}),
    Row('undo of a removal, then the undo of what is found', None, 'tolto\n' + OLD, UNDO_REMOVAL, '', undo_as_found,
        {(None, 0, '', OLD), (OLD, 0, '', OLD)}),
    # A save of a new file where a document went (another program took it away after its save,
    # or vorn removed it): the undo beside the new file never takes the record of the one that
    # went for its own, and before the new file shows the removed one can still come back.
    Row('save of a new file where a saved document went', None, SAVED, NEW_FILE, NEW, undo_as_found,
        {(None, 1, NOT_REMOVED, None), (NEW, 1, OF_ONE_GONE, NEW)}),
    Row('save of a new file where a removed document was', None, 'tolto\n' + OLD, NEW_FILE, NEW, undo_as_found,
        {(None, 0, '', OLD), (NEW, 1, OF_ONE_GONE, NEW)}),
    Row('save of a new file where a removal was killed before it settled its record', None,
        pending(SAVED, 'tolto\n' + OLD), NEW_FILE, NEW, undo_as_found,
        {(None, 0, '', OLD), (NEW, 1, OF_ONE_GONE, NEW)}),
]


def guarded_writes():
    """The guarded writes of the tool, as its table of commands lists them."""
    main = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tool', 'main.cpp')
    with open(main) as f:
        table = re.search(r'kCommands\[\] = \{(.*?)\n\};', f.read(), re.S).group(1)
    return [name for row in re.findall(r'\{"\w+", run\w+, \{(.*?)\}\}', table)
            for name in re.findall(r'"([^"]+)"', row)]


def run_again(name, doc, record, args, input, outcomes):
    """A guarded write killed at each step, then run again as it was."""
    return Row(name, doc, record, args, input, retried(args), outcomes, input, True)


def runs_again(skeleton):
    """Each guarded write by its name in the tool's list: its rows, killed and run again. Each
    outcome: (document after the kill, exit code and stderr of the run again, document after it)."""
    return {
        'save': [run_again('save, run again', OLD, SAVED, SAVE, NEW,
                           {(OLD, 0, '', NEW), (NEW, 1, ALREADY, NEW)})],
        'save of a new file': [run_again('save of a new file, run again', None, None,
                                         ['save', FILE, '--expect', 'nuovo'], NEW,
                                         {(None, 0, '', NEW), (NEW, 1, ALREADY, NEW)})],
        'undo': [run_again('undo, run again', NEW, fingerprint(NEW) + '\n' + OLD, UNDO, '',
                           {(NEW, 0, '', OLD),    # killed before its move: the undo again
                            (OLD, 0, '', OLD)})],  # killed after its move: finished
        'undo of a removal': [run_again('undo of a removal, run again', None, 'tolto\n' + OLD,
                                        UNDO_REMOVAL, '', {(None, 0, '', OLD), (OLD, 0, '', OLD)})],
        'remove': [run_again('removal, run again', OLD, SAVED, REMOVE, '',
                             {(OLD, 0, '', None), (None, 2, GONE, None)})],
        'ratify': [run_again(f'ratify --expect, {form}, run again', PENDING, SAVED_PENDING,
                             RATIFY + more, '', {(PENDING, 0, '', done), (done, 1, said, done)})
                   for form, (more, done, said) in APPROVED.items()],
        'new': [run_again('new, run again', None, None, ['new', 'Pump'], '',
                          {(None, 0, '', skeleton), (skeleton, 1, CREATED, skeleton)})],
    }


# The record of the save of PENDING over OLDER, which an approval leaves as it is.
SAVED_PENDING = fingerprint(PENDING) + '\n' + OLDER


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
        with tempfile.TemporaryDirectory(prefix='vorn-kills-') as folder:
            subprocess.run([VORN, 'new', 'Pump'], cwd=folder, capture_output=True, check=True,
                           env={'PATH': '/usr/bin:/bin', 'LC_ALL': 'C.UTF-8'})
            with open(os.path.join(folder, FILE)) as f:
                cls.skeleton = f.read()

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
        """The folder as the row starts from, with leftovers of gone writers and the strangers.
        A run again meets no leftovers: its kills are at its own steps, not at the sweep's."""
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
        gone = leftovers.vorn_leftovers(FILE, self.dead) + [f'.Other.csc.prima.tmp{self.dead}-4']
        for name in [] if row.again else gone:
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

    def undone(self):
        """What the undo of the document as it is does: its exit code, stderr and the document
        after it. Tells the undo file's record apart by what it puts back."""
        code, err = self.vorn(undo_as_found(self.doc()))
        return code, err, self.doc()

    def test_every_guarded_write_has_its_rows(self):
        names = guarded_writes()
        self.assertIn('ratify', names)
        self.assertEqual(sorted(runs_again(self.skeleton)), sorted(names))

    def test_undo_after_a_kill_at_each_step(self):
        again = runs_again(self.skeleton)
        for row in ROWS + [r for name in guarded_writes() for r in again.get(name, [])]:
            self.lay(row)
            argv = [VORN] + row.args
            steps = kills.steps(argv, cwd=self.dir, input=row.input.encode())
            self.assertGreater(len(steps), 5, row.name)
            if row.again:
                # The folder as one run that was never killed leaves it, and its undo.
                self.lay(row)
                self.assertEqual(self.vorn(row.args, row.input), (0, ''), row.name)
                whole = (self.doc(), self.undone())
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
                    if row.again:
                        self.assertNotIn(CHANGED_BY_OTHER, err)
                        if code:
                            # A refused run again wrote nothing.
                            self.assertEqual((self.doc(), self.record()), (killed_doc, record))
                        self.assertEqual((self.doc(), self.undone()), whole)
                    # The next write takes what gone writers left, and nothing else.
                    now = self.doc()
                    expect = 'nuovo' if now is None else fingerprint(now)
                    # A text that keeps the contract, for a save may not drop approved lines.
                    text = NEXT if now is None or 'RATIFIED' not in now else now + '-- at dawn\n'
                    self.assertEqual(self.vorn(['save', FILE, '--expect', expect], text), (0, ''))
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
                         (1, f'vorn save: {FILE} changed during the command: nothing written\n'))
        self.assertEqual(self.doc(), NEW)
        # The undo of the last save is there, whole.
        self.assertEqual(self.vorn(UNDO), (0, ''))
        self.assertEqual(self.doc(), NEXT)

    def test_the_undo_beside_a_file_made_where_a_document_went(self):
        """A document saved (its undo file keeps OLDER) goes, taken away by another program or
        removed by vorn, and a file is made at its name: the undo of that file, asked with its
        fingerprint, says truly that the undo file is the one that went's, and changes nothing;
        the undo file keeps the text, and a removed document still comes back once the file made
        since is gone."""
        saved = ['save', FILE, '--expect', fingerprint(OLDER)]
        went = {  # how the document went, and the text its undo file keeps
            'removed by another program': (lambda: os.remove(self.path(FILE)), OLDER),
            'renamed by another program': (lambda: os.rename(self.path(FILE), self.path('Pump-old.csc')), OLDER),
            'removed with --remove': (lambda: self.assertEqual(self.vorn(REMOVE), (0, '')), OLD),
        }
        made = {  # what makes the file at its name
            'a save of a new file': (NEW_FILE, NEW),
            'vorn new': (['new', 'Pump'], ''),
        }
        for (how, (go, kept)), (maker, (args, input)) in itertools.product(went.items(), made.items()):
            with self.subTest(went=how, made=maker):
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                with open(self.path(FILE), 'w') as f:
                    f.write(OLDER)
                self.assertEqual(self.vorn(saved, OLD), (0, ''))
                go()
                self.assertEqual(self.vorn(args, input), (0, ''))
                folder = self.folder()
                self.assertTrue(folder[FILE + '.prima'].endswith('\n' + kept), folder)
                for expect in (fingerprint(self.doc()), fingerprint(OLD)):
                    self.assertEqual(self.vorn(['save', FILE, '--undo', '--expect', expect]), (1, OF_ONE_GONE))
                    self.assertEqual(self.folder(), folder)
                self.assertEqual(self.vorn(UNDO_REMOVAL), (1, EXISTS))
                self.assertEqual(self.folder(), folder)
                # The file made since goes: the removed document can come back, and the undo
                # of a save whose document went is still no removal's.
                os.remove(self.path(FILE))
                if kept == OLD:
                    self.assertEqual(self.vorn(UNDO_REMOVAL), (0, ''))
                    self.assertEqual(self.doc(), OLD)
                else:
                    self.assertEqual(self.vorn(UNDO_REMOVAL), (1, NOT_REMOVED))
                    self.assertEqual(self.record(), folder[FILE + '.prima'])

    def test_a_refused_new_file_writes_nothing(self):
        """vorn new, and a save of a new file, where something stands at the name (a document
        with the undo of its last save, a link to one, a link to nothing whose target's undo file
        is there) refuse before their first write, whole or killed at any step: the undo file
        keeps its bytes, mode, owner and inode, and the undo of the last save still works."""
        shapes = {  # what stands at the name, where its undo file is, and what the undo puts back
            'a document': (lambda: self.put(FILE, OLD), FILE, OLDER),
            'a link to a document': (lambda: (self.put('Real.csc', OLD), os.symlink('Real.csc', self.path(FILE))),
                                     'Real.csc', OLDER),
            'a link to nothing': (lambda: os.symlink('Gone.csc', self.path(FILE)), 'Gone.csc', None),
        }
        commands = {  # its arguments, input and refusal
            'vorn new': (['new', 'Pump'], '', CREATED),
            'a save of a new file': (NEW_FILE, NEW, EXISTS),
        }
        for (shape, (lay, real, older)), (command, (args, input, refusal)) in itertools.product(
                shapes.items(), commands.items()):
            record = self.path(real + '.prima')

            def fresh():
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                lay()
                self.put(real + '.prima', SAVED)
                os.chmod(record, 0o604)
                if ROOT:
                    os.chown(record, 4242, 4343)
                st = os.lstat(record)
                return st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_mtime_ns

            def kept():
                st = os.lstat(record)
                with open(record) as f:
                    return (st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_mtime_ns), f.read()

            argv = [VORN] + args
            fresh()
            steps = kills.steps(argv, cwd=self.dir, input=input.encode())
            for step in [None] + steps:
                with self.subTest(shape=shape, command=command, step=str(step)):
                    before = fresh()
                    if step is None:
                        said = NOWHERE[refusal] if shape == 'a link to nothing' else refusal
                        self.assertEqual(self.vorn(args, input), (1, said))
                    else:
                        self.assertTrue(kills.killed(argv, step, cwd=self.dir, input=input.encode()).killed)
                    self.assertEqual(kept(), (before, SAVED))
                    if older is not None:
                        if ROOT:  # a stranger's record is put back only where he could write the document
                            os.chown(record, 0, 0)
                        self.assertEqual(self.vorn(['save', FILE, '--undo', '--expect', fingerprint(OLD)]), (0, ''))
                        with open(self.path(real)) as f:
                            self.assertEqual(f.read(), older)

    def put(self, name, text):
        with open(self.path(name), 'w') as f:
            f.write(text)

    def folder(self):
        """Every file of the folder and its bytes, as text."""
        out = {}
        for name in os.listdir(self.dir):
            with open(self.path(name)) as f:
                out[name] = f.read()
        return out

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
