"""On a file system where flock is a record lock of the whole file (SMB, FUSE servers that take
flock themselves; here lockfs), and on one that refuses an exclusive flock on a file open for
reading (NFS; lockfs --nfs), vorn never waits for a lock it holds itself: every command and
refine step that writes (the table of test_companion_links, fed by the tool's own lists of
commands and steps) goes through, none saying that another program holds a lock. A writer
holds its writer's lock there as it does elsewhere, also after it lets go of its flock (which
there is the same kind of lock), so that no other vorn judges it gone.

The tool comes from the environment: VORN, STANDIN, LOCKFS."""
import fcntl
import os
import struct
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import lockfs_mount
import test_companion_links as links
import test_unseen_writer as unseen
from tool_source import message

VORN = os.environ.get('VORN', '')
F_OFD_GETLK = 36
# What a command says when it gave up waiting for a lock: never of its own.
LOCKED = message('fileLockedByOther', links.FILE).split(links.FILE)[0]


class EveryWriteOnTheMount:
    """Every row of the table of writes, on a folder of the mount: each goes through."""
    mode = None
    fixture = links.CompanionsAreNeverReachedThroughALink.fixture
    new_folder = links.CompanionsAreNeverReachedThroughALink.new_folder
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


WRITER_BYTE = 0x7ffffffe
# A save where two names cannot be exchanged: the faults strace makes, and the call it is held
# at for a while (HOLD seconds), the old record at its kept name meanwhile.
KEPT_ASIDE = {
    'a second name of the old record': ({'renameat2': 'error=EINVAL'}, 'unlinkat', 1),
    'the old record moved aside': ({'renameat2': 'error=EINVAL', 'linkat': 'error=EPERM'}, 'renameat', 2),
}
HOLD = 10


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
    """A writer known by its lock alone, not by its process id (test_unseen_writer), on the
    mount: an accept held after it wrote the document is left to finish by the scan's steps."""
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


if __name__ == '__main__':
    unittest.main()
