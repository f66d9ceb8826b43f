"""Another program's lock of every kind is still waited for and named on lockfs, in both of its
modes, and a line it writes under its lock stays: the table of test_other_programs_locks, its
folders on the mount.

The tool comes from the environment: VORN, STANDIN, LOCKFS."""
import os
import tempfile
import unittest
from unittest import mock

import lockfs_mount
import test_other_programs_locks as others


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


if __name__ == '__main__':
    unittest.main()
