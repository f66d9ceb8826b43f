"""Profiles and the blocks that follow a CSC, through vorn-editor-headless with the real vorn: the
profile's own document created and removed, concrete forms and a verification plan appended to
the CSC's file, the undo of each, and the refusals."""
import unittest

from documenti import StructureTest, csc, entity, refused

PROFILE = 'PROFILE {name} VERSION 1\n  {status}\n  PURPOSE "Units of water"\nEND\n'


def profile(name, approved=False):
    return PROFILE.format(name=name, status='STATUS RATIFIED BY D-2' if approved else 'STATUS HYPOTHESIS')


def importing(name, profile_name):
    return f'CSC {name} VERSION 1\n  IMPORT PROFILE {profile_name} VERSION 1\n  STATUS HYPOTHESIS\nEND\n'


class Profiles(StructureTest):
    def test_created_exactly_and_not_undone(self):
        self.folder.write('Pair.csc', entity('Pump'))
        self.start(log=True)
        c = self.act(azione='profilo_crea', nome='Pump', scopo=' \tUnits of water\n')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc', 'annulla': 'profile Pump created'})
        self.assertEqual(self.read('Pump.csc'),
                         'PROFILE Pump VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE "Units of water"\nEND\n')
        self.assertEqual(self.writes(), [['save', 'Pump.csc', '--expect', 'nuovo']])
        self.assertEqual(self.outcome(azione='annulla')['testo'],
                         'the last action only created Pump.csc, and a .csc file is not deleted: delete it yourself')
        self.finish()

    def test_creation_refused(self):
        self.folder.write('Flow.csc', csc('Flow'))
        self.folder.write('Other.csc', profile('Units'))
        self.start(log=True)
        form = 'the purpose must be a sentence on one line, without quotation marks'
        rows = [
            (dict(nome='END', scopo='x'), 'the name “END” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), '
                                          'start with a letter, at most 64 characters, and do not use a word of the language'),
            (dict(nome='Water', scopo='   '), form),
            (dict(nome='Water', scopo='a "quoted" word'), form),
            (dict(nome='Water', scopo='a\ttab'), form),
            (dict(nome='Units', scopo='x'), 'there is already a profile Units in the folder'),
            (dict(nome='Flow', scopo='x'), 'the file Flow.csc already exists'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(azione='profilo_crea', **fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        self.finish()

    def test_removed_and_put_back(self):
        self.folder.write('Units.csc', profile('Units'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='profilo_togli', nome='Units')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'removed the file Units.csc',
                                     'annulla': 'removed the profile Units'})
        self.assertFalse(self.exists('Units.csc'))
        self.undone(before)
        self.assertEqual(self.writes()[-1], ['save', 'Units.csc', '--undo', '--expect', 'nuovo'])
        self.finish()

    def test_removal_refused(self):
        self.folder.write('Used.csc', profile('Used', approved=True))
        self.folder.write('User.csc', importing('User', 'Used'))
        self.folder.write('Mixed.csc', profile('Mixed') + '\n' + csc('Flow'))
        self.folder.write('Sealed.csc', profile('Sealed', approved=True))
        self.folder.write('Ahead.csc', csc('Pipe') + '\n' + profile('Ahead', approved=True))
        self.start(log=True)
        rows = [
            ('Used', 'the profile Used is imported by CSC User: it cannot be removed'),
            ('Mixed', 'Mixed.csc contains something else besides the profile: I am not removing it'),
            ('Sealed', 'the profile Sealed is approved: it cannot be removed'),
            ('Ahead', 'Ahead.csc contains something else besides the profile: I am not removing it'),
            ('Nothing', 'I cannot find the profile Nothing'),
        ]
        for name, text in rows:
            self.assertEqual(self.outcome(azione='profilo_togli', nome=name), refused(text), name)
        self.assertEqual(self.writes(), [])
        self.finish()


class SharedFile(StructureTest):
    def test_a_block_sharing_its_file_is_not_removed(self):
        """Only a file that is the block alone goes: an entity, a connector or a profile beside
        another block of any kind is refused, and the file stays byte for byte."""
        self.folder.write('Shared.csc', profile('Units') + '\n' + profile('Colours'))
        self.folder.write('Two.csc', entity('One') + '\n' + csc('Pipe'))
        self.start(log=True)
        before = self.snapshot()
        rows = [
            (dict(azione='profilo_togli', nome='Units'), 'Shared.csc'),
            (dict(azione='profilo_togli', nome='Colours'), 'Shared.csc'),
            (dict(azione='togli_entita', entita='One'), 'Two.csc'),
            (dict(azione='togli_csc', nome='Pipe'), 'Two.csc'),
        ]
        for action, file in rows:
            self.assertEqual(self.outcome(**action), refused(f'{file} contains something else too: I am not removing it'),
                             action)
        self.assertEqual(self.writes(), [])
        self.assertEqual(self.snapshot(), before)
        self.finish()


class Blocks(StructureTest):
    def test_forms_and_plan_appended_and_undone(self):
        self.folder.write('Flow.csc', csc('Flow').replace('\n', '\r\n'))
        self.start(log=True)
        before = self.snapshot()
        c = self.act(azione='blocco_crea', cosa='forme', csc='Flow', nome='board')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Flow.csc',
                                     'annulla': 'concrete forms of Flow created'})
        forms = 'BINDING Flow VERSION 1 AS board\n  STATUS HYPOTHESIS\nEND\n'
        self.assertEqual(self.read('Flow.csc'), csc('Flow').replace('\n', '\r\n') + forms)
        self.undone(before)
        self.assertTrue(self.outcome(azione='blocco_crea', cosa='forme', csc='Flow', nome='board')['ok'])
        # Another name for the same CSC, and a plan even twice: no check for plans.
        self.assertTrue(self.outcome(azione='blocco_crea', cosa='forme', csc='Flow', nome='panel')['ok'])
        for _ in range(2):
            c = self.act(azione='blocco_crea', cosa='piano', csc='Flow', nome='')
            self.assertEqual(c.outcome['annulla'], 'verification plan of Flow created')
        self.assertTrue(self.read('Flow.csc').endswith('AS panel\n  STATUS HYPOTHESIS\nEND\n'
                                                       'VERIFICATION Flow VERSION 1\nEND\nVERIFICATION Flow VERSION 1\nEND\n'))
        self.finish()

    def test_refusals(self):
        self.folder.write('Flow.csc', csc('Flow'))
        self.folder.write('Pipe.csc', csc('Pipe'))
        self.folder.write('Elsewhere.csc', 'BINDING Flow VERSION 1 AS board\n  STATUS HYPOTHESIS\nEND\n')
        self.start(log=True)
        invalid = ('the name “{}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, '
                   'at most 64 characters, and do not use a word of the language')
        rows = [
            (dict(cosa='forme', csc='Tap', nome='x'), 'I cannot find the connector Tap in the folder'),
            (dict(cosa='piano', csc='Tap', nome=''), 'I cannot find the connector Tap in the folder'),
            (dict(cosa='forme', csc='Flow', nome=''), invalid.format('')),
            (dict(cosa='forme', csc='Flow', nome='AS'), invalid.format('AS')),
            (dict(cosa='forme', csc='Flow', nome='board'),
             'these concrete forms already have the name “board”: choose another one'),
        ]
        for fields, text in rows:
            self.assertEqual(self.outcome(azione='blocco_crea', **fields), refused(text), fields)
        self.assertEqual(self.writes(), [])
        # The same name for the forms of another CSC is fine.
        self.assertTrue(self.outcome(azione='blocco_crea', cosa='forme', csc='Pipe', nome='board')['ok'])
        self.finish()


if __name__ == '__main__':
    unittest.main()
