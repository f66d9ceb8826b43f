"""The card, the text box, block text and new versions through vorn-editor-headless with the real
vorn: the line each action writes, its outcome and undo label, the id of a new line, the fields
as the page sent them, the edits' refusals, and a new version undone through the tool's own undo."""
import unittest

from documenti import StructureTest, csc, refused

CARD = dict(genere='', riga='', vecchio='', frase='', come='', chi='', nomeD='', verso='', tipoD='', valore='',
            unita='')


def card(**fields):
    return dict(CARD, **fields)


class Card(StructureTest):
    def test_purpose_sent_with_blanks(self):
        self.folder.copy_fixture('card_edits', ['Kettle.csc'])
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='scheda_scopo', tipo='csc', nome='Kettle', frase='  Boils water fast  ')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Kettle.csc',
                                     'annulla': 'purpose of Kettle changed'})
        self.assertIn('  PURPOSE "Boils water fast"\n', self.read('Kettle.csc'))
        self.undone(before)
        self.finish()

    def test_guarantee_added_changed_removed(self):
        self.folder.copy_fixture('card_edits', ['Kettle.csc'])
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='scheda_aggiungi', tipo='csc', nome='Kettle',
                     **card(genere='promessa', frase='  it whistles  ', come='JUDGEMENT', chi=' the cook '))
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Kettle.csc',
                                     'annulla': 'guarantee g3 of Kettle: added'})
        text = self.read('Kettle.csc')
        self.assertIn('GUARANTEE g3: VERBAL "it whistles"', text)
        self.assertIn('VERIFY BY JUDGEMENT "the cook"', text)
        line = next(i for i, l in enumerate(text.split('\n'), 1) if 'GUARANTEE g3' in l)
        added = self.snapshot()
        c = self.act(azione='scheda_cambia', tipo='csc', nome='Kettle',
                     **card(genere='promessa', riga=str(line), vecchio='g3', frase='it sings', come='JUDGEMENT',
                            chi='the cook'))
        self.assertEqual(c.outcome['annulla'], 'guarantee g3 of Kettle: changed')
        self.assertIn('GUARANTEE g3: VERBAL "it sings"', self.read('Kettle.csc'))
        self.undone({'Kettle.csc': added['Kettle.csc']})
        c = self.act(azione='scheda_togli', tipo='csc', nome='Kettle', genere='promessa', riga=str(line), vecchio='g3')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Kettle.csc',
                                     'annulla': 'guarantee g3 of Kettle: removed'})
        self.assertEqual(self.read('Kettle.csc'), before['Kettle.csc'].decode())
        # The page's line is stale now: the edit says so and writes nothing.
        c = self.act(azione='scheda_togli', tipo='csc', nome='Kettle', genere='promessa', riga=str(line), vecchio='g3')
        self.assertFalse(c.outcome['ok'])
        self.assertEqual(self.saved(), ['Kettle.csc'] * 4)
        self.finish()

    def test_state_value_keeps_its_spaces_and_loses_the_line_end(self):
        self.folder.copy_fixture('card_edits', ['Kettle.csc'])
        self.start()
        c = self.act(azione='scheda_aggiungi', tipo='csc', nome='Kettle',
                     **card(genere='stato', nomeD='label', tipoD='String', valore=' black tea \n'))
        self.assertEqual(c.outcome['annulla'], 'state label of Kettle: added')
        self.assertIn('  STATE label : String INITIAL " black tea "\n', self.read('Kettle.csc'))
        # The same value for an Integer reaches the edit unchanged, which judges it.
        c = self.act(azione='scheda_aggiungi', tipo='csc', nome='Kettle',
                     **card(genere='stato', nomeD='cups', tipoD='Integer', valore=' 2\n'))
        self.assertFalse(c.outcome['ok'])
        self.assertEqual(c.outcome['annulla'], 'state label of Kettle: added')
        self.finish()

    def test_a_declaration_named_as_the_tool_took_it(self):
        long = 'è' * 100
        self.folder.write('Speed.csc', 'CSC Speed VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "Moves"\n'
                                       '  STATE ταχύτητα: Integer INITIAL 0\n  EVENT IN ώρα\n  STATE s : Integer INITIAL 0\n'
                                       f'  STATE {long} : Boolean INITIAL false\nEND\n')
        self.start(log=True)
        invalid = ('The name “{}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), '
                   'start with a letter, at most 64 characters.')
        state = dict(genere='stato', riga='4', vecchio='ταχύτητα', nomeD='ταχύτητα', tipoD='Integer', valore='3')
        # (the card, the label of its undo or [the refusal], the line it leaves in the file)
        rows = [
            # Its name left as it is: the tool's rule.
            (state, 'state ταχύτητα of Speed: changed', '  STATE ταχύτητα : Integer INITIAL 3'),
            (dict(genere='evento', riga='5', vecchio='ώρα', nomeD='ώρα', verso='OUT'),
             'event ώρα of Speed: changed', '  EVENT OUT ώρα'),
            (dict(genere='stato', riga='6', vecchio='s', nomeD='s', tipoD='Integer', valore='7'),
             'state s of Speed: changed', '  STATE s : Integer INITIAL 7'),
            (dict(genere='stato', riga='7', vecchio=long, nomeD=long, tipoD='Boolean', valore='true'),
             f'state {long} of Speed: changed', f'  STATE {long} : Boolean INITIAL true'),
            # A name the form changes: the form's rule.
            (dict(state, nomeD='ταχύτητα2', valore='4'), [invalid.format('ταχύτητα2')],
             '  STATE ταχύτητα : Integer INITIAL 3'),
            (dict(state, riga='6', vecchio='s', nomeD='ms'), ['“ms” is a unit of time.'],
             '  STATE s : Integer INITIAL 7'),
            (dict(state, nomeD='speed', valore='4'), 'state ταχύτητα of Speed: changed',
             '  STATE speed : Integer INITIAL 4'),
        ]
        for fields, answer, line in rows:
            before = self.snapshot()
            c = self.act(azione='scheda_cambia', tipo='csc', nome='Speed', **card(**fields))
            if isinstance(answer, list):
                self.assertEqual([c.outcome['ok'], c.outcome['testo']], [False] + answer, fields)
                self.assertEqual(self.snapshot(), before, fields)
            else:
                self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Speed.csc', 'annulla': answer}, fields)
            self.assertEqual(self.read('Speed.csc').split('\n')[int(fields['riga']) - 1], line, fields)
        self.assertEqual(self.saved(), ['Speed.csc'] * 5)
        self.finish()

    def test_refusals(self):
        self.folder.copy_fixture('card_edits', ['Mug.csc'])
        self.start(log=True)
        rows = [
            # An approved line is a contract.
            (dict(azione='scheda_togli', tipo='csc', nome='Mug', genere='promessa', riga='4', vecchio='m1'),
             'this line is already approved (it is a contract): to remove it use New version'),
            (dict(azione='scheda_scopo', tipo='entita', nome='Mug', frase='x'), 'I cannot find Mug in the folder'),
            (dict(azione='scheda_aggiungi', tipo='csc', nome='Cup', **card(genere='evento', nomeD='e', verso='IN')),
             'I cannot find Cup in the folder'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(**fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.finish()


class TextBox(StructureTest):
    def test_lines_replaced_and_a_stale_box_refused(self):
        self.folder.copy_fixture('card_edits', ['Kettle.csc'])
        self.start(log=True)
        before = self.snapshot()
        prima = '  STATE hot : Boolean INITIAL false\n  STATE litres : Real INITIAL 1.5'
        c = self.act(azione='casella_scrivi', tipo='csc', nome='Kettle', da='4', a='5', prima=prima,
                     testo='  STATE hot : Boolean INITIAL true')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Kettle.csc',
                                     'annulla': 'lines 4-5 of Kettle: changed'})
        self.assertIn('  STATE hot : Boolean INITIAL true\n  GUARANTEE g1', self.read('Kettle.csc'))
        self.undone(before)
        self.assertEqual(self.outcome(azione='casella_scrivi', tipo='csc', nome='Kettle', da='4', a='5',
                                      prima='something else', testo=''),
                         refused('the lines 4-5 have changed in the meantime: close the box and reopen it'))
        self.assertEqual(self.outcome(azione='casella_scrivi', tipo='csc', nome='Teapot', da='1', a='1',
                                      prima='', testo=''), refused('I cannot find Teapot in the folder'))
        self.finish()

    def test_a_range_outside_the_named_block_is_refused(self):
        # Duo.csc holds Pump on lines 1-4 and Tank on lines 5-8: the lines match the file, but
        # not the block the message names.
        self.folder.write('Duo.csc', csc('Pump') + csc('Tank'))
        self.start(log=True)
        lines = self.read('Duo.csc').split('\n')
        rows = [('Tank', 1, 3), ('Tank', 4, 5), ('Pump', 5, 8), ('Pump', 2, 5)]
        before = self.snapshot()
        for nome, da, a in rows:
            c = self.act(azione='casella_scrivi', tipo='csc', nome=nome, da=str(da), a=str(a),
                         prima='\n'.join(lines[da - 1:a]), testo='')
            self.assertEqual(c.outcome, refused(f'the lines {da}-{a} are not part of {nome}: '
                                                'close the box and reopen it'), (nome, da, a))
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(self.writes(), [])
        self.finish()

    def test_block_text_by_its_file(self):
        self.folder.copy_fixture('plant', ['Checks.csc', 'Flow.csc', 'Power.csc'])
        self.folder.write('notes.txt', 'BINDING\n')
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='blocco_scrivi', file='Checks.csc', da='4', a='4',
                     prima='  BIND pumped : VERBAL "the meter ticks once per litre"',
                     testo='  BIND pumped : VERBAL "the meter ticks twice per litre"')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Checks.csc',
                                     'annulla': 'line 4 of Checks.csc: changed'})
        self.assertIn('twice per litre', self.read('Checks.csc'))
        self.undone(before)
        for name in ('notes.txt', 'Other.csc', '../plant/Checks.csc'):
            self.assertEqual(self.outcome(azione='blocco_scrivi', file=name, da='1', a='1', prima='', testo=''),
                             refused(f'I cannot find the file {name} in the folder'))
        self.finish()


class NewVersion(StructureTest):
    def test_prepared_and_undone_through_the_tool(self):
        self.folder.copy_fixture('card_edits', ['Mug.csc'])
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='nuova_versione', tipo='csc', nome='Mug', versione='2.0', frase='  A bigger mug  ',
                     righe=['m1'])
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Mug.csc',
                                     'annulla': 'version 2.0 of Mug prepared'})
        text = self.read('Mug.csc')
        self.assertIn('-- VERSION 2.0: A bigger mug\n', text)
        self.assertIn('CSC Mug VERSION 2.0', text)
        self.assertNotIn('RATIFIED BY D-8', text)
        self.assertIn('RATIFIED BY D-9', text)
        fingerprint = self.writes()[0][3]
        c = self.undone(before)
        self.assertEqual(c.outcome['testo'], 'Files written: Mug.csc')
        self.assertEqual(self.writes()[1][:4], ['save', 'Mug.csc', '--undo', '--expect'])
        self.assertNotEqual(self.writes()[1][4], fingerprint)
        self.finish()

    def test_refusals(self):
        self.folder.copy_fixture('card_edits', ['Mug.csc'])
        self.start(log=True)
        rows = [
            (dict(versione='1.0', righe=[]), 'it is the current number (1.0): write a different one'),
            (dict(versione='two', righe=[]), 'the version number is written with digits and points, for example 0.2'),
            (dict(versione='2.0', righe=['m2']), 'the line m2 of Mug is not approved with its own decision, or is no '
                                                 'longer there: look at it as it is now and try again'),
            (dict(versione='2.0', righe=[], nome='Cup'), 'I cannot find Cup in the folder'),
        ]
        for fields, text in rows:
            fields = dict(dict(azione='nuova_versione', tipo='csc', nome='Mug', frase='x'), **fields)
            self.assertEqual(self.outcome(**fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.finish()


if __name__ == '__main__':
    unittest.main()
