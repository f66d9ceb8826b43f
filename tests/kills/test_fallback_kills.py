"""A write of a record killed between its moves where two names cannot be swapped (the swap
refused as an NFS mount refuses it: strace makes renameat2 fail with EINVAL).

Where the record can be linked, it gets a second name before the new record's move; where it
cannot (fs.protected_hardlinks, and a member who may not write the owner's record), it is moved
aside. Killed between the two moves, neither leaves the document stuck nor loses the earlier
record: the next command of the owner, a member or root settles what the kill left before it
counts names, and the undo then puts back the text from before the last save, or the removed
document.

Needs root, setpriv, useradd and strace: each run makes its own accounts and removes them. The
tool comes from the environment: VORN, the built vorn."""
import grp
import hashlib
import os
import pwd
import secrets
import shutil
import subprocess
import tempfile
import unittest

import kills
from tool_source import message

VORN = os.environ.get('VORN', '')
FILE = 'Pump.csc'
OLDER = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water"\nEND\n'
OLD = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water fast"\nEND\n'
NEW = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water at night"\nEND\n'
NO_SWAP = {'renameat2': 'error=EINVAL'}


def fingerprint(text):
    return 'sha256:' + hashlib.sha256(text.encode()).hexdigest()


def protected_links():
    try:
        with open('/proc/sys/fs/protected_hardlinks') as f:
            return f.read().strip() == '1'
    except OSError:
        return False


def account_tool(argv):
    run = subprocess.run(argv, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError(f'{argv}: {run.stderr.decode(errors="replace")}')


@unittest.skipUnless(os.geteuid() == 0 and all(shutil.which(t) for t in ('setpriv', 'useradd', 'strace')),
                     'needs root, setpriv, useradd and strace')
class KilledWhereNamesCannotBeSwapped(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Names no other run uses; removed at the end, whatever happened.
        mark = f'v{os.getpid()}{secrets.token_hex(3)}'
        cls.team = f'{mark}-team'
        cls.cleanups = []
        try:
            account_tool(['groupadd', '-r', cls.team])
            cls.cleanups.append(['groupdel', cls.team])
            cls.uid = {}
            for person in ('owner', 'member'):
                name = f'{mark}-{person}'
                account_tool(['useradd', '-r', '-M', '-N', '-g', cls.team, '-d', '/nonexistent',
                              '-s', '/usr/sbin/nologin', name])
                cls.cleanups.insert(0, ['userdel', name])
                cls.uid[person] = pwd.getpwnam(name).pw_uid
            cls.gid = grp.getgrnam(cls.team).gr_gid
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for argv in cls.cleanups:
            subprocess.run(argv, capture_output=True, timeout=60)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-fallback-')
        os.chmod(self.scratch, 0o755)
        self.dir = os.path.join(self.scratch, 'team')
        os.mkdir(self.dir)
        os.chown(self.dir, 0, self.gid)
        os.chmod(self.dir, 0o2775)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def argv(self, person, args, before=()):
        who = [] if person == 'root' else ['setpriv', f'--reuid={self.uid[person]}', f'--regid={self.gid}',
                                           f'--groups={self.gid}', '--']
        return who + list(before) + [VORN] + list(args)

    def vorn(self, person, args, input=''):
        run = subprocess.run(self.argv(person, args), cwd=self.dir, input=input.encode(), capture_output=True,
                             timeout=kills.TIMEOUT, env={'PATH': '/usr/bin:/bin', 'LC_ALL': 'C.UTF-8'})
        return run.returncode, run.stderr.decode()

    def killed(self, person, args, input, when):
        """`args` run as `person`, killed as it enters its `when`th renameat, the swap refused."""
        run = kills.killed(self.argv(person, args), kills.Step('renameat', when, ''), cwd=self.dir,
                           input=input.encode(), faults=NO_SWAP)
        self.assertTrue(run.killed, run)

    def saved(self):
        """The owner's 0664 document, saved once by her: its record (0664 too) puts OLDER back."""
        with open(self.path(FILE), 'w') as f:
            f.write(OLDER)
        os.chown(self.path(FILE), self.uid['owner'], self.gid)
        os.chmod(self.path(FILE), 0o664)
        self.assertEqual(self.vorn('owner', ['save', FILE, '--expect', fingerprint(OLDER)], OLD), (0, ''))

    def text(self):
        with open(self.path(FILE)) as f:
            return f.read()

    def names_of_record(self):
        return os.stat(self.path(FILE + '.prima')).st_nlink

    def test_a_record_given_a_second_name_blocks_nobody(self):
        """Killed after the record's second name is made (the link) and before the new record's
        move: the next save, undo or removal of the owner, a member or root is not refused for
        the second name, and the undo puts back the text from before the last save."""
        for writer in ('owner', 'member'):
            for after in ('owner', 'member', 'root'):
                with self.subTest(killed=writer, next=after):
                    self.setUp()
                    self.saved()
                    if writer == 'member':  # he may write her record, so he may link it
                        os.chmod(self.path(FILE + '.prima'), 0o664)
                    self.killed(writer, ['save', FILE, '--expect', fingerprint(OLD)], NEW, 1)
                    self.assertEqual(self.names_of_record(), 2)
                    self.assertEqual(self.text(), OLD)
                    self.assertEqual(self.vorn(after, ['save', FILE, '--undo', '--expect', fingerprint(OLD)]),
                                     (0, ''))
                    self.assertEqual(self.text(), OLDER)
                    # And her next save after it.
                    self.assertEqual(self.vorn('owner', ['save', FILE, '--expect', fingerprint(OLDER)], NEW),
                                     (0, ''))
                    self.assertEqual(self.names_of_record(), 1)
                    self.tearDown()

    def test_an_undo_killed_at_its_link_is_finished_when_run_again(self):
        """The undo of a removal killed after its mark's link: run again, it is done."""
        self.saved()
        self.assertEqual(self.vorn('owner', ['save', FILE, '--remove', '--expect', fingerprint(OLD)]), (0, ''))
        undo = ['save', FILE, '--undo', '--expect', 'nuovo']
        self.killed('owner', undo, '', 1)
        self.assertEqual(self.names_of_record(), 2)
        # The record's second name, made and taken away, changes nothing it gives: the owner's
        # document comes back as its record has it, and nothing more is said.
        code, said = self.vorn('owner', undo)
        self.assertEqual((code, said), (0, ''))
        self.assertEqual(self.text(), OLD)

    @unittest.skipUnless(protected_links(), 'needs fs.protected_hardlinks=1')
    def test_a_record_moved_aside_comes_back(self):
        """The member may not write the owner's 0644 record, so he may not link it: his write
        moves it aside, and is killed before the new record's move. After the next write in the
        folder of the owner, the member or root, the undo puts back the earlier text; the same
        for his undo of her removal, where the record is the only copy of the removed text."""
        rows = (
            ('save', ['save', FILE, '--expect', fingerprint(OLD)], NEW, False,
             ['save', FILE, '--undo', '--expect', fingerprint(OLD)], OLDER),
            ('removal', ['save', FILE, '--remove', '--expect', fingerprint(OLD)], '', False,
             ['save', FILE, '--undo', '--expect', fingerprint(OLD)], OLDER),
            ('undo of a removal', ['save', FILE, '--undo', '--expect', 'nuovo'], '', True,
             ['save', FILE, '--undo', '--expect', 'nuovo'], OLD),
        )
        for name, args, input, removed, undo, back in rows:
            for after in ('owner', 'member', 'root'):
                with self.subTest(command=name, next=after):
                    self.setUp()
                    self.saved()
                    if removed:
                        self.assertEqual(self.vorn('owner', ['save', FILE, '--remove', '--expect', fingerprint(OLD)]),
                                         (0, ''))
                    os.chmod(self.path(FILE + '.prima'), 0o644)
                    self.killed('member', args, input, 2)
                    self.assertFalse(os.path.exists(self.path(FILE + '.prima')))
                    # A write of another file in the folder sweeps its writer's leftovers.
                    self.assertEqual(self.vorn(after, ['new', 'Shed'])[0], 0)
                    # Another's undo of a removal makes the document his, and says so.
                    self.assertEqual(self.vorn(after, undo)[0], 0)
                    self.assertEqual(self.text(), back)
                    self.tearDown()


    def test_a_withdrawal_killed_between_its_moves(self):
        """The document's move fails after its record's (strace makes it fail), so the record is
        taken back: the file written goes to a name of its own, then the kept earlier record back
        to its name. Killed in between, with the record's name empty: the next command of the
        owner, a member or root puts the earlier record back, and the undo finds it."""
        save = ['save', FILE, '--expect', fingerprint(OLD)]
        for writer, move in (('owner', 2), ('member', 3)):
            for after in ('owner', 'member', 'root'):
                with self.subTest(killed=writer, next=after):
                    self.setUp()
                    self.saved()
                    os.chmod(self.path(FILE + '.prima'), 0o644)
                    # The owner links her record, the member moves it aside: the document's move is
                    # the second or the third; the fourth linkat is the kept record's way back
                    # (after the two temporary files' names and the record's second name).
                    faults = dict(NO_SWAP, renameat=f'error=EIO:when={move}')
                    run = kills.killed(self.argv(writer, save), kills.Step('linkat', 4, ''), cwd=self.dir,
                                       input=NEW.encode(), faults=faults)
                    self.assertTrue(run.killed, run)
                    self.assertFalse(os.path.exists(self.path(FILE + '.prima')))
                    self.assertEqual(self.text(), OLD)
                    self.assertEqual(self.vorn(after, ['save', FILE, '--undo', '--expect', fingerprint(OLD)])[0], 0)
                    self.assertEqual(self.text(), OLDER)
                    self.tearDown()

    def test_a_removal_killed_at_its_settle_keeps_the_text(self):
        """A member's removal killed after the document's deletion, at the settle of its record:
        the record holds the removed text, and the next undo of the owner, the member or root
        puts it back."""
        for after in ('owner', 'member', 'root'):
            with self.subTest(next=after):
                self.setUp()
                self.saved()
                os.chmod(self.path(FILE + '.prima'), 0o644)
                self.killed('member', ['save', FILE, '--remove', '--expect', fingerprint(OLD)], '', 3)
                self.assertFalse(os.path.exists(self.path(FILE)))
                self.assertEqual(self.vorn(after, ['save', FILE, '--undo', '--expect', 'nuovo'])[0], 0)
                self.assertEqual(self.text(), OLD)
                self.tearDown()


if __name__ == '__main__':
    unittest.main()
