"""The undo of a removal gives the document back with the access its record gives now.

The removal leaves its record with exactly what the document had besides its text. Its undo takes
the access from the very file it read, whatever happened to it since, and rests on no time of a
file: the record's owner, or root for him, gets exactly the record's access back; anyone else makes
the document his own, where the record's owner keeps read and write, nobody else gets more than the
record gives him, and the undo says so, naming the access it gave. Those whom a record lets write
it in place are judged by what they could have made: where the document goes back to the record's
owner, by the access he gave his record; else by whether the folder lets them make the document.
A record with a second name made during the undo's wait is refused. Root undoes his own removal
by his mark on its record, gives no document to one who could not have made it, and finishes his
own round; a round file others may write is judged as each of them, by root too. A refusal names
the file whose owner would lose, and the way to go on that loses nothing.

Needs root, to make accounts, run as them and kill runs at a system call. The programs come from
the environment: VORN, the built vorn; STANDIN, the folder of the stand-in `claude`."""
import contextlib
import itertools
import json
import os
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

from test_access import ACL_ACCESS, access_of, folder_state, mounted, start_askers
from test_round_files import (DIALOGUE, FILE, GIRO, HER_NOTES, HIS_TEXT, HOLDER, TIMEOUT, RoundFiles, planted_round,
                              settling_runs)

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
# How a removal's record that another wrote names the document's owner.
OWNER_MARK = 'user.vorn.owner'
# Every call by which the tool writes, moves or removes a name.
NAME_CALLS = ('unlink', 'unlinkat', 'rename', 'renameat', 'renameat2', 'link', 'linkat')


def same_mode(record):
    os.chmod(record, os.stat(record).st_mode & 0o7777)


def copied_back(record):
    # A backup of it put back as a new file, byte for byte, with its owner, mode and list.
    subprocess.run(['cp', '-p', record, record + '.bak'], check=True)
    os.remove(record)
    subprocess.run(['cp', '-p', record + '.bak', record], check=True)
    os.remove(record + '.bak')


def same_owner(record):
    st = os.stat(record)
    os.chown(record, st.st_uid, st.st_gid)


def linked_and_unlinked(record):
    os.link(record, record + '.second')
    os.remove(record + '.second')


# What happens to a removal's record before its undo, done as root after the removal ('as its
# owner': by the record's owner), or by another during the undo's wait on another program's lock:
# nothing that changes who may do what, or its owner widening or narrowing it.
CHANGES = {
    'nothing': None,
    'its owner sets the mode it has': ('as its owner', ['chmod', '--reference={record}']),
    'its owner touches it': ('as its owner', ['touch']),
    'a copy of it put back with cp -p': copied_back,
    'root gives it the owner it has': same_owner,
    'a second name made and removed': linked_and_unlinked,
    'root sets the mode it has': same_mode,
    'its owner widens its mode': ('as its owner', ['chmod', '0666']),
    'its owner gives an outsider write by a list': ('as its owner', ['setfacl', '-m', 'u:{eve}:rw']),
    'its owner narrows its mode': ('as its owner', ['chmod', '0600']),
    'another program locks it during the undo': 'lock',
    'a second name made during the undo': 'link',
}
# Those whose rights on the record and on the document are compared.
PEOPLE = ('bob', 'alice', 'carol', 'eve')


def acl_entries(path):
    """The entries of the file's access list (its mode where it has none), as getfacl gives them
    with numeric ids: (tag, id or '', rights)."""
    done = subprocess.run(['getfacl', '--omit-header', '--absolute-names', '--numeric', '--no-effective', path],
                          capture_output=True, check=True, timeout=TIMEOUT)
    return [tuple(line.split(':')) for line in done.stdout.decode().splitlines() if line]


def acl_words(path):
    """Who may do what to the file at `path`, as getfacl lists it, on one line."""
    done = subprocess.run(['getfacl', '--omit-header', '--absolute-names', '--no-effective', path],
                          capture_output=True, check=True, timeout=TIMEOUT)
    return ','.join(line for line in done.stdout.decode().splitlines() if line)


class Removals(RoundFiles):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        start_askers(cls, PEOPLE)

    def rights(self, path):
        """What each of PEOPLE may do to the file at `path`, as the kernel answers his own opens:
        (reads, writes)."""
        out = {}
        for person, (_, ask, answer) in self.askers.items():
            ask.write(json.dumps([path]) + '\n')
            ask.flush()
            rights = json.loads(answer.readline())[0]
            out[person] = ('r' in rights, 'w' in rights)
        return out

    def writes(self, person, path):
        """Whether `person` may open the file at `path` for writing."""
        return self.rights(path)[person][1]

    def person_of(self, uid):
        return next((p for p, u in self.accounts.uid.items() if u == uid), None)

    def removed(self, remover, folder):
        done = self.tool(remover, folder, REMOVE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, FILE)))

    def removal_calls(self, remover, folder):
        """The calls by which the removal by `remover` in a copy of `folder` writes names, in turn."""
        copy = self.copy(folder)
        log = os.path.join(self.env(remover)['TMPDIR'], 'log')
        self.tool(remover, copy, REMOVE, before=kills.tracing(log, NAME_CALLS))
        with open(log) as f:
            return kills.parse(f.read(), NAME_CALLS)

    def team_document(self, mode=0o664):
        """Bob's document in his team folder (2775), which the team may write and anyone read."""
        folder = self.folder('bob', 'team', 0o2775)
        self.put(folder, FILE, ROUND_DOC, 'bob', 'team', mode)
        return folder

    def stands_for(self, record):
        """What the document that the removal's record at `record` keeps was, made by hand as a file
        of its own and asked of the kernel: the record's access as it is, or, where the record
        names the document's owner (OWNER_MARK) and keeps his bits in an entry of his, his file
        with those bits as its owner's whatever the record's mask says, its writer one more person.
        {'owner': uid, 'claimed': whether it names him, 'rights': each person's, 'access': the
        file's access}"""
        self.n += 1
        path = os.path.join(self.scratch, f'stands{self.n}')
        shutil.copyfile(record, path)
        st = os.stat(record)
        os.chown(path, st.st_uid, st.st_gid)
        os.chmod(path, st.st_mode & 0o7777)
        if ACL_ACCESS in os.listxattr(record):
            os.setxattr(path, ACL_ACCESS, os.getxattr(record, ACL_ACCESS))
        whose = int(os.getxattr(record, OWNER_MARK)) if OWNER_MARK in os.listxattr(record) else None
        entries = acl_entries(record)
        his = next((e for e in entries if e[0] == 'user' and e[1] == str(whose) and whose != st.st_uid), None)
        if his:
            os.chown(path, whose, -1)
            rest = [e for e in entries if e is not his and e[:2] != ('user', '')]
            if not any(e[0] in ('user', 'group') and e[1] for e in rest):
                # Nobody else named: a mode, the group's bits within the mask.
                mask = next((e[2] for e in rest if e[0] == 'mask'), 'rwx')
                group = next(e[2] for e in rest if e[0] == 'group' and not e[1])
                rest = [e for e in rest if e[0] != 'mask' and not (e[0] == 'group' and not e[1])]
                rest.append(('group', '', ''.join(c if m != '-' else '-' for c, m in zip(group, mask))))
            os.removexattr(path, ACL_ACCESS)
            spec = ','.join(':'.join(e) for e in [('user', '', his[2])] + rest)
            subprocess.run(['setfacl', '-n', '--set', spec, path], check=True, capture_output=True)
        out = {'owner': os.stat(path).st_uid, 'claimed': his is not None, 'rights': self.rights(path),
               'access': access_of(path)}
        os.remove(path)
        return out

    def undone(self, folder, was, run, undoer):
        """The undo `run` by `undoer` (None: root) put the document back from a removal's record
        that stood for `was` (stands_for). To the one whose it was, for his own undo or root's:
        exactly that access, and nothing said. To another undoer: his own file, which the one whose
        it was still reads and writes as he could (a record of his own: reads and writes), which
        the undoer reads and writes only where it let him, which gives everyone else what it gave
        him, and the undo says so, naming the access it gave."""
        code, err = run
        self.assertEqual(code, 0, err)
        document = os.path.join(folder, FILE)
        self.assertEqual(self.read(folder, FILE), ROUND_DOC)
        owner = self.person_of(was['owner'])
        had = was['rights']
        if undoer in (owner, None):
            self.assertEqual(access_of(document), was['access'])
            self.assertEqual(self.rights(document), had)
            self.assertNotIn(FILE + ' is back', err)
            return
        self.assertEqual(os.stat(document).st_uid, self.accounts.uid[undoer])
        now = self.rights(document)
        self.assertEqual(now[owner], had[owner] if was['claimed'] else (True, True))
        self.assertEqual(now[undoer], (True, had[undoer][1]))
        self.assertEqual({p: r for p, r in now.items() if p not in (owner, undoer)},
                         {p: r for p, r in had.items() if p not in (owner, undoer)})
        said = 'undoRemovalNowYours' if had[undoer][1] else 'undoRemovalNowYoursReadOnly'
        self.assertIn(message(said + ('Of' if was['claimed'] else ''), FILE, RECORD, self.accounts.names[owner],
                              acl_words(document)), err)

    def changed(self, folder, change, remover):
        """Makes the change `change` (a CHANGES value) to the removal's record in `folder`."""
        record = os.path.join(folder, RECORD)
        if callable(change):
            change(record)
        elif isinstance(change, tuple):
            argv = [a.format(eve=self.accounts.names['eve'], record=record) for a in change[1]]
            done = subprocess.run(self.as_person(remover) + argv + [record], capture_output=True, timeout=TIMEOUT)
            self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_record_changed_after_the_removal(self):
        # A removal by a member or by bob himself; its record changed as the row says; its undo
        # by bob, alice and root. A change of nothing that counts changes nothing; the record's
        # owner's own widening stands where the document goes back to him; no other undoer
        # takes a record others may write in place; one that undoer may not read he is refused.
        for (case, change), remover, undoer in itertools.product(CHANGES.items(), ('alice', 'bob'),
                                                                 ('bob', 'alice', None)):
            with self.subTest(case, remover=remover, undoer=undoer or 'root'):
                folder = self.team_document()
                self.removed(remover, folder)
                record = os.path.join(folder, RECORD)
                self.changed(folder, change, remover)
                was = self.stands_for(record)
                if change in ('lock', 'link'):
                    code, out, err = self.during_wait(undoer, folder, UNDO, RECORD, lambda: change == 'link' and os.link(
                        record, os.path.join(folder, 'notes')))
                    run = (code, out + err)
                else:
                    done = self.tool(undoer, folder, *UNDO)
                    run = (done.returncode, done.stderr.decode())
                # Bob's own record, which others may write now, and whose document it is not told
                # by anything but its owner; a member's keeps what bob's document was.
                others = case in ('its owner widens its mode', 'its owner gives an outsider write by a list') and \
                    not was['claimed']
                if case == 'its owner narrows its mode' and undoer not in (remover, None):
                    # Nobody else may read it now: refused, naming whose it is.
                    self.assertEqual(run[0], 1, run[1])
                    self.assertIn(message('fileUnreadableOwned', RECORD, self.accounts.names[remover],
                                          os.strerror(13)) + '; ' +
                                  message('undoRecordOwnerOrRootCan', self.accounts.names[remover]), run[1])
                elif others and undoer not in (remover, None):
                    # Anyone, or the outsider, may have written its text since: not put back.
                    self.assertEqual(run[0], 1, run[1])
                    eve, owner = self.accounts.names['eve'], self.accounts.names[remover]
                    # By its mode where it has no list; by the outsider's own entry where it has.
                    who, advice = ((message('inPlaceWriterAnyone'), message('narrowAskOwner', RECORD, owner))
                                   if change[1][0] == 'chmod' else
                                   (eve, message('narrowEntryAskOwner', f'setfacl -n -x u:{eve} {RECORD}', owner)))
                    self.assertIn(message('undoRecordWritableByOthers', RECORD, who, FILE, advice) + '; ' +
                                  message('undoRecordOwnerOrRootCan', owner), run[1])
                elif change == 'link':
                    self.assertEqual(run[0], 1, run[1])
                    self.assertIn(message('moreThanOneHardLink', 'vorn save', RECORD), run[1])
                else:
                    self.undone(folder, was, run, undoer)
                    continue
                self.assertFalse(os.path.exists(os.path.join(folder, FILE)))

    def test_a_removal_killed_at_each_of_its_calls(self):
        # Bob's 0644 document, removed by him; his team's 0664 one, removed by him or by alice;
        # each removal killed at each call that writes a name; then the undo of bob, alice and
        # root. Bob may still read and write his document, nobody outside the team may write it,
        # and alice writes it only where she could: the document's text is back, or was never gone.
        for mode, remover in ((0o644, 'bob'), (0o664, 'bob'), (0o664, 'alice')):
            template = self.team_document(mode)
            for step in self.removal_calls(remover, template):
                killed = self.copy(template)
                done = self.tool(remover, killed, REMOVE, before=kills.killing(step))
                self.assertEqual(done.returncode, -9, (step, done.stderr))
                for undoer in ('bob', 'alice', None):
                    with self.subTest(mode=oct(mode), remover=remover, killed_at=step.line, undoer=undoer or 'root'):
                        folder = self.copy(killed)
                        document, record = os.path.join(folder, FILE), os.path.join(folder, RECORD)
                        gone = not os.path.exists(document)
                        was = self.stands_for(record) if gone else None
                        done = self.tool(undoer, folder, *UNDO)
                        if gone:
                            self.undone(folder, was, (done.returncode, done.stderr.decode()), undoer)
                        else:
                            self.assertEqual(done.returncode, 1, done.stderr)
                            self.assertEqual(self.read(folder, FILE), ROUND_DOC)
                        now = self.rights(document)
                        self.assertEqual(now['bob'], (True, True))
                        self.assertFalse(now['eve'][1])
                        self.assertEqual(now['alice'][1], mode == 0o664)

    def team_folders(self):
        """Bob's team folders (2775) holding his document, which the team and eve may read and
        write: one whose default list gives eve an entry, the document made there by bob's vorn;
        one without, the entry given to the document."""
        eve = self.accounts.names['eve']
        listed = self.folder('bob', 'team', 0o2775)
        subprocess.run(['setfacl', '-m', f'd:u::rwx,d:g::rwx,d:o::r-x,d:u:{eve}:rw', listed], check=True)
        done = self.tool('bob', listed, ['save', FILE, '--expect', 'nuovo'], ROUND_DOC)
        self.assertEqual(done.returncode, 0, done.stderr)
        named = self.team_document()
        subprocess.run(['setfacl', '-m', f'u:{eve}:rw', os.path.join(named, FILE)], check=True)
        return {'a default list': listed, 'a named entry': named}

    def advised(self, said):
        """The command an undo's refusal asks the record's owner to run, and who that is: (person,
        argv), or None where it asks none."""
        owner = next((p for p in PEOPLE if message('narrowEntryAskOwner', '\0', self.accounts.names[p]).split('\0')[0]
                      in said or message('narrowAskOwner', RECORD, self.accounts.names[p]) in said), None)
        if owner is None:
            return None
        command = re.search(r'\((setfacl [^()]*|chmod [^()]*)\)', said)
        return owner, command.group(1).split() if command else ['chmod', 'go-w', RECORD]

    def undone_as_before(self, folder, before, run, undoer):
        """The undo `run` by `undoer` (None: root) gave bob's document back as it was before the
        removal (`before`: each person's rights then): to bob, for his own undo or root's, with
        nothing said; to another undoer as his own file, which bob and everyone else read and
        write as before, and he as before, its words naming the access it has."""
        code, err = run
        self.assertEqual(code, 0, err)
        document = os.path.join(folder, FILE)
        self.assertEqual(self.read(folder, FILE), ROUND_DOC)
        self.assertEqual(self.rights(document), before)
        if undoer in ('bob', None):
            self.assertEqual(os.stat(document).st_uid, self.accounts.uid['bob'])
            self.assertNotIn(FILE + ' is back', err)
            return
        self.assertEqual(os.stat(document).st_uid, self.accounts.uid[undoer])
        said = 'undoRemovalNowYoursOf' if before[undoer][1] else 'undoRemovalNowYoursReadOnlyOf'
        self.assertIn(message(said, FILE, RECORD, self.accounts.names['bob'], acl_words(document)), err)

    def test_a_members_removal_in_a_team_folder(self):
        # Alice removes bob's document in his team folder, eve's entry from its default list or
        # given to the document; the record as her removal left it, or after her editor saved it
        # (a new file with its bytes, list and attributes, moved over it). The undo by bob, alice,
        # carol and root, each after any command an earlier refusal asked for, run as told: every
        # person reads and writes the document as before the removal, and what is said is so.
        for (case, made), edited in itertools.product(self.team_folders().items(), (False, True)):
            template = self.copy(made)
            before = self.rights(os.path.join(template, FILE))
            self.removed('alice', template)
            if edited:
                record = os.path.join(template, RECORD)
                saved = os.path.join(template, '.' + RECORD + '.swp')
                done = subprocess.run(self.as_person('alice') + ['sh', '-c', 'cp --preserve=mode,xattr "$1" "$2" && mv "$2" "$1"',
                                                                 'sh', record, saved], capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr)
            for undoer in ('bob', 'alice', 'carol', None):
                with self.subTest(case, edited=edited, undoer=undoer or 'root'):
                    folder = self.copy(template)
                    done = self.tool(undoer, folder, *UNDO)
                    run = (done.returncode, done.stderr.decode())
                    asked = self.advised(run[1]) if run[0] else None
                    if asked:
                        person, argv = asked
                        told = subprocess.run(self.as_person(person) + argv, cwd=folder, capture_output=True)
                        self.assertEqual(told.returncode, 0, told.stderr)
                        done = self.tool(undoer, folder, *UNDO)
                        run = (done.returncode, done.stderr.decode())
                    self.undone_as_before(folder, before, run, undoer)

    def test_a_members_plain_copy_of_the_record(self):
        # Alice removes bob's document in his team folder whose default list gives eve an entry,
        # then puts a plain copy of its record in its place (its bytes alone: the folder's list
        # and no attribute). The record no longer says whose the document was, and is hers: her
        # undo and root's put the document back as the record keeps it, everyone reading and
        # writing it as before; bob's and carol's are refused, naming eve's entry and who can put
        # it back with nothing lost; once alice ran the command they were told of, the one who
        # undoes makes it his, bob reads and writes it, eve and everyone else has what the
        # record gives, and what is said is so.
        template = self.copy(self.team_folders()['a default list'])
        before = self.rights(os.path.join(template, FILE))
        self.removed('alice', template)
        record = os.path.join(template, RECORD)
        done = subprocess.run(self.as_person('alice') + ['sh', '-c', 'cp "$1" "$2" && mv "$2" "$1"', 'sh', record,
                                                         record + '.copy'], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn(OWNER_MARK, os.listxattr(record))
        alice, eve = self.accounts.names['alice'], self.accounts.names['eve']
        for undoer in ('alice', None, 'bob', 'carol'):
            with self.subTest(undoer=undoer or 'root'):
                folder = self.copy(template)
                document = os.path.join(folder, FILE)
                done = self.tool(undoer, folder, *UNDO)
                err = done.stderr.decode()
                if undoer in ('alice', None):
                    self.assertEqual(done.returncode, 0, err)
                    self.assertEqual(os.stat(document).st_uid, self.accounts.uid['alice'])
                    self.assertEqual(self.rights(document), before)
                    self.assertNotIn(FILE + ' is back', err)
                    continue
                self.assertEqual(done.returncode, 1, err)
                self.assertIn(message('undoRecordWritableByOthers', RECORD, eve, FILE,
                                      message('narrowEntryAskOwner', f'setfacl -n -x u:{eve} {RECORD}', alice)) + '; ' +
                              message('undoRecordOwnerOrRootCan', alice), err)
                self.assertFalse(os.path.exists(document))
                person, argv = self.advised(err)
                self.assertEqual(person, 'alice')
                told = subprocess.run(self.as_person(person) + argv, cwd=folder, capture_output=True)
                self.assertEqual(told.returncode, 0, told.stderr)
                was = self.stands_for(os.path.join(folder, RECORD))
                self.assertEqual(was['rights']['eve'], (True, False))
                done = self.tool(undoer, folder, *UNDO)
                self.undone(folder, was, (done.returncode, done.stderr.decode()), undoer)
                self.assertEqual(self.rights(document)['bob'], (True, True))

    def undo_calls(self, undoer, folder):
        """The calls by which the undo of a removal by `undoer` in a copy of `folder` writes names."""
        copy = self.copy(folder)
        log = os.path.join(self.env(undoer)['TMPDIR'], 'log')
        self.tool(undoer, copy, UNDO[0], before=kills.tracing(log, NAME_CALLS))
        with open(log) as f:
            return kills.parse(f.read(), NAME_CALLS)

    def test_a_members_undo_killed_at_each_of_its_calls(self):
        # Bob's 0644 document in his team folder, saved once and removed by him; alice's undo,
        # killed at each call that writes a name; then the undo of alice, bob and root. Alice, who
        # could only read it, may not write it; bob reads and writes it, nobody else writes it;
        # after bob's or root's it is bob's as before; what is said is so.
        template = self.folder('bob', 'team', 0o2775)
        self.put(template, FILE, ROUND_DOC, 'bob', 'team', 0o644)
        before = self.rights(os.path.join(template, FILE))
        text = ROUND_DOC.replace('Moves water', 'Moves water fast')
        done = self.tool('bob', template, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], text)
        self.assertEqual(done.returncode, 0, done.stderr)
        done = self.tool('bob', template, ['save', FILE, '--remove', '--expect', fingerprint(text)])
        self.assertEqual(done.returncode, 0, done.stderr)
        steps = self.undo_calls('alice', template)
        self.assertTrue(steps)
        for step in steps:
            killed = self.copy(template)
            done = self.tool('alice', killed, UNDO[0], before=kills.killing(step))
            self.assertEqual(done.returncode, -9, (step, done.stderr))
            # Put back already, as alice's: the rerun only finishes it.
            made = os.path.exists(os.path.join(killed, FILE))
            for undoer in ('alice', 'bob', None):
                with self.subTest(killed_at=step.line, undoer=undoer or 'root'):
                    folder = self.copy(killed)
                    # Alice's mark names bob as the document's owner; bob's own record needs not.
                    claimed = OWNER_MARK in os.listxattr(os.path.join(folder, RECORD))
                    done = self.tool(undoer, folder, *UNDO)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    document = os.path.join(folder, FILE)
                    self.assertEqual(self.read(folder, FILE), text)
                    self.assertEqual(self.rights(document), before)
                    err = done.stderr.decode()
                    if undoer != 'alice':
                        self.assertNotIn(FILE + ' is back', err)
                    else:
                        self.assertIn(message('undoRemovalNowYoursReadOnly' + ('Of' if claimed else ''), FILE, RECORD, self.accounts.names['bob'],
                                              acl_words(document)), err)
                    self.assertEqual(os.stat(document).st_uid,
                                     self.accounts.uid['alice' if made or undoer == 'alice' else 'bob'])

    def session(self, person, folder, steps):
        """The window opened on `folder` as `person`; each step an action sent to it (whose
        outcome is waited for) or something done meanwhile. The outcomes, in turn."""
        argv = self.as_person(person) + [os.path.join(self.bin, 'vorn-editor-headless'), '--lang', 'en',
                                         '--dir', folder]
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.scratch, env=self.env(person), bufsize=0)
        outcomes = []

        def drawn():
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline:
                if not select.select([proc.stdout], [], [], 1)[0]:
                    continue
                line = proc.stdout.readline().decode()
                self.assertTrue(line, 'the window ended')
                if line.startswith('vornDisegna('):
                    return json.loads(json.loads('[' + line.strip()[len('vornDisegna('):-2] + ']')[2])
            self.fail('no drawing in time')

        try:
            proc.stdin.write(b'@pronta\n')
            drawn()
            for step in steps:
                if callable(step):
                    step()
                    continue
                proc.stdin.write(json.dumps(step).encode() + b'\n')
                outcomes.append(drawn())
            # The end of input closes the window once what it was doing is done.
            proc.stdin.close()
            proc.wait(timeout=TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            for stream in (proc.stdin, proc.stdout, proc.stderr):
                stream.close()
        return outcomes

    def test_the_windows_undo_of_a_removal(self):
        # Bob's window removes his team's document, a copy of its record is put back with cp -p,
        # and the window's undo gives it back as it was. Alice's window removes it, root gives
        # the record to bob, and her window's undo makes the document hers: the outcome says so,
        # naming the access, as the tool does.
        for remover, change, owner in (('bob', copied_back, 'bob'),
                                       ('alice', lambda r: os.chown(r, self.accounts.uid['bob'], -1), 'bob')):
            with self.subTest(remover=remover):
                folder = self.team_document()
                document, record = os.path.join(folder, FILE), os.path.join(folder, RECORD)
                before = access_of(document)
                held = {}
                removed, undone = self.session(remover, folder, [
                    dict(azione='togli_csc', nome='Pump'),
                    lambda: change(record),
                    lambda: held.update(was=self.stands_for(record)),
                    dict(azione='annulla')])
                self.assertTrue(removed['ok'], removed)
                self.assertTrue(undone['ok'], undone)
                self.assertEqual(self.read(folder, FILE), ROUND_DOC)
                if remover == owner:
                    self.assertEqual(access_of(document), before)
                    self.assertNotIn(' is back', undone['testo'])
                    continue
                self.undone(folder, held['was'], (0, undone['testo']), remover)

    def test_a_list_with_a_narrow_mask(self):
        # Bob's 0600 document that lists alice for read (the mask r--), removed; its record given
        # the owner it has, or put back by cp -p; bob's undo and root's: alice reads it, and no
        # other member of the team.
        for change, undoer in itertools.product((same_owner, copied_back), ('bob', None)):
            with self.subTest(change.__name__, undoer=undoer or 'root'):
                folder = self.team_document(0o600)
                document = os.path.join(folder, FILE)
                subprocess.run(['setfacl', '-m', f'u:{self.accounts.names["alice"]}:r', document], check=True)
                before = access_of(document)
                self.removed('bob', folder)
                change(os.path.join(folder, RECORD))
                done = self.tool(undoer, folder, *UNDO)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(access_of(document), before)
                self.assertEqual(self.rights(document), {'bob': (True, True), 'alice': (True, False),
                                                         'carol': (False, False), 'eve': (False, False)})

    def test_a_record_put_over_by_a_member_and_written_by_an_outsider(self):
        # Bob removes his 0640 document; alice moves a file of hers, 0666 and in a removal's
        # record's form, over its record; eve, outside the team, writes her text into it. Bob's
        # undo puts none of it back: it says who may write the record, and how to go on.
        folder = self.team_document(0o640)
        self.removed('bob', folder)
        mine = self.put(folder, 'mine', 'tolto\n' + ROUND_DOC, 'alice', 'team', 0o666)
        os.rename(mine, os.path.join(folder, RECORD))
        done = subprocess.run(self.as_person('eve') + ['sh', '-c', 'printf "tolto\\n%s" "$1" > "$2"', 'sh', HIS_TEXT,
                                                      os.path.join(folder, RECORD)], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        done = self.tool('bob', folder, *UNDO)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(message('undoRecordWritableByOthers', RECORD, message('inPlaceWriterAnyone'), FILE,
                              message('narrowAskOwner', RECORD, self.accounts.names['alice'])), done.stderr.decode())
        self.assertFalse(os.path.exists(os.path.join(folder, FILE)))

    def test_roots_undo_of_a_member_who_left_the_team(self):
        # Carol removes bob's 0664 team document, writes her own text into its record, and
        # leaves the team. Root's undo gives the document to nobody who could not have made it.
        carol = self.accounts.names['carol']
        folder = self.team_document()
        self.removed('carol', folder)
        with open(os.path.join(folder, RECORD), 'w') as f:
            f.write('tolto\n' + HIS_TEXT)
        subprocess.run(['usermod', '-G', '', carol], check=True, capture_output=True)
        self.addCleanup(subprocess.run, ['usermod', '-G', self.accounts.names['team'], carol], check=True,
                        capture_output=True)
        done = self.tool(None, folder, *UNDO)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(message('undoRecordNotHis', RECORD, carol, FILE), done.stderr.decode())
        self.assertFalse(os.path.exists(os.path.join(folder, FILE)))

    def test_roots_steps_on_a_round_file_an_outsider_may_write(self):
        # Root's round on bob's document in a folder only root may write: the round file is bob's,
        # who lets eve write it; she writes a record into it that would append her text to bob's
        # dialogue. No step of root's, the window's scan among them, appends it.
        template = self.folder(None, None, 0o755)
        self.put(template, FILE, ROUND_DOC, 'bob', 'bob', 0o644)
        self.put(template, DIALOGUE, HER_NOTES, 'bob', 'bob', 0o644)
        code, out = self.run_one(None, template, settling_runs()['refine start'])
        self.assertEqual(code, 0, out)
        giro = os.path.join(template, GIRO)
        self.assertEqual(os.stat(giro).st_uid, self.accounts.uid['bob'])
        done = subprocess.run(self.as_person('bob') + ['setfacl', '-m', f'u:{self.accounts.names["eve"]}:rw', giro],
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        done = subprocess.run(self.as_person('eve') + ['sh', '-c', 'cat > "$1"', 'sh', giro],
                              input=planted_round(ROUND_DOC, HER_NOTES).encode(), capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        for name, what in settling_runs().items():
            with self.subTest(name):
                folder = self.copy(template)
                self.run_one(None, folder, what)
                self.assertEqual(self.read(folder, DIALOGUE), HER_NOTES)

    def test_a_saves_undo_after_the_document_was_made_private(self):
        # Bob saves his team's document, then makes it private: his save's record, which only he
        # may write in place, is still his to undo with.
        folder = self.team_document()
        text = ROUND_DOC.replace('Moves water', 'Moves water fast')
        done = self.tool('bob', folder, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], text)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.rights(os.path.join(folder, RECORD))['carol'], (True, False))
        os.chmod(os.path.join(folder, FILE), 0o600)
        done = self.tool('bob', folder, ['save', FILE, '--undo', '--expect', fingerprint(text)])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read(folder, FILE), ROUND_DOC)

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
        self.assertIn(message('undoRemovalNowYoursReadOnly', FILE, RECORD, self.accounts.names['bob'],
                              acl_words(document)), done.stderr.decode())

    def test_the_words_on_a_file_system_without_lists(self):
        # A team folder on a file system that keeps no lists. Alice's undo of bob's removal of his
        # 0644 document would make the document hers, and bob would lose write: refused, naming the
        # record as bob's, not the document that is not there, and bob or root as those who may
        # put it back. Her removal of carl's document (carl is not in the team) would make its
        # record hers: refused in those words.
        bob, carl = self.accounts.names['bob'], self.accounts.names['carl']
        rows = (('the undo of a removal', 'bob', 0o644, UNDO, message('ownerNeedsListUndone', RECORD, bob, '\0')),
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
                for part in said.split('\0'):
                    self.assertIn(part, done.stderr.decode())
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
