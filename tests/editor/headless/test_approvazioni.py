"""Approvals through vorn-editor-headless with the real vorn: chosen lines and whole CSCs,
entity guarantees, concrete forms and profiles, each through `vorn ratify` and undone; the
refusals before any run (a text changed since the page showed it, errors, lines no longer
pending); a partial failure and its undo."""
import os
import unittest

from ospite import ActionTest

PUMP = '''-- The pump of the garden.
CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water from the tank to the garden"
  CAPABILITY start()
  STATE running : Boolean INITIAL false
  DEFINE busy := running
  DEFINE idle DETAILS busy := NOT running
  GUARANTEE G1: VERBAL "it starts when asked"
    VERIFY BY JUDGEMENT "the operator watches"
  GUARANTEE G2 STATUS HYPOTHESIS: VERBAL "it stops when asked"
    VERIFY BY INSPECTION "read the log"
  GUARANTEE G3 DETAILS G1: VERBAL "it starts within a second"
    VERIFY BY JUDGEMENT "stopwatch"
  ASSUME A1: VERBAL "power is there"
    VERIFY BY JUDGEMENT "look at the lamp"
  GUARANTEE G4 STATUS RATIFIED BY D-2: VERBAL "it is quiet"
    VERIFY BY JUDGEMENT "listen"
END
'''

PLANT = '''-- A watering plant.
ENTITY Plant VERSION 2
  PURPOSE "Waters the garden"
  GUARANTEE P1: VERBAL "the garden gets water"
    VERIFY BY JUDGEMENT "look at the beds"
  GUARANTEE P2 STATUS HYPOTHESIS: VERBAL "no flood"
    VERIFY BY JUDGEMENT "look at the lawn"
  GUARANTEE P3 STATUS RATIFIED BY D-3: VERBAL "quiet at night"
    VERIFY BY JUDGEMENT "listen"
END
'''

FLOW = 'CSC Flow VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "Water moving"\nEND\n'

# The concrete forms "board" of the approved CSC Pump, with two bindings still pending.
PUMP_APPROVED = '''CSC Pump VERSION 1
  STATUS RATIFIED BY D-1
  PURPOSE "Moves water"
  CAPABILITY start()
  CAPABILITY stop()
  STATE level : Integer INITIAL 0
END
'''
BOARDS = '''BINDING Pump VERSION 1 AS board
  STATUS RATIFIED BY D-7
  BIND start STATUS HYPOTHESIS : VERBAL "relay K1 closes"
  BIND stop : VERBAL "relay K1 opens"
  BIND level STATUS HYPOTHESIS : VERBAL "float switch"
END
'''

TIMING = '''-- Words for timing properties.
PROFILE Timing VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Timing patterns for pumps"
  EXTENSION settles
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition, d : Duration)
    FORM "settles c lasting d"
    MEANING "once true, c stays true for at least d"
    VERIFY V1 C2, C4 ; V2 "by a long run on the bench"
    SOURCE "pump handbook, chapter 3"
    REDUCES TO WHENEVER c THEN c WITHIN d
  END
END
'''
TANK = '''CSC Tank VERSION 1
  STATUS HYPOTHESIS
  IMPORT PROFILE Timing VERSION 1
  PURPOSE "Holds the water"
  STATE full : Boolean INITIAL false
  GUARANTEE T1: settles full lasting 2 s
  GUARANTEE T2: VERBAL "it does not leak"
    VERIFY BY JUDGEMENT "look under it"
END
'''

# Two CSCs in one file: the pending definition `spare` belongs to Other, but the report's list
# of pending lines covers the whole file, so the editor lets it through and the tool refuses.
TWO = '''CSC Valve VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Lets water through"
  GUARANTEE V1 STATUS HYPOTHESIS: VERBAL "it opens"
    VERIFY BY JUDGEMENT "look"
  GUARANTEE V2 STATUS HYPOTHESIS: VERBAL "it closes"
    VERIFY BY JUDGEMENT "look again"
END

CSC Other VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Something else"
  STATE on : Boolean INITIAL false
  DEFINE lit := on
  DEFINE spare DETAILS lit := NOT on
END
'''


class Approvals(ActionTest):
    def start(self, **kw):
        # Each ratify run notes the fingerprint of the file it was given, as it finds it.
        self.found = os.path.join(self.folder.scratch, 'found')
        hook = (f"if args[2] == 'ratify':\n"
                f"    import hashlib\n"
                f"    text = open(args[3], 'rb').read() if os.path.isfile(args[3]) else b''\n"
                f"    open({self.found!r}, 'a').write('sha256:' + hashlib.sha256(text).hexdigest() + '\\n')")
        return super().start(hook=hook, **kw)

    def ratify_runs(self):
        """The ratify runs, each checked to carry as its guard the fingerprint of the text it
        found, then shown without it."""
        runs = [r[2:] for r in self.h.tool_runs() if r[2] == 'ratify']
        found = open(self.found).read().split() if os.path.exists(self.found) else []
        self.assertEqual([r[2:4] for r in runs], [['--expect', f] for f in found])
        return [r[:2] + r[4:] for r in runs]

    def undo(self, label):
        c = self.act(azione='annulla')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(c.outcome['annulla'], '')
        self.assertIn(label, c.outcome['testo'])

    def documents(self):
        """The documents with their bytes; the tool's own undo files left aside."""
        return {k: v for k, v in self.snapshot().items() if k.endswith('.csc')}

    def lines_with(self, name, mark):
        return [l.strip() for l in self.read(name).splitlines() if mark in l]


class Lines(Approvals):
    def test_chosen_lines_of_a_csc_with_a_details_define(self):
        self.folder.write('Pump.csc', PUMP)
        self.start(log=True)
        before = self.documents()
        o = self.outcome(azione='approva_righe', tipo='csc', nome='Pump', decisione='D-5',
                         righe=['G2', 'idle', 'G2'])
        self.assertEqual(o, {'ok': True, 'testo': 'Files written: Pump.csc; 2 lines approved (D-5)',
                             'annulla': 'approved G2, idle, G2 of Pump'})
        # One run per line, a repeated id only once, the DETAILS line by its own name.
        self.assertEqual(self.ratify_runs(), [['ratify', 'Pump.csc', '--dir', '.', '--csc', 'Pump', 'G2', 'D-5'],
                                              ['ratify', 'Pump.csc', '--dir', '.', '--csc', 'Pump', 'idle', 'D-5']])
        self.assertEqual(self.lines_with('Pump.csc', 'D-5'), [
            'DEFINE idle DETAILS busy STATUS RATIFIED BY D-5 := NOT running',
            'GUARANTEE G2 STATUS RATIFIED BY D-5: VERBAL "it stops when asked"'])
        self.assertEqual(self.writes(), [])
        self.undo('Pump.csc')
        self.assertEqual(self.documents(), before)
        self.finish()

    def test_an_entity_guarantee(self):
        self.folder.write('Plant.csc', PLANT)
        self.start(log=True)
        o = self.outcome(azione='approva_righe', tipo='entita', nome='Plant', decisione='D-12', righe=['P1'])
        self.assertEqual(o['testo'], 'Files written: Plant.csc; 1 line approved (D-12)')
        self.assertEqual(self.ratify_runs(), [['ratify', 'Plant.csc', '--dir', '.', '--csc', 'Plant', 'P1', 'D-12']])
        self.assertEqual(self.lines_with('Plant.csc', 'D-12'),
                         ['GUARANTEE P1 STATUS RATIFIED BY D-12: VERBAL "the garden gets water"'])
        self.finish()

    def test_lines_no_longer_pending_are_refused_before_any_run(self):
        self.folder.write('Pump.csc', PUMP)
        self.folder.write('Plant.csc', PLANT)
        self.start(log=True)
        rows = [
            # An approved line, even after a pending one.
            dict(tipo='csc', nome='Pump', righe=['G1', 'G4'],
                 testo='the line G4 of Pump is no longer there or is already approved: '
                       'look at it as it is now and try again'),
            dict(tipo='csc', nome='Pump', righe=['busy'],
                 testo='the line busy of Pump is no longer there or is already approved: '
                       'look at it as it is now and try again'),
            dict(tipo='entita', nome='Plant', righe=['P3'],
                 testo='the line P3 of Plant is no longer there or is already approved: '
                       'look at it as it is now and try again'),
            dict(tipo='csc', nome='Plant', righe=['P1'], testo='I cannot find Plant in the folder'),
            dict(tipo='entita', nome='Pump', righe=['G1'], testo='I cannot find Pump in the folder'),
        ]
        for row in rows:
            testo = row.pop('testo')
            o = self.outcome(azione='approva_righe', decisione='D-1', **row)
            self.assertEqual(o, {'ok': False, 'testo': testo, 'annulla': ''}, row)
        self.assertEqual(self.ratify_runs(), [])
        self.finish()

    def test_a_partial_failure_is_reported_and_undone_whole(self):
        self.folder.write('Valves.csc', TWO)
        self.start(log=True)
        before = self.documents()
        o = self.outcome(azione='approva_righe', tipo='csc', nome='Valve', decisione='D-4',
                         righe=['V1', 'spare', 'V2'])
        self.assertFalse(o['ok'])
        self.assertEqual(o['annulla'], 'approved V1, spare, V2 of Valve')
        self.assertEqual(o['testo'], 'Approved: V1. Not approved: spare (vorn ratify: no GUARANTEE or ASSUME '
                                     'with id spare in the CSC Valve). '
                                     '“Undo the last action” puts them all back as before.')
        # The third line is not tried; the first stays written until the undo.
        self.assertEqual([r[6] for r in self.ratify_runs()], ['V1', 'spare'])
        self.assertEqual(self.lines_with('Valves.csc', 'D-4'),
                         ['GUARANTEE V1 STATUS RATIFIED BY D-4: VERBAL "it opens"'])
        self.undo('Valves.csc')
        self.assertEqual(self.documents(), before)
        self.finish()

    def test_a_first_line_refused_leaves_nothing_to_undo(self):
        self.folder.write('Valves.csc', TWO)
        self.start(log=True)
        o = self.outcome(azione='approva_righe', tipo='csc', nome='Valve', decisione='D-4', righe=['spare', 'V1'])
        self.assertFalse(o['ok'])
        self.assertEqual(o['testo'], 'vorn ratify: no GUARANTEE or ASSUME with id spare in the CSC Valve')
        self.assertEqual(o['annulla'], '')
        self.assertEqual([r[6] for r in self.ratify_runs()], ['spare'])
        self.assertEqual(self.read('Valves.csc'), TWO)
        self.assertEqual(self.outcome(azione='annulla')['testo'], 'there is nothing to undo')
        self.finish()

    def test_pending_because_of_the_profile(self):
        self.folder.write('Tank.csc', TANK)
        self.folder.write('Timing.csc', TIMING)
        self.start()
        o = self.outcome(azione='approva_righe', tipo='csc', nome='Tank', decisione='D-3', righe=['T2'])
        self.assertEqual(o['testo'], 'Files written: Tank.csc; 1 line approved (D-3); '
                                     'they stay pending approval until the profile Timing is approved')
        self.finish()


class Whole(Approvals):
    def test_a_whole_csc_counts_what_becomes_contract(self):
        self.folder.write('Pump.csc', PUMP)
        self.start(log=True)
        before = self.documents()
        o = self.outcome(azione='approva_intero', tipo='csc', nome='Pump', decisione='D-8')
        # The header, four declarations and the two lines under the header's status become
        # contract; G2 (its own status) and G3 (a detail) stay pending.
        self.assertEqual(o, {'ok': True, 'annulla': 'approved the connector Pump',
                             'testo': 'Files written: Pump.csc; 7 lines approved (D-8); 2 lines stay pending approval'})
        self.assertEqual(self.ratify_runs(), [['ratify', 'Pump.csc', '--dir', '.', '--csc', 'Pump', 'D-8']])
        self.assertIn('STATUS RATIFIED BY D-8', self.read('Pump.csc'))
        # Already approved: refused without a run.
        o = self.outcome(azione='approva_intero', tipo='csc', nome='Pump', decisione='D-9')
        self.assertEqual(o, {'ok': False, 'testo': 'the header of Pump is already approved',
                             'annulla': 'approved the connector Pump'})
        self.assertEqual(len(self.ratify_runs()), 1)
        self.undo('Pump.csc')
        self.assertEqual(self.documents(), before)
        self.finish()

    def test_only_the_header_and_the_profile_note(self):
        self.folder.write('Flow.csc', FLOW)
        self.folder.write('Tank.csc', TANK)
        self.folder.write('Timing.csc', TIMING)
        self.start()
        o = self.outcome(azione='approva_intero', tipo='csc', nome='Flow', decisione='D-1')
        self.assertEqual(o['testo'], 'Files written: Flow.csc; 1 line approved (D-1)')
        # T1 uses a word of the profile, which is not approved yet: it stays pending.
        o = self.outcome(azione='approva_intero', tipo='csc', nome='Tank', decisione='D-2')
        self.assertEqual(o['testo'], 'Files written: Tank.csc; 3 lines approved (D-2); 1 line stays pending approval; '
                                     'they stay pending approval until the profile Timing is approved')
        self.finish()


class Blocks(Approvals):
    def test_concrete_forms(self):
        self.folder.write('Pump.csc', PUMP_APPROVED)
        self.folder.write('Boards.csc', BOARDS)
        self.start(log=True)
        before = self.documents()
        o = self.outcome(azione='approva_blocco', file='Boards.csc', csc='board', modo='forme', decisione='D-3')
        self.assertEqual(o, {'ok': True, 'testo': 'Files written: Boards.csc; concrete forms approved (D-3)',
                             'annulla': 'approved the concrete forms “board”'})
        self.assertEqual(self.ratify_runs(), [['ratify', 'Boards.csc', '--dir', '.', '--csc', 'board', '--all', 'D-3']])
        self.assertEqual(self.lines_with('Boards.csc', 'D-3'), [
            'BIND start STATUS RATIFIED BY D-3 : VERBAL "relay K1 closes"',
            'BIND level STATUS RATIFIED BY D-3 : VERBAL "float switch"'])
        self.undo('Boards.csc')
        self.assertEqual(self.documents(), before)
        self.finish()

    def test_a_profile_then_its_refusal(self):
        self.folder.write('Timing.csc', TIMING)
        self.start(log=True)
        before = self.documents()
        o = self.outcome(azione='approva_blocco', file='Timing.csc', csc='Timing', modo='profilo', decisione='D-6')
        self.assertEqual(o, {'ok': True, 'annulla': 'approved the profile Timing',
                             'testo': 'Files written: Timing.csc; profile approved, with its extensions (D-6)'})
        self.assertEqual(self.ratify_runs(), [['ratify', 'Timing.csc', '--dir', '.', '--csc', 'Timing', 'D-6']])
        self.assertIn('STATUS RATIFIED BY D-6', self.read('Timing.csc'))
        # The tool refuses the second: its message, and the undo is still the first approval.
        o = self.outcome(azione='approva_blocco', file='Timing.csc', csc='Timing', modo='profilo', decisione='D-7')
        self.assertFalse(o['ok'])
        self.assertTrue(o['testo'].startswith('vorn ratify: '), o)
        self.assertFalse(o['testo'].endswith('\n'))
        self.assertEqual(o['annulla'], 'approved the profile Timing')
        self.undo('Timing.csc')
        self.assertEqual(self.documents(), before)
        self.finish()

    def test_a_file_the_page_never_showed_is_approved_once_drawn_unless_not_a_document(self):
        self.folder.write('Flow.csc', FLOW)
        self.start(log=True)
        # Come after the last draw: the dispatcher's re-scan finds it, but the person never saw it.
        self.folder.write('Timing.csc', TIMING)
        fields = dict(azione='approva_blocco', file='Timing.csc', csc='Timing', modo='profilo', decisione='D-6')
        o = self.outcome(**fields)
        self.assertEqual(o['testo'], 'Timing.csc changed after you read it: look at it as it is now and try again')
        self.assertEqual(self.read('Timing.csc'), TIMING)
        o = self.outcome(**fields)
        self.assertEqual(o['testo'], 'Files written: Timing.csc; profile approved, with its extensions (D-6)')
        self.folder.write('Other.CSC', TIMING.replace('Timing', 'Other'))
        os.mkdir(os.path.join(self.folder.path, 'Box.csc'))
        for name in ('Other.CSC', 'Box.csc', 'Gone.csc'):
            o = self.outcome(azione='approva_blocco', file=name, csc='Other', modo='profilo', decisione='D-6')
            self.assertEqual(o['testo'], f'I cannot find the file {name} in the folder')
        self.assertEqual(len(self.ratify_runs()), 1)
        self.finish()


class Refusals(Approvals):
    def test_a_text_changed_after_the_page_showed_it(self):
        self.folder.write('Pump.csc', PUMP)
        self.folder.write('Timing.csc', TIMING)
        self.start(log=True)
        rows = [
            (dict(azione='approva_righe', tipo='csc', nome='Pump', righe=['G1']), 'Pump.csc', PUMP),
            (dict(azione='approva_intero', tipo='csc', nome='Pump'), 'Pump.csc', PUMP),
            (dict(azione='approva_blocco', file='Timing.csc', csc='Timing', modo='profilo'), 'Timing.csc', TIMING),
        ]
        for n, (fields, name, text) in enumerate(rows):
            # Changed on disk since the last draw: the dispatcher's re-scan knows the new
            # text, the page does not.
            self.folder.write(name, text + '-- note %d\n' % n)
            o = self.outcome(decisione='D-1', **fields)
            self.assertEqual(o['testo'], f'{name} changed after you read it: look at it as it is now and try again')
        self.assertEqual(self.ratify_runs(), [])
        # Once drawn, the same approval goes through.
        o = self.outcome(azione='approva_righe', tipo='csc', nome='Pump', righe=['G1'], decisione='D-1')
        self.assertTrue(o['ok'], o)
        self.finish()

    def test_a_csc_the_page_never_showed_is_approved_once_drawn(self):
        self.start(log=True)
        # A file name that looks like an option reaches the tool as a path.
        self.folder.write('-flow.csc', FLOW)
        o = self.outcome(azione='approva_intero', tipo='csc', nome='Flow', decisione='D-1')
        self.assertEqual(o['testo'], '-flow.csc changed after you read it: look at it as it is now and try again')
        o = self.outcome(azione='approva_intero', tipo='csc', nome='Flow', decisione='D-1')
        self.assertEqual(o['testo'], 'Files written: -flow.csc; 1 line approved (D-1)')
        self.assertEqual(self.ratify_runs(), [['ratify', './-flow.csc', '--dir', '.', '--csc', 'Flow', 'D-1']])
        self.finish()

    def test_errors_and_unrecognised_lines(self):
        self.folder.write('Bad.csc', 'CSC Bad VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "x"\n'
                                     '  GUARANTEE G1: VERBAL "a"\n    VERIFY BY JUDGEMENT "b"\n'
                                     '  GUARANTEE G1: VERBAL "c"\n    VERIFY BY JUDGEMENT "d"\nEND\n')
        self.folder.write('Odd.csc', 'CSC Odd VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "x"\n'
                                     '  FROBNICATE the widget\n'
                                     '  GUARANTEE G1: VERBAL "a"\n    VERIFY BY JUDGEMENT "b"\nEND\n')
        self.start(log=True, lang='it')
        rows = [
            dict(azione='approva_righe', tipo='csc', nome='Bad', righe=['G1']),
            dict(azione='approva_intero', tipo='csc', nome='Odd'),
            dict(azione='approva_blocco', file='Odd.csc', csc='Odd', modo='profilo'),
        ]
        for fields in rows:
            o = self.outcome(decisione='D-1', **fields)
            self.assertEqual(o['testo'], 'Prima correggi gli errori: un file con errori non si approva', fields)
        self.assertEqual(self.ratify_runs(), [])
        self.finish()


if __name__ == '__main__':
    unittest.main()
