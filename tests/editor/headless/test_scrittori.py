"""Two writers on one folder: two windows sending the same action at once, held at the moment
of the write so that both work on the same text; the loser writes nothing, offers no undo, and
never puts back a text over the winner's. An approval that meets another program's save; an
edit of a document another program changed after the window drew it; an action whose decision
reads a document that another program changed after the draw, between two messages or while
the action reads the folder; an undo through the tool's copy after another program left a copy
of its own."""
import hashlib
import itertools
import json
import os
import re
import stat
import subprocess
import time
import unittest

from documenti import csc, entity, refused
from ospite import (COLLEAGUE, HEADLESS, WAIT, ActionTest, Headless, HeadlessTest, Modello, as_person_possible,
                    entity_document, give_to_person, message, run_once)

VORN = os.path.join(os.path.dirname(HEADLESS), 'vorn')
CHANGED = 'Pump.csc changed after you read it: look at it as it is now and try again'

PUMP = '''ENTITY Pump VERSION 1
  PURPOSE "Delivers water on request"
  GUARANTEE g1: VERBAL "the pump may never run dry"
    VERIFY BY JUDGEMENT "the operator"
END
'''
# What another program (a terminal, a script, a second window) makes of it meanwhile.
ELSEWHERE = PUMP.replace('Delivers water on request', 'Delivers water, said elsewhere')
TERMINAL = PUMP.replace('the pump may never run dry', 'the pump may run dry')


def fingerprint(text):
    return 'sha256:' + hashlib.sha256(text.encode()).hexdigest()


def holding(control):
    """Wrapper code: the next run of `save` or `ratify` after `control`.arm appears says it has
    come (`control`.here) and waits for `control`.go before the real vorn runs."""
    arm, here, go = control + '.arm', control + '.here', control + '.go'
    return f'''
if args[2] in ('save', 'ratify') and os.path.exists({arm!r}):
    import time
    os.remove({arm!r})
    open({here!r}, 'w').close()
    end = time.monotonic() + {WAIT}
    while not os.path.exists({go!r}) and time.monotonic() < end:
        time.sleep(0.01)
'''


def touch(path):
    open(path, 'w').close()


def await_file(path):
    end = time.monotonic() + WAIT
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise AssertionError(f'{path} did not appear')
        time.sleep(0.01)


class Window:
    """One headless window on the test's folder, with its own holding wrapper (and `hook`
    after it)."""

    def __init__(self, test, tag, hook=''):
        self.test = test
        self.control = os.path.join(test.folder.scratch, tag)
        self.h = Headless(test.folder, hook=holding(self.control) + hook, tag=tag)
        self.h.send('@pronta')
        self.h.call()

    def act(self, **fields):
        self.h.send(message(**fields))
        return self.draw()

    def draw(self):
        c = self.h.call()
        self.test.assertEqual(c.name, 'vornDisegna', c)
        return c.outcome

    def hold(self, **fields):
        """Sends the action and returns once its tool run waits at the write."""
        touch(self.control + '.arm')
        self.h.send(message(**fields))
        await_file(self.control + '.here')

    def release(self):
        """Lets the held run go on: the outcome of its action."""
        touch(self.control + '.go')
        outcome = self.draw()
        for end in ('.here', '.go'):
            os.remove(self.control + end)
        return outcome

    def finish(self):
        self.test.assertEqual(self.h.close(), 0, self.h.stderr())
        self.test.assertEqual(self.h.stderr(), '')


class TwoWindows(HeadlessTest):
    def snapshot(self):
        return self.folder.snapshot()

    def documents(self):
        return {k: v for k, v in self.snapshot().items() if k.endswith('.csc')}

    def race(self, n, **action):
        """Two new windows (the race's `n`) send `action` on the same text; the first wins.
        The windows and their outcomes."""
        a, b = Window(self, f'a{n}'), Window(self, f'b{n}')
        a.hold(**action)
        b.hold(**action)
        return a, b, a.release(), b.release()

    def test_the_loser_of_a_race_leaves_the_winners_edit(self):
        rows = [
            (dict(azione='togli_entita', entita='Tank'), 'removed the entity Tank',
             'Files written: Plant.csc; removed the file Tank.csc'),
            (dict(azione='togli_parte', entita='Plant', parte='tank'), 'removed the part tank from Plant',
             'Files written: Plant.csc'),
        ]
        for n, (action, label, written) in enumerate(rows):
            with self.subTest(action['azione']):
                self.folder.write('Tank.csc', entity('Tank'))
                self.folder.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank')]))
                original = self.documents()
                a, b, won, lost = self.race(n, **action)
                self.assertEqual((won['ok'], won['annulla']), (True, label))
                self.assertTrue(won['testo'].startswith(written), won)
                # The winner wrote the very text the loser would have: the tool says so.
                self.assertEqual(lost, {'ok': False, 'annulla': '', 'testo':
                                        'vorn save: Plant.csc already holds this text: I am writing nothing'})
                after = self.snapshot()
                self.assertNotIn('tank : Tank', after['Plant.csc'].decode())
                self.assertEqual('Tank.csc' in after, action['azione'] == 'togli_parte')
                # The loser has nothing to undo, and its undo touches nothing.
                self.assertEqual(b.act(azione='annulla'),
                                 {'ok': False, 'testo': 'there is nothing to undo', 'annulla': ''})
                self.assertEqual(self.snapshot(), after)
                # The winner's undo still takes its own edit back.
                self.assertTrue(a.act(azione='annulla')['ok'])
                self.assertEqual(self.documents(), original)
                a.finish()
                b.finish()
                for name in os.listdir(self.folder.path):
                    os.remove(os.path.join(self.folder.path, name))



class ApprovalMeetsASave(HeadlessTest):
    def path(self):
        return os.path.join(self.folder.path, 'Pump.csc')

    def read(self):
        with open(self.path()) as f:
            return f.read()

    def test_a_save_between_the_look_and_the_write_is_not_approved(self):
        self.folder.write('Pump.csc', PUMP)
        w = Window(self, 'a')
        w.hold(azione='approva_righe', tipo='entita', nome='Pump', righe=['g1'], decisione='D-7')
        # The terminal saves a new text of g1 while the approval waits to be written.
        subprocess.run([VORN, 'save', 'Pump.csc', '--expect', fingerprint(PUMP)], input=TERMINAL.encode(),
                       cwd=self.folder.path, check=True, capture_output=True)
        o = w.release()
        self.assertEqual(o, {'ok': False, 'annulla': '', 'testo':
                             'vorn ratify: Pump.csc was modified by another program after you read it: '
                             'I am writing nothing; reload'})
        self.assertEqual(self.read(), TERMINAL)
        self.assertEqual(w.act(azione='annulla'), {'ok': False, 'testo': 'there is nothing to undo', 'annulla': ''})
        self.assertEqual(self.read(), TERMINAL)
        w.finish()

    def test_a_save_right_after_the_approval_is_never_undone(self):
        self.folder.write('Pump.csc', PUMP)
        # The approval is written; before the window can look, the terminal saves over it.
        after = (f"if args[2] == 'ratify':\n"
                 f"    import subprocess\n"
                 f"    run = subprocess.run([{VORN!r}] + args, capture_output=True)\n"
                 f"    sys.stdout.buffer.write(run.stdout); sys.stderr.buffer.write(run.stderr)\n"
                 f"    open('Pump.csc', 'w').write({TERMINAL!r})\n"
                 f"    sys.exit(run.returncode)\n")
        w = Window(self, 'a', hook=after)
        o = w.act(azione='approva_righe', tipo='entita', nome='Pump', righe=['g1'], decisione='D-7')
        self.assertEqual((o['ok'], o['annulla']), (True, 'approved g1 of Pump'), o)
        self.assertEqual(self.read(), TERMINAL)
        o = w.act(azione='annulla')
        self.assertEqual(o, {'ok': False, 'annulla': 'approved g1 of Pump', 'testo':
                             'Pump.csc was modified by another program after the last action: I am not undoing it'})
        self.assertEqual(self.read(), TERMINAL)
        w.finish()


class EditOfAChangedDocument(ActionTest):
    def test_refused_and_the_other_text_stays(self):
        rows = [
            dict(azione='scheda_scopo', tipo='entita', nome='Pump', frase='Delivers water from the window'),
            dict(azione='scheda_cambia', tipo='entita', nome='Pump', genere='promessa', riga='3', vecchio='g1',
                 frase='the pump stops when dry', come='JUDGEMENT', chi='the operator', nomeD='', verso='',
                 tipoD='', valore='', unita=''),
        ]
        self.folder.write('Pump.csc', PUMP)
        self.start(log=True)
        undo = ''
        for fields in rows:
            with self.subTest(fields['azione']):
                # A sync tool writes the document while the window stays active.
                self.folder.write('Pump.csc', ELSEWHERE)
                c = self.act(**fields)
                # Refused: the undo stays the earlier action's.
                self.assertEqual(c.outcome, {'ok': False, 'testo': CHANGED, 'annulla': undo})
                self.assertEqual(self.read('Pump.csc'), ELSEWHERE)
                # The window now draws the document as it is, and the same edit goes through.
                self.assertEqual(c.model['entita'][0]['scopo'], 'Delivers water, said elsewhere')
                c = self.act(**fields)
                self.assertEqual(c.outcome['testo'], 'Files written: Pump.csc')
                undo = c.outcome['annulla']
                self.folder.write('Pump.csc', PUMP)
                self.elsewhere(lambda: None)
        self.assertEqual([w[1] for w in self.writes()], ['Pump.csc', 'Pump.csc'])
        self.finish()


class UndoOverAnotherCopy(ActionTest):
    """The undo of a removal or a new version lets the tool put back its copy, FILE.prima. Once
    another program's save or removal has left its own copy there, or the copy is gone, the undo
    is refused naming the copy (the document is as the action left it) and writes nothing."""

    def vorn(self, *args, text=''):
        subprocess.run([VORN, *args], input=text.encode(), cwd=self.folder.path, check=True, capture_output=True)

    def removed_and_saved_anew(self):
        """A terminal saves a Hose.csc of its own and removes it."""
        theirs = csc('Hose').replace('Water moving', 'Said in a terminal')
        self.vorn('save', 'Hose.csc', '--expect', 'nuovo', text=theirs)
        self.vorn('save', 'Hose.csc', '--remove', '--expect', fingerprint(theirs))

    def saved_twice(self):
        """Another writer changes the purpose of version 2.0, then saves version 2.0 again."""
        mine = self.read('Cup.csc')
        theirs = mine.replace('Holds tea', 'Holds coffee')
        self.vorn('save', 'Cup.csc', '--expect', fingerprint(mine), text=theirs)
        self.vorn('save', 'Cup.csc', '--expect', fingerprint(theirs), text=mine)

    def copy_linked(self):
        """Another program puts a link to the same bytes in place of Pipe.csc.prima: the tool
        reads no copy through a link, and neither does the window's check."""
        prima = os.path.join(self.folder.path, 'Pipe.csc.prima')
        elsewhere = os.path.join(self.folder.scratch, 'Pipe.csc.prima')
        os.replace(prima, elsewhere)
        os.symlink(elsewhere, prima)

    def copy_hard_linked(self):
        """Another program gives Tube.csc.prima a second name outside the folder."""
        os.link(os.path.join(self.folder.path, 'Tube.csc.prima'), os.path.join(self.folder.scratch, 'Tube.csc.prima'))

    def gone_and_made_anew(self, name):
        """Another program takes the document away, and a terminal saves a new file with the very
        same text at its name (one with no approved line, as a save of a new file must be): the
        copy is the one that went's, not the new file's."""
        def act():
            text = self.read(name)
            os.remove(os.path.join(self.folder.path, name))
            self.vorn('save', name, '--expect', 'nuovo', text=text)
        return act

    def copy_deleted(self, name):
        return lambda: os.remove(os.path.join(self.folder.path, name + '.prima'))

    def test_refused_naming_the_copy(self):
        version = dict(azione='nuova_versione', tipo='csc', versione='2.0', frase='A bigger mug', righe=['m1'])

        def copy(file, said):
            return f'the copy {file}.prima, which the undo of {file} needs, {said}: I am not undoing it'
        rows = [
            ('removal', dict(azione='togli_csc', nome='Hose'), self.removed_and_saved_anew,
             'Hose.csc', 'removed the connector Hose', copy('Hose.csc', 'is no longer the one the last action left')),
            # A copy is never read through a link: the refusal says what stands there.
            ('a link to the copy', dict(azione='togli_csc', nome='Pipe'), self.copy_linked,
             'Pipe.csc', 'removed the connector Pipe', 'Pipe.csc.prima is a symbolic link, and a file that goes with '
             'a document is never read or written through a link: I am not undoing it'),
            ('a second link to the copy', dict(azione='togli_csc', nome='Tube'), self.copy_hard_linked,
             'Tube.csc', 'removed the connector Tube', 'Tube.csc.prima has more than one hard link, and a file that '
             'goes with a document is read and written only when it has one: I am not undoing it'),
            ('new version', dict(version, nome='Cup'), self.saved_twice, 'Cup.csc', 'version 2.0 of Cup prepared',
             copy('Cup.csc', 'is no longer the one the last action left')),
            ('removal, the copy deleted', dict(azione='togli_csc', nome='Tap'), self.copy_deleted('Tap.csc'),
             'Tap.csc', 'removed the connector Tap', copy('Tap.csc', 'is gone')),
            ('new version, the copy deleted', dict(version, nome='Mug'), self.copy_deleted('Mug.csc'),
             'Mug.csc', 'version 2.0 of Mug prepared', copy('Mug.csc', 'is gone')),
            ('new version, the document gone and made anew', dict(version, nome='Jug', righe=['m1', 'm3']),
             self.gone_and_made_anew('Jug.csc'), 'Jug.csc', 'version 2.0 of Jug prepared',
             copy('Jug.csc', 'is no longer the one the last action left')),
        ]
        for name in ('Hose', 'Pipe', 'Tube', 'Tap'):
            self.folder.write(f'{name}.csc', csc(name))
        self.folder.copy_fixture('card_edits', ['Mug.csc'])
        self.folder.write('Cup.csc', self.read('Mug.csc').replace('Mug', 'Cup'))
        self.folder.write('Jug.csc', self.read('Mug.csc').replace('Mug', 'Jug'))
        self.start()
        for name, action, elsewhere, file, label, said in rows:
            with self.subTest(name):
                self.assertTrue(self.outcome(**action)['ok'])
                written = self.snapshot().get(file)
                elsewhere()
                after = self.snapshot()
                self.assertEqual(after.get(file), written)
                self.assertEqual(self.outcome(azione='annulla'), {'ok': False, 'annulla': label, 'testo': said})
                self.assertEqual(self.snapshot(), after)
        self.finish()


class DecisionOnAChangedDocument(ActionTest):
    """The documents an action's decision only reads (the containers that lose a place, the
    documents a circle walk reads, the file a block lives in) must be as the window drew them:
    otherwise the action is refused naming the document, writes nothing, and the window draws
    the folder as it is now."""

    # Plant holds Tank, which holds Valve.
    NESTED = {'Plant.csc': entity('Plant', parts=[('tank', 'Tank')]),
              'Tank.csc': entity('Tank', parts=[('valve', 'Valve')]), 'Valve.csc': entity('Valve')}
    BROKEN_VALVE = ('Tank.csc', 'valve : Valve\n', 'valve : Valve [\n')

    def refused_on(self, tag, documents, change, action, named, during=False):
        """Another program makes `change` (file, old, new; new None removes the file) after the
        draw: before `action` is sent or, `during`, while the action reads the folder. Each
        case has a window of its own (`tag`), so that a failed one leaves the next its own."""
        for name in os.listdir(self.folder.path):
            os.remove(os.path.join(self.folder.path, name))
        for name, text in documents.items():
            self.folder.write(name, text)
        name, old, new = change
        text = None if new is None else documents[name].replace(old, new)
        if text is not None:
            self.assertNotEqual(text, documents[name])
        change_now = (f'os.remove({name!r})' if text is None else f'open({name!r}, "w").write({text!r})')
        # The action's scan checks the new Zoo.csc; meanwhile the other program writes.
        marker = os.path.join(self.folder.scratch, 'changed' + tag)
        hook = (f"if args[2] == 'check' and args[-1] == 'Zoo.csc' and not os.path.exists({marker!r}):\n"
                f"    open({marker!r}, 'w').close()\n"
                f"    {change_now}\n") if during else ''
        self.start(log=True, hook=hook, tag=tag)
        if during:
            self.folder.write('Zoo.csc', entity_document('Zoo'))
        elif text is None:
            os.remove(os.path.join(self.folder.path, name))
        else:
            self.folder.write(name, text)
        expected = {k: v.encode() for k, v in documents.items()}
        if during:
            expected['Zoo.csc'] = entity_document('Zoo').encode()
        if text is None:
            del expected[name]
        else:
            expected[name] = text.encode()
        c = self.act(**action)
        self.assertEqual(c.outcome, refused(f'{named} changed after you read it: look at it as it is now and try again'))
        self.assertEqual(self.snapshot(), expected, 'the folder unchanged byte for byte')
        self.assertEqual(self.writes(), [])
        # Drawn as it is now: as a new window draws it.
        code, scripts, err, _ = run_once(self.folder)
        self.assertEqual((code, err), (0, ''))
        self.assertEqual(c.model, scripts[0].model)
        self.finish()

    def test_between_two_messages(self):
        tank_in_plant = {'Tank.csc': entity('Tank'), 'Plant.csc': entity('Plant', parts=[('tank', 'Tank')])}
        rows = [
            ('remove an entity: a container whose place line is broken', tank_in_plant,
             ('Plant.csc', 'tank : Tank\n', 'tank : Tank [\n'), dict(azione='togli_entita', entita='Tank'), 'Plant.csc'),
            ('remove an entity: its own file', tank_in_plant, ('Tank.csc', 'A test entity', 'A tank'),
             dict(azione='togli_entita', entita='Tank'), 'Tank.csc'),
            ('+ Part: a document of the circle walk', self.NESTED, self.BROKEN_VALVE,
             dict(azione='parte', entita='Valve', parte='plant', tipo='Plant', scopo=''), 'Tank.csc'),
            ('put inside: a document of the circle walk', self.NESTED, self.BROKEN_VALVE,
             dict(azione='metti_dentro', entita='Plant', dentro='Valve', posto='plant'), 'Tank.csc'),
            ('move: the source, written after the destination',
             dict(tank_in_plant, **{'Yard.csc': entity('Yard')}), ('Plant.csc', 'A test entity', 'A plant'),
             dict(azione='sposta', da='Plant', posto='tank', a='Yard', nuovo='tank'), 'Plant.csc'),
            ('pass-through: the container, which says who fills the place',
             dict(tank_in_plant, **{'Pump.csc': entity('Pump')}), ('Plant.csc', 'tank : Tank', 'tank : Pump'),
             dict(azione='passa', entita='Plant', parte='tank', csc='Flow', lato='USES'), 'Plant.csc'),
            ('connector between parts: the container',
             {'Plant.csc': entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')]), 'Pump.csc': entity('Pump'),
              'Tank.csc': entity('Tank'), 'Valve.csc': entity('Valve')}, ('Plant.csc', 'b : Tank', 'b : Valve'),
             dict(azione='connettore', entita='Plant', offre='a', usa='b', csc='Flow'), 'Plant.csc'),
            ('coupling: the provider, left unwritten when it offers already',
             {'Flow.csc': csc('Flow'), 'Pump.csc': entity('Pump'), 'Tank.csc': entity('Tank')},
             ('Pump.csc', 'A test entity"\n', 'A test entity"\n  OFFERS Flow\n'),
             dict(azione='collega', entita='Tank', altra='Pump', csc='Flow', offre='Pump'), 'Pump.csc'),
            ('remove a connector: a user whose line is broken',
             {'Flow.csc': csc('Flow'), 'Pump.csc': entity('Pump', uses=['Flow'])},
             ('Pump.csc', 'USES Flow\n', 'USES Flow [\n'), dict(azione='togli_csc', nome='Flow'), 'Pump.csc'),
            ('remove a profile: an importer whose line is broken',
             {'Units.csc': 'PROFILE Units VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "Units of water"\nEND\n',
              'Flow.csc': 'CSC Flow VERSION 1\n  IMPORT PROFILE Units VERSION 1\n  STATUS HYPOTHESIS\nEND\n'},
             ('Flow.csc', 'IMPORT PROFILE Units', 'IMPORT PROFILE [ Units'),
             dict(azione='profilo_togli', nome='Units'), 'Flow.csc'),
        ]
        for n, (label, documents, change, action, named) in enumerate(rows):
            with self.subTest(label):
                self.refused_on(f'm{n}', documents, change, action, named)

    def test_while_the_action_reads_the_folder(self):
        rows = [
            ('+ Part racing the removal of its entity', {'Plant.csc': entity('Plant'), 'Tank.csc': entity('Tank')},
             ('Tank.csc', None, None), dict(azione='parte', entita='Plant', parte='tank', tipo='Tank', scopo=''),
             'Tank.csc'),
            ('two + Part closing a circle', {'Plant.csc': entity('Plant'), 'Tank.csc': entity('Tank')},
             ('Plant.csc', 'A test entity"\n', 'A test entity"\n  COMPOSED OF\n    tank : Tank\n'),
             dict(azione='parte', entita='Tank', parte='plant', tipo='Plant', scopo=''), 'Plant.csc'),
            ('a public connector racing the removal of the connector',
             {'Flow.csc': csc('Flow'), 'Pump.csc': entity('Pump')}, ('Flow.csc', None, None),
             dict(azione='pubblico', entita='Pump', csc='Flow', lato='USES'), 'Flow.csc'),
        ]
        for n, (label, documents, change, action, named) in enumerate(rows):
            with self.subTest(label):
                self.refused_on(f'r{n}', documents, change, action, named, during=True)


# What another program writes into a document, or makes of a new one, after the draw.
BY_ANOTHER = '-- written by another program\n'
# Plant holds a : Pump and b : Tank, coupled through Flow; Drain is used by nobody, Yard is apart.
PLANT = {'Plant.csc': entity('Plant', parts=[('a', 'Pump'), ('b', 'Tank')]),
         'Pump.csc': entity('Pump', offers=['Flow']), 'Tank.csc': entity('Tank', uses=['Flow']),
         'Flow.csc': csc('Flow'), 'Drain.csc': csc('Drain'), 'Yard.csc': entity('Yard')}
UNITS = {'Units.csc': 'PROFILE Units VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "Units of water"\nEND\n'}
CARD = dict(genere='promessa', riga='', vecchio='', frase='it stops when dry', come='JUDGEMENT', chi='the operator',
            nomeD='', verso='', tipoD='', valore='', unita='')
PUMP_CARD = dict(tipo='entita', nome='Pump')
ROUND = ('CSC Pump VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "Moves water"\n  CAPABILITY start()\n'
         '  GUARANTEE g1: VERBAL "it starts"\n    VERIFY BY JUDGEMENT "the operator"\nEND\n')
GUARANTEE = {'tipo': 'GUARANTEE', 'id': 'g3', 'dettaglia': 'g1', 'testo': 'within a second',
             'verifica': 'JUDGEMENT', 'verifica_testo': 'stopwatch'}


def plan_rows():
    """Every writing action of the window with a message that succeeds on its documents, and its
    plan: each file it writes ('w'), only reads ('r') or creates ('c'); `goes`, those of its
    written files that it removes. `before` are actions sent first; `round` starts a Complete round
    first."""
    def row(action, plan, documents=PLANT, before=(), round=False, removed='', goes=(), **fields):
        return dict(action=dict(azione=action, **fields), plan=plan, documents=documents, before=before, round=round,
                    removed=removed, goes=goes)
    return [
        row('nuova_entita', {'Valve.csc': 'c'}, nome='Valve', scopo='A valve'),
        row('csc_nuova', {'Pipe.csc': 'c'}, nome='Pipe', scopo='Water moving'),
        row('togli_entita', {'Tank.csc': 'w', 'Plant.csc': 'w'}, goes=('Tank.csc',), entita='Tank'),
        row('togli_csc', {'Drain.csc': 'w'}, goes=('Drain.csc',), nome='Drain'),
        row('annulla', {'Pump.csc': 'w'}, before=[dict(azione='scheda_scopo', tipo='entita', nome='Pump', frase='Pumps')]),
        row('pubblico', {'Yard.csc': 'w', 'Flow.csc': 'r'}, entita='Yard', csc='Flow', lato='USES'),
        row('pubblico', {'Yard.csc': 'w', 'Pipe.csc': 'c'}, entita='Yard', csc='Pipe', lato='USES'),
        row('togli_pubblico', {'Pump.csc': 'w', 'Flow.csc': 'r'}, entita='Pump', csc='Flow', lato='OFFERS'),
        row('connettore', {'Pump.csc': 'w', 'Tank.csc': 'w', 'Plant.csc': 'r', 'Drain.csc': 'r'},
            entita='Plant', offre='a', usa='b', csc='Drain'),
        row('connettore', {'Pump.csc': 'w', 'Tank.csc': 'w', 'Plant.csc': 'r', 'Pipe.csc': 'c'},
            entita='Plant', offre='a', usa='b', csc='Pipe'),
        row('parte', {'Plant.csc': 'w', 'Valve.csc': 'c'}, entita='Plant', parte='v', tipo='Valve', scopo='A valve'),
        row('parte', {'Plant.csc': 'w', 'Yard.csc': 'r'}, entita='Plant', parte='y', tipo='Yard', scopo=''),
        row('togli_parte', {'Plant.csc': 'w'}, entita='Plant', parte='b'),
        row('passa', {'Pump.csc': 'w', 'Plant.csc': 'r', 'Drain.csc': 'r'},
            entita='Plant', parte='a', csc='Drain', lato='USES'),
        row('scollega_passaggio', {'Pump.csc': 'w', 'Plant.csc': 'r', 'Flow.csc': 'r'},
            entita='Plant', parte='a', csc='Flow', lato='OFFERS'),
        row('collega', {'Pump.csc': 'w', 'Yard.csc': 'w', 'Drain.csc': 'r'},
            entita='Yard', altra='Pump', csc='Drain', offre='Pump'),
        row('collega', {'Pump.csc': 'w', 'Yard.csc': 'w', 'Pipe.csc': 'c'},
            entita='Yard', altra='Pump', csc='Pipe', offre='Pump'),
        row('scollega_accoppiamento', {'Pump.csc': 'w', 'Tank.csc': 'w', 'Plant.csc': 'r', 'Flow.csc': 'r'},
            entita='Plant', csc='Flow', offre='a', usa='b'),
        row('metti_dentro', {'Tank.csc': 'w', 'Yard.csc': 'r'}, entita='Yard', dentro='Tank', posto='y'),
        row('sposta', {'Yard.csc': 'w', 'Plant.csc': 'w', 'Tank.csc': 'r'}, da='Plant', posto='b', a='Yard', nuovo='b'),
        row('porta_fuori', {'Plant.csc': 'w'}, entita='Plant', parte='b'),
        row('scheda_scopo', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, **PUMP_CARD, frase='Pumps'),
        row('scheda_aggiungi', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, **PUMP_CARD, **CARD),
        row('scheda_cambia', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, **PUMP_CARD,
            **dict(CARD, riga='3', vecchio='g1')),
        row('scheda_togli', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, **PUMP_CARD, genere='promessa', riga='3',
            vecchio='g1'),
        row('casella_scrivi', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, **PUMP_CARD, da='2', a='2',
            prima='  PURPOSE "Delivers water on request"', testo='  PURPOSE "Pumps"'),
        row('blocco_scrivi', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, file='Pump.csc', da='2', a='2',
            prima='  PURPOSE "Delivers water on request"', testo='  PURPOSE "Pumps"'),
        row('nuova_versione', {'Flow.csc': 'w'}, tipo='csc', nome='Flow', versione='2', frase='More water', righe=[]),
        row('profilo_crea', {'Colours.csc': 'c'}, documents=UNITS, nome='Colours', scopo='Colours of pipes'),
        row('profilo_togli', {'Units.csc': 'w'}, documents=UNITS, goes=('Units.csc',), nome='Units'),
        row('blocco_crea', {'Flow.csc': 'w'}, cosa='piano', csc='Flow', nome=''),
        row('approva_righe', {'Pump.csc': 'w'}, documents={'Pump.csc': PUMP}, **PUMP_CARD, decisione='D-1',
            righe=['g1']),
        row('approva_intero', {'Flow.csc': 'w'}, tipo='csc', nome='Flow', decisione='D-1'),
        row('approva_blocco', {'Units.csc': 'w'}, documents=UNITS, file='Units.csc', csc='Units', modo='profilo',
            decisione='D-1'),
        # The round's own guard refuses a changed document, and hands the accepted work back to
        # copy; a removed one is no longer found.
        row('completa_scrivi', {'Pump.csc': 'w'}, documents={'Pump.csc': ROUND}, round=True, removed='Pump',
            tipo='csc', nome='Pump', accepted=['p1']),
        # It writes no document: the round file is the tool's.
        row('completa_chiudi', {}, documents={'Pump.csc': ROUND}, round=True, tipo='csc', nome='Pump'),
    ]


# Names the tool takes and the window's forms do not: letters of other alphabets, an underscore
# first, 100 letters, and the longest name of a document (NAME.csc with its companions fits 255
# bytes); and one they both take.
TOOL_NAMES = ['Unità', 'Città', '_serbatoio', 'à' * 100, 'è' * 112 + 'a', 'Pressione_aria']


def named(row, name):
    """The row with the first block its action names (its connector, else a field or a file
    NAME.csc) called `name`, and the first place it names called p_`name`: in the documents, their file names,
    the actions and the block removed. None when the action names no block that exists."""
    texts = '\n'.join(row['documents'].values())
    actions = [row['action']] + list(row['before'])
    values = [v for a in actions for k, v in a.items() if k != 'azione' and isinstance(v, str)]
    # A connector first: the actions that make one when it is missing must find it.
    blocks = [v[:-4] if v.endswith('.csc') else v for v in [a['csc'] for a in actions if 'csc' in a] + values]
    block = next((b for b in blocks if re.search(rf'^(ENTITY|CSC|PROFILE) {re.escape(b)} ', texts, re.M)), None)
    if block is None:
        return None
    # The place by the first key that names one (a new place name stays as it was).
    key = next((k for a in actions for k, v in a.items() if k != 'azione' and isinstance(v, str)
                and re.search(rf'^ +{re.escape(v)} : ', texts, re.M)), None)
    place = next(a[key] for a in actions if key in a) if key else None

    def rename(text):
        text = re.sub(rf'\b{block}\b', lambda _: name, text)
        return re.sub(rf'^( +){place} : ', lambda m: m.group(1) + 'p_' + name + ' : ', text, flags=re.M) if place else text

    def action(a):
        return {k: [rename(x) for x in v] if isinstance(v, list) else
                ('p_' + name if k == key else rename(v)) if k != 'azione' else v for k, v in a.items()}
    return dict(row, documents={rename(k): rename(v) for k, v in row['documents'].items()}, action=action(row['action']),
                before=[action(b) for b in row['before']], plan={rename(k): v for k, v in row['plan'].items()},
                removed=rename(row['removed']), block=name, place='p_' + name if place else None)


class PlanTest(ActionTest):
    """A window on the documents of a row of plan_rows, and its action."""

    def setUp(self):
        super().setUp()
        self.model = Modello(self.folder)

    def fresh(self, row, tag, person=False, lang='en', planted=None, log=False, hook=''):
        """The row's documents (and what `planted` puts beside them), and a window on them (run
        as PERSON, whose files they all are, when `person`; its tool runs recorded with `log`,
        `hook` run before each) after the row's actions `before`; the undo label they leave."""
        for name in os.listdir(self.folder.path):
            os.remove(os.path.join(self.folder.path, name))
        for name, text in row['documents'].items():
            self.folder.write(name, text)
        if planted:
            planted()
        self.model.set('answer', json.dumps({'formato': 'vorn-refine-5', 'domande': [], 'proposte': [GUARANTEE],
                                             'nuove_csc': [], 'sostituzioni': [], 'interfaccia': []}))
        if person:
            give_to_person(self.folder)
        self.start(tag=tag, env=self.model.env(person), person=person, lang=lang, log=log, hook=hook)
        if row['round']:
            self.h.send(message(azione='completa_avvia', tipo='csc', nome=row['action']['nome']))
            self.assertEqual(self.h.call().name, 'vornCompleta')
        label = ''
        for before in row['before']:
            c = self.act(**before)
            self.assertTrue(c.outcome['ok'], c.outcome)
            label = c.outcome['annulla']
        return label

    def action(self, row):
        action = dict(row['action'])
        if 'accepted' in action:
            action['accettate'] = action.pop('accepted')
        return action

    def change(self, file, how):
        path = os.path.join(self.folder.path, file)
        if how == 'removed':
            os.remove(path)
        else:
            with open(path, 'a') as f:
                f.write(BY_ANOTHER)

    def documents(self, but=None):
        """The folder's files but the round file, which is the tool's (a refused accept ends the
        round and hands its work back), and `but`, which is no file to read."""
        return {k: v for k, v in self.folder.snapshot(but=but).items() if not k.endswith('.giro')}


class EveryActionsPlan(PlanTest):
    """Every action of the window's own table works from one plan: a file of it that another
    program changed, removed or (for one it creates) made after the draw refuses the action
    naming it, with the folder byte for byte as the other program left it and the folder drawn
    as it is now; the same change between the action and its undo gives an undo that refuses
    naming it, or puts back the bytes of every other file the action wrote."""

    def test_every_action_is_in_the_table(self):
        names = subprocess.run([HEADLESS, '--actions'], capture_output=True, text=True, check=True).stdout.split()
        self.assertEqual(sorted(set(r['action']['azione'] for r in plan_rows())), sorted(names))

    def answered(self, **fields):
        """Sends one action and gives back its draw; None when none came within a minute (an
        action takes a fraction of a second)."""
        self.h.send(message(**fields))
        try:
            c = self.h.call(60)
        except AssertionError:
            return None
        self.assertEqual(c.name, 'vornDisegna', c)
        return c

    def test_every_action_on_a_name_the_tool_takes_is_answered(self):
        rows = [row for name in TOOL_NAMES for row in filter(None, (named(r, name) for r in plan_rows()))]
        # Every action of the window's table but the three that only make new names.
        self.assertEqual(len(rows), len(TOOL_NAMES) * (len(plan_rows()) - 3))
        for n, row in enumerate(rows):
            name = row['block']
            label = f"{row['action']['azione']}: {name}"
            with self.subTest(label):
                self.fresh(row, f'n{n}')
                before = self.documents()
                c = self.answered(**self.action(row))
                # One dropped message is enough: the others would each wait their minute too.
                if c is None:
                    break
                # As with the names of the plan's own rows: done, and a document written where the
                # action writes one.
                self.assertTrue(c.outcome['ok'], c.outcome)
                if any(kind != 'r' for kind in row['plan'].values()):
                    self.assertNotEqual(self.documents(), before, c.outcome)
                self.finish()
        self.assertIsNotNone(c, label + ': dropped without an answer')

    def test_the_purpose_of_a_connector_named_as_the_tool_takes(self):
        for n, name in enumerate(['Unità', 'à' * 100, 'Pump']):
            with self.subTest(name):
                self.fresh(dict(documents={name + '.csc': csc(name)}, round=False, before=[]), f's{n}')
                c = self.answered(azione='scheda_scopo', tipo='csc', nome=name, frase='Moves water')
                self.assertIsNotNone(c, 'dropped without an answer')
                self.assertTrue(c.outcome['ok'], c.outcome)
                self.assertIn('PURPOSE "Moves water"', self.read(name + '.csc'))
                self.finish()

    def test_a_file_of_the_plan_not_as_drawn_refuses_the_action(self):
        n = 0
        for row in plan_rows():
            for file, kind in row['plan'].items():
                for how in ('made',) if kind == 'c' else ('changed', 'removed'):
                    n += 1
                    with self.subTest(f"{row['action']['azione']}: {file} {how}"):
                        label = self.fresh(row, f'p{n}')
                        self.change(file, how)
                        expected = self.documents()
                        c = self.act(**self.action(row))
                        self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, label), c.outcome)
                        self.assertIn(row['removed'] if how == 'removed' and row['removed'] else file,
                                      c.outcome['testo'])
                        self.assertEqual(self.documents(), expected, 'the folder as the other program left it')
                        self.assertEqual(sorted(d[0] for d in c.documents),
                                         sorted(k for k in expected if k.endswith('.csc')))
                        self.finish()

    def test_a_file_of_the_plan_the_person_may_not_write_refuses_the_action(self):
        # A document of the plan made read-only by its owner (0444: nobody may write it, root
        # included), or a colleague's 0644 that the person may read and not write, or a
        # colleague's 0666 that he may write but, in a sticky folder neither his nor the
        # colleague's, not replace; and, for a file the action creates, a folder the person may
        # not make a file in. The action refuses before its first write, in the words the tool
        # gives, naming the folder and its rule where it is the folder's: nothing made, nothing
        # written, the earlier action's undo still offered.
        def read_only(file, row):
            os.chmod(os.path.join(self.folder.path, file), 0o444)
            return re.escape(f'{file} is read-only: its permissions let nobody write it')

        def colleagues(file, row):
            path = os.path.join(self.folder.path, file)
            os.chown(path, COLLEAGUE, COLLEAGUE)
            os.chmod(path, 0o644)
            return re.escape(f'{file} is read-only for you: its permissions do not let you write it')

        def sticky_folder(file, row):
            path = os.path.join(self.folder.path, file)
            os.chown(path, COLLEAGUE, COLLEAGUE)
            os.chmod(path, 0o666)
            os.chown(self.folder.path, 0, 0)
            os.chmod(self.folder.path, 0o1777)
            return re.escape(f'the folder {os.path.realpath(self.folder.path)} of {file} is shared, with the sticky '
                             f'bit, and belongs to root: only the owner of a file in it, the folder\'s owner or root '
                             f'may replace or remove the file, and {file} belongs to {COLLEAGUE}')

        def closed_folder(file, row):
            # Any file of the plan that it writes or makes: they all are in that folder.
            os.chmod(self.folder.path, 0o555)
            files = '|'.join(re.escape(f) for f, k in row['plan'].items() if k != 'r')
            return (re.escape(f'the permissions of the folder {os.path.realpath(self.folder.path)} of ') +
                    f'({files})' + re.escape(' do not let you make, replace or remove a file in it'))
        ways = [('0444', 'w', read_only, False)]
        if as_person_possible():
            ways += [("a colleague's 0644", 'w', colleagues, True),
                     ("a colleague's 0666 in a sticky folder", 'w', sticky_folder, True),
                     ('a folder closed to him', 'c', closed_folder, True)]
        n = 0
        for way, kind, make, person in ways:
            for row in plan_rows():
                for file in (f for f, k in row['plan'].items() if k == kind):
                    n += 1
                    with self.subTest(f"{row['action']['azione']}: {file}, {way}"):
                        label = self.fresh(row, f'o{n}', person=person)
                        said = make(file, row)
                        before = self.documents()
                        c = self.act(**self.action(row))
                        self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, label), c.outcome)
                        self.assertRegex(c.outcome['testo'], said)
                        self.assertEqual(self.documents(), before, 'nothing made or written')
                        self.finish()
                        os.chmod(self.folder.path, 0o755)

    def test_a_link_to_nothing_where_the_plan_makes_a_file(self):
        # Left where a removal through a link took the real file, or by another program that
        # removed its target: the action says what stands there, and makes and writes nothing.
        n = 0
        for row in plan_rows():
            for file in (f for f, k in row['plan'].items() if k == 'c'):
                for lang, said in (('en', f'{file} is a link to a file that is not there'),
                                   ('it', f"{file} è un collegamento a un file che non c'è")):
                    n += 1
                    with self.subTest(f"{row['action']['azione']}: {file}, {lang}"):
                        label = self.fresh(row, f'l{n}', lang=lang)
                        os.symlink(os.path.join('..', 'gone', file), os.path.join(self.folder.path, file))
                        before = self.documents()
                        c = self.act(**self.action(row))
                        self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo': said})
                        self.assertEqual(self.documents(), before, 'nothing made or written')
                        self.assertEqual(os.readlink(os.path.join(self.folder.path, file)),
                                         os.path.join('..', 'gone', file))
                        self.finish()

    def test_a_folder_or_a_fifo_where_the_plan_makes_a_file(self):
        # Put there before the window drew the folder, or after: the action says what stands
        # there, in the words the tool has for it, and makes and writes nothing.
        kinds = {'folder': (os.mkdir, stat.S_ISDIR, 'a folder', 'una cartella'),
                 'fifo': (os.mkfifo, stat.S_ISFIFO, 'a named pipe', 'una pipe con nome')}
        n = 0
        for row in plan_rows():
            for file in (f for f, k in row['plan'].items() if k == 'c'):
                for (kind, (make, made, en, it)), (when, lang) in itertools.product(
                        kinds.items(), (('before the draw', 'en'), ('after the draw', 'en'), ('after the draw', 'it'))):
                    n += 1
                    path = os.path.join(self.folder.path, file)
                    with self.subTest(f"{row['action']['azione']}: {file}, {kind} {when}, {lang}"):
                        try:
                            if when == 'before the draw':
                                label = self.fresh(row, f'f{n}', lang=lang, planted=lambda: make(path))
                            else:
                                label = self.fresh(row, f'f{n}', lang=lang)
                                make(path)
                            before = self.documents(but=file)
                            c = self.act(**self.action(row))
                            said = (f'{file} is {en}, not a document: a new document cannot take its name'
                                    if lang == 'en' else
                                    f'{file} è {it}, non un documento: un documento nuovo non può prenderne il nome')
                            self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo': said})
                            self.assertEqual(self.documents(but=file), before, 'nothing made or written')
                            self.assertTrue(made(os.lstat(path).st_mode))
                            self.finish()
                        finally:
                            (os.rmdir if os.path.isdir(path) else os.remove)(path)

    def test_a_link_at_a_copy_of_the_plan_refuses_the_action_and_its_undo(self):
        # The undo copy that the tool's run keeps beside each file an action writes, removes or
        # makes (FILE.prima) is a file of the plan too: a link put there (by another member of the
        # folder, say) refuses the action before its first write, naming it, as the tool would;
        # put there after the action, it refuses the undo before anything is put back. The
        # accept of a Complete round keeps no copy: it is done, and its undo refused.
        n = 0
        for row in plan_rows():
            for file, kind in row['plan'].items():
                if kind == 'r':
                    continue
                n += 1
                with self.subTest(f"{row['action']['azione']}: {file}"):
                    label = self.fresh(row, f'k{n}')
                    said = (f'{file}.prima is a symbolic link, and a file that goes with a document is never '
                            'read or written through a link')
                    self.folder.link_in_place(file + '.prima', os.path.join(self.folder.scratch, f'copy{n}'))
                    before = self.documents()
                    c = self.act(**self.action(row))
                    if row['action']['azione'] != 'completa_scrivi':
                        self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, label), c.outcome)
                        self.assertIn(said, c.outcome['testo'])
                        self.assertNotIn('put back', c.outcome['testo'])
                        self.assertEqual(self.documents(), before, 'nothing written')
                        if kind == 'c' or row['action']['azione'] == 'annulla':
                            self.finish()
                            continue
                        os.remove(os.path.join(self.folder.path, file + '.prima'))
                        c = self.act(**self.action(row))
                        self.folder.link_in_place(file + '.prima', os.path.join(self.folder.scratch, f'copy{n}'))
                    self.assertTrue(c.outcome['ok'], c.outcome)
                    label = c.outcome['annulla']
                    after = self.documents()
                    c = self.act(azione='annulla')
                    self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo': said + ': I am not undoing it'})
                    self.assertEqual(self.documents(), after, 'nothing put back')
                    self.finish()

    def test_a_folder_closed_since_the_action_refuses_its_undo(self):
        # The folder closed to the person after his action: its undo would put back files it may
        # no longer replace. Refused before anything is put back, naming the folder and its rule.
        if not as_person_possible():
            self.skipTest('needs root and setpriv')
        folder = re.escape(os.path.realpath(self.folder.path))
        for n, row in enumerate(r for r in plan_rows() if 'w' in r['plan'].values() and r['action']['azione'] != 'annulla'):
            with self.subTest(row['action']['azione']):
                try:
                    self.fresh(row, f'd{n}', person=True)
                    c = self.act(**self.action(row))
                    self.assertTrue(c.outcome['ok'], c.outcome)
                    label = c.outcome['annulla']
                    os.chmod(self.folder.path, 0o555)
                    after = self.documents()
                    c = self.act(azione='annulla')
                    self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, label), c.outcome)
                    self.assertRegex(c.outcome['testo'], f'^(I cannot create [^:]+: )?the permissions of the folder '
                                                         f'{folder} of [^ ]+ do not let you make, replace or remove a '
                                                         'file in it: I am not undoing it$')
                    self.assertEqual(self.documents(), after, 'nothing put back')
                    self.finish()
                finally:
                    os.chmod(self.folder.path, 0o755)

    def test_a_file_of_the_plan_changed_before_the_undo(self):
        n = 0
        for row in plan_rows():
            if row['action']['azione'] == 'annulla':
                continue
            # A file the action only read is no business of its undo.
            for file in (f for f, kind in row['plan'].items() if kind != 'r'):
                n += 1
                with self.subTest(f"{row['action']['azione']}: {file}"):
                    self.fresh(row, f'u{n}')
                    before = self.documents()
                    c = self.act(**self.action(row))
                    self.assertTrue(c.outcome['ok'], c.outcome)
                    after = self.documents()
                    self.change(file, 'made' if file not in after else 'changed')
                    changed = self.documents()
                    c = self.act(azione='annulla')
                    if not c.outcome['ok']:
                        self.assertIn(file, c.outcome['testo'])
                        self.assertEqual(self.documents(), changed)
                    else:
                        now = self.documents()
                        for name in set(before) | set(after):
                            if name == file:
                                self.assertEqual(now.get(name), changed[name], name)
                            elif name.endswith('.prima'):
                                continue
                            elif name in before:
                                self.assertEqual(now.get(name), before[name], name)
                            else:
                                # A file the action created stays.
                                self.assertEqual(now.get(name), after[name], name)
                    self.finish()


if __name__ == '__main__':
    unittest.main()
