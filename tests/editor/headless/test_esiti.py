"""What an action's plan meets before its first write, and what its outcome and its undo say.
Whatever the tool's run would refuse at a file of an action's plan or at the undo copy it keeps
beside it (a document with a second name, a copy marked immutable or append-only, one whose access
no new copy could keep, one the person may not read) refuses the action before its first write,
in every action of the window's table, and its undo too. An action that fails part way names every
file it made, wrote, put back or left, as the folder shows them. An undo never says it is done
while a copy it had to remove stays, and an action whose undo would be refused says so. A
document another person keeps private is named with its owner."""
import os
import re
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import test_scrittori as plans
from documenti import entity
from ospite import (COLLEAGUE, PERSON, ActionTest, Headless, Modello, as_person_possible, entity_document,
                    give_to_person, message, run_once)
from test_completa import HOLDER, P1, PUMP, Q1, START, answer

# The tool runs that write a document: what "before the first write" means to the folder.
WRITING = ('save', 'new', 'ratify')
# The words of an outcome that offers an undo the tool would refuse as things are.
NOT_UNDOABLE = 'as things are now it cannot be undone: '
ACL_ACCESS = 'system.posix_acl_access'
ANY = 0xFFFFFFFF


def lists_of(path):
    """The file's access list, in the kernel's form; None when it has none."""
    try:
        return os.getxattr(path, ACL_ACCESS)
    except OSError:
        return None


def marks_possible():
    """Whether a file can be marked immutable here: root, with chattr, on a file system that
    keeps the mark."""
    if os.geteuid() != 0:
        return False
    with tempfile.TemporaryDirectory() as folder:
        probe = os.path.join(folder, 'probe')
        open(probe, 'w').close()
        if subprocess.run(['chattr', '+i', probe], capture_output=True).returncode != 0:
            return False
        subprocess.run(['chattr', '-i', probe], check=True)
    return True


def named_in(test, name, text):
    """Asserts that `text` names the file `name` itself (not only a longer name it begins)."""
    test.assertRegex(text, re.escape(name) + r'(?!\.?\w)', f'{name} is not named')


class PlantedAtThePlan(plans.PlanTest):
    """One table over every action's plan: at each document it writes (or, for the undo, puts
    back), what the tool's run would refuse is planted after the draw."""

    def path(self, name):
        return os.path.join(self.folder.path, name)

    def copy_there(self, file):
        """The undo copy of `file`: the one the row's earlier actions left, else one another
        program keeps."""
        copy = self.path(file + '.prima')
        if not os.path.exists(copy):
            with open(copy, 'w') as f:
                f.write('-- a copy another program keeps\n')
        return copy

    def second_name(self, file, n):
        os.link(self.path(file), os.path.join(self.folder.scratch, f'other{n}'))
        return f'{file} has more than one hard link, and a document is rewritten only when it has one'

    def marked(self, mark, words):
        def plant(file, n):
            copy = self.copy_there(file)
            subprocess.run(['chattr', '+' + mark, copy], check=True)
            self.unmark.append(copy)
            return f'I cannot write {file}.prima, which keeps the undo of {file}: {file}.prima is marked {words}'
        return plant

    def group_not_his(self, file, n):
        # The colleague's copy lets his group read it, and others nothing; the person reads it by
        # an entry of his own. He is not in that group, so a copy he writes would have his own
        # group: its members would lose what the document gives them.
        copy = self.copy_there(file)
        os.chown(copy, COLLEAGUE, COLLEAGUE)
        os.chmod(copy, 0o640)
        subprocess.run(['setfacl', '-m', f'u:{PERSON}:r', copy], check=True)
        os.chmod(self.path(file), 0o666)
        return (f'I cannot write {file}.prima, which keeps the undo of {file}: {file}.prima belongs to the group '
                f'{COLLEAGUE}, which you are not a member of')

    def private(self, file, n):
        copy = self.copy_there(file)
        os.chown(copy, COLLEAGUE, COLLEAGUE)
        os.chmod(copy, 0o600)
        return (f'I cannot read {file}.prima, which belongs to {COLLEAGUE}: Permission denied; ask {COLLEAGUE} '
                'to let you read it')

    def ways(self):
        """(name, the plant, whether the window runs as PERSON)."""
        out = [('a second hard link of the document', self.second_name, False)]
        if marks_possible():
            out += [('an immutable undo copy', self.marked('i', 'immutable'), False),
                    ('an append-only undo copy', self.marked('a', 'append-only'), False)]
        if as_person_possible():
            out += [("a colleague's undo copy whose group the person cannot give", self.group_not_his, True),
                    ("a colleague's private undo copy", self.private, True)]
        return out

    def writing_runs(self):
        return [r for r in self.h.tool_runs() if r[2] in WRITING or (r[2] == 'refine' and '--accept' in r)]

    def test_what_the_tool_would_refuse_refuses_before_the_first_write(self):
        n = 0
        for way, plant, person in self.ways():
            for row in plans.plan_rows():
                for file in (f for f, k in row['plan'].items() if k == 'w'):
                    n += 1
                    azione = row['action']['azione']
                    with self.subTest(f'{azione}: {file}, {way}'):
                        self.unmark = []
                        try:
                            label = self.fresh(row, f'q{n}', person=person, log=True)
                            said = plant(file, n)
                            before, other = self.documents(), self.other_name(n)
                            runs = len(self.writing_runs())
                            c = self.act(**self.action(row))
                            if azione == 'completa_scrivi':
                                self.accepted(c, way, said, before, n)
                            elif plant == self.second_name and file in row['goes']:
                                # A removal leaves the document's other names be, as the tool does.
                                self.assertTrue(c.outcome['ok'], c.outcome)
                                self.assertNotIn(file, os.listdir(self.folder.path))
                            else:
                                self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, label), c.outcome)
                                self.assertIn(said, c.outcome['testo'])
                                self.assertEqual(self.documents(), before, 'nothing made or written')
                                self.assertEqual(self.writing_runs()[runs:], [], 'no tool run writes')
                            self.assertEqual(self.other_name(n), other, "the document's other name as it was")
                            self.finish()
                        finally:
                            for copy in self.unmark:
                                subprocess.run(['chattr', '-ia', copy], check=True)

    def other_name(self, n):
        path = os.path.join(self.folder.scratch, f'other{n}')
        if not os.path.exists(path):
            return None
        with open(path, 'rb') as f:
            return f.read()

    def accepted(self, c, way, said, before, n):
        """The accept of a Complete round is the tool's, guarded by the round: a document it may
        not rewrite is refused there; a copy it does not write leaves the accept done, and its
        outcome says that the undo, which would write the copy, would be refused; the undo then
        refuses before its first write."""
        if way.startswith('a second hard link'):
            self.assertFalse(c.outcome['ok'], c.outcome)
            self.assertEqual({k: v for k, v in self.documents().items() if k.endswith('.csc')},
                             {k: v for k, v in before.items() if k.endswith('.csc')})
            return
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertIn(NOT_UNDOABLE + said, c.outcome['testo'])
        label, after = c.outcome['annulla'], self.documents()
        runs = len(self.writing_runs())
        c = self.act(azione='annulla')
        self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, label), c.outcome)
        self.assertIn(said, c.outcome['testo'])
        self.assertEqual(self.documents(), after, 'nothing put back')
        self.assertEqual(self.writing_runs()[runs:], [], 'no tool run writes')


class PartWay(plans.PlanTest):
    """An action that writes more than one file, whose later write the tool refuses (another
    program changed the file just before its run, or holds its lock longer than the tool waits):
    the outcome names every file the action made, wrote, put back or left, as the folder shows
    them, says that a file it made stays and how to remove it, and every document it wrote is as
    it was."""

    def touch_before(self, file):
        """The hook that makes another program's change to `file` just before the next save of it."""
        self.armed = os.path.join(self.folder.scratch, 'armed')
        return (f"if os.path.exists({self.armed!r}) and args[2:4] == ['save', open({self.armed!r}).read()]:\n"
                f"    os.remove({self.armed!r})\n"
                f"    open(args[3], 'a').write({plans.BY_ANOTHER!r})\n")

    def rows(self):
        """(row, the file refused, how): each file written by every action that writes more than
        one; and the two of a failed "Connect to…" with a new connector, by another program's lock."""
        out = []
        for row in plans.plan_rows():
            if row['action']['azione'] == 'annulla' or sum(k != 'r' for k in row['plan'].values()) < 2:
                continue
            out += [(row, file, 'changed') for file, k in row['plan'].items() if k == 'w']
        locked = {('connettore', 'Pipe.csc'): 'Tank.csc', ('collega', 'Pipe.csc'): 'Yard.csc'}
        for row in plans.plan_rows():
            for (azione, made), file in locked.items():
                if row['action']['azione'] == azione and made in row['plan']:
                    out.append((row, file, 'locked'))
        return out

    def test_every_file_made_written_put_back_or_left_is_named(self):
        for n, (row, file, how) in enumerate(self.rows()):
            azione = row['action']['azione']
            with self.subTest(f'{azione}: {file} {how}'):
                self.fresh(row, f'w{n}', log=True, hook=self.touch_before(file) if how == 'changed' else '')
                before, runs = self.documents(), len(self.h.tool_runs())
                holder = None
                if how == 'changed':
                    with open(self.armed, 'w') as f:
                        f.write(file)
                else:
                    holder = subprocess.Popen([sys.executable, '-c', HOLDER, os.path.join(self.folder.path, file)],
                                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                    holder.stdout.readline()
                try:
                    c = self.act(**self.action(row))
                finally:
                    if holder:
                        holder.kill()
                        holder.wait()
                        holder.stdout.close()
                self.assertFalse(c.outcome['ok'], c.outcome)
                text, after = c.outcome['testo'], self.documents()
                # Every file a tool run wrote, made or was refused on, and every file that is not as it was.
                ran = [r[3] + '.csc' if r[2] == 'new' else r[3] for r in self.h.tool_runs()[runs:]
                       if r[2] in ('save', 'new')]
                differ = [k for k in sorted(set(before) | set(after)) if before.get(k) != after.get(k)]
                for name in set(ran) | set(differ):
                    named_in(self, name, text)
                for name in differ:
                    if name.endswith('.csc') and name in before and name != file:
                        self.fail(f'{name} was not put back')
                    if name.endswith('.csc') and name not in before:
                        self.assertRegex(text, re.escape(name) + r', holding the (connector|entity) \w+, which stays: '
                                         'an undo never deletes a file')
                self.assertNotIn('I am writing nothing', text if len(ran) > 1 else '')
                self.finish()


class UndoSaysWhatStays(ActionTest):
    """An undo never says it is done while a file it had to put back or remove stays; an action
    whose undo the tool would refuse says so."""

    def setUp(self):
        super().setUp()
        if not as_person_possible():
            self.skipTest('needs root and setpriv')
        self.model = Modello(self.folder)

    def colleagues(self, name, text):
        """A colleague's 0644 file at `name`, another person's."""
        path = os.path.join(self.folder.path, name)
        with open(path, 'w') as f:
            f.write(text)
        os.chown(path, COLLEAGUE, COLLEAGUE)
        os.chmod(path, 0o644)

    def state(self, name):
        """The file's bytes, owner and mode."""
        path = os.path.join(self.folder.path, name)
        st = os.stat(path)
        with open(path, 'rb') as f:
            return f.read(), st.st_uid, stat.S_IMODE(st.st_mode)

    def step(self, **fields):
        self.h.send(message(**fields))
        c = self.h.call()
        self.assertEqual(c.name, 'vornCompleta', c)

    def test_a_colleagues_file_at_the_dialogues_copy(self):
        # The undo of Complete puts the dialogue back through the tool, whose run keeps a copy of
        # it beside it: over a colleague's file there, that copy would stay. Whether the round made
        # the dialogue or added to one, and whether the file came before the accept or after.
        rows = [(earlier, when) for earlier in (None, '-- notes of an earlier round\n')
                for when in ('before the accept', 'after the accept')]
        copy = 'Pump.csc.dialogo.prima'
        for n, (earlier, when) in enumerate(rows):
            with self.subTest(f"{'added to' if earlier else 'made by'} the round, {when}"):
                for name in os.listdir(self.folder.path):
                    os.remove(os.path.join(self.folder.path, name))
                self.folder.write('Pump.csc', PUMP)
                if earlier:
                    self.folder.write('Pump.csc.dialogo', earlier)
                give_to_person(self.folder)
                self.model.set(f'answer.{2 * n + 1}', answer(domande=[Q1]))
                self.model.set(f'answer.{2 * n + 2}', answer(proposte=[P1]))
                self.h = Headless(self.folder, env=self.model.env(True), person=True, tag=f'd{n}')
                self.h.send('@pronta')
                self.h.call()
                self.step(**START)
                self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
                if when == 'before the accept':
                    self.colleagues(copy, '-- his own\n')
                c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
                self.assertTrue(c.outcome['ok'], c.outcome)
                said = (f'{copy} is there already, and belongs to {COLLEAGUE}: the undo of Pump.csc.dialogo would '
                        'write a copy of Pump.csc.dialogo in its place and leave it there')
                self.assertEqual(NOT_UNDOABLE + said in c.outcome['testo'], when == 'before the accept', c.outcome)
                if when == 'after the accept':
                    self.colleagues(copy, '-- his own\n')
                label, after, his = c.outcome['annulla'], self.snapshot(), self.state(copy)
                c = self.act(azione='annulla')
                self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo': said + ': I am not undoing it'})
                self.assertEqual(self.snapshot(), after, 'nothing put back')
                self.assertEqual(self.state(copy), his)
                self.finish()

    def test_a_removal_whose_undo_would_be_refused_says_so(self):
        # A member saved the person's document (his undo copy), then made his copy 0644. The
        # person's removal keeps its record there: as the tool plans the copy's access, either
        # its undo works, or the removal's outcome says that it would be refused, and the undo
        # then refuses before its first write.
        self.folder.write('Tank.csc', entity('Tank'))
        give_to_person(self.folder)
        os.chmod(os.path.join(self.folder.path, 'Tank.csc'), 0o664)
        self.colleagues('Tank.csc.prima', '-- his record\n')
        self.start(person=True, log=True)
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertTrue(c.outcome['ok'], c.outcome)
        refused = NOT_UNDOABLE in c.outcome['testo']
        after, runs = self.snapshot(), len(self.writes())
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome['ok'], not refused, c.outcome)
        if refused:
            said = c.outcome['testo'].removesuffix(': I am not undoing it')
            self.assertIn('Tank.csc.prima', said)
            self.assertEqual(self.snapshot(), after)
            self.assertEqual(self.writes()[runs:], [])
        else:
            self.assertEqual(self.read('Tank.csc'), entity('Tank'))
        self.finish()


    def test_a_removal_and_its_undo_give_the_document_back_as_it_was(self):
        # The person's document removed and put back in the window, over an undo copy another
        # person owns or one narrower than the document: root's window over a colleague's private
        # file, the person's over his own copy made read-only to all, or after he let everyone
        # read the document, or let a colleague write it. The document comes back with its owner,
        # group, mode and list, never with the copy's.
        colleague_writes = struct.pack('<I', 2) + b''.join(struct.pack('<HHI', *e) for e in (
            (0x01, 6, ANY), (0x02, 6, COLLEAGUE), (0x04, 6, ANY), (0x10, 6, ANY), (0x20, 0, ANY)))
        rows = [('root, over a colleague\'s private file', False, COLLEAGUE, 0o600, 0o644, None),
                ('the person, over his own copy made read-only to all', True, PERSON, 0o444, 0o664, None),
                ('the person, after he let everyone read it', True, PERSON, 0o660, 0o660, 0o664),
                ('the person, after he let a colleague write it', True, PERSON, 0o660, 0o660, colleague_writes)]
        for n, (case, person, copy_owner, copy_mode, mode, widened) in enumerate(rows):
            with self.subTest(case):
                for name in os.listdir(self.folder.path):
                    os.remove(os.path.join(self.folder.path, name))
                self.folder.write('Tank.csc', entity('Tank'))
                self.folder.write('Tank.csc.prima', '-- an older copy\n')
                give_to_person(self.folder)
                document, copy = (os.path.join(self.folder.path, name) for name in ('Tank.csc', 'Tank.csc.prima'))
                os.chown(copy, copy_owner, copy_owner)
                os.chmod(copy, copy_mode)
                os.chmod(document, mode)
                if isinstance(widened, int):
                    os.chmod(document, widened)
                elif widened:
                    os.setxattr(document, ACL_ACCESS, widened)
                st = os.stat(document)
                before = (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), lists_of(document))
                self.start(person=person, tag=f'r{n}')
                c = self.act(azione='togli_entita', entita='Tank')
                self.assertTrue(c.outcome['ok'], c.outcome)
                self.assertNotIn(NOT_UNDOABLE, c.outcome['testo'])
                c = self.act(azione='annulla')
                self.assertTrue(c.outcome['ok'], c.outcome)
                self.assertEqual(self.read('Tank.csc'), entity('Tank'))
                st = os.stat(document)
                self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), lists_of(document)), before)
                self.finish()


class PrivateDocument(ActionTest):
    """A colleague's document that the person may not read, in the folder the window opens or
    looks at again: the warning names it and its owner, in the window's language."""

    def test_named_with_its_owner(self):
        if not as_person_possible():
            self.skipTest('needs root and setpriv')
        self.folder.write('Good.csc', entity_document('Good'))
        self.folder.write('Secret.csc', entity_document('Secret'))
        give_to_person(self.folder)
        secret = os.path.join(self.folder.path, 'Secret.csc')
        os.chown(secret, COLLEAGUE, COLLEAGUE)
        words = {'en': f'I cannot read Secret.csc, which belongs to {COLLEAGUE}: Permission denied; ask {COLLEAGUE} '
                       'to let you read it',
                 'it': f'non riesco a leggere Secret.csc, che appartiene a {COLLEAGUE}: Permission denied; chiedi a '
                       f'{COLLEAGUE} di fartelo leggere'}
        for lang, said in words.items():
            with self.subTest(f'when the window opens, {lang}'):
                os.chmod(secret, 0o600)
                code, calls, err, _ = run_once(self.folder, lang=lang, person=True)
                self.assertEqual((code, calls, err), (2, [], said + '\n'))
            with self.subTest(f'when the window looks again, {lang}'):
                os.chmod(secret, 0o644)
                h = Headless(self.folder, lang=lang, person=True)
                h.send('@pronta')
                self.assertEqual(h.call().name, 'vornDisegna')
                # Made private, and a document added: the folder is read again.
                h.refocus(lambda: (os.chmod(secret, 0o600), self.folder.write('New.csc', entity_document('New')),
                                   os.chown(os.path.join(self.folder.path, 'New.csc'), PERSON, PERSON)))
                c = h.call()
                self.assertEqual((c.name, c.args), ('vornAvviso', [said]))
                self.assertEqual(h.close(), 0)
                os.remove(os.path.join(self.folder.path, 'New.csc'))


if __name__ == '__main__':
    unittest.main()
