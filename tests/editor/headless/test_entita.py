"""Creating and removing entities and CSCs through vorn-editor-headless with the real vorn: the
tool runs each action makes, the outcome drawn after it, its undo, and the refusals: a file
changed behind the editor's back, approved lines, a failing step put back."""
import os
import unittest

from documenti import copies_stay, csc, entity
from ospite import ActionTest, entity_document, message


def failing_saves(folder, file):
    """Wrapper code: every save of `file` fails without a word, and the second save of Left.csc
    (the first putting it back) fails saying "not now"."""
    count = os.path.join(folder.scratch, 'left-saves')
    return (f"if args[2:4] == ['save', {file!r}]:\n"
            f"    sys.exit(1)\n"
            f"if args[2:4] == ['save', 'Left.csc']:\n"
            f"    n = len(open({count!r}).read()) if os.path.exists({count!r}) else 0\n"
            f"    open({count!r}, 'a').write('x')\n"
            f"    if n == 1:\n"
            f"        print('not now', file=sys.stderr)\n"
            f"        sys.exit(1)")


class NewEntity(ActionTest):
    def test_created_selected_and_not_undone(self):
        self.folder.write('Tank.csc', entity_document('Tank'))
        self.start(log=True)
        c = self.act(azione='nuova_entita', nome='Pump', scopo='Moves the water')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc', 'annulla': 'new entity Pump'})
        self.assertEqual(c.select, 'Pump')
        self.assertIn('Pump', [e['nome'] for e in c.model['entita']])
        self.assertEqual(self.read('Pump.csc'), 'ENTITY Pump VERSION 0.1\n  PURPOSE "Moves the water"\nEND\n')
        self.assertEqual(self.writes(), [['save', 'Pump.csc', '--expect', 'nuovo']])
        # A created file is never deleted: the undo says so, every time, and keeps its label.
        for _ in range(2):
            c = self.act(azione='annulla')
            self.assertEqual(c.outcome, {
                'ok': False, 'annulla': 'new entity Pump',
                'testo': 'the last action only created Pump.csc, and a .csc file is not deleted: delete it yourself'})
            self.assertEqual(c.select, '')
        self.assertTrue(self.exists('Pump.csc'))
        self.assertEqual(len(self.writes()), 1)
        self.finish()

    def test_refusals_write_nothing(self):
        self.folder.write('Tank.csc', entity_document('Tank'))
        self.folder.write('Flow.csc', csc('Flow'))
        self.folder.write('Spare.csc', 'not a document at all')
        self.start(log=True)
        rows = [
            ('Tank', 'x', 'the name “Tank” is already used in the folder'),
            ('Flow', 'x', 'the name “Flow” is already used in the folder'),
            ('Spare', 'x', 'the name “Spare” is already used in the folder'),
            ('COM7', 'x', 'the name “COM7” cannot be used: Windows reserves it (reserved names: CON, PRN, AUX, '
                          'NUL, COM1-9, LPT1-9). Choose another name'),
            ('Pump', '', 'the purpose must be a sentence on one line, without quotation marks'),
            ('Pump', 'a "quoted" word', 'the purpose must be a sentence on one line, without quotation marks'),
        ]
        for name, purpose, text in rows:
            c = self.act(azione='nuova_entita', nome=name, scopo=purpose)
            self.assertEqual(c.outcome, {'ok': False, 'testo': text, 'annulla': ''}, name)
            self.assertEqual(c.select, '')
        self.assertEqual(self.writes(), [])
        self.finish()

    def test_byte_limits_count_accented_letters_twice(self):
        self.start()
        self.h.send(message(azione='nuova_entita', nome='Caffe', scopo='è' * 101))  # 202 bytes
        self.h.empty()
        c = self.act(azione='nuova_entita', nome='Caffe', scopo='è' * 100)  # 200 bytes
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertIn('"' + 'è' * 100 + '"', self.read('Caffe.csc'))
        self.finish()


class NewCsc(ActionTest):
    def test_from_the_template_without_a_purpose(self):
        self.start(log=True)
        c = self.act(azione='csc_nuova', nome='Flow')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Flow.csc', 'annulla': 'connector Flow created'})
        self.assertEqual(self.writes(), [['new', 'Flow']])
        self.assertIn('Flow', [e['nome'] for e in c.model['csc']])
        # Blanks alone are no purpose.
        c = self.act(azione='csc_nuova', nome='Other', scopo=' \t ')
        self.assertEqual(c.outcome['testo'], 'Files written: Other.csc')
        self.assertEqual(self.writes()[1:], [['new', 'Other']])
        self.finish()

    def test_with_a_purpose_and_its_undo(self):
        self.start(log=True)
        c = self.act(azione='csc_nuova', nome='Flow', scopo='  Water moving between tanks ')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Flow.csc',
                                     'annulla': 'connector Flow created'})
        text = self.read('Flow.csc')
        self.assertIn('PURPOSE "Water moving between tanks"', text)
        runs = self.writes()
        self.assertEqual(runs[0], ['new', 'Flow'])
        self.assertEqual(runs[1][:3], ['save', 'Flow.csc', '--expect'])
        # The undo puts the template back and leaves the file.
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': True, 'annulla': '',
                                     'testo': 'Files written: Flow.csc; the file Flow.csc stays: a .csc file is not deleted'})
        self.assertTrue(self.exists('Flow.csc'))
        self.assertNotIn('Water moving between tanks', self.read('Flow.csc'))
        self.assertEqual(self.act(azione='annulla').outcome,
                         {'ok': False, 'testo': 'there is nothing to undo', 'annulla': ''})
        self.finish()

    def test_existing_csc_and_refusals(self):
        self.folder.write('Flow.csc', csc('Flow'))
        self.folder.write('Tank.csc', entity_document('Tank'))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            ({'nome': 'Flow', 'scopo': 'A new purpose'}, True, 'Done.'),
            ({'nome': 'Tank'}, False, 'Tank.csc already exists and does not contain the CSC Tank'),
            ({'nome': 'LPT1'}, False, 'the name “LPT1” cannot be used: Windows reserves it (reserved names: CON, PRN, '
                                      'AUX, NUL, COM1-9, LPT1-9). Choose another name'),
            ({'nome': 'Pipe', 'scopo': 'a "quoted" word'}, False,
             'the purpose must be a sentence on one line, without quotation marks, at most 200 characters'),
            ({'nome': 'Pipe', 'scopo': 'a' * 201}, False,
             'the purpose must be a sentence on one line, without quotation marks, at most 200 characters'),
        ]
        for fields, ok, text in rows:
            self.assertEqual(self.outcome(azione='csc_nuova', **fields), {'ok': ok, 'testo': text, 'annulla': ''}, fields)
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()


class RemoveEntity(ActionTest):
    def test_alone(self):
        self.folder.write('Tank.csc', entity('Tank', parts=[('inner', 'Tank')]))
        self.folder.write('Pump.csc', entity('Pump'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'removed the file Tank.csc; the connectors stay',
                                     'annulla': 'removed the entity Tank'})
        self.assertFalse(self.exists('Tank.csc'))
        self.assertEqual(self.writes()[0][:4], ['save', 'Tank.csc', '--remove', '--expect'])
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Tank.csc', 'annulla': ''})
        self.assertEqual(self.writes()[1], ['save', 'Tank.csc', '--undo', '--expect', 'nuovo'])
        self.assertEqual(self.snapshot(), before)
        self.finish()

    def test_places_in_two_files_and_two_entities_of_one_file(self):
        f = self.folder
        f.write('Tank.csc', entity('Tank'))
        f.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank'), ('pump', 'Pump')]))
        f.write('Pump.csc', entity('Pump'))
        f.write('Pair.csc', entity('Left', parts=[('a', 'Tank')]) + '\n' +
                entity('Right', parts=[('b', 'Tank'), ('c', 'Tank')]))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertTrue(c.outcome['ok'], c.outcome)
        written = sorted(r[1] for r in self.writes() if '--remove' not in r)
        self.assertEqual(written, ['Pair.csc', 'Pair.csc', 'Plant.csc'])
        # Each file named once, in the order of its first write.
        self.assertEqual(c.outcome['testo'], 'Files written: ' + ', '.join(
            dict.fromkeys(r[1] for r in self.writes() if '--remove' not in r)) +
            '; removed the file Tank.csc; the places are removed, the connectors stay')
        self.assertNotIn('Tank', self.read('Pair.csc'))
        self.assertNotIn('COMPOSED OF', self.read('Pair.csc'))
        self.assertNotIn('Tank', self.read('Plant.csc'))
        self.assertIn('pump : Pump', self.read('Plant.csc'))
        # One file written twice by one action is put back whole.
        c = self.act(azione='annulla')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(c.outcome['annulla'], '')
        self.assertEqual({k: v for k, v in self.snapshot().items() if not k.endswith('.prima')}, before)
        self.finish()

    def test_undo_refused_after_a_change_by_hand(self):
        f = self.folder
        f.write('Tank.csc', entity('Tank'))
        f.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank')]))
        self.start()
        self.assertTrue(self.outcome(azione='togli_entita', entita='Tank')['ok'])
        f.write('Plant.csc', '-- changed by hand\n', mode='a')
        after = self.snapshot()
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': 'removed the entity Tank', 'testo':
                                     'Plant.csc was modified by another program after the last action: I am not undoing it'})
        self.assertEqual(self.snapshot(), after)
        self.finish()

    def test_refusals_on_contract_and_shape(self):
        f = self.folder
        f.write('Tank.csc', entity('Tank'))
        f.write('Sealed.csc', entity('Sealed', approved=True))
        f.write('Holder.csc', entity('Holder', parts=[('t', 'Tank')], approved=True))
        f.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank')]))
        f.write('Two.csc', entity('One') + '\n' + csc('Pipe'))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            ('Sealed', 'Sealed has approved lines: it cannot be removed'),
            ('Tank', 'Holder has approved lines: the place t cannot be removed, so I am not removing Tank'),
            ('One', 'Two.csc contains something else too: I am not removing it'),
            ('Ghost', 'I cannot find the entity Ghost in the folder'),
        ]
        for name, text in rows:
            self.assertEqual(self.outcome(azione='togli_entita', entita=name), {'ok': False, 'testo': text, 'annulla': ''})
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()

    def test_a_file_changed_behind_the_editor_is_not_written(self):
        f = self.folder
        f.write('Tank.csc', entity('Tank'))
        f.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank')]))
        # Between the editor's reading and the tool's writing, another program changes Plant.csc.
        hook = ("if args[2:4] == ['save', 'Plant.csc'] and '--remove' not in args:\n"
                "    open('Plant.csc', 'a').write('-- touched\\n')")
        self.start(hook=hook)
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': '', 'testo':
                                     'vorn save: Plant.csc was modified by another program after you read it: '
                                     'I am writing nothing; reload'})
        self.assertTrue(self.exists('Tank.csc'))
        self.assertIn('tank : Tank', self.read('Plant.csc'))
        self.finish()

    def test_a_failing_step_puts_back_the_files_already_written(self):
        f = self.folder
        f.write('Tank.csc', entity('Tank'))
        f.write('Left.csc', entity('Left', parts=[('a', 'Tank')]))
        f.write('Right.csc', entity('Right', parts=[('b', 'Tank')]))
        hook = ("if args[2:4] == ['save', 'Right.csc']:\n"
                "    print('vorn save: Right.csc: refused here', file=sys.stderr)\n"
                "    sys.exit(1)")
        self.start(hook=hook)
        before = self.snapshot()
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': '', 'testo':
                                     'vorn save: Right.csc: refused here. I put back as they were the files this action had already written: Left.csc. ' +
                                     copies_stay('Left.csc.prima')})
        self.assertEqual({k: v for k, v in self.snapshot().items() if not k.endswith('.prima')}, before)
        self.finish()

    def test_a_step_killed_without_a_word_says_so(self):
        f = self.folder
        f.write('Tank.csc', entity('Tank'))
        f.write('Left.csc', entity('Left', parts=[('a', 'Tank')]))
        f.write('Right.csc', entity('Right', parts=[('b', 'Tank')]))
        self.start(hook="if args[2:4] == ['save', 'Right.csc']: os.kill(os.getpid(), 9)")
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': '', 'testo':
                                     'vorn ended without a message (signal 9). I put back as they were the files this action had already written: Left.csc. ' +
                                     copies_stay('Left.csc.prima')})
        self.finish()

    def test_a_failed_rollback_stays_undoable(self):
        # Right.csc fails without a word; so does the first putting back of Left.csc.
        original = self.three_files(failing_saves(self.folder, 'Right.csc'))['Left.csc'].decode()
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': 'removed the entity Tank',
                                     'testo': 'vorn (code 1). I could not put back as it was Left.csc, which this '
                                              'action had already written: not now. ' + copies_stay('Left.csc.prima')})
        self.assertNotEqual(self.read('Left.csc'), original)
        # The change left behind is what the undo now puts back.
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Left.csc', 'annulla': ''})
        self.assertEqual(self.read('Left.csc'), original)
        self.finish()

    def three_files(self, hook):
        """Tank held by Left and Right, and a window whose tool runs `hook` first."""
        self.folder.write('Tank.csc', entity('Tank'))
        self.folder.write('Left.csc', entity('Left', parts=[('a', 'Tank')]))
        self.folder.write('Right.csc', entity('Right', parts=[('b', 'Tank')]))
        self.start(hook=hook)
        return self.snapshot()

    def test_a_failure_after_a_write_never_says_writing_nothing(self):
        # Every outcome after a failure names what was put back and what was not, and says that
        # nothing is written only when nothing was: the refusing run's own words lose it when
        # files were written before it. `changed` (a file of the scratch folder) arms the hook,
        # which changes the file another program's way just before the run it names.
        changed = os.path.join(self.folder.scratch, 'changed')
        hook = (f"if os.path.exists({changed!r}) and args[2:4] == ['save', open({changed!r}).read()]:\n"
                f"    os.remove({changed!r})\n"
                f"    open(args[3], 'a').write('-- touched\\n')\n")
        rows = [
            # The action's second write is refused: the first is put back.
            ('the action', 'Right.csc', dict(azione='togli_entita', entita='Tank'),
             'vorn save: Right.csc was modified by another program after you read it; reload. '
             'I put back as they were the files this action had already written: Left.csc. ' +
             copies_stay('Left.csc.prima')),
            # Its undo puts back two files, then one is refused.
            ('its undo', 'Left.csc', dict(azione='annulla'),
             'I put back Tank.csc, Right.csc, but not Left.csc: vorn save: Left.csc was modified by another '
             'program after you read it; reload'),
        ]
        before = self.three_files(hook)
        for name, file, action, said in rows:
            with self.subTest(name):
                if name == 'its undo':
                    self.assertTrue(self.outcome(azione='togli_entita', entita='Tank')['ok'])
                with open(changed, 'w') as f:
                    f.write(file)
                c = self.act(**action)
                self.assertEqual((c.outcome['ok'], c.outcome['testo']), (False, said))
                self.assertNotIn('writing nothing', c.outcome['testo'])
                # The touched file stays as the other program left it, which then takes it back: the
                # window looks at the folder again (a comment alone changes nothing it draws).
                self.assertTrue(self.read(file).endswith('-- touched\n'))
                self.h.refocus(lambda: self.folder.write(file, before[file].decode()))
                self.assertIn(self.h.call().name, ('vornControllato', 'vornDisegna'))
        self.finish()

    def test_a_rollback_that_stops_part_way_names_both(self):
        # The removal of Tank.csc fails after Left.csc and Right.csc are written; Right.csc is put
        # back, the putting back of Left.csc fails.
        before = self.three_files(failing_saves(self.folder, 'Tank.csc'))
        c = self.act(azione='togli_entita', entita='Tank')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': 'removed the entity Tank', 'testo':
                                     'vorn (code 1). I put back as they were Right.csc; I could not put back as it '
                                     'was Left.csc, which this action had already written: not now. ' +
                                     copies_stay('Left.csc.prima', 'Right.csc.prima')})
        self.assertEqual(self.read('Right.csc'), before['Right.csc'].decode())
        self.assertNotEqual(self.read('Left.csc'), before['Left.csc'].decode())
        self.finish()


class RemoveCsc(ActionTest):
    def test_removed_and_undone(self):
        self.folder.write('Flow.csc', csc('Flow'))
        self.folder.write('Pump.csc', entity('Pump'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='togli_csc', nome='Flow')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'removed the file Flow.csc; no entity used it',
                                     'annulla': 'removed the connector Flow'})
        self.assertEqual([e['nome'] for e in c.model['csc']], [])
        self.assertEqual(self.act(azione='annulla').outcome, {'ok': True, 'testo': 'Files written: Flow.csc', 'annulla': ''})
        self.assertEqual(self.snapshot(), before)
        self.finish()

    def test_undo_refused_when_the_file_came_back(self):
        self.folder.write('Flow.csc', csc('Flow'))
        self.start()
        self.assertTrue(self.outcome(azione='togli_csc', nome='Flow')['ok'])
        self.folder.write('Flow.csc', csc('Flow'))
        self.assertEqual(self.outcome(azione='annulla'), {
            'ok': False, 'annulla': 'removed the connector Flow',
            'testo': 'Flow.csc was recreated by another program after the last action: I am not undoing it'})
        self.finish()

    def test_refusals(self):
        f = self.folder
        f.write('Flow.csc', csc('Flow'))
        f.write('Pump.csc', entity('Pump', offers=['Flow'], uses=['Flow']))
        f.write('Tank.csc', entity('Tank', uses=['Flow']))
        f.write('Sealed.csc', csc('Sealed', approved=True))
        f.write('Two.csc', csc('Pipe') + '\n' + entity('One'))
        self.start(log=True)
        rows = [
            ('Flow', 'Flow is used by Pump, Tank: disconnect it first'),
            ('Sealed', 'Sealed has approved lines: it cannot be removed'),
            ('Pipe', 'Two.csc contains something else too: I am not removing it'),
            ('Ghost', 'I cannot find the connector Ghost in the folder'),
        ]
        for name, text in rows:
            self.assertEqual(self.outcome(azione='togli_csc', nome=name), {'ok': False, 'testo': text, 'annulla': ''})
        self.assertEqual(self.writes(), [])
        self.finish()


if __name__ == '__main__':
    unittest.main()
