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
import fcntl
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

    def killed(self, person, args, input, when, namespace=False):
        """`args` run as `person`, killed as it enters its `when`th renameat, the swap refused;
        with `namespace`, in a pid namespace of its own (unshare tells its kill as 137)."""
        run = kills.killed(self.argv(person, args), kills.Step('renameat', when, ''), cwd=self.dir,
                           input=input.encode(), faults=NO_SWAP,
                           within=['unshare', '-p', '-f', '--'] if namespace else ())
        self.assertIn(run.code, (-9, 137) if namespace else (-9,), run)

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

    def beside_record(self, kind):
        """The names of the files kept beside the record, of the kind `kind` ('old', 'kept-')."""
        return [n for n in os.listdir(self.dir) if n.startswith(f'.{FILE}.prima.{kind}')]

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

    def test_a_kept_file_s_writer_is_judged_gone_by_its_lock_alone(self):
        """A save killed between its moves in a pid namespace of its own: the id in its kept
        file's name names another process here (on a host, a kernel thread), which lives on.
        Whether the owner linked her record or the member moved it aside, the next undo and save
        of the owner, a member or root exit 0: the undo puts back the text from before the last
        save. A reader's shared lock on the kept file, taken after the kill, stops no settling
        either: the next undo is refused only for that lock on the record, named as such, and
        goes through once the reader lets go."""
        save = ['save', FILE, '--expect', fingerprint(OLD)]
        undo = ['save', FILE, '--undo', '--expect', fingerprint(OLD)]
        rows = [('namespace', writer, when, after) for writer, when in (('owner', 1), ('member', 2))
                for after in ('owner', 'member', 'root')]
        # One row: the lock is waited for (5 s) before the refusal that names it.
        rows.append(('reader', 'owner', 1, 'member'))
        for seen, writer, when, after in rows:
            with self.subTest(seen=seen, killed=writer, next=after):
                self.setUp()
                self.saved()
                if writer == 'member':  # he may not link her record: he moves it aside
                    os.chmod(self.path(FILE + '.prima'), 0o644)
                self.killed(writer, save, NEW, when, namespace=seen == 'namespace')
                self.assertEqual(len(self.beside_record('old')), 1)
                reader = None
                if seen == 'reader':
                    reader = os.open(self.path(self.beside_record('old')[0]), os.O_RDONLY)
                    fcntl.flock(reader, fcntl.LOCK_SH)
                    code, said = self.vorn(after, undo)
                    self.assertEqual(code, 1, said)
                    self.assertIn(message('fileLockedByOther', FILE + '.prima'), said)
                    self.assertEqual(self.beside_record('old'), [])
                    os.close(reader)
                code, said = self.vorn(after, undo)
                self.assertEqual(code, 0, said)
                self.assertEqual(self.text(), OLDER)
                self.assertEqual(self.beside_record('old'), [])
                self.assertEqual(self.vorn(after, ['save', FILE, '--expect', fingerprint(OLDER)], NEW)[0], 0)
                self.assertEqual(self.text(), NEW)
                self.tearDown()

    @unittest.skipUnless(protected_links(), 'needs fs.protected_hardlinks=1')
    def test_a_removed_text_kept_aside_outlives_a_file_that_is_no_record(self):
        """The member's undo of the owner's removal, killed after the record's move aside (he
        may not link her 0644 record) and before his mark's move; then her notes (0600) at the
        record's name. The next writes of the owner and the member, in either order or after
        root's, keep the removed text: the very record stays, under a name that nothing takes,
        and her notes stay hers, as they were."""
        undo = ['save', FILE, '--undo', '--expect', 'nuovo']
        for first, second in (('owner', 'member'), ('member', 'owner'), ('root', 'member')):
            with self.subTest(first=first, then=second):
                self.setUp()
                self.saved()
                self.assertEqual(self.vorn('owner', ['save', FILE, '--remove', '--expect', fingerprint(OLD)]), (0, ''))
                record = self.path(FILE + '.prima')
                os.chmod(record, 0o644)
                removed = os.stat(record)
                self.killed('member', undo, '', 2)
                self.assertFalse(os.path.exists(record))
                with open(record, 'w') as f:
                    f.write('my notes\n')
                os.chown(record, self.uid['owner'], self.gid)
                os.chmod(record, 0o600)
                notes = os.stat(record)
                for person in (first, second):
                    self.vorn(person, undo)  # refused: no record stands there
                    self.vorn(person, ['new', f'Shed{person}'])  # sweeps what his killed runs left
                now = os.stat(record)
                self.assertEqual((now.st_ino, now.st_uid, now.st_mode), (notes.st_ino, notes.st_uid, notes.st_mode))
                with open(record) as f:
                    self.assertEqual(f.read(), 'my notes\n')
                kept = self.beside_record('kept-')
                self.assertEqual(len(kept), 1, os.listdir(self.dir))
                self.assertEqual(os.stat(self.path(kept[0])).st_ino, removed.st_ino)
                with open(self.path(kept[0])) as f:
                    self.assertEqual(f.read(), 'tolto\n' + OLD)
                self.tearDown()


if __name__ == '__main__':
    unittest.main()
