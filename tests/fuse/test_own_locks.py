"""On a file system where flock is a record lock of the whole file (SMB, FUSE servers that take
flock themselves; here lockfs), and on one that refuses an exclusive flock on a file open for
reading (NFS; lockfs --nfs), vorn never waits for a lock it holds itself: every command and
refine step that writes (the table of test_companion_links, fed by the tool's own lists of
commands and steps) and every writing action of the window (the table of test_scrittori) goes
through. Another program's lock of every kind is still waited for and named there, and a line
written under it stays: the table of test_other_programs_locks, run on the mount.

The tool comes from the environment: VORN, STANDIN, LOCKFS, and HEADLESS for the window."""
import fcntl
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ('e2e', 'kills', os.path.join('editor', 'headless')):
    sys.path.insert(0, os.path.join(HERE, '..', folder))
import lockfs_mount  # noqa: E402
import test_companion_links as links  # noqa: E402
import test_other_programs_locks as others  # noqa: E402
import test_unseen_writer as unseen  # noqa: E402
from tool_source import message  # noqa: E402

VORN = os.environ.get('VORN', '')
HEADLESS = os.environ.get('HEADLESS', '')
F_OFD_GETLK = 36
# What a command says when it gave up waiting for a lock: never of its own.
LOCKED = message('fileLockedByOther', links.FILE).split(links.FILE)[0]


class EveryWriteOnTheMount:
    """Every row of the table of writes, on a folder of the mount: each goes through."""
    mode = None
    fixture = links.CompanionsAreNeverReachedThroughALink.fixture
    new_folder = links.CompanionsAreNeverReachedThroughALink.new_folder
    kill_accept = links.CompanionsAreNeverReachedThroughALink.kill_accept
    copy = links.CompanionsAreNeverReachedThroughALink.copy
    made = links.CompanionsAreNeverReachedThroughALink.made
    run_tool = links.CompanionsAreNeverReachedThroughALink.run_tool
    ids = links.CompanionsAreNeverReachedThroughALink.ids
    become = links.CompanionsAreNeverReachedThroughALink.become

    def setUp(self):
        if not VORN:
            self.skipTest('VORN is not set')
        if not links.kills.STRACE:
            self.skipTest('strace is missing')
        _, self.bin = links.scratch_with_programs(self, 'vorn-lockfs-bin-')
        self.scratch = lockfs_mount.mount(self, self.mode)
        self.n = 0
        self.become(links.WHO['root, in a folder of another user'])

    def test_the_table_is_the_tools_own(self):
        links.CompanionsAreNeverReachedThroughALink.test_the_table_covers_every_companion_and_every_run(self)

    def test_every_write_goes_through(self):
        for name, (_, _, (args, given)) in links.ROWS.items():
            with self.subTest(run=name):
                folder = self.fixture(name)
                run = self.run_tool(folder, args, given)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertNotIn(LOCKED, run.stderr.decode())


class EveryWriteWhereFlockIsARecordLock(EveryWriteOnTheMount, unittest.TestCase):
    mode = 'flock is a record lock'


class EveryWriteWhereFlockIsRefusedForReading(EveryWriteOnTheMount, unittest.TestCase):
    mode = 'as NFS'


class OthersLocksOnTheMount:
    """The table of other programs' locks, its scratch folder on the mount. Without the rows of
    a lock on the hold's byte alone: through FUSE (as through NFS), a lock asked about as one of
    a description comes back as one, whoever took it, so a process's exclusive lock on exactly
    that byte looks like a window's hold; and where flock is a record lock, no window holds its
    round (its hold would stop the tool's flock)."""
    mode = None

    def setUp(self):
        super().setUp()
        parts = dict(others.PARTS)
        del parts["the hold's byte"]
        self.enterContext(mock.patch.dict(others.PARTS, parts, clear=True))
        mounted = lockfs_mount.mount(self, self.mode)
        self.scratch = tempfile.mkdtemp(prefix='locks-', dir=mounted)
        os.makedirs(os.path.join(self.scratch, 'model'))
        os.makedirs(os.path.join(self.scratch, 'home'))
        with open(os.path.join(self.env['CLAUDE_STANDIN_DIR'], 'answer')) as f:
            answer = f.read()
        with open(os.path.join(self.scratch, 'model', 'answer'), 'w') as f:
            f.write(answer)
        self.env.update(HOME=os.path.join(self.scratch, 'home'),
                        CLAUDE_STANDIN_DIR=os.path.join(self.scratch, 'model'))


class OthersLocksWhereFlockIsARecordLock(OthersLocksOnTheMount, others.LocksOfOtherPrograms):
    mode = 'flock is a record lock'


class OthersLocksWhereFlockIsRefusedForReading(OthersLocksOnTheMount, others.LocksOfOtherPrograms):
    mode = 'as NFS'


class WindowOnTheMount:
    """Every writing action of the window (its own table), then its undo where it has one, on
    documents of the mount: each goes through."""
    mode = None

    def setUp(self):
        if not HEADLESS:
            self.skipTest('HEADLESS is not set')
        # The window's scratch folder (documents, home, temporary folder) on the mount.
        mounted = lockfs_mount.mount(self, self.mode)
        self.enterContext(mock.patch.object(tempfile, 'tempdir', mounted))
        super().setUp()

    def test_every_action_and_its_undo_go_through(self):
        for n, row in enumerate(plans.plan_rows()):
            with self.subTest(action=row['action']['azione'], plan=row['plan']):
                self.fresh(row, f'n{n}')
                before = self.documents()
                c = self.act(**self.action(row))
                self.assertTrue(c.outcome['ok'], c.outcome)
                if any(kind != 'r' for kind in row['plan'].values()):
                    self.assertNotEqual(self.documents(), before, c.outcome)
                # Its undo, where there is one: an action that wrote a document it did not make.
                if 'w' in row['plan'].values() and row['action']['azione'] != 'annulla':
                    c = self.act(azione='annulla')
                    self.assertTrue(c.outcome['ok'], c.outcome)
                self.finish()


WRITER_BYTE = 0x7ffffffe
# A save where two names cannot be exchanged: the faults strace makes, and the call it is held
# at for a while (HOLD seconds), the old record at its kept name meanwhile.
KEPT_ASIDE = {
    'a second name of the old record': ({'renameat2': 'error=EINVAL'}, 'unlinkat', 1),
    'the old record moved aside': ({'renameat2': 'error=EINVAL', 'linkat': 'error=EPERM'}, 'renameat', 2),
}
HOLD = 5


def writer_locked(fd):
    """Whether a writer's lock is on the file open as `fd`: what every vorn judges a writer by."""
    got = fcntl.fcntl(fd, F_OFD_GETLK, struct.pack('hhqqi4x', fcntl.F_RDLCK, 0, WRITER_BYTE, 1, 0))
    kind, _, start, length, _ = struct.unpack('hhqqi4x', got)
    return (kind, start, length) == (fcntl.F_WRLCK, WRITER_BYTE, 1)


class KeptRecordOnTheMount:
    """Where flock is a record lock, letting go of a written file's flock lets go of its writer's
    lock too: the writer takes it again, so that while it lives no other vorn judges it gone
    and settles the record it keeps aside."""
    mode = None

    def setUp(self):
        if not VORN:
            self.skipTest('VORN is not set')
        if not links.kills.STRACE:
            self.skipTest('strace is missing')
        self.folder = lockfs_mount.mount(self, self.mode)

    def new_record(self, folder, deadline):
        """Once the old record has its kept name: the new record (at its temporary name or at the
        record's), open, and the folder's names then."""
        prefix = '.' + links.FILE + '.prima.'
        while time.monotonic() < deadline:
            names = os.listdir(folder)
            kept = [n for n in names if n.startswith(prefix + 'old')]
            if kept:
                try:
                    old = os.lstat(os.path.join(folder, kept[0])).st_ino
                    for name in [n for n in names if n.startswith(prefix + 'tmp')] + [links.FILE + '.prima']:
                        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
                        if os.fstat(fd).st_ino != old:
                            return fd, names
                        os.close(fd)
                except FileNotFoundError:
                    pass
            time.sleep(0.005)
        return None, []

    def test_the_writer_holds_its_lock_while_a_record_is_kept(self):
        texts = [links.OLD, links.NEW, links.OLD.replace('fast', 'slowly')]
        env = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en'}
        for n, (row, (faults, held, when)) in enumerate(KEPT_ASIDE.items()):
            with self.subTest(row=row):
                folder = os.path.join(self.folder, f'f{n}')
                os.mkdir(folder)
                with open(os.path.join(folder, links.FILE), 'w') as f:
                    f.write(texts[0])
                first = subprocess.run([VORN, 'save', links.FILE, '--expect', links.fingerprint(texts[0])],
                                       input=texts[1].encode(), cwd=folder, env=env, capture_output=True)
                self.assertEqual(first.returncode, 0, first.stderr)
                trace = ([links.kills.STRACE, '-qq', '-o', os.devnull, '-e', 'trace=' + ','.join(list(faults) + [held])] +
                         [a for call, how in faults.items() for a in ('-e', f'inject={call}:{how}')] +
                         ['-e', f'inject={held}:delay_enter={HOLD * 1000000}:when={when}', '--'])
                given = folder + '.given'
                with open(given, 'w') as f:
                    f.write(texts[2])
                with open(given) as f:
                    tool = subprocess.Popen(trace + [VORN, 'save', links.FILE, '--expect', links.fingerprint(texts[1])],
                                            stdin=f, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder, env=env)
                self.addCleanup(lambda t=tool: (t.kill(), t.wait(), t.stdout.close(), t.stderr.close()))
                fd, names = self.new_record(folder, time.monotonic() + 60)
                self.assertIsNotNone(fd, 'the old record never had its kept name')
                try:
                    self.assertTrue(writer_locked(fd), names)
                finally:
                    os.close(fd)
                out, err = tool.communicate(timeout=60)
                self.assertEqual(tool.returncode, 0, err)
                with open(os.path.join(folder, links.FILE)) as f:
                    self.assertEqual(f.read(), texts[2])
                self.assertEqual(sorted(os.listdir(folder)), [links.FILE, links.FILE + '.prima'])


class KeptRecordWhereFlockIsARecordLock(KeptRecordOnTheMount, unittest.TestCase):
    mode = 'flock is a record lock'


class KeptRecordWhereFlockIsRefusedForReading(KeptRecordOnTheMount, unittest.TestCase):
    mode = 'as NFS'


class WriterOutOfSightOnTheMount:
    """A writer known by its lock alone, not by its process id (test_unseen_writer), on the mount:
    where flock is a record lock, letting go of a file's flock lets go of its writer's lock too,
    which the writer must then hold again."""
    mode = None
    # Its save's rows take the steps of an unnamed file apart, which a FUSE file system does
    # not make.
    test_a_save_held_before_its_lock_keeps_its_files = None

    def setUp(self):
        mounted = lockfs_mount.mount(self, self.mode)
        self.enterContext(mock.patch.object(tempfile, 'tempdir', mounted))
        super().setUp()


class WriterOutOfSightWhereFlockIsARecordLock(WriterOutOfSightOnTheMount, unseen.WriterOutOfSight):
    mode = 'flock is a record lock'


class WriterOutOfSightWhereFlockIsRefusedForReading(WriterOutOfSightOnTheMount, unseen.WriterOutOfSight):
    mode = 'as NFS'


if HEADLESS:
    import test_scrittori as plans  # noqa: E402

    class WindowWhereFlockIsARecordLock(WindowOnTheMount, plans.PlanTest):
        mode = 'flock is a record lock'

    class WindowWhereFlockIsRefusedForReading(WindowOnTheMount, plans.PlanTest):
        mode = 'as NFS'


if __name__ == '__main__':
    unittest.main()
