"""Every writing action of the window, and its undo, goes through on lockfs in both of its modes:
the window's tool runs never wait for their own locks there. The table of test_scrittori (the
window's own list of actions), through vorn-editor-headless with the real vorn.

The programs come from the environment: HEADLESS, STANDIN, LOCKFS."""
import os
import tempfile
import unittest
from unittest import mock

import lockfs_mount
import test_scrittori as plans

HEADLESS = os.environ.get('HEADLESS', '')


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


class WindowWhereFlockIsARecordLock(WindowOnTheMount, plans.PlanTest):
    mode = 'flock is a record lock'


class WindowWhereFlockIsRefusedForReading(WindowOnTheMount, plans.PlanTest):
    mode = 'as NFS'


if __name__ == '__main__':
    unittest.main()
