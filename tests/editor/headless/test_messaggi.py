"""The page's messages through vorn-editor-headless with the real vorn: what is dropped without an
answer, the language switch, and the outcome the page is drawn with."""
import json
import os
import unittest

from ospite import Headless, HeadlessTest, entity_document


def check(name, lang):
    return ['--lang', lang, 'check', '--json', '--dir', '.', name]


class Intake(HeadlessTest):
    def start(self, **kw):
        self.folder.write('Tank.csc', entity_document('Tank'))
        self.h = Headless(self.folder, log=True, **kw)
        self.h.send('@pronta')
        self.first = self.h.call()
        return self.h

    def test_invalid_messages_are_dropped_without_an_answer(self):
        h = self.start()
        dropped = [
            '',
            'not json',
            '{"azione":"annulla"',
            '["annulla"]',
            '{"azione":"Annulla"}',
            '{"azione":"annulla","x":""}',
            '{"azione":"annulla","azione":"annulla"}',
            '{"azione":"togli_entita","entita":"Tank","entita":"Tank"}',
            '{"azione":"togli_entita","entita":"2Tank"}',
            '{"azione":"nuova_entita","nome":"Pump","scopo":"' + 'è' * 101 + '"}',
            '{"azione":"nuova_entita","nome":"Pump"}',
            '{"azione":"lingua","lingua":"fr"}',
            '{"azione":"completa_ferma"}',  # no refine run to stop
        ]
        for line in dropped:
            h.send(line)
        h.empty()
        self.assertEqual(h.tool_runs(), [check('Tank.csc', 'en')])
        self.assertEqual(sorted(os.listdir(self.folder.path)), ['Tank.csc'])
        self.assertEqual(h.close(), 0)
        self.assertEqual(h.stderr(), '')

    def test_an_action_rescans_and_draws_its_outcome(self):
        h = self.start()
        h.send('{"azione":"annulla"}')
        c = h.call()
        self.assertEqual(c.name, 'vornDisegna')
        self.assertEqual(c.args[2], '{"ok":false,"testo":"there is nothing to undo","annulla":""}')
        # The document did not change: the re-scans found it in the cache.
        self.assertEqual(h.tool_runs(), [check('Tank.csc', 'en')])
        self.assertEqual(h.close(), 0)

    def test_language(self):
        h = self.start()
        h.send('{"azione":"lingua","lingua":"it"}')
        c = h.call()
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'lingua: Italiano', 'annulla': ''})
        self.assertEqual(c.model['lingua'], 'it')
        # Every document is checked again in the new language, and it is remembered.
        self.assertEqual(h.tool_runs(), [check('Tank.csc', 'en'), check('Tank.csc', 'it')])
        with open(os.path.join(self.folder.scratch, 'home', '.config', 'vorn-editor', 'lingua')) as f:
            self.assertEqual(f.read(), 'it\n')
        # The same language again checks nothing and still draws.
        h.send('{"azione":"lingua","lingua":"it"}')
        self.assertEqual(h.call().outcome['testo'], 'lingua: Italiano')
        h.send('{"azione":"annulla"}')
        self.assertEqual(h.call().outcome['testo'], "non c'è niente a cui tornare indietro")
        self.assertEqual(len(h.tool_runs()), 2)
        self.assertEqual(h.close(), 0)

    def test_language_that_cannot_be_remembered(self):
        # The settings' place is a file: no folder can be made there.
        blocked = os.path.join(self.folder.scratch, 'blocked')
        with open(blocked, 'w') as f:
            f.write('')
        h = self.start(env={'XDG_CONFIG_HOME': blocked})
        h.send('{"azione":"lingua","lingua":"it"}')
        self.assertEqual(h.call().outcome['testo'], 'lingua: Italiano; la lingua non è stata ricordata: '
                                                    'la scelta vale per questa finestra')
        h.send('{"azione":"lingua","lingua":"en"}')
        self.assertEqual(h.call().outcome['testo'], 'language: English; the language could not be saved: '
                                                    'the choice applies to this window only')
        self.assertEqual(h.close(), 0)

    def test_the_language_keeps_the_last_action_and_its_undo(self):
        h = self.start()
        h.send(json.dumps({'azione': 'nuova_entita', 'nome': 'Pump', 'scopo': 'Moves water'}))
        self.assertEqual(h.call().outcome, {'ok': True, 'testo': 'Files written: Pump.csc', 'annulla': 'new entity Pump'})
        h.send('{"azione":"lingua","lingua":"it"}')
        # The label stays in the language it was made in.
        self.assertEqual(h.call().outcome, {'ok': True, 'testo': 'lingua: Italiano', 'annulla': 'new entity Pump'})
        h.send('{"azione":"annulla"}')
        self.assertEqual(h.call().outcome['testo'], "l'ultima azione ha solo creato Pump.csc, e un file .csc non si "
                                                    'cancella: cancellalo tu')
        self.assertEqual(h.close(), 0)

    def test_a_failed_rescan_gives_back_the_refused_outcome(self):
        h = self.start()
        prima = 'ENTITY Tank VERSION 0.1'
        # A document the tool cannot read fails every re-scan: no action runs, and the warning
        # carries the refusal, by which the page opens the form again with what was typed.
        triggers = [
            ('Bad.csc', b'CSC Bad VERSION 1\n  PURPOSE "caf\xe9"\nEND\n'),
            ('Aux.csc', entity_document('Aux').encode()),
            ('Caf\udce9.csc', entity_document('Cafe').encode()),
        ]
        actions = [
            {'azione': 'togli_entita', 'entita': 'Tank'},
            {'azione': 'nuova_entita', 'nome': 'Pump', 'scopo': 'Moves water'},
            {'azione': 'casella_scrivi', 'tipo': 'entita', 'nome': 'Tank', 'da': '1', 'a': '1', 'prima': prima,
             'testo': 'ENTITY Tank VERSION 0.2'},
            {'azione': 'profilo_crea', 'nome': 'Tempi', 'scopo': 'Times'},
        ]
        before = self.folder_bytes()
        for name, data in triggers:
            for action in actions:
                with self.subTest(trigger=name, azione=action['azione']):
                    self.folder.write(name, data, mode='wb')
                    h.send(json.dumps(action))
                    c = h.call()
                    os.remove(os.path.join(self.folder.path, name))
                    self.assertEqual(c.name, 'vornAvviso')
                    self.assertEqual(len(c.args), 2)
                    self.assertTrue(c.args[0].startswith(name.replace('\udce9', '\ufffd') + ': '), c.args[0])
                    self.assertEqual(json.loads(c.args[1]), {'ok': False, 'testo': c.args[0], 'annulla': ''})
                    self.assertEqual(self.folder_bytes(), before)
        self.assertFalse([r for r in h.tool_runs() if r[2] == 'save'])
        # A successful action's outcome does not go with the warning.
        self.folder.write('Aux.csc', entity_document('Aux'))
        h.send('{"azione":"lingua","lingua":"en"}')
        c = h.call()
        self.assertEqual(c.name, 'vornAvviso')
        self.assertEqual(len(c.args), 1)
        self.assertTrue(c.args[0].startswith('Aux.csc: '), c.args[0])
        self.assertEqual(h.close(), 0)

    def folder_bytes(self):
        """Every file of the folder with its bytes."""
        out = {}
        for name in os.listdir(self.folder.path):
            with open(os.path.join(self.folder.path, name), 'rb') as f:
                out[name] = f.read()
        return out

if __name__ == '__main__':
    unittest.main()
