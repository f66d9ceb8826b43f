"""Pass-throughs and couplings through vorn-editor-headless with the real vorn: the lines each
action adds to or removes from the entities that fill the places, the tool runs, the outcome,
the undo and the refusals; a coupling with its two entities in two documents and in one."""
import unittest

from documenti import StructureTest, csc, entity, refused


class PassThrough(StructureTest):
    def test_handed_to_the_part_and_taken_back(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('pump', 'Pump')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(log=True)
        before = self.snapshot()
        # Added even though Plant itself does not show Flow.
        c = self.act(azione='passa', entita='Plant', csc='Flow', lato='OFFERS', parte='pump')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc', 'annulla': 'Flow (provided) assigned to pump'})
        self.assertEqual(self.read('Pump.csc'), entity('Pump', offers=['Flow']))
        self.assertEqual(self.read('Plant.csc'), before['Plant.csc'].decode())
        self.undone(before)
        self.assertTrue(self.outcome(azione='passa', entita='Plant', csc='Flow', lato='OFFERS', parte='pump')['ok'])
        added = self.snapshot()
        # The same line again is the edit's refusal.
        self.assertFalse(self.outcome(azione='passa', entita='Plant', csc='Flow', lato='OFFERS', parte='pump')['ok'])
        c = self.act(azione='scollega_passaggio', entita='Plant', csc='Flow', lato='OFFERS', parte='pump')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc',
                                     'annulla': 'disconnected Flow from pump'})
        self.assertEqual(self.read('Pump.csc'), entity('Pump'))
        self.assertEqual(self.read('Plant.csc'), before['Plant.csc'].decode())
        self.undone({'Pump.csc': added['Pump.csc']})
        self.finish()

    def test_refusals(self):
        self.folder.write('Plant.csc', entity('Plant', parts=[('g', 'Ghost')]))
        self.start(log=True)
        for azione in ('passa', 'scollega_passaggio'):
            rows = [
                (dict(entita='Plant', parte='zz'), 'I cannot find the part zz in Plant'),
                (dict(entita='Nobody', parte='g'), 'I cannot find the part g in Nobody'),
                (dict(entita='Plant', parte='g'), 'I cannot find the entity Ghost in the folder'),
            ]
            for fields, text in rows:
                self.assertEqual(self.outcome(azione=azione, csc='Flow', lato='USES', **fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.finish()


class Coupling(StructureTest):
    def couple(self, pump=[], tank=[], one=False):
        """Pump (offers) and Tank (uses) connected on Flow; `pump`/`tank` are their lines before."""
        p = entity('Pump', offers=[x for s, x in pump if s == 'O'], uses=[x for s, x in pump if s == 'U'])
        t = entity('Tank', offers=[x for s, x in tank if s == 'O'], uses=[x for s, x in tank if s == 'U'])
        if one:
            self.folder.write('Pair.csc', p + '\n' + t)
        else:
            self.folder.write('Pump.csc', p)
            self.folder.write('Tank.csc', t)
        # The model knows only the connectors of the folder.
        for name in {'Flow'} | {x for s, x in pump + tank}:
            self.folder.write(name + '.csc', csc(name))
        self.folder.write('Plant.csc', entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')]))
        self.start(log=True)
        return self.snapshot()

    def test_neither_has_its_line_two_documents(self):
        before = self.couple()
        c = self.act(azione='collega', entita='Tank', altra='Pump', csc='Flow', offre='Pump')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc, Tank.csc',
                                     'annulla': 'connected Tank and Pump on Flow'})
        self.assertEqual(self.read('Pump.csc'), entity('Pump', offers=['Flow']))
        self.assertEqual(self.read('Tank.csc'), entity('Tank', uses=['Flow']))
        self.undone(before)
        # And undone the other way: the coupling between the two parts of Plant.
        self.assertTrue(self.outcome(azione='collega', entita='Pump', altra='Tank', csc='Flow', offre='Pump')['ok'])
        coupled = self.snapshot()
        c = self.act(azione='scollega_accoppiamento', entita='Plant', csc='Flow', offre='a', usa='b')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc, Tank.csc',
                                     'annulla': 'disconnected Flow between a and b'})
        self.assertEqual(self.documents(), {**self.documents(coupled), 'Pump.csc': before['Pump.csc'],
                                            'Tank.csc': before['Tank.csc']})
        self.undone({k: coupled[k] for k in ('Pump.csc', 'Tank.csc')})
        self.finish()

    def test_neither_has_its_line_one_document(self):
        before = self.couple(one=True)
        c = self.act(azione='collega', entita='Pump', altra='Tank', csc='Flow', offre='Pump')
        self.assertEqual(c.outcome['testo'], 'Files written: Pair.csc')
        self.assertEqual(self.read('Pair.csc'), entity('Pump', offers=['Flow']) + '\n' + entity('Tank', uses=['Flow']))
        self.undone(before)
        self.assertTrue(self.outcome(azione='collega', entita='Pump', altra='Tank', csc='Flow', offre='Pump')['ok'])
        coupled = self.snapshot()
        c = self.act(azione='scollega_accoppiamento', entita='Plant', csc='Flow', offre='a', usa='b')
        self.assertEqual(c.outcome['testo'], 'Files written: Pair.csc')
        self.assertEqual(self.read('Pair.csc'), before['Pair.csc'].decode())
        self.undone({'Pair.csc': coupled['Pair.csc']})
        self.finish()

    def test_one_side_already_there_writes_the_other_alone(self):
        self.couple(pump=[('O', 'Flow')], tank=[('U', 'Other')])
        c = self.act(azione='collega', entita='Pump', altra='Tank', csc='Flow', offre='Pump')
        self.assertEqual(c.outcome['testo'], 'Files written: Tank.csc')
        self.assertEqual(self.read('Tank.csc'), entity('Tank', uses=['Other', 'Flow']))
        c = self.act(azione='collega', entita='Pump', altra='Tank', csc='Other', offre='Pump')
        self.assertEqual(c.outcome['testo'], 'Files written: Pump.csc')
        # One rescan per action, none between: each wrote once.
        self.assertEqual(self.saved(), ['Tank.csc', 'Pump.csc'])
        self.finish()

    def test_new_connector_is_made_first(self):
        self.couple()
        c = self.act(azione='collega', entita='Pump', altra='Tank', csc='Water', offre='Tank')
        self.assertEqual(c.outcome['testo'], 'Files written: Water.csc, Tank.csc, Pump.csc')
        self.assertEqual(self.writes()[0], ['new', 'Water'])
        self.assertEqual(self.read('Tank.csc'), entity('Tank', offers=['Water']))
        self.assertEqual(self.read('Pump.csc'), entity('Pump', uses=['Water']))
        self.finish()

    def test_refusals_run_no_tool(self):
        self.couple(pump=[('O', 'Flow'), ('U', 'Mixed')], tank=[('U', 'Flow'), ('O', 'Mixed'), ('U', 'Drain')])
        rows = [
            (dict(entita='Pump', altra='Pump', csc='Flow', offre='Pump'), 'choose two different entities'),
            (dict(entita='Pump', altra='Nobody', csc='Flow', offre='Nobody'), 'I cannot find the entity Nobody in the folder'),
            (dict(entita='Pump', altra='Nobody', csc='Flow', offre='Pump'), 'I cannot find the entity Nobody in the folder'),
            (dict(entita='Pump', altra='Tank', csc='Flow', offre='Pump'),
             'Pump and Tank are already connected on Flow: nothing is written'),
            # Tank provides Mixed and Pump uses it: the user's side is told first.
            (dict(entita='Pump', altra='Tank', csc='Mixed', offre='Pump'),
             'Tank already provides Mixed: two entities that provide it cannot be connected, one of them must use it'),
            (dict(entita='Pump', altra='Tank', csc='Drain', offre='Tank'),
             'Tank already uses Drain: two entities that use it cannot be connected, one of them must provide it'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(azione='collega', **fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.finish()

    def test_uncoupling_same_place_and_a_failing_second_removal(self):
        self.couple(pump=[('O', 'Flow'), ('U', 'Flow')], tank=[('O', 'Flow')])
        before = self.snapshot()
        # The same place on both sides: both lines go from the one entity.
        c = self.act(azione='scollega_accoppiamento', entita='Plant', csc='Flow', offre='a', usa='a')
        self.assertEqual(c.outcome['testo'], 'Files written: Pump.csc')
        self.assertEqual(self.read('Pump.csc'), entity('Pump'))
        self.undone(before)
        # Tank has no USES line: refused before the first removal, nothing written.
        now = self.snapshot()
        c = self.act(azione='scollega_accoppiamento', entita='Plant', csc='Flow', offre='a', usa='b')
        self.assertEqual(c.outcome, refused('Tank does not use Flow'))
        self.assertEqual(self.snapshot(), now)
        self.assertEqual(self.outcome(azione='scollega_accoppiamento', entita='Plant', csc='Flow', offre='a', usa='zz'),
                         refused('the two parts must be parts of Plant'))
        self.finish()


if __name__ == '__main__':
    unittest.main()
