"""Names that would break the folder, through vorn-editor-headless with the real vorn: a device
name of Windows or a word of the language, given to every action that creates a document, a
block or a place; refusals decided before any file is made; citations that the check could not
resolve. Every refusal leaves the folder as it was, byte for byte and file for file."""
import unittest

from documenti import StructureTest, csc, entity, refused

DEVICE = ('the name “{}” cannot be used: Windows reserves it (reserved names: CON, PRN, AUX, NUL, COM1-9, '
          'LPT1-9). Choose another name')
KEYWORD = '“{}” is a keyword of the language'
BLOCK = ('the name “{}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, '
         'at most 64 characters, and do not use a word of the language')

# (name, is a device name): device names in several cases, then words of the language.
NAMES = [('Aux', True), ('con', True), ('NUL', True), ('Prn', True), ('com1', True), ('COM9', True),
         ('Lpt5', True), ('END', False), ('CSC', False), ('ENTITY', False), ('VERSION', False),
         ('STATUS', False), ('Record', False)]

# (action with the name N, refusal of a device name or None when N makes no document,
#  refusal of a word of the language).
ACTIONS = [
    (lambda n: dict(azione='nuova_entita', nome=n, scopo='Holds water'), DEVICE, KEYWORD),
    (lambda n: dict(azione='csc_nuova', nome=n, scopo='Water moving'), DEVICE, KEYWORD),
    (lambda n: dict(azione='csc_nuova', nome=n), DEVICE, KEYWORD),
    (lambda n: dict(azione='profilo_crea', nome=n, scopo='Units of water'), DEVICE, BLOCK),
    (lambda n: dict(azione='pubblico', entita='Tank', csc=n, lato='OFFERS'), DEVICE, KEYWORD),
    (lambda n: dict(azione='connettore', entita='Plant', csc=n, offre='a', usa='b'), DEVICE, KEYWORD),
    (lambda n: dict(azione='collega', entita='Tank', altra='Pump', csc=n, offre='Pump'), DEVICE, KEYWORD),
    # The new entity of a part, and the part's own name.
    (lambda n: dict(azione='parte', entita='Plant', parte='valve', tipo=n, scopo='Stops the water'), DEVICE, KEYWORD),
    (lambda n: dict(azione='parte', entita='Plant', parte=n, tipo='Pump', scopo=''), None, KEYWORD),
    (lambda n: dict(azione='parte', entita='Plant', parte=n, tipo='Valve', scopo='Stops the water'), None, KEYWORD),
    (lambda n: dict(azione='metti_dentro', entita='Tank', dentro='Plant', posto=n), None, KEYWORD),
    (lambda n: dict(azione='sposta', da='Plant', posto='a', a='Tank', nuovo=n), None, KEYWORD),
    (lambda n: dict(azione='blocco_crea', cosa='forme', csc='Flow', nome=n), None, BLOCK),
]


class Names(StructureTest):
    def test_every_action_refuses_device_names_and_words_of_the_language(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        before = self.snapshot()
        tried = 0
        for name, device in NAMES:
            for make, device_refusal, word_refusal in ACTIONS:
                expected = device_refusal if device else word_refusal
                if expected is None:
                    continue
                fields = make(name)
                self.assertEqual(self.outcome(**fields), refused(expected.format(name)), fields)
                self.assertEqual(self.snapshot(), before, fields)
                tried += 1
        self.assertEqual(tried, 7 * 8 + 6 * 13)
        self.assertEqual(self.writes(), [])
        self.finish()

    def test_device_names_stay_fine_where_no_document_is_made(self):
        # A place and a set of concrete forms are no files: Aux names them well.
        self.folder.write('Plant.csc', entity('Plant'))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        self.assertTrue(self.outcome(azione='parte', entita='Plant', parte='Aux', tipo='Pump', scopo='')['ok'])
        self.assertTrue(self.outcome(azione='blocco_crea', cosa='forme', csc='Flow', nome='Con')['ok'])
        self.assertIn('    Aux : Pump\n', self.read('Plant.csc'))
        self.finish()


class RefusedBeforeAnyFile(StructureTest):
    def test_refusals_that_need_no_file_come_first(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('pump', 'Pump'), ('g', 'Ghost')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Tank.csc', entity('Tank', offers=['Fresh']))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            # A part of a new entity: the entity's document would be made first.
            (dict(azione='parte', entita='Nowhere', parte='p', tipo='Valve', scopo='Stops the water'),
             'I cannot find the entity Nowhere in the folder'),
            (dict(azione='parte', entita='Plant', parte='pump', tipo='Valve', scopo='Stops the water'),
             'Plant already has a part pump'),
            (dict(azione='parte', entita='Plant', parte='g', tipo='Valve', scopo='Stops the water'),
             'Plant already has a part g'),
            # A public connector, a connector between parts and a coupling on a new connector:
            # its document would be made first.
            (dict(azione='pubblico', entita='Nowhere', csc='Fresh', lato='OFFERS'),
             'I cannot find the entity Nowhere in the folder'),
            (dict(azione='pubblico', entita='Tank', csc='Fresh', lato='OFFERS'), 'Tank already provides Fresh'),
            (dict(azione='connettore', entita='Plant', csc='Fresh', offre='pump', usa='g'),
             'I cannot find the entity Ghost in the folder'),
            (dict(azione='collega', entita='Tank', altra='Nowhere', csc='Fresh', offre='Tank'),
             'I cannot find the entity Nowhere in the folder'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(**fields), refused(text), fields)
            self.assertEqual(self.snapshot(), before, fields)
        self.assertEqual(self.writes(), [])
        self.finish()


class Citations(StructureTest):
    """Motor is defined inside Garden.csc and Valve inside Faults.csc: a document other than
    those finds neither (the check looks in the document and in the folder's NAME.csc)."""

    def folder_with_blocks_inside_others(self):
        self.folder.write('Garden.csc', entity('Garden', parts=[('motor', 'Motor')]) + '\n' + entity('Motor'))
        self.folder.write('Faults.csc', csc('Valve') + '\n' + entity('Box', offers=['Valve'], parts=[('pump', 'Pump')]))
        self.folder.write('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Tank.csc', entity('Tank'))

    def test_citations_the_check_could_not_resolve_are_refused(self):
        self.folder_with_blocks_inside_others()
        self.start(log=True)
        before = self.snapshot()
        motor = 'Tank.csc cannot cite Motor: Motor is in Garden.csc, and a document finds what it cites only in itself or in Motor.csc'
        valve = '{}.csc cannot cite Valve: Valve is in Faults.csc, and a document finds what it cites only in itself or in Valve.csc'
        rows = [
            (dict(azione='parte', entita='Tank', parte='drive', tipo='Motor', scopo=''), motor),
            (dict(azione='metti_dentro', entita='Motor', dentro='Tank', posto='drive'), motor),
            (dict(azione='sposta', da='Garden', posto='motor', a='Tank', nuovo='drive'), motor),
            (dict(azione='pubblico', entita='Tank', csc='Valve', lato='OFFERS'), valve.format('Tank')),
            (dict(azione='connettore', entita='Plant', csc='Valve', offre='a', usa='b'), valve.format('Pump')),
            (dict(azione='collega', entita='Box', altra='Tank', csc='Valve', offre='Box'), valve.format('Tank')),
            (dict(azione='passa', entita='Box', csc='Valve', lato='OFFERS', parte='pump'), valve.format('Pump')),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(**fields), refused(text), fields)
            self.assertEqual(self.snapshot(), before, fields)
        self.assertEqual(self.writes(), [])
        self.finish()

    def test_a_block_in_the_same_document_or_its_own_is_found(self):
        self.folder_with_blocks_inside_others()
        self.start(log=True)
        rows = [
            # Garden's own document holds Motor; Pump has a document of its own.
            dict(azione='parte', entita='Garden', parte='spare', tipo='Motor', scopo=''),
            dict(azione='parte', entita='Tank', parte='pump', tipo='Pump', scopo=''),
            dict(azione='pubblico', entita='Box', csc='Valve', lato='USES'),
        ]
        for fields in rows:
            self.assertTrue(self.outcome(**fields)['ok'], fields)
        c = self.act(azione='parte', entita='Garden', parte='more', tipo='Motor', scopo='')
        garden = next(e for e in c.model['entita'] if e['nome'] == 'Garden')
        # What was written resolves: no part is missing.
        self.assertEqual([(p['parte'], p['trovata']) for p in garden['parti']],
                         [('motor', True), ('spare', True), ('more', True)])
        self.finish()


if __name__ == '__main__':
    unittest.main()
