"""Which documents the editor checks again, through vorn-editor-headless with the real vorn: after
an edit, only the edited document and those whose check reads it, at any depth; a document
changed behind the editor even when its size and time are the same; a new document that
resolves a citation; a removed one. After each, the model is the one a fresh start draws."""
import os
import time
import unittest

from ospite import ActionTest, entity_document, run_once

# The garden fixture: Bed uses Water, Tap offers it, Garden is made of a Bed and a Tap and
# names parts nobody wrote (Shed as an entity, Swing); Shed.csc is a CSC that only Garden
# reads. Pump stands alone.
GARDEN = ['Bed.csc', 'Garden.csc', 'Shed.csc', 'Tap.csc', 'Water.csc']


class Rescan(ActionTest):
    def setUp(self):
        super().setUp()
        self.folder.copy_fixture('garden')
        self.folder.write('Pump.csc', entity_document('Pump'))

    def start(self, **kw):
        self.first = super().start(**kw)
        return self.first

    def mark(self):
        return len(self.h.tool_runs())

    def checked(self, since):
        """The documents checked since the mark, in order."""
        return [r[-1] for r in self.h.tool_runs()[since:] if r[2] == 'check']

    def assert_fresh(self, model):
        """The model drawn is the one a new editor on the folder draws."""
        code, scripts, err, _ = run_once(self.folder)
        self.assertEqual((code, err), (0, ''))
        self.assertEqual(model, scripts[0].model)

    def entity(self, model, name):
        return next(e for e in model['entita'] if e['nome'] == name)

    def test_an_edit_checks_the_edited_document_and_what_reads_it(self):
        self.start(log=True)
        self.assertEqual(self.checked(0), GARDEN[:2] + ['Pump.csc'] + GARDEN[2:])
        n = self.mark()
        c = self.act(azione='scheda_scopo', tipo='csc', nome='Water', frase='Water from the well')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual([r[2] for r in self.h.tool_runs()[n:]], ['save'] + ['check'] * 4)
        self.assertEqual(self.checked(n), ['Bed.csc', 'Garden.csc', 'Tap.csc', 'Water.csc'])
        self.assert_fresh(c.model)

        n = self.mark()
        c = self.act(azione='scheda_scopo', tipo='csc', nome='Shed', frase='Tools and seeds')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(self.checked(n), ['Garden.csc', 'Shed.csc'])
        self.assert_fresh(c.model)

        # An entity that nothing reads: itself alone.
        n = self.mark()
        c = self.act(azione='scheda_scopo', tipo='entita', nome='Pump', frase='Moves the water')
        self.assertEqual(self.checked(n), ['Pump.csc'])
        self.assert_fresh(c.model)
        self.finish()

    def test_a_document_changed_behind_the_editor_with_the_same_size_and_time_is_seen(self):
        # Tap's file is older than a second when the editor reads it first, Bed's is not.
        time.sleep(1.1)
        self.folder.write('Bed.csc', self.read('Bed.csc'))
        self.start(log=True)
        n = self.mark()
        for name, old, new in (('Tap.csc', 'mains', 'river'), ('Bed.csc', 'water', 'rains')):
            path = os.path.join(self.folder.path, name)
            st = os.stat(path)
            self.folder.write(name, self.read(name).replace(old, new))
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
            self.assertEqual((os.stat(path).st_size, os.stat(path).st_mtime_ns), (st.st_size, st.st_mtime_ns))
        # The signature cannot see it: a re-activation checks nothing. The next scan does.
        self.h.refocus()
        self.h.empty()
        self.assertEqual(self.checked(n), [])
        c = self.act(azione='lingua', lingua='en')
        self.assertEqual(self.checked(n), ['Bed.csc', 'Garden.csc', 'Tap.csc'])
        self.assertEqual(self.entity(c.model, 'Tap')['scopo'], 'Water from the river')
        self.assertEqual(self.entity(c.model, 'Bed')['scopo'], 'Flowers that need rains')
        self.assert_fresh(c.model)
        # An edit works on the text as it is now.
        c = self.act(azione='scheda_scopo', tipo='entita', nome='Tap', frase='Water from the tank')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertIn('OFFERS Water', self.read('Tap.csc'))
        self.finish()

    def test_a_new_document_that_resolves_a_citation_refreshes_the_report_that_named_it(self):
        self.start(log=True)
        porch = self.entity(self.first.model, 'Porch')
        self.assertEqual([(p['parte'], p['trovata']) for p in porch['parti']], [('swing', False)])
        n = self.mark()
        c = self.act(azione='nuova_entita', nome='Swing', scopo='Hangs from the porch')
        self.assertTrue(c.outcome['ok'], c.outcome)
        # Garden named Swing without finding it; no other report names a missing citation.
        self.assertEqual(self.checked(n), ['Garden.csc', 'Swing.csc'])
        porch = self.entity(c.model, 'Porch')
        self.assertEqual([(p['parte'], p['trovata']) for p in porch['parti']], [('swing', True)])
        self.assert_fresh(c.model)
        self.finish()

    def test_a_removed_document_refreshes_what_read_it(self):
        self.start(log=True)
        n = self.mark()
        c = self.act(azione='togli_csc', nome='Shed')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(self.checked(n), ['Garden.csc'])
        self.assert_fresh(c.model)

        # Removed behind the editor: Bed and Tap read Water.csc, Garden reads it too.
        n = self.mark()
        self.h.refocus(lambda: os.remove(os.path.join(self.folder.path, 'Water.csc')))
        c = self.h.call()
        self.assertEqual(c.name, 'vornDisegna')
        self.assertEqual(self.checked(n), ['Bed.csc', 'Garden.csc', 'Tap.csc'])
        self.assertEqual([n['nome'] for n in c.model['csc']], [])
        self.assert_fresh(c.model)
        self.finish()


if __name__ == '__main__':
    unittest.main()
