"""Nesting and moving entities through vorn-editor-headless with the real vorn: the containers'
place lines each action writes, what the page selects and opens after it, the undo, the checks
before a place is added, and a move that fails half-way put back."""
import unittest

from documenti import StructureTest, copies_stay, entity, refused


class PutInside(StructureTest):
    def test_put_inside_twice_and_undone(self):
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Plant.csc', entity('Plant'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='metti_dentro', entita='Tank', dentro='Plant', posto='tank')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Plant.csc', 'dentro': True,
                                     'annulla': 'put Tank inside Plant, as the place tank'})
        self.assertEqual(c.select, 'Plant')
        self.assertEqual(self.read('Plant.csc'), entity('Plant', parts=[('tank', 'Tank')]))
        self.assertEqual(self.read('Tank.csc'), entity('Tank'))
        # A second place for the same entity is allowed.
        self.assertTrue(self.outcome(azione='metti_dentro', entita='Tank', dentro='Plant', posto='spare')['ok'])
        self.assertEqual(self.read('Plant.csc'), entity('Plant', parts=[('tank', 'Tank'), ('spare', 'Tank')]))
        self.undone({'Plant.csc': entity('Plant', parts=[('tank', 'Tank')]).encode()})
        self.assertEqual(self.saved(), ['Plant.csc', 'Plant.csc', 'Plant.csc'])
        self.assertEqual(self.read('Tank.csc'), before['Tank.csc'].decode())
        self.finish()

    def test_checks_in_order(self):
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Pipe.csc', entity('Pipe'))
        self.folder.write('Plant.csc', entity('Plant', parts=[('loop', 'Loop'), ('pipe', 'Pipe')]))
        self.folder.write('Loop.csc', entity('Loop', parts=[('tank', 'Tank')]))
        self.start(log=True)
        rows = [
            (dict(entita='Nobody', dentro='Plant', posto='END'), 'I cannot find the entity Nobody in the folder'),
            (dict(entita='Tank', dentro='Nobody', posto='END'), '“END” is a keyword of the language'),
            (dict(entita='Tank', dentro='Nobody', posto='Record'), '“Record” is a keyword of the language'),
            (dict(entita='Tank', dentro='Nobody', posto='end'), 'I cannot find the entity Nobody in the folder'),
            (dict(entita='Tank', dentro='Tank', posto='x'), 'Tank cannot be put inside itself'),
            # Tank is inside Plant two levels down.
            (dict(entita='Plant', dentro='Tank', posto='x'),
             'Tank is already inside Plant: putting Plant inside Tank would make the composition circular'),
            (dict(entita='Tank', dentro='Plant', posto='pipe'), 'Plant already has a place called pipe'),
        ]
        for fields, text in rows:
            c = self.act(azione='metti_dentro', **fields)
            self.assertEqual(c.outcome, refused(text), fields)
            self.assertEqual(c.select, '')
        self.assertEqual(self.writes(), [])
        self.finish()


class Move(StructureTest):
    def test_between_two_documents_with_its_multiplicity(self):
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Old.csc', entity('Old', parts=[('pump', 'Pump', '1 .. 3'), ('keep', 'Pump')]))
        self.folder.write('New.csc', entity('New'))
        self.start(log=True)
        c = self.act(azione='sposta', da='Old', posto='pump', a='New', nuovo='pumps')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: New.csc, Old.csc', 'dentro': True,
                                     'annulla': 'moved the place pump from Old to New'})
        self.assertEqual(c.select, 'New')
        self.assertEqual(self.read('New.csc'), entity('New', parts=[('pumps', 'Pump', '1 .. 3')]))
        self.assertEqual(self.read('Old.csc'), entity('Old', parts=[('keep', 'Pump')]))
        # A place without a multiplicity gets none.
        self.assertTrue(self.outcome(azione='sposta', da='Old', posto='keep', a='New', nuovo='keep')['ok'])
        self.assertIn('    keep : Pump\n', self.read('New.csc'))
        self.assertNotIn('COMPOSED OF', self.read('Old.csc'))
        self.undone({'Old.csc': entity('Old', parts=[('keep', 'Pump')]).encode(),
                     'New.csc': entity('New', parts=[('pumps', 'Pump', '1 .. 3')]).encode()})
        self.finish()

    def test_within_one_document_and_undone(self):
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Pair.csc', entity('Old', parts=[('pump', 'Pump')]) + '\n' + entity('New'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='sposta', da='Old', posto='pump', a='New', nuovo='pump')
        self.assertEqual(c.outcome['testo'], 'Files written: Pair.csc')
        self.assertEqual(self.read('Pair.csc'), entity('Old') + '\n' + entity('New', parts=[('pump', 'Pump')]))
        self.undone(before)
        self.finish()

    def test_a_failing_removal_puts_the_destination_back(self):
        # The source's place line carries a comment: the edit leaves it to the person.
        old = entity('Old', parts=[('pump', 'Pump')]).replace('pump : Pump', 'pump : Pump -- the first one')
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Old.csc', old)
        self.folder.write('New.csc', entity('New'))
        self.folder.write('Tank.csc', entity('Tank'))
        self.start(log=True)
        self.assertTrue(self.outcome(azione='metti_dentro', entita='Tank', dentro='New', posto='tank')['ok'])
        before = self.snapshot()
        c = self.act(azione='sposta', da='Old', posto='pump', a='New', nuovo='pump')
        self.assertEqual(c.outcome['testo'], 'the line 4 of Old is written in a way that I cannot remove here: '
                         'change it in the text box. I put back as they were the files this action had already written: New.csc. ' +
                         copies_stay('New.csc.prima'))
        self.assertEqual(c.outcome['casella'], {'tipo': 'entita', 'nome': 'Old', 'da': 4, 'a': 4})
        # The earlier action stays the one to undo.
        self.assertEqual(c.outcome['annulla'], 'put Tank inside New, as the place tank')
        self.assertEqual(self.documents(), self.documents(before))
        self.undone({'New.csc': entity('New').encode()})
        self.finish()

    def test_a_failing_save_of_the_source_puts_the_destination_back(self):
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Old.csc', entity('Old', parts=[('pump', 'Pump')]))
        self.folder.write('New.csc', entity('New'))
        hook = ("if args[2:4] == ['save', 'Old.csc']:\n"
                "    sys.stderr.write('disk full\\n'); sys.exit(1)")
        self.start(log=True, hook=hook)
        before = self.snapshot()
        c = self.act(azione='sposta', da='Old', posto='pump', a='New', nuovo='pump')
        self.assertEqual(c.outcome, refused('disk full. I put back as they were the files this action had already written: New.csc. ' +
                                            copies_stay('New.csc.prima')))
        self.assertEqual(self.documents(), self.documents(before))
        self.assertEqual([r[1] for r in self.writes()], ['New.csc', 'Old.csc', 'New.csc'])
        self.finish()

    def test_a_place_named_as_the_tool_took_it(self):
        long = 'è' * 100
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Old.csc', entity('Old', parts=[('città', 'Pump'), (long, 'Pump'), ('_l', 'Pump')]))
        self.folder.write('New.csc', entity('New', parts=[('_l', 'Pump')]))
        self.start(log=True)
        invalid = ('the name “{}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), '
                   'start with a letter, at most 64 characters')
        # (the place, its name in New, the refusal or None): its name kept takes the tool's rule, a
        # name the form makes the form's; either has to be free in New.
        rows = [
            ('città', 'città2', invalid.format('città2')),
            ('città', 'Città', invalid.format('Città')),
            ('_l', '_l', 'New already has a place called _l'),
            ('città', 'città', None),
            (long, long, None),
        ]
        for place, name, refusal in rows:
            before = self.snapshot()
            c = self.act(azione='sposta', da='Old', posto=place, a='New', nuovo=name)
            if refusal:
                self.assertEqual([c.outcome['ok'], c.outcome['testo']], [False, refusal], name)
                self.assertEqual(self.snapshot(), before, name)
            else:
                self.assertEqual(c.outcome['testo'], 'Files written: New.csc, Old.csc', name)
        self.assertEqual(self.read('New.csc'), entity('New', parts=[('_l', 'Pump'), ('città', 'Pump'), (long, 'Pump')]))
        self.assertEqual(self.read('Old.csc'), entity('Old', parts=[('_l', 'Pump')]))
        self.finish()

    def test_refusals(self):
        self.folder.write('Pump.csc', entity('Pump'))
        self.folder.write('Old.csc', entity('Old', parts=[('pump', 'Pump')]))
        self.folder.write('Sealed.csc', entity('Sealed', parts=[('pump', 'Pump')], approved=True))
        self.folder.write('New.csc', entity('New', parts=[('taken', 'Pump')]))
        self.start(log=True)
        rows = [
            (dict(da='Nobody', posto='pump', a='New', nuovo='p'), 'I cannot find the place pump in Nobody'),
            (dict(da='Old', posto='zz', a='New', nuovo='p'), 'I cannot find the place zz in Old'),
            (dict(da='Old', posto='pump', a='Old', nuovo='p'), 'pump is already in Old'),
            (dict(da='Sealed', posto='pump', a='New', nuovo='p'), 'Sealed has approved lines: the place pump cannot be removed'),
            (dict(da='Old', posto='pump', a='Pump', nuovo='p'), 'Pump cannot be put inside itself'),
            (dict(da='Old', posto='pump', a='New', nuovo='taken'), 'New already has a place called taken'),
            (dict(da='Old', posto='pump', a='New', nuovo='STATUS'), '“STATUS” is a keyword of the language'),
            (dict(da='Old', posto='pump', a='Nobody', nuovo='p'), 'I cannot find the entity Nobody in the folder'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(azione='sposta', **fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.finish()


class TakeOut(StructureTest):
    def test_taken_out_selected_and_undone(self):
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank'), ('ghost', 'Ghost')]))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='porta_fuori', entita='Plant', parte='tank')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Plant.csc',
                                     'annulla': 'moved the place tank out of Plant'})
        self.assertEqual(c.select, 'Tank')
        self.assertEqual(self.read('Plant.csc'), entity('Plant', parts=[('ghost', 'Ghost')]))
        self.undone(before)
        rows = [(dict(entita='Nobody', parte='tank'), 'I cannot find the place tank in Nobody'),
                (dict(entita='Plant', parte='zz'), 'I cannot find the place zz in Plant')]
        for fields, text in rows:
            c = self.act(azione='porta_fuori', **fields)
            self.assertEqual(c.outcome, refused(text), fields)
            self.assertEqual(c.select, '')
        self.assertEqual(self.saved(), ['Plant.csc', 'Plant.csc'])
        self.finish()

    def test_a_place_whose_entity_is_missing(self):
        # Ghost has no document in the folder: the report does not cite the place as a part,
        # it lists it among what it could not check. It comes out all the same, selects
        # nothing, and the undo puts it back; removing the part from the bar does the same.
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank'), ('ghost', 'Ghost')]))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='porta_fuori', entita='Plant', parte='ghost')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Plant.csc',
                                     'annulla': 'moved the place ghost out of Plant'})
        self.assertEqual(c.select, '')
        self.assertEqual(self.read('Plant.csc'), entity('Plant', parts=[('tank', 'Tank')]))
        self.undone(before)
        c = self.act(azione='togli_parte', entita='Plant', parte='ghost')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(self.read('Plant.csc'), entity('Plant', parts=[('tank', 'Tank')]))
        # The last place goes with the section line, the missing one included.
        self.assertTrue(self.outcome(azione='togli_parte', entita='Plant', parte='tank')['ok'])
        self.assertEqual(self.read('Plant.csc'), entity('Plant'))
        self.undone({'Plant.csc': entity('Plant', parts=[('tank', 'Tank')]).encode()})
        self.elsewhere(lambda: self.folder.write('Plant.csc', entity('Plant', parts=[('ghost', 'Ghost')])))
        self.assertTrue(self.outcome(azione='porta_fuori', entita='Plant', parte='ghost')['ok'])
        self.assertEqual(self.read('Plant.csc'), entity('Plant'))
        self.finish()


if __name__ == '__main__':
    unittest.main()
