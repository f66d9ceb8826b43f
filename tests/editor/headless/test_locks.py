"""Another program, of any user, holds a lock on the temporary folder (as `flock -x $TMPDIR`
does, the way the flock(1) manual's own examples lock /tmp) and on the folder of documents:
every command that makes a scratch folder or a temporary file, the editor's start and its
actions go on as they would without it. vorn never needs those locks. A lock on a file that a
command changes is waited for, then the command refuses, saying that another program holds it,
with nothing changed."""
import fcntl
import os
import subprocess
import sys
import time
import unittest

from ospite import HEADLESS, SOURCE, WAIT, ActionTest, Modello, own_folders, programs_for_anyone

sys.path.insert(0, os.path.join(SOURCE, 'tests', 'kills'))
import lock_wait  # noqa: E402
from round_fixture import MODEL_ANSWER, ROUND_DOC, fingerprint  # noqa: E402

VORN = os.path.join(os.path.dirname(HEADLESS), 'vorn')
OLD = ROUND_DOC
NEW = OLD.replace('Moves water', 'Moves water at night')


def as_found(folder):
    """The fingerprint of Pump.csc as it is now."""
    with open(os.path.join(folder, 'Pump.csc')) as f:
        return fingerprint(f.read())


# Every command that makes a scratch folder (a model call) or a temporary file beside a
# document, then the editor's start and its actions, in an order in which each finds what the
# one before left: (name, the tool's arguments (a function of the folder where they depend on
# what is there) and its standard input, then the files of the folder that another program
# holds locked, each alone, in a run before the row's own; or the editor's action (None: its
# start)).
ROWS = [
    ('new', ['new', 'Valve'], ''),
    ('ratify', ['ratify', 'Valve.csc', '--all', 'D-3'], ''),
    ('save of a new file', ['save', 'Pump.csc', '--expect', 'nuovo'], OLD),
    ('save', ['save', 'Pump.csc', '--expect', fingerprint(OLD)], NEW),
    ('undo', ['save', 'Pump.csc', '--undo', '--expect', fingerprint(NEW)], '', ('Pump.csc.prima',)),
    ('console refine', ['refine', 'Pump.csc'], '1\ny\ny\ny\n'),
    ('save over a refine write', lambda folder: ['save', 'Pump.csc', '--expect', as_found(folder)], OLD),
    # The document and the undo file that the save left, each held by another program in turn.
    ('remove', ['save', 'Pump.csc', '--remove', '--expect', fingerprint(OLD)], '', ('Pump.csc', 'Pump.csc.prima')),
    ('undo of a removal', ['save', 'Pump.csc', '--undo', '--expect', 'nuovo'], '', ('Pump.csc.prima',)),
    ('refine start', ['refine', '--json', 'Pump.csc'], ''),
    ('refine answers', ['refine', '--json', '--answers', 'Pump.csc'], '{"risposte": [{"n": 1, "scelta": 2}]}'),
    ('refine show', ['refine', '--json', '--show', 'Pump.csc'], ''),
    ('refine accept', ['refine', '--json', '--accept', 'Pump.csc'], '{"accettate": ["p1", "s1"]}'),
    ('refine finish', ['refine', '--json', '--finish', 'Pump.csc'], ''),
    ('ratify --expect', lambda folder: ['ratify', 'Pump.csc', '--expect', as_found(folder), '--all', 'D-4'], ''),
    ('refine start again', ['refine', '--json', 'Pump.csc'], ''),
    ('refine cancel', ['refine', '--json', '--cancel', 'Pump.csc'], ''),
    ('editor start', None),
    ('editor: a new connector', {'azione': 'csc_nuova', 'nome': 'Flow'}),
    ('editor: an approval', {'azione': 'approva_intero', 'tipo': 'csc', 'nome': 'Flow', 'decisione': 'D-5'}),
    ('editor: its undo', {'azione': 'annulla'}),
]

HOLDER = ('import fcntl, os, sys, time\n'
          'fd = os.open(sys.argv[1], os.O_RDONLY)\n'
          'fcntl.flock(fd, fcntl.LOCK_EX)\n'
          'print("held", flush=True)\n'
          'time.sleep(600)\n')


class LocksOfOtherPrograms(ActionTest):
    def hold(self, path):
        """Another process that holds the lock of `path` (a folder or a file) exclusively until
        the test ends, or until the function given back lets it go."""
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, path], stdout=subprocess.PIPE)
        release = lambda: (holder.kill(), holder.wait(), holder.stdout.close())  # noqa: E731
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline(), b'held\n')
        fd = os.open(path, os.O_RDONLY)
        with self.assertRaises(BlockingIOError):
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        os.close(fd)
        return release

    def test_no_lock_on_a_folder_stops_a_command(self):
        model = Modello(self.folder)
        model.set('answer', MODEL_ANSWER)
        env = dict(os.environ, **model.env(), TMPDIR=self.folder.tmp, VORN_LANG='en',
                   HOME=os.path.join(self.folder.scratch, 'home'))
        self.hold(self.folder.tmp)
        self.hold(self.folder.path)
        for row in ROWS:
            name, what = row[0], row[1]
            with self.subTest(name):
                if isinstance(what, dict):
                    outcome = self.outcome(**what)
                    self.assertTrue(outcome['ok'], outcome)
                elif what is None:
                    self.assertEqual(self.start(env=model.env()).name, 'vornDisegna')
                else:
                    args = what(self.folder.path) if callable(what) else what
                    tool = lambda: subprocess.run([VORN] + args, cwd=self.folder.path, env=env,  # noqa: E731
                                                  input=row[2].encode(), capture_output=True, timeout=WAIT)
                    for held in row[3] if len(row) > 3 else ():
                        before = self.snapshot()
                        release = self.hold(os.path.join(self.folder.path, held))
                        refused = tool()
                        release()
                        self.assertEqual(refused.returncode, 1, held)
                        self.assertIn(f'another program holds a lock on {held}', refused.stderr.decode())
                        self.assertEqual(self.snapshot(), before, held)
                    run = tool()
                    self.assertEqual(run.returncode, 0, run.stderr.decode())
                    self.assertNotIn(b'temporarily unavailable', run.stdout + run.stderr)
        self.assertEqual(model.calls(), 5)
        self.finish()

    def test_a_change_of_access_while_a_write_waits_stays(self):
        """The owner makes the document private while a write waits for another program's lock
        on it: the write gives the new file what the document has once it is held, and every
        file written beside it the same."""
        env = dict(os.environ, TMPDIR=self.folder.tmp, VORN_LANG='en')
        path = os.path.join(self.folder.path, 'Pump.csc')
        rows = [('save', lambda: ['save', 'Pump.csc', '--expect', as_found(self.folder.path)], NEW),
                ('undo', lambda: ['save', 'Pump.csc', '--undo', '--expect', as_found(self.folder.path)], ''),
                ('ratify', lambda: ['ratify', 'Pump.csc', '--expect', as_found(self.folder.path), '--all', 'D-3'], '')]
        with open(path, 'w') as f:
            f.write(OLD)
        for name, args, given in rows:
            with self.subTest(name):
                os.chmod(path, 0o640)
                release = self.hold(path)
                given_file = os.path.join(self.folder.scratch, 'given')
                with open(given_file, 'w') as f:
                    f.write(given)
                with open(given_file) as f:
                    tool = subprocess.Popen([VORN] + args(), cwd=self.folder.path, env=env, stdin=f,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Its temporary file is written, and it waits for the lock.
                for _ in range(WAIT * 100):
                    if any(n.startswith('.Pump.csc.tmp') for n in os.listdir(self.folder.path)):
                        break
                    time.sleep(0.01)
                os.chmod(path, 0o600)
                release()
                out, err = tool.communicate(timeout=WAIT)
                self.assertEqual(tool.returncode, 0, err.decode())
                for written in ('Pump.csc', 'Pump.csc.prima'):
                    if self.exists(written):
                        self.assertEqual(os.stat(os.path.join(self.folder.path, written)).st_mode & 0o7777,
                                         0o600, written)

    def until_waiting(self, tool, name):
        """Whether `tool` came to wait for the lock of `name` within the bounded wait. Once seen
        waiting it stays so: the lock is held until the test lets it go."""
        return lock_wait.until_waiting(tool, os.path.join(self.folder.path, name), WAIT)

    def test_a_removal_that_waits_sees_the_owner_make_the_document_private(self):
        """A member's removal waits for another program's lock on the document; meanwhile its
        owner makes it private. Asked of the file held once the wait is over, the member may not
        write it: nothing is removed, and the document stays as the owner left it."""
        owner, member, team = 61301, 61302, 61300
        os.chmod(self.folder.scratch, 0o711)
        os.chown(self.folder.path, owner, team)
        os.chmod(self.folder.path, 0o2775)
        path = os.path.join(self.folder.path, 'Pump.csc')
        with open(path, 'w') as f:
            f.write(OLD)
        os.chown(path, owner, team)
        os.chmod(path, 0o664)
        before = self.snapshot()

        def as_member():
            os.setgroups([team])
            os.setgid(member)
            os.setuid(member)

        home, tmp = own_folders(self.folder, 'member', member)
        release = self.hold(path)
        # A copy he can reach: the build's folder may be closed to him.
        vorn = programs_for_anyone()[1]
        tool = subprocess.Popen([vorn, 'save', 'Pump.csc', '--remove', '--expect', fingerprint(OLD)],
                                cwd=self.folder.path, env=dict(os.environ, VORN_LANG='en', HOME=home, TMPDIR=tmp),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=as_member)
        self.assertTrue(self.until_waiting(tool, 'Pump.csc'))
        os.chmod(path, 0o600)
        release()
        out, err = tool.communicate(timeout=WAIT)
        self.assertEqual(tool.returncode, 1, out)
        self.assertEqual(err.decode(), 'vorn save: I cannot remove Pump.csc: Pump.csc is read-only for you: '
                                       'its permissions do not let you write it\n')
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(os.stat(path).st_mode & 0o7777, 0o600)

    def test_a_save_that_waits_for_its_undo_file_checks_the_document_again(self):
        """A save waits for another program's lock on the undo file, after it checked the
        document: the owner's change of its access made meanwhile stays, on the document and on
        its undo file; a text another program moved in meanwhile is never replaced unseen."""
        env = dict(os.environ, TMPDIR=self.folder.tmp, VORN_LANG='en')
        path = os.path.join(self.folder.path, 'Pump.csc')
        undo = path + '.prima'
        other = OLD.replace('Moves water', 'Moves water by hand')

        def chmod():
            os.chmod(path, 0o600)

        def moved_in():
            with open(path + '.new', 'w') as f:
                f.write(other)
            os.rename(path + '.new', path)

        for name, meanwhile in (('access', chmod), ('text', moved_in)):
            with self.subTest(name):
                for left in os.listdir(self.folder.path):
                    os.remove(os.path.join(self.folder.path, left))
                with open(path, 'w') as f:
                    f.write(OLD)
                os.chmod(path, 0o640)
                first = subprocess.run([VORN, 'save', 'Pump.csc', '--expect', fingerprint(OLD)], input=NEW.encode(),
                                       cwd=self.folder.path, env=env, capture_output=True, timeout=WAIT)
                self.assertEqual(first.returncode, 0, first.stderr)
                before = self.snapshot()
                release = self.hold(undo)
                given = os.path.join(self.folder.scratch, 'given')
                with open(given, 'w') as f:
                    f.write(OLD)
                with open(given) as f:
                    tool = subprocess.Popen([VORN, 'save', 'Pump.csc', '--expect', fingerprint(NEW)], stdin=f,
                                            cwd=self.folder.path, env=env, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                self.assertTrue(self.until_waiting(tool, 'Pump.csc.prima'))
                meanwhile()
                release()
                out, err = tool.communicate(timeout=WAIT)
                if name == 'access':
                    self.assertEqual(tool.returncode, 0, err.decode())
                    self.assertEqual(self.read('Pump.csc'), OLD)
                    for written in (path, undo):
                        self.assertEqual(os.stat(written).st_mode & 0o7777, 0o600, written)
                else:
                    self.assertEqual(tool.returncode, 1, out)
                    self.assertEqual(err.decode(), 'vorn save: Pump.csc changed during the command: nothing written\n')
                    self.assertEqual(self.read('Pump.csc'), other)
                    self.assertEqual(self.read('Pump.csc.prima'), before['Pump.csc.prima'].decode())


if __name__ == '__main__':
    unittest.main()
