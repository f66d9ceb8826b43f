"""Documents of the open folder that are links to files in a closed folder, through
vorn-editor-headless with the real vorn and the stand-in model: a save and its undo, a removal and
its undo, a new version undone from the tool's copy, a whole Complete round with its undo, and a round whose accept a kill interrupted,
found by the scan. Whatever the window does, the open folder holds the links alone: the text
and every file that goes with it stay in the closed folder, and each link leads there."""
import json
import os
import shutil
import signal
import subprocess
import unittest

from documenti import csc
from ospite import FIXTURES
from test_completa import KILL_AT_DIALOGUE, P1, PUMP, Q1, START, VORN, CompletaTest, answer

CLOSED = 'chiusa'


class ThroughALink(CompletaTest):
    def setUp(self):
        super().setUp()
        os.remove(os.path.join(self.folder.path, 'Pump.csc'))
        self.closed = os.path.join(self.folder.scratch, CLOSED)
        os.mkdir(self.closed, 0o700)
        with open(os.path.join(FIXTURES, 'card_edits', 'Mug.csc')) as f:
            mug = f.read()
        for name, text in (('Pump.csc', PUMP), ('Flow.csc', csc('Flow')), ('Mug.csc', mug)):
            with open(os.path.join(self.closed, name), 'w') as f:
                f.write(text)
            os.symlink(os.path.join('..', CLOSED, name), os.path.join(self.folder.path, name))
        self.links = {n: os.readlink(os.path.join(self.folder.path, n)) for n in ('Flow.csc', 'Mug.csc', 'Pump.csc')}

    def real(self, name):
        return os.path.join(self.closed, name)

    def text(self, name):
        with open(self.real(name)) as f:
            return f.read()

    def assert_links_alone(self, when):
        """The open folder holds the links, unchanged, and nothing else."""
        self.assertEqual(sorted(os.listdir(self.folder.path)), sorted(self.links), when)
        for name, target in self.links.items():
            self.assertEqual(os.readlink(os.path.join(self.folder.path, name)), target, when)
            # Each leads to its document whenever the document is there.
            self.assertEqual(self.exists(name), os.path.exists(self.real(name)), when)

    def test_a_save_and_its_undo(self):
        self.start()
        c = self.act(azione='scheda_scopo', tipo='csc', nome='Pump', frase='Moves water at night')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertIn('Moves water at night', self.text('Pump.csc'))
        self.assertTrue(os.path.exists(self.real('Pump.csc.prima')))
        self.assert_links_alone('saved')
        self.assertEqual(self.outcome(azione='annulla'), {'ok': True, 'testo': 'Files written: Pump.csc', 'annulla': ''})
        self.assertEqual(self.text('Pump.csc'), PUMP)
        self.assert_links_alone('undone')
        self.finish()

    def test_a_new_version_undone_from_the_tools_copy(self):
        # This undo checks the copy the tool kept, beside the real file, before it runs.
        self.start()
        before = self.text('Mug.csc')
        c = self.act(azione='nuova_versione', tipo='csc', nome='Mug', versione='2.0', frase='A bigger mug',
                     righe=['m1'])
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertIn('CSC Mug VERSION 2.0', self.text('Mug.csc'))
        self.assert_links_alone('prepared')
        self.assertEqual(self.outcome(azione='annulla'), {'ok': True, 'testo': 'Files written: Mug.csc', 'annulla': ''})
        self.assertEqual(self.text('Mug.csc'), before)
        self.assert_links_alone('undone')
        self.finish()

    def test_a_removal_and_its_undo(self):
        # The document goes where it really is, and the outcome names that file; the link stays,
        # and leads to it again once the removal is undone.
        self.start()
        real = os.path.realpath(self.real('Flow.csc'))
        c = self.act(azione='togli_csc', nome='Flow')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertTrue(c.outcome['testo'].startswith(f'removed the file {real}; '), c.outcome)
        self.assertNotIn('Flow', [e['nome'] for e in c.model['csc']])
        self.assertFalse(os.path.exists(self.real('Flow.csc')))
        self.assertTrue(os.path.exists(self.real('Flow.csc.prima')))
        self.assert_links_alone('removed')
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Flow.csc', 'annulla': ''})
        self.assertIn('Flow', [e['nome'] for e in c.model['csc']])
        self.assertEqual(self.text('Flow.csc'), csc('Flow'))
        self.assert_links_alone('undone')
        self.finish()

    def test_a_complete_round_and_its_undo(self):
        self.model.set('answer.1', answer(domande=[Q1], proposte=[P1]))
        self.model.set('answer.2', answer(proposte=[P1]))
        self.start()
        self.assertEqual(self.step(**START, modello='veloce')['codice'], 0)
        self.assertTrue(os.path.exists(self.real('Pump.csc.giro')))
        self.assert_links_alone('begun')
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['uscita']['prossimo'], 'accept', r)
        self.assert_links_alone('answered')
        # The dialogue file is named where it is.
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertTrue(c.outcome['ok'], c.outcome)
        dialogue = self.real('Pump.csc.dialogo')
        self.assertTrue(c.outcome['testo'].startswith(f'Files written: Pump.csc, {os.path.realpath(dialogue)}; '),
                        c.outcome)
        self.assertIn('GUARANTEE g3 DETAILS g1', self.text('Pump.csc'))
        self.assertIn('DOMANDA How fast?\nRISPOSTA 2 s\n', self.text('Pump.csc.dialogo'))
        self.assert_links_alone('accepted')
        # The document goes back and the dialogue file the round made goes, with its copy.
        c = self.act(azione='annulla')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(self.text('Pump.csc'), PUMP)
        self.assertEqual(sorted(os.listdir(self.closed)), ['Flow.csc', 'Mug.csc', 'Pump.csc', 'Pump.csc.prima'])
        self.assert_links_alone('undone')
        self.finish()

    @unittest.skipUnless(shutil.which('strace'), 'no strace')
    def test_an_accept_killed_is_found_by_the_scan(self):
        # The round file is beside the real file: the scan finds it there, and finishes the
        # accept that a kill interrupted before the editor started.
        self.model.set('answer', answer(domande=[Q1], proposte=[P1]))
        self.start()
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['uscita']['prossimo'], 'accept', r)
        self.finish()
        killed = subprocess.run(KILL_AT_DIALOGUE + [VORN, 'refine', '--json', '--accept', 'Pump.csc'],
                                input=json.dumps({'accettate': ['p1']}).encode(),
                                cwd=self.folder.path, stdout=subprocess.DEVNULL)
        self.assertEqual(killed.returncode, -signal.SIGKILL)
        self.assertTrue(os.path.exists(self.real('Pump.csc.giro')))
        self.assertFalse(os.path.exists(self.real('Pump.csc.dialogo')))
        self.start(log=True)
        self.assertIn(['refine', '--json', '--finish', 'Pump.csc'], self.refine_runs())
        self.assertEqual(self.text('Pump.csc').count('GUARANTEE g3 DETAILS g1'), 1)
        self.assertEqual(self.text('Pump.csc.dialogo').count('DOMANDA How fast?\nRISPOSTA 2 s\n'), 1)
        self.assertFalse(os.path.exists(self.real('Pump.csc.giro')))
        self.assert_links_alone('finished by the scan')
        self.finish()


if __name__ == '__main__':
    unittest.main()
