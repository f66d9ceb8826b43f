"""Public connectors and parts through vorn-editor-headless with the real vorn: the OFFERS, USES
and place lines each action writes, the tool runs, the outcome, the undo, and the refusals; a
connector between two parts with them in two documents and in one."""
import unittest

from documenti import StructureTest, csc, entity, refused

class Public(StructureTest):
    def test_added_removed_and_undone(self):
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='pubblico', entita='Tank', csc='Flow', lato='USES')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Tank.csc', 'annulla': 'connector Flow (used) of Tank'})
        self.assertIn('  USES Flow\n', self.read('Tank.csc'))
        self.assertEqual(self.saved(), ['Tank.csc'])
        self.undone(before)
        self.assertTrue(self.outcome(azione='pubblico', entita='Tank', csc='Flow', lato='OFFERS')['ok'])
        added = self.snapshot()
        # The connector's own file is never touched by the removal.
        c = self.act(azione='togli_pubblico', entita='Tank', csc='Flow', lato='OFFERS')
        self.assertEqual(c.outcome['ok'], True, c.outcome)
        self.assertEqual(c.outcome['annulla'], 'removed the connector Flow (provided) from Tank')
        self.assertEqual(self.read('Tank.csc'), entity('Tank'))
        self.assertEqual(self.read('Flow.csc'), csc('Flow'))
        self.undone({'Tank.csc': added['Tank.csc']})
        self.finish()

    def test_entity_refusal_comes_before_the_connector_file(self):
        # The connector's file would stay: the entity's refusal is decided before it is made.
        self.folder.write('Tank.csc', entity('Tank', offers=['Ghost']))
        self.start(log=True)
        before = self.snapshot()
        self.assertEqual(self.outcome(azione='pubblico', entita='Tank', csc='Ghost', lato='OFFERS'),
                         refused('Tank already provides Ghost'))
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()

    def test_refusals(self):
        self.folder.write('Tank.csc', entity('Tank', uses=['Flow']))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            (dict(azione='pubblico', entita='Nobody', csc='Flow', lato='OFFERS'),
             'I cannot find the entity Nobody in the folder'),
            (dict(azione='togli_pubblico', entita='Tank', csc='Flow', lato='OFFERS'), None),
            (dict(azione='pubblico', entita='Tank', csc='Flow', lato='USES'), None),
        ]
        for fields, text in rows:
            c = self.act(**fields)
            self.assertEqual(c.outcome['ok'], False, fields)
            self.assertEqual(c.outcome['annulla'], '', fields)
            if text:
                self.assertEqual(c.outcome['testo'], text)
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()


class Connector(StructureTest):
    def connect(self, *documents):
        for name, text in documents:
            self.folder.write(name, text)
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='connettore', entita='Plant', csc='Flow', offre='a', usa='b')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(c.outcome['annulla'], 'connector Flow in Plant')
        self.connected = c
        return before

    def test_two_documents(self):
        before = self.connect(('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')])),
                              ('Pump.csc', entity('Pump')), ('Tank.csc', entity('Tank')), ('Flow.csc', csc('Flow')))
        self.assertEqual(self.saved(), ['Pump.csc', 'Tank.csc'])
        self.assertEqual(self.read('Pump.csc'), entity('Pump', offers=['Flow']))
        self.assertEqual(self.read('Tank.csc'), entity('Tank', uses=['Flow']))
        self.undone(before)
        self.finish()

    def test_one_document_written_twice(self):
        before = self.connect(('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')])),
                              ('Pair.csc', entity('Pump') + '\n' + entity('Tank')))
        self.assertEqual(self.writes()[0], ['new', 'Flow'])
        self.assertEqual(self.saved(), ['Pair.csc', 'Pair.csc'])
        # Written twice, named once, where it came first.
        self.assertEqual(self.connected.outcome['testo'], 'Files written: Flow.csc, Pair.csc')
        self.assertEqual(self.read('Pair.csc'), entity('Pump', offers=['Flow']) + '\n' + entity('Tank', uses=['Flow']))
        self.undone({k: v for k, v in before.items() if k != 'Flow.csc'})
        self.finish()

    def test_same_entity_in_both_places(self):
        self.connect(('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Pump')])),
                     ('Pump.csc', entity('Pump')), ('Flow.csc', csc('Flow')))
        self.assertEqual(self.saved(), ['Pump.csc', 'Pump.csc'])
        self.assertEqual(self.read('Pump.csc'), entity('Pump', offers=['Flow'], uses=['Flow']))
        self.finish()

    def test_second_line_refused_before_the_first_is_written(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Tank.csc', entity('Tank', uses=['Flow']))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        before = self.snapshot()
        self.assertEqual(self.outcome(azione='connettore', entita='Plant', csc='Flow', offre='a', usa='b'),
                         refused('Tank already uses Flow'))
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()

    def test_refusals(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('g', 'Ghost')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.start(log=True)
        rows = [
            (dict(entita='Plant', offre='a', usa='a'), 'whoever provides and whoever uses must be two different parts'),
            (dict(entita='Nobody', offre='a', usa='a'), 'the two parts must be parts of Nobody'),
            (dict(entita='Plant', offre='a', usa='zz'), 'the two parts must be parts of Plant'),
            # A place filled by an entity missing from the folder: refused before the connector is made.
            (dict(entita='Plant', offre='g', usa='a'), 'I cannot find the entity Ghost in the folder'),
            (dict(entita='Plant', offre='a', usa='g'), 'I cannot find the entity Ghost in the folder'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(azione='connettore', csc='Flow', **fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.assertFalse(self.exists('Flow.csc'))
        self.finish()


class Part(StructureTest):
    def test_existing_entity_then_removed(self):
        self.folder.write('Plant.csc', entity('Plant'))
        self.folder.write('Pump.csc', entity('Pump'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='parte', entita='Plant', parte='pump', tipo='Pump', scopo='')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Plant.csc', 'annulla': 'part pump of Plant'})
        self.assertEqual(self.read('Plant.csc'), entity('Plant', parts=[('pump', 'Pump')]))
        self.undone(before)
        self.assertTrue(self.outcome(azione='parte', entita='Plant', parte='pump', tipo='Pump', scopo='')['ok'])
        added = self.snapshot()
        c = self.act(azione='togli_parte', entita='Plant', parte='pump')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Plant.csc',
                                     'annulla': 'removed the part pump from Plant'})
        self.assertEqual(self.read('Plant.csc'), entity('Plant'))
        self.assertEqual(self.read('Pump.csc'), entity('Pump'))
        self.undone({'Plant.csc': added['Plant.csc']})
        self.finish()

    def test_new_entity_with_its_purpose(self):
        self.folder.write('Plant.csc', entity('Plant'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='parte', entita='Plant', parte='valve', tipo='Valve', scopo='Stops the water')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Valve.csc, Plant.csc',
                                     'annulla': 'part valve of Plant'})
        self.assertEqual(self.writes()[0], ['save', 'Valve.csc', '--expect', 'nuovo'])
        self.assertEqual(self.read('Valve.csc'), 'ENTITY Valve VERSION 0.1\n  PURPOSE "Stops the water"\nEND\n')
        # No multiplicity is ever written.
        self.assertIn('    valve : Valve\n', self.read('Plant.csc'))
        c = self.undone(before)
        self.assertEqual(c.outcome['testo'], 'Files written: Plant.csc; the file Valve.csc stays: a .csc file is not deleted')
        self.assertTrue(self.exists('Valve.csc'))
        self.finish()

    def test_refusals(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('pump', 'Pump')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            (dict(entita='Plant', parte='x', tipo='Plant', scopo='anything'), 'Plant cannot be a part of itself'),
            (dict(entita='Plant', parte='x', tipo='Valve', scopo=''), 'there is no entity Valve in the folder'),
            (dict(entita='Plant', parte='x', tipo='Flow', scopo='Moves'), 'the name “Flow” is already used in the folder'),
            (dict(entita='Plant', parte='x', tipo='Valve', scopo='a "quoted" word'),
             'the purpose must be a sentence on one line, without quotation marks'),
            (dict(entita='Plant', parte='pump', tipo='Pump', scopo=''), None),
        ]
        for fields, text in rows:
            c = self.act(azione='parte', **fields)
            self.assertEqual(c.outcome['ok'], False, fields)
            if text:
                self.assertEqual(c.outcome, refused(text), fields)
        c = self.act(azione='togli_parte', entita='Plant', parte='valve')
        self.assertFalse(c.outcome['ok'])
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()

    def test_a_part_that_would_hold_its_container(self):
        # Tank holds Garden; Drain holds Box, which holds Bin.
        self.folder.write('Tank.csc', entity('Tank', parts=[('gdn', 'Garden')]))
        self.folder.write('Garden.csc', entity('Garden'))
        self.folder.write('Drain.csc', entity('Drain', parts=[('box', 'Box')]))
        self.folder.write('Box.csc', entity('Box', parts=[('bin', 'Bin')]))
        self.folder.write('Bin.csc', entity('Bin'))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            ('Garden', 'Tank', 'Garden is already inside Tank: putting Tank inside Garden would make the composition circular'),
            ('Bin', 'Drain', 'Bin is already inside Drain: putting Drain inside Bin would make the composition circular'),
            ('Box', 'Drain', 'Box is already inside Drain: putting Drain inside Box would make the composition circular'),
        ]
        for container, kind, text in rows:
            self.assertEqual(self.outcome(azione='parte', entita=container, parte='x', tipo=kind, scopo=''),
                             refused(text), (container, kind))
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        # Holding an entity that holds nothing of the container's closes no circle.
        c = self.act(azione='parte', entita='Garden', parte='drain', tipo='Drain', scopo='')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Garden.csc', 'annulla': 'part drain of Garden'})
        self.assertEqual(self.read('Garden.csc'), entity('Garden', parts=[('drain', 'Drain')]))
        self.finish()


if __name__ == '__main__':
    unittest.main()
