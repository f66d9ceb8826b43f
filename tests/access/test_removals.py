"""The undo of a removal gives the document back with the access it had when it was removed.

The removal leaves its record with exactly what the document had besides its text, and marks it
as written then; its undo takes that access from the very file it read, whoever runs it. A record
changed since (its mode, its access list, a second name) no longer tells what the document had:
its undo gives nobody but the document's new owner anything, and says so; one with a second name
made during the undo's wait is refused. A removal killed after the document's deletion leaves a
record that still tells it. Root undoes his own removal where the document's owner may not make a
file (a folder only root may write, a team folder whose group she is not in), and finishes his own
round there. A refusal names the file whose owner would lose.

Needs root, to make accounts, run as them and kill runs at a system call. The programs come from
the environment: VORN, the built vorn; STANDIN, the folder of the stand-in `claude`."""
import contextlib
import itertools
import json
import os
import re
import subprocess
import sys
import time
import unittest

from test_access import ACL_ACCESS, access_of, folder_state, mounted
from test_round_files import DIALOGUE, FILE, GIRO, HER_NOTES, HOLDER, STEP, TIMEOUT, RoundFiles, settling_runs

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from round_fixture import ROUND_DOC, fingerprint  # noqa: E402
from tool_source import message  # noqa: E402

RECORD = FILE + '.prima'
# What a new file of the tool's runs gets where its folder gives it no list.
NEW_FILE = 0o666 & ~os.umask(0o22)
os.umask(0o666 & ~NEW_FILE)
REMOVE = ['save', FILE, '--remove', '--expect', fingerprint(ROUND_DOC)]
UNDO = (['save', FILE, '--undo', '--expect', 'nuovo'], '')

# What happens to a removal's record before its undo: done by the record's owner after the
# removal, or by another during the undo's wait on another program's lock; and whether the record
# then still tells the document's access ('told'), no longer does ('untold') or the undo refuses.
CHANGES = {
    'nothing': (None, 'told'),
    'its owner widens its mode': (['chmod', '0666'], 'others'),
    'its owner gives an outsider write by a list': (['setfacl', '-m', 'u:{eve}:rw'], 'others'),
    'its owner narrows its mode': (['chmod', '0600'], 'untold'),
    'another program locks it during the undo': ('lock', 'told'),
    'a second name made during the undo': ('link', 'refused'),
}


class Removals(RoundFiles):
    def writes(self, person, path):
        """Whether `person` may open the file at `path` for writing."""
        done = subprocess.run(self.as_person(person) + [sys.executable, '-c', 'import os, sys\n'
                              'os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NOFOLLOW))', path],
                              capture_output=True, timeout=TIMEOUT)
        return done.returncode == 0

    def removed(self, remover, folder):
        done = self.tool(remover, folder, REMOVE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, FILE)))

    def killed_removal(self, remover, folder):
        """The removal by `remover` in `folder`, killed as it enters its first move after the
        document's deletion: the record is not settled; a first run in a copy tells which move."""
        copy = self.copy(folder)
        log = os.path.join(self.env(remover)['TMPDIR'], 'log')
        calls = ('unlink', 'unlinkat', 'rename', 'renameat', 'renameat2', 'link', 'linkat')
        self.tool(remover, copy, REMOVE, before=kills.tracing(log, calls))
        with open(log) as f:
            steps = kills.parse(f.read(), calls)
        deleted = next(i for i, s in enumerate(steps) if s.call.startswith('unlink') and f'"{FILE}"' in s.line)
        killed = self.tool(remover, folder, REMOVE, before=kills.killing(steps[deleted + 1]))
        self.assertEqual(killed.returncode, -9, killed.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, FILE)))

    def team_document(self):
        """Bob's document in his team folder (2775), which the team may write and anyone read."""
        folder = self.folder('bob', 'team', 0o2775)
        self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        return folder

    def back_as_it_was(self, folder, before, run, remover, undoer, told=True):
        """The document is back with its text: bob's with the access it had where bob or root
        undoes bob's removal (root gives it to the record's owner); another undoer's own, which
        bob and the team still read and write and eve may not write. Where the record no longer
        tells its access (`told`: the mode it has then), the undo says so."""
        code, err = run
        self.assertEqual(code, 0, err)
        document = os.path.join(folder, FILE)
        self.assertEqual(self.read(folder, FILE), ROUND_DOC)
        owner = undoer or remover
        self.assertEqual(os.stat(document).st_uid, self.accounts.uid[owner])
        self.assertFalse(self.writes('eve', document), 'an outsider writes the document')
        untold = message('undoRemovalAccessUntold', FILE, RECORD)
        if told is not True:
            # Nothing wider than the record gives now and than a new file gets, and no list.
            self.assertEqual(os.stat(document).st_mode & 0o7777, (told & NEW_FILE) | 0o600)
            self.assertNotIn(ACL_ACCESS, os.listxattr(document))
            self.assertIn(untold, err)
            return
        self.assertNotIn(untold, err)
        if owner == 'bob':
            self.assertEqual(access_of(document), before)
            return
        for person in ('bob', 'carol'):
            self.assertEqual(self.reads(person, document), ROUND_DOC, person)
            self.assertTrue(self.writes(person, document), person)

    def test_a_record_changed_after_the_removal(self):
        # A removal by a member or by bob himself; its record changed as the row says; its undo
        # by bob, alice and root.
        eve = self.accounts.names['eve']
        for (case, (change, outcome)), remover, undoer in itertools.product(
                CHANGES.items(), ('alice', 'bob'), ('bob', 'alice', None)):
            with self.subTest(case, remover=remover, undoer=undoer or 'root'):
                folder = self.team_document()
                before = access_of(os.path.join(folder, FILE))
                self.removed(remover, folder)
                record = os.path.join(folder, RECORD)
                if isinstance(change, list):
                    done = subprocess.run(self.as_person(remover) + [a.format(eve=eve) for a in change] + [record],
                                          capture_output=True, timeout=TIMEOUT)
                    self.assertEqual(done.returncode, 0, done.stderr)
                told = True if outcome == 'told' else os.stat(record).st_mode & 0o777
                if change in ('lock', 'link'):
                    code, out, err = self.during_wait(undoer, folder, UNDO, RECORD, lambda: change == 'link' and os.link(
                        record, os.path.join(folder, 'notes')))
                    run = (code, out + err)
                else:
                    done = self.tool(undoer, folder, *UNDO)
                    run = (done.returncode, done.stderr.decode())
                if change == ['chmod', '0600'] and undoer not in (remover, None):
                    # Nobody else may read it now: refused, naming whose it is.
                    self.assertEqual(run[0], 1, run[1])
                    self.assertIn(message('fileUnreadableOwned', RECORD, self.accounts.names[remover],
                                          os.strerror(13)), run[1])
                    continue
                if outcome == 'others':
                    # Anyone, or the outsider, may have written its text since: not put back.
                    self.assertEqual(run[0], 1, run[1])
                    who = message('inPlaceWriterAnyone') if change[0] == 'chmod' else eve
                    self.assertIn(message('undoRecordWritableByOthers', RECORD, who, FILE), run[1])
                    self.assertFalse(os.path.exists(os.path.join(folder, FILE)))
                    continue
                if outcome == 'refused':
                    self.assertEqual(run[0], 1, run[1])
                    self.assertIn(message('moreThanOneHardLink', 'vorn save', RECORD), run[1])
                    self.assertFalse(os.path.exists(os.path.join(folder, FILE)))
                    continue
                self.back_as_it_was(folder, before, run, remover, undoer, told)

    def test_a_removal_killed_after_the_documents_deletion(self):
        # Killed before its record is settled: the record it left still tells the document's
        # access where nothing stood at its name before. Over an earlier record, which it carries
        # and which may be narrower, it does not, and the undo says so.
        for earlier, remover, undoer in itertools.product((False, True), ('alice', 'bob'), ('bob', 'alice', None)):
            with self.subTest(earlier=earlier, remover=remover, undoer=undoer or 'root'):
                folder = self.team_document()
                if earlier:
                    done = self.tool('bob', folder, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], ROUND_DOC)
                    self.assertEqual(done.returncode, 0, done.stderr)
                before = access_of(os.path.join(folder, FILE))
                self.killed_removal(remover, folder)
                told = os.stat(os.path.join(folder, RECORD)).st_mode & 0o777 if earlier else True
                done = self.tool(undoer, folder, *UNDO)
                self.back_as_it_was(folder, before, (done.returncode, done.stderr.decode()), remover, undoer, told)

    def test_a_removal_whose_record_cannot_be_completed_says_so(self):
        # Another program takes the lock of the new record between the document's deletion and
        # the record's last write, for longer than the tool waits: the document is removed, the
        # answer says so and says the record could not be completed; its undo still puts the
        # text back.
        folder = self.team_document()
        copy = self.copy(folder)
        log = os.path.join(self.env('alice')['TMPDIR'], 'log')
        calls = ('unlink', 'unlinkat')
        self.tool('alice', copy, REMOVE, before=kills.tracing(log, calls))
        with open(log) as f:
            deleted = next(s for s in kills.parse(f.read(), calls) if f'"{FILE}"' in s.line)
        pause = [kills.STRACE, '-qq', '-o', os.devnull, '-e', 'trace=' + deleted.call, '-e',
                 f'inject={deleted.call}:delay_exit=2000000:when={deleted.n}', '--']
        tool = subprocess.Popen(self.as_person('alice') + pause + [os.path.join(self.bin, 'vorn')] + REMOVE,
                                cwd=folder, env=self.env('alice'), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        record = os.path.join(folder, RECORD)
        deadline = time.monotonic() + TIMEOUT
        while os.path.exists(os.path.join(folder, FILE)) and time.monotonic() < deadline:
            time.sleep(0.01)
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, record], stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b'held\n')
            out, err = tool.communicate(timeout=TIMEOUT)
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()
        self.assertEqual(tool.returncode, 0, err)
        self.assertIn(b'"tolto": true', out)
        self.assertEqual(err.decode(), 'vorn save: ' + message('removalRecordUnsettled', FILE, RECORD,
                                                              message('fileLockedByOther', RECORD)) + '\n')
        done = self.tool('bob', folder, *UNDO)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(folder, FILE)) as f:
            self.assertEqual(f.read(), ROUND_DOC)

    def test_the_undo_of_a_member_who_may_only_read(self):
        # Bob's removal of his 0644 document; alice, who could only read it, puts it back: her
        # file, which she may still only read, and the undo says so.
        folder = self.folder('bob', 'team', 0o2775)
        document = self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o644)
        self.removed('bob', folder)
        done = self.tool('alice', folder, *UNDO)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.stat(document).st_uid, self.accounts.uid['alice'])
        self.assertFalse(self.writes('alice', document))
        self.assertTrue(self.writes('bob', document))
        self.assertIn(message('undoRemovalNowYoursReadOnly', FILE, RECORD, self.accounts.names['bob']),
                      done.stderr.decode())

    def test_the_words_on_a_file_system_without_lists(self):
        # A team folder on a file system that keeps no lists. Alice's undo of bob's removal of his
        # 0644 document would make the record hers, and bob would lose write: refused, naming the
        # record as bob's, not the document that is not there. Her removal of carl's document
        # (carl is not in the team) would make its record hers: refused in those words.
        bob, carl = self.accounts.names['bob'], self.accounts.names['carl']
        rows = (('the undo of a removal', 'bob', 0o644, UNDO, message('ownerNeedsList', RECORD, bob, '\0')),
                ('a removal', 'carl', 0o664, (REMOVE, ''), message('ownerNeedsListRemoved', FILE, carl, '\0')))
        for case, owner, mode, what, said in rows:
            with self.subTest(case), contextlib.ExitStack() as stack:
                folder = self.folder('bob', 'team', 0o2775)
                mounted(stack, folder, 'ramfs', 'mode=2775')
                os.chown(folder, self.accounts.uid['bob'], self.accounts.gid['team'])
                self.put(folder, FILE, ROUND_DOC, owner, 'team', mode)
                if what == UNDO:
                    self.removed(owner, folder)
                before = folder_state(folder)
                done = self.tool('alice', folder, *what)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(said.split('\0')[0], done.stderr.decode())
                self.assertEqual(folder_state(folder), before)

    def test_roots_removal_where_the_owner_may_not_make_a_file(self):
        # A folder only root may write, holding a document given to bob (or to carl, the team's);
        # bob's team folder, holding one given to carl, who is not in the team. Root's removal
        # gives its record to the owner, and root's undo puts the document back as it was; the
        # owner's own undo is refused for his own want of access to the folder, never for a record
        # he could not make; a member's undo, which would make the document hers, is refused.
        rows = (('a folder only root may write', (None, None, 0o755), 'bob', 'bob', 0o644),
                ('a folder only root may write, a document of the team', (None, None, 0o755), 'carl', 'team', 0o664),
                ('a team folder whose group the owner is not in', ('bob', 'team', 0o2775), 'carl', 'team', 0o664))
        for case, (owner, group, mode), person, doc_group, doc_mode in rows:
            with self.subTest(case):
                folder = self.folder(owner, group, mode)
                document = self.put(folder, FILE, ROUND_DOC, person, doc_group, doc_mode)
                before = access_of(document)
                self.removed(None, folder)
                self.assertEqual(os.stat(os.path.join(folder, RECORD)).st_uid, self.accounts.uid[person])
                done = self.tool(person, folder, *UNDO)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message('folderClosed', FILE, os.path.realpath(folder)), done.stderr.decode())
                self.assertNotIn('could not write', done.stderr.decode())
                if owner:
                    kept = folder_state(folder)
                    done = self.tool('carol', folder, *UNDO)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertEqual(folder_state(folder), kept)
                done = self.tool(None, folder, *UNDO)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(access_of(document), before)
                self.assertFalse(os.path.exists(os.path.join(folder, RECORD)))

    def test_roots_round_where_the_owner_may_not_make_a_file(self):
        # Root's accept, killed before its dialogue's move, in a folder only root may write or in a
        # team folder whose group the document's owner is not in: the round file root gave her is
        # root's own, and root's steps finish it.
        rows = (('no dialogue before', (None, None, 0o755), 'bob', 'bob', 0o644, False),
                ('a dialogue of the team', (None, None, 0o755), 'carl', 'team', 0o664, True),
                ('a team folder, no dialogue before', ('bob', 'team', 0o2775), 'carl', 'team', 0o664, False),
                ('a team folder, a dialogue of the owner', ('bob', 'team', 0o2775), 'carl', 'team', 0o664, True))
        for case, (owner, group, mode), person, doc_group, doc_mode, dialogue in rows:
            template = self.folder(owner, group, mode)
            self.put(template, FILE, ROUND_DOC, person, doc_group, doc_mode)
            if dialogue:
                self.put(template, DIALOGUE, HER_NOTES, person, doc_group, doc_mode)
            self.killed_accept(None, template)
            self.assertEqual(os.stat(os.path.join(template, GIRO)).st_uid, self.accounts.uid[person])
            with open(os.path.join(template, GIRO)) as f:
                finished = (HER_NOTES if dialogue else '') + json.load(f)['scrittura']['dialogo']
            for name in ('refine --show', 'refine --finish'):
                with self.subTest(case, run=name):
                    folder = self.copy(template)
                    code, out = self.run_one(None, folder, settling_runs()[name])
                    self.assertEqual(code, 0, out)
                    self.assertEqual(self.read(folder, DIALOGUE), finished)
                    self.assertFalse(os.path.exists(os.path.join(folder, GIRO)))


def load_tests(loader, tests, pattern):
    """This file's own tests, not those of the class it takes its helpers from."""
    names = [n for n in loader.getTestCaseNames(Removals) if n in vars(Removals)]
    return unittest.TestSuite(Removals(n) for n in names)


if __name__ == '__main__':
    unittest.main()
