"""The files that go with a document (its dialogue, its undo copy, its round file) are read and
written by the window only as plain files of their own: never through a symbolic link, never as a
file with a second name, never as a FIFO or a folder. Something else at such a name refuses the
accept of a Complete round before the tool runs, and the undo of a dialogue before anything is
written, naming it; a round file of that kind is not handed to the tool by the scan. Whatever
stands there keeps its bytes, owner and mode."""
import os
import stat

from test_completa import P1, PUMP, Q1, START, CompletaTest, answer

LINK = '{} is a symbolic link, and a file that goes with a document is never read or written through a link'
HARD = '{} has more than one hard link, and a file that goes with a document is read and written only when it has one'
NOT_FILE = '{} is not a regular file'


class NotOfItsOwn(CompletaTest):
    def setUp(self):
        super().setUp()
        # Another person's private file, outside the open folder.
        self.private = os.path.join(self.folder.scratch, 'private', 'diary')
        os.mkdir(os.path.dirname(self.private), 0o700)

    def write_private(self, text):
        with open(self.private, 'w') as f:
            f.write(text)
        os.chmod(self.private, 0o600)

    def private_state(self):
        """The private file's bytes, owner, group and mode."""
        st = os.stat(self.private)
        with open(self.private, 'rb') as f:
            return f.read(), st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)

    def kinds(self):
        """What may stand at a companion's name instead of a file of its own: (name, how it is
        made at a path, what the window says of it)."""
        return [
            ('a symbolic link to a private file', lambda at: os.symlink(self.private, at), LINK),
            ('a second name of a private file', lambda at: os.link(self.private, at), HARD),
            ('a FIFO', os.mkfifo, NOT_FILE),
            ('a folder', os.mkdir, NOT_FILE),
        ]

    def clear(self, at):
        if os.path.isdir(at) and not os.path.islink(at):
            os.rmdir(at)
        elif os.path.lexists(at):
            os.remove(at)

    def round_to_accept(self, n):
        """Round n begun and answered: the next step is the accept."""
        self.model.set(f'answer.{2 * n + 1}', answer(domande=[Q1]))
        self.model.set(f'answer.{2 * n + 2}', answer(proposte=[P1]))
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['uscita']['prossimo'], 'accept', r)

    def test_the_accept_refuses_a_dialogue_not_of_its_own(self):
        # Put there while the round is open, after the tool read the folder for it.
        dialogue = os.path.join(self.folder.path, 'Pump.csc.dialogo')
        self.start(log=True)
        for n, (name, make, said) in enumerate(self.kinds()):
            with self.subTest(name):
                self.write_private('-- private notes\n')
                before = self.private_state()
                self.round_to_accept(n)
                self.clear(dialogue)
                make(dialogue)
                c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
                self.assertEqual(c.outcome, {'ok': False, 'annulla': '',
                                             'testo': said.format('Pump.csc.dialogo') + ': I am writing nothing'})
                self.assertEqual(self.read('Pump.csc'), PUMP)
                self.assertEqual(self.private_state(), before)
                self.assertNotIn('--accept', [a for run in self.refine_runs() for a in run])
                self.clear(dialogue)
                self.assertTrue(self.act(azione='completa_chiudi', tipo='csc', nome='Pump').outcome['ok'])
        self.finish()

    def test_the_undo_refuses_a_dialogue_no_longer_of_its_own(self):
        # After the accept another program puts a link to the very bytes the accept left in
        # place of the dialogue, or gives the dialogue a second name: an undo would write or
        # remove through it. Whether the round made the dialogue or added to one.
        dialogue = os.path.join(self.folder.path, 'Pump.csc.dialogo')

        def linked():
            os.replace(dialogue, self.private)
            os.symlink(self.private, dialogue)

        def second_name():
            os.link(dialogue, self.private)
        rows = [(earlier, name, change, said) for earlier in (None, '-- notes of an earlier round\n')
                for name, change, said in (('a link', linked, LINK), ('a second name', second_name, HARD))]
        for n, (earlier, name, change, said) in enumerate(rows):
            with self.subTest(f"{name}, {'added to' if earlier else 'made by'} the round"):
                if earlier:
                    self.folder.write('Pump.csc.dialogo', earlier)
                self.start()
                self.round_to_accept(n)
                c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
                self.assertTrue(c.outcome['ok'], c.outcome)
                label = c.outcome['annulla']
                change()
                os.chmod(self.private, 0o600)
                written, before = self.read('Pump.csc'), self.private_state()
                c = self.act(azione='annulla')
                self.assertEqual(c.outcome, {'ok': False, 'annulla': label,
                                             'testo': said.format('Pump.csc.dialogo') + ': I am not undoing it'})
                self.assertEqual(self.read('Pump.csc'), written)
                self.assertEqual(self.private_state(), before)
                self.assertTrue(os.path.lexists(dialogue))
                self.finish()
                # The next row starts from the document as it was.
                for at in (dialogue, self.private, dialogue + '.prima'):
                    self.clear(at)
                self.folder.write('Pump.csc', PUMP)

    def test_the_scan_hands_no_round_file_not_of_its_own_to_the_tool(self):
        # A round file the window finishes by itself when it reads the folder: one of these is
        # never handed to the tool, which would read it and write beside it.
        at = os.path.join(self.folder.path, 'Pump.csc.giro')
        for name, make, _ in self.kinds():
            with self.subTest(name):
                self.write_private('-- private notes\n')
                before = self.private_state()
                self.clear(at)
                make(at)
                self.start(log=True, tag=name.replace(' ', '-'))
                self.assertEqual([r for r in self.refine_runs() if '--finish' in r], [])
                self.assertEqual(self.private_state(), before)
                self.assertEqual(self.read('Pump.csc'), PUMP)
                self.finish()
