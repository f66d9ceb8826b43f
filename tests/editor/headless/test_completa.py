"""The refine panel through vorn-editor-headless with the real vorn and the stand-in model: a
whole round (start, questions, answers, proposals, accept, write), the undo of the document and
its dialogue file, a stop during a model call, a failed model call, the window closed while a
step runs, and the round closed without writing; and every run of the tool on a document whose
name begins with "-", which names it as a path."""
import errno
import fcntl
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

from documenti import csc, entity
from ospite import (COLLEAGUE, HEADLESS, PERMISSIONS_SKIP, PERSON, SOURCE, ActionTest, Headless, Modello,
                    as_person, WAIT, as_person_possible, ended, message, own_folders, permissions_bind,
                    programs_for_anyone)

sys.path.insert(0, os.path.join(SOURCE, 'tests', 'kills'))
from tool_source import message as tool_message  # noqa: E402

PUMP = ('CSC Pump VERSION 1\n'
        '  STATUS HYPOTHESIS\n'
        '  PURPOSE "Moves water"\n'
        '  CAPABILITY start()\n'
        '  GUARANTEE g1: VERBAL "it starts when asked"\n'
        '    VERIFY BY JUDGEMENT "the operator watches"\n'
        '  GUARANTEE g2: VERBAL "it is quiet"\n'
        '    VERIFY BY JUDGEMENT "listen"\n'
        'END\n')

Q1 = {'testo': 'How fast?', 'scelte': ['1 s', '2 s']}
P1 = {'tipo': 'GUARANTEE', 'id': 'g3', 'dettaglia': 'g1', 'testo': 'within a second',
      'verifica': 'JUDGEMENT', 'verifica_testo': 'stopwatch'}
S1 = {'id': 'g2', 'testo': 'below 40 dB', 'verifica': 'INSPECTION', 'verifica_testo': 'the noise log'}
I1 = {'riga': '  EVENT OUT stopped()', 'motivo': 'it says when it stops'}

WRITTEN = ('CSC Pump VERSION 1\n'
           '  STATUS HYPOTHESIS\n'
           '  PURPOSE "Moves water"\n'
           '  CAPABILITY start()\n'
           '  EVENT OUT stopped()\n'
           '  GUARANTEE g1: VERBAL "it starts when asked"\n'
           '    VERIFY BY JUDGEMENT "the operator watches"\n'
           '  GUARANTEE g3 DETAILS g1 STATUS HYPOTHESIS: VERBAL "within a second"\n'
           '                                             VERIFY BY JUDGEMENT "stopwatch"\n'
           '  GUARANTEE g2: VERBAL "below 40 dB"\n'
           '                VERIFY BY INSPECTION "the noise log"\n'
           'END\n')

START = dict(azione='completa_avvia', tipo='csc', nome='Pump')
VORN = os.path.join(os.path.dirname(HEADLESS), 'vorn')

# Another program that locks the file it is given until it is killed (a minute at most).
HOLDER = ('import fcntl, os, sys, time\n'
          'fd = os.open(sys.argv[1], os.O_RDONLY)\n'
          'fcntl.flock(fd, fcntl.LOCK_EX)\n'
          'print(os.getpid(), flush=True)\n'
          'time.sleep(60)\n')


def holder_file(folder):
    return os.path.join(folder.scratch, 'holder')


def kill_holder(folder):
    if os.path.exists(holder_file(folder)):
        with open(holder_file(folder)) as f:
            os.kill(int(f.read()), signal.SIGKILL)
        os.remove(holder_file(folder))


# The ways another program keeps the copy that the tool's removal of a dialogue file leaves
# beside it from going, right after that run: (name, the code the tool's wrapper runs then,
# what lets the copy go, why the undo says it stays).
COPY_KEPT = [
    ('a folder that cannot be written', lambda folder: "os.chmod('.', 0o555)",
     lambda folder: os.chmod(folder.path, 0o755),
     'the permissions of the folder {folder} of Pump.csc.dialogo.prima do not let you make, replace or remove a '
     'file in it'),
    ('a lock that another program holds',
     lambda folder: (f"h = subprocess.Popen([sys.executable, '-c', {HOLDER!r}, 'Pump.csc.dialogo.prima'], "
                     "stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)\n"
                     f"open({holder_file(folder)!r}, 'w').write(h.stdout.readline().decode())\n"),
     kill_holder, 'another program holds a lock on Pump.csc.dialogo.prima'),
]


def answer(domande=(), proposte=(), sostituzioni=(), interfaccia=()):
    """The model's answer as the tool asks for it."""
    return json.dumps({'formato': 'vorn-refine-5', 'domande': list(domande), 'proposte': list(proposte),
                       'nuove_csc': [], 'sostituzioni': list(sostituzioni), 'interfaccia': list(interfaccia)})


def read_pid(path):
    with open(path) as f:
        return f.read()


def gone(pid, seconds=10):
    """Whether the process `pid` has ended (and been reaped) within `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


class CompletaTest(ActionTest):
    def setUp(self):
        super().setUp()
        self.folder.write('Pump.csc', PUMP)
        self.model = Modello(self.folder)

    def start(self, **kw):
        return super().start(env=self.model.env(), **kw)

    def step(self, **fields):
        """Sends one refine step and gives back the report that ends it."""
        self.h.send(message(**fields))
        c = self.h.call()
        self.assertEqual(c.name, 'vornCompleta', c)
        self.assertEqual(len(c.args), 1)
        return json.loads(c.args[0])

    def refine_runs(self):
        return [r[2:] for r in self.h.tool_runs() if r[2] == 'refine']

    def written_round(self, n):
        """Round n (from 0) of a window: a question answered, its proposal accepted and written;
        the undo label it leaves."""
        self.model.set(f'answer.{2 * n + 1}', answer(domande=[Q1]))
        self.model.set(f'answer.{2 * n + 2}', answer(proposte=[P1]))
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['codice'], 0, r)
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertTrue(c.outcome['ok'], c.outcome)
        return c.outcome['annulla']

    def running_call(self, n=1):
        """Waits until model call n is under way; its process id."""
        self.assertTrue(self.model.await_record(n, 'stdin'), 'the model was not called')
        return int(self.model.recorded(n, 'pid'))


class WholeRound(CompletaTest):
    def test_questions_answers_proposals_written_and_undone(self):
        self.model.set('answer.1', answer(domande=[Q1], proposte=[P1]))
        self.model.set('answer.2', answer(proposte=[P1], sostituzioni=[S1], interfaccia=[I1]))
        self.start(log=True)

        r = self.step(**START, modello='veloce')
        self.assertEqual([r[k] for k in ('tempo', 'codice', 'errore', 'fermato')], [1, 0, '', False])
        self.assertEqual(r['uscita']['forma'], 'vorn-giro')
        self.assertEqual(r['uscita']['domande'], [{'n': 1, **Q1}])
        self.assertEqual(r['uscita']['prossimo'], 'answers')
        self.assertTrue(self.exists('Pump.csc.giro'))

        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual([r[k] for k in ('tempo', 'codice', 'errore', 'fermato')], [2, 0, '', False])
        self.assertEqual([p['n'] for p in r['uscita']['proposte']], ['p1'])
        self.assertEqual([s['n'] for s in r['uscita']['sostituzioni']], ['s1'])
        self.assertEqual([i['n'] for i in r['uscita']['interfaccia']], ['i1'])
        proposals = r['uscita']

        # Shown again without a model call.
        r = self.step(azione='completa_riprendi', tipo='csc', nome='Pump')
        self.assertEqual([r[k] for k in ('tempo', 'codice', 'errore', 'fermato')], [0, 0, '', False])
        self.assertEqual(r['uscita'], proposals)
        self.assertEqual(self.model.calls(), 2)

        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1', 'i1', 's1'])
        self.assertEqual(c.outcome, {
            'ok': True,
            'testo': 'Files written: Pump.csc, Pump.csc.dialogo; '
                     'lines: 1 replacement, 1 interface line and 1 proposal (2 lines); dialogue: 1 answer',
            'annulla': 'Complete Pump: lines and dialogue written',
            'completa': {'stato': 'chiuso'}})
        self.assertEqual(self.read('Pump.csc'), WRITTEN)
        dialogue = self.read('Pump.csc.dialogo')
        self.assertIn('DOMANDA How fast?\nRISPOSTA 2 s\n', dialogue)
        self.assertFalse(self.exists('Pump.csc.giro'))
        self.assertEqual(self.refine_runs(), [
            ['refine', '--json', 'Pump.csc', '--csc', 'Pump', '--modello', 'veloce'],
            ['refine', '--json', '--answers', 'Pump.csc'],
            ['refine', '--json', 'Pump.csc', '--csc', 'Pump', '--show'],
            ['refine', '--json', '--accept', 'Pump.csc'],
        ])

        # The document goes back, and the dialogue file the round created goes: the folder holds
        # what it held before, with the document's own copy beside it.
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {
            'ok': True, 'testo': 'Files written: Pump.csc; removed the file Pump.csc.dialogo', 'annulla': ''})
        self.assertEqual(self.read('Pump.csc'), PUMP)
        self.assertEqual(sorted(os.listdir(self.folder.path)), ['Pump.csc', 'Pump.csc.prima'])
        self.finish()

    def test_a_copy_that_cannot_be_removed_fails_the_undo(self):
        """Another program keeps the copy that the tool's removal of the dialogue file leaves
        from going, right after that run: the undo does not report success, names what it put
        back, what not, the copy that stays and why, and keeps the rest for the next try, which
        puts the document back and removes the copy. One round per row of COPY_KEPT."""
        if not permissions_bind():
            self.skipTest(PERMISSIONS_SKIP)
        control = os.path.join(self.folder.scratch, 'copy-kept')
        self.start(unprivileged=True, hook=(
            "if 'Pump.csc.dialogo' in args and '--remove' in args:\n"
            "    import subprocess\n"
            f"    code = subprocess.call([{VORN!r}] + args)\n"
            f"    exec(open({control!r}).read())\n"
            "    sys.exit(code)"))
        for n, (name, keep, let_go, reason) in enumerate(COPY_KEPT):
            with self.subTest(name):
                label = self.written_round(n)
                written = self.read('Pump.csc')
                with open(control, 'w') as f:
                    f.write(keep(self.folder))
                try:
                    c = self.act(azione='annulla')
                    self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo':
                                                 'I put back Pump.csc.dialogo, but not Pump.csc: I cannot remove the '
                                                 'copy Pump.csc.dialogo.prima, which stays: ' +
                                                 reason.format(folder=os.path.realpath(self.folder.path))})
                    left = os.listdir(self.folder.path)
                    self.assertIn('Pump.csc.dialogo.prima', left)
                    self.assertNotIn('Pump.csc.dialogo', left)
                    self.assertEqual(self.read('Pump.csc'), written)
                finally:
                    let_go(self.folder)
                c = self.act(azione='annulla')
                self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc', 'annulla': ''})
                self.assertEqual(self.read('Pump.csc'), PUMP)
                self.assertEqual(sorted(os.listdir(self.folder.path)), ['Pump.csc', 'Pump.csc.prima'])
        self.finish()

    def test_undo_puts_back_the_document_and_its_dialogue(self):
        earlier = '-- notes of an earlier round\n'
        self.folder.write('Pump.csc.dialogo', earlier)
        self.model.set('answer.1', answer(domande=[Q1]))
        self.model.set('answer.2', answer(proposte=[P1]))
        self.start(log=True)
        self.assertEqual(self.step(**START)['codice'], 0)
        # No "--modello" unless the page names one.
        self.assertEqual(self.refine_runs(), [['refine', '--json', 'Pump.csc', '--csc', 'Pump']])
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'testo': 'in 1 s'}])
        self.assertEqual(r['codice'], 0, r)
        self.assertEqual(r['uscita']['prossimo'], 'accept')
        self.assertIn('in 1 s', self.model.recorded(2, 'stdin'))

        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertTrue(c.outcome['testo'].startswith('Files written: Pump.csc, Pump.csc.dialogo; lines: '), c.outcome)
        self.assertNotEqual(self.read('Pump.csc'), PUMP)
        self.assertTrue(self.read('Pump.csc.dialogo').startswith(earlier))
        self.assertNotEqual(self.read('Pump.csc.dialogo'), earlier)

        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Files written: Pump.csc.dialogo, Pump.csc', 'annulla': ''})
        self.assertEqual(self.read('Pump.csc'), PUMP)
        self.assertEqual(self.read('Pump.csc.dialogo'), earlier)
        # No copy of the dialogue file is left: nobody would ever undo it.
        self.assertEqual(sorted(os.listdir(self.folder.path)), ['Pump.csc', 'Pump.csc.dialogo', 'Pump.csc.prima'])
        self.finish()

    def test_a_link_at_the_copy_refuses_the_undo_before_anything_is_put_back(self):
        """After the accept another member of the folder makes Pump.csc.prima a link: the undo
        would put the dialogue back (or remove the one the round made) and then meet the link at
        the document's copy. It refuses first, naming the link, with nothing put back, and the
        undo stays offered."""
        earlier = '-- notes of an earlier round\n'
        rows = [('a dialogue the round made', None), ('a dialogue there before', earlier)]
        self.start()
        for n, (name, before) in enumerate(rows):
            with self.subTest(name):
                if before is not None:
                    self.folder.write('Pump.csc.dialogo', before)
                label = self.written_round(n)
                self.folder.link_in_place('Pump.csc.prima', os.path.join(self.folder.scratch, f'copy{n}'))
                after = self.snapshot()
                c = self.act(azione='annulla')
                self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo':
                                             'Pump.csc.prima is a symbolic link, and a file that goes with a document '
                                             'is never read or written through a link: I am not undoing it'})
                self.assertEqual(self.snapshot(), after, 'nothing put back')
                # The link gone, the same undo puts back both.
                os.remove(os.path.join(self.folder.path, 'Pump.csc.prima'))
                c = self.act(azione='annulla')
                self.assertTrue(c.outcome['ok'], c.outcome)
                self.assertEqual(self.read('Pump.csc'), PUMP)
                self.assertEqual(self.exists('Pump.csc.dialogo'), before is not None)
                if before is not None:
                    self.assertEqual(self.read('Pump.csc.dialogo'), before)
                    os.remove(os.path.join(self.folder.path, 'Pump.csc.dialogo'))
        self.finish()

    def test_a_dialogue_changed_since_is_not_undone(self):
        """The dialogue file the round created, written to by another program since: the undo
        refuses naming it, and writes and removes nothing."""
        self.model.set('answer.1', answer(domande=[Q1]))
        self.model.set('answer.2', answer(proposte=[P1]))
        self.start()
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['codice'], 0, r)
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.folder.write('Pump.csc.dialogo', '-- by hand\n', mode='a')
        after = self.snapshot()
        c = self.act(azione='annulla')
        self.assertEqual(c.outcome, {'ok': False, 'annulla': 'Complete Pump: lines and dialogue written', 'testo':
                                     'Pump.csc.dialogo was modified by another program after the last action: '
                                     'I am not undoing it'})
        self.assertEqual(self.snapshot(), after)
        self.finish()

    def test_document_changed_behind_the_round(self):
        self.model.set('answer', answer(proposte=[P1]))
        self.start(log=True)
        self.assertEqual(self.step(**START)['codice'], 0)
        self.folder.write('Pump.csc', '-- by hand\n', mode='a')
        changed = self.read('Pump.csc')
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertFalse(c.outcome['ok'])
        self.assertEqual(c.outcome['testo'], 'vorn refine: Pump.csc changed during the command: nothing written')
        self.assertEqual(c.outcome['annulla'], '')
        copy = c.outcome['completa']
        self.assertEqual(copy['stato'], 'copia')
        self.assertEqual(copy['uscita']['errore'], 'file_cambiato')
        self.assertEqual([p['n'] for p in copy['uscita']['proposte_accettate']], ['p1'])
        self.assertEqual(self.read('Pump.csc'), changed)
        self.assertFalse(self.exists('Pump.csc.giro'))
        self.finish()

    def test_a_change_made_during_the_accept_is_not_the_windows_to_undo(self):
        self.model.set('answer', answer(proposte=[P1]))
        # Another program writes the document after the editor read it, before the tool does.
        self.start(hook="if '--accept' in args: open('Pump.csc', 'a').write('-- by hand\\n')")
        self.assertEqual(self.step(**START)['codice'], 0)
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (False, ''), c.outcome)
        self.assertEqual(c.outcome['completa']['uscita']['errore'], 'file_cambiato')
        self.assertEqual(self.read('Pump.csc'), PUMP + '-- by hand\n')
        self.finish()

    def test_a_save_right_after_the_accept_is_never_undone(self):
        """Another program saves over the accepted lines as soon as the tool has written them:
        once the tool has answered, or while its answer is held back (strace stops it for two
        seconds once it has removed the round file, its last step before the answer)."""
        theirs = PUMP.replace('Moves water', 'Moves water, said elsewhere')
        save = f"open('Pump.csc', 'w').write({theirs!r})\n"
        rows = [('after the answer', f"    code = subprocess.run([{VORN!r}] + args).returncode\n    {save}")]
        if shutil.which('strace'):
            held = ['strace', '-o', '/dev/null', '-e', 'trace=unlink,unlinkat', '-e',
                    'inject=unlink,unlinkat:delay_exit=2000000:when=1']
            rows.append(('before the answer',
                         f"    tool = subprocess.Popen({held!r} + [{VORN!r}] + args)\n"
                         f"    end = time.monotonic() + 60\n"
                         f"    while os.path.exists('Pump.csc.giro') and time.monotonic() < end:\n"
                         f"        time.sleep(0.005)\n"
                         f"    {save}"
                         f"    code = tool.wait()\n"))
        self.model.set('answer', answer(proposte=[P1]))
        label = 'Complete Pump: lines and dialogue written'
        for name, run in rows:
            with self.subTest(name):
                self.folder.write('Pump.csc', PUMP)
                self.start(hook=f"if '--accept' in args:\n    import subprocess, time\n{run}    sys.exit(code)\n")
                self.assertEqual(self.step(**START)['codice'], 0)
                c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
                self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (True, label), c.outcome)
                self.assertEqual(self.read('Pump.csc'), theirs)
                c = self.act(azione='annulla')
                self.assertEqual(c.outcome, {'ok': False, 'annulla': label, 'testo':
                                             'Pump.csc was modified by another program after the last action: '
                                             'I am not undoing it'})
                self.assertEqual(self.read('Pump.csc'), theirs)
                self.finish()



class ChangedBetweenSteps(CompletaTest):
    """Another program saves the document, or writes in its dialogue, while the person reads the
    questions or the proposals: the next step hands the work back to copy, which the page words as
    a change made after the round read the file. The tool's refusal is the protocol's own, with
    its copy line, which callers may read: the file changed during the command, nothing written."""

    def test_the_work_comes_back(self):
        rows = [(step, changed) for step in ('answers', 'accept') for changed in ('Pump.csc', 'Pump.csc.dialogo')]
        self.start()
        for step, changed in rows:
            with self.subTest(step=step, changed=changed):
                for name in ('Pump.csc.dialogo', 'Pump.csc.giro'):
                    if self.exists(name):
                        os.remove(os.path.join(self.folder.path, name))
                self.folder.write('Pump.csc', PUMP)
                self.model.set('answer', answer(domande=[Q1]) if step == 'answers' else answer(proposte=[P1]))
                self.assertEqual(self.step(**START)['codice'], 0)
                self.folder.write(changed, '-- by hand\n', mode='a')
                said = f'vorn refine: {changed} changed during the command: nothing written'
                if step == 'answers':
                    r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'testo': 'fast'}])
                    self.assertEqual((r['tempo'], r['codice'], r['errore']), (2, 1, said), r)
                    work = r['uscita']
                    self.assertEqual(work['risposte'], [{'domanda': 'How fast?', 'risposta': 'fast'}])
                else:
                    c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
                    self.assertEqual((c.outcome['ok'], c.outcome['testo']), (False, said), c.outcome)
                    work = c.outcome['completa']['uscita']
                    self.assertEqual([p['n'] for p in work['proposte_accettate']], ['p1'])
                self.assertEqual(work['errore'], 'file_cambiato')
                self.assertFalse(self.exists('Pump.csc.giro'))
        self.finish()


class ClosingTheRound(CompletaTest):
    def test_closed_without_writing(self):
        self.model.set('answer', answer(domande=[Q1]))
        self.start()
        self.assertEqual(self.step(**START)['codice'], 0)
        c = self.act(azione='completa_chiudi', tipo='csc', nome='Pump')
        self.assertEqual(c.outcome, {'ok': True, 'testo': 'Done: the round is closed, nothing was written',
                                     'annulla': '', 'completa': {'stato': 'chiuso'}})
        self.assertFalse(self.exists('Pump.csc.giro'))
        self.assertEqual(self.read('Pump.csc'), PUMP)
        # With no round left, the tool's refusal is the failure, and the panel still closes.
        c = self.act(azione='completa_chiudi', tipo='csc', nome='Pump')
        self.assertFalse(c.outcome['ok'])
        self.assertIn('Pump.csc', c.outcome['testo'])
        self.assertEqual(c.outcome['completa'], {'stato': 'chiuso'})
        self.finish()

    def test_a_block_in_no_file(self):
        self.start(log=True)
        r = self.step(azione='completa_avvia', tipo='entita', nome='Pump')
        self.assertEqual(r, {'tempo': 1, 'codice': 255, 'errore': 'I cannot find Pump in the folder',
                             'fermato': False, 'uscita': None})
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Tank', accettate=[])
        self.assertEqual(c.outcome, {'ok': False, 'testo': 'I cannot find Tank in the folder', 'annulla': ''})
        self.assertEqual(self.refine_runs(), [])
        self.finish()


class ADashedName(ActionTest):
    def test_every_run_names_the_document_as_a_path(self):
        # A document whose name begins with "-" reaches the tool as ./NAME in every run the
        # window makes of it, never as an option.
        self.folder.write('-pump.csc', PUMP)
        model = Modello(self.folder)
        model.set('answer.1', answer(domande=[Q1], proposte=[P1]))
        model.set('answer.2', answer(proposte=[P1]))
        model.set('answer.3', answer(domande=[Q1]))
        self.start(log=True, env=model.env())
        steps = [
            dict(azione='scheda_scopo', tipo='csc', nome='Pump', frase='Moves water fast'),
            dict(azione='annulla'),
            dict(START, modello='veloce'),
            dict(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}]),
            dict(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1']),
            dict(START),
            dict(azione='completa_chiudi', tipo='csc', nome='Pump'),
            dict(azione='togli_csc', nome='Pump'),
            dict(azione='annulla'),
            dict(azione='approva_intero', tipo='csc', nome='Pump', decisione='D-1'),
        ]
        for fields in steps:
            self.h.send(message(**fields))
            c = self.h.call()
            if c.name == 'vornCompleta':
                self.assertEqual(json.loads(c.args[0])['codice'], 0, fields)
            else:
                self.assertTrue(c.outcome['ok'], (fields, c.outcome))
        runs = [r[2:] for r in self.h.tool_runs()]
        for run in runs:
            self.assertIn('./-pump.csc', run)
            self.assertNotIn('-pump.csc', run)
        # Every kind of run the window makes of a document of the folder.
        kinds = {(r[0],) + tuple(a for a in r[1:] if a.startswith('--') and a not in ('--expect', '--csc', '--dir'))
                 for r in runs}
        self.assertEqual(kinds, {('check', '--json'), ('save',), ('save', '--undo'), ('save', '--remove'),
                                 ('refine', '--json', '--modello'), ('refine', '--json', '--answers'),
                                 ('refine', '--json', '--accept'), ('refine', '--json'),
                                 ('refine', '--json', '--cancel'), ('ratify',)})
        self.finish()


class FailedCalls(CompletaTest):
    def test_a_failed_model_call(self):
        self.model.set('exit', '1')
        self.model.set('stderr', 'overloaded\n')
        self.start()
        r = self.step(**START)
        self.assertEqual([r[k] for k in ('tempo', 'codice', 'fermato', 'uscita')], [1, 4, False, None])
        self.assertTrue(r['errore'].startswith('vorn refine: '), r)
        self.assertIn('overloaded', r['errore'])
        self.assertFalse(r['errore'].endswith('\n'))
        self.assertFalse(self.exists('Pump.csc.giro'))
        # Nothing is left running: the next action is taken.
        self.assertEqual(self.act(azione='annulla').outcome['testo'], 'there is nothing to undo')
        self.finish()

    def test_a_failed_second_call_keeps_the_round(self):
        self.model.set('answer.1', answer(domande=[Q1]))
        self.model.set('exit.2', '1')
        self.start()
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'testo': 'fast'}])
        self.assertEqual([r[k] for k in ('tempo', 'codice', 'fermato', 'uscita')], [2, 4, False, None])
        self.assertTrue(self.exists('Pump.csc.giro'))
        self.finish()


class Stopping(CompletaTest):
    def test_stop_during_a_model_call(self):
        self.model.set('sleep', '60')
        self.model.set('grandchild', '')
        self.start()
        self.h.send(message(**START))
        pid = self.running_call()
        # The stand-in records its child a moment after the call is under way.
        self.assertTrue(self.model.await_record(1, 'grandchild.pid'), 'no grandchild started')
        deadline = time.monotonic() + 30
        while not (self.model.recorded(1, 'grandchild.pid') or '').strip() and time.monotonic() < deadline:
            time.sleep(0.05)
        grandchild = int(self.model.recorded(1, 'grandchild.pid'))
        # While the step runs every other message is dropped.
        self.h.send(message(azione='annulla'), message(azione='lingua', lingua='it'),
                    message(**START))
        self.h.empty()
        r = self.step(azione='completa_ferma')
        self.assertEqual([r[k] for k in ('tempo', 'codice', 'fermato', 'uscita')], [1, 130, True, None])
        self.assertTrue(gone(pid), 'the model call outlived the stop')
        self.assertTrue(gone(grandchild), "the model call's child outlived the stop")
        self.assertFalse(self.exists('Pump.csc.giro'))
        self.assertEqual(self.model.calls(), 1)
        # Messages are taken again, in the language they had.
        self.assertEqual(self.act(azione='annulla').outcome['testo'], 'there is nothing to undo')
        self.finish()

    def test_window_closed_during_a_model_call(self):
        self.model.set('sleep', '60')
        pidfile = os.path.join(self.folder.scratch, 'vorn.pid')
        self.start(hook=f'open({pidfile!r}, "w").write(str(os.getpid())) if "refine" in args else None')
        self.h.send(message(**START))
        pid = self.running_call()
        tool = int(read_pid(pidfile))
        began = time.monotonic()
        self.h.send('@chiudi')
        self.assertEqual(self.h.close(), 0, self.h.stderr())
        self.assertLess(time.monotonic() - began, 20)
        self.assertEqual(self.h.stderr(), '')
        # The end of the step reaches no page after the close.
        self.assertEqual([c.name for c in self.h.remaining()], [])
        self.assertTrue(gone(tool, 1), 'the tool outlived the editor')
        self.assertTrue(gone(pid), 'the model call outlived the editor')

    def test_editor_killed_during_a_model_call(self):
        """SIGKILL gives the editor no chance to stop anything: its tool and the tool's model
        call end all the same, and what they left in the temporary folder goes with the next
        editor and the next model call."""
        self.model.set('sleep', '60')
        self.model.set('answer', answer(domande=[Q1]))
        pidfile = os.path.join(self.folder.scratch, 'vorn.pid')
        self.start(hook=f'open({pidfile!r}, "w").write(str(os.getpid())) if "refine" in args else None')
        self.h.send(message(**START))
        pid = self.running_call()
        tool = int(read_pid(pidfile))
        self.h.proc.kill()
        self.h.proc.wait()
        self.assertTrue(ended(tool, 5), 'the tool outlived the editor')
        self.assertTrue(ended(pid, 5), 'the model call outlived the tool')
        left = sorted(os.listdir(self.folder.tmp))
        self.assertEqual(len(left), 2, left)
        self.assertRegex(left[1], rf'^vorn{tool}_[A-Za-z0-9]{{6}}$')
        self.assertTrue(left[0].startswith(f'vorn-editor-{self.h.proc.pid}-'), left)
        # The mark that makes it the editor's, alone: no stream file kept a name.
        self.assertEqual(os.listdir(os.path.join(self.folder.tmp, left[0])), ['.vorn-scratch'])

        self.model.set('sleep', '0')
        self.start()
        now = os.listdir(self.folder.tmp)
        self.assertNotIn(left[0], now)
        self.assertIn(left[1], now)
        self.assertEqual(self.step(**START)['codice'], 0)
        self.assertNotIn(left[1], os.listdir(self.folder.tmp))
        self.finish()

    def test_a_tool_deaf_to_the_stop_is_killed_at_the_close(self):
        pidfile = os.path.join(self.folder.scratch, 'vorn.pid')
        hook = ('import signal, time\n'
                'if "refine" in args:\n'
                '    signal.signal(signal.SIGINT, signal.SIG_IGN)\n'
                f'    open({pidfile!r}, "w").write(str(os.getpid()))\n'
                '    time.sleep(120)\n')
        self.start(hook=hook)
        self.h.send(message(**START))
        deadline = time.monotonic() + 60
        while not os.path.exists(pidfile) or not read_pid(pidfile):
            self.assertLess(time.monotonic(), deadline, 'the tool did not start')
            time.sleep(0.05)
        tool = int(read_pid(pidfile))
        # The stop asked for changes nothing while it is ignored.
        self.h.send(message(azione='completa_ferma'))
        self.h.empty()
        began = time.monotonic()
        self.h.send('@chiudi')
        self.assertEqual(self.h.close(), 0, self.h.stderr())
        waited = time.monotonic() - began
        self.assertGreaterEqual(waited, 2.5)
        self.assertLess(waited, 20)
        self.assertEqual([c.name for c in self.h.remaining()], [])
        self.assertTrue(gone(tool, 1), 'the tool outlived the editor')


# The accept run under strace that kills it when it moves the new dialogue file into place: the
# document is written, its dialogue file not yet.
# The accept's second swap or no-replace move: the first puts its record in the round file.
KILL_AT_DIALOGUE = ['strace', '-o', '/dev/null', '-e', 'trace=renameat2', '-e', 'inject=renameat2:signal=KILL:when=2']


class AWriteWhoseRoundFileStays(CompletaTest):
    """An accept that wrote the document and its dialogue file, and then could not remove its
    round file (strace refuses the removal): the window counts what was written, offers its undo
    and closes the panel, with the tool's words, which say what it wrote and what stays."""

    def test_what_was_written_is_said_and_undoable(self):
        if not shutil.which('strace'):
            self.skipTest('no strace')
        # Named as the tool names it in the open folder, where it runs: strace matches that name.
        refused = ['strace', '-qq', '-o', '/dev/null', '-P', 'Pump.csc.giro', '-e', 'trace=unlinkat', '-e',
                   'inject=unlinkat:error=EACCES']
        self.model.set('answer', answer(domande=[Q1], proposte=[P1]))
        self.start(log=True, hook=f'if "--accept" in args: os.execvp("strace", {refused!r} + [{VORN!r}] + args)')
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['codice'], 0, r)
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertFalse(c.outcome['ok'], c.outcome)
        self.assertIn(tool_message('roundWrittenNotRemoved', 'vorn refine', 'Pump.csc and Pump.csc.dialogo',
                                   'Pump.csc.giro', os.strerror(errno.EACCES)), c.outcome['testo'])
        self.assertEqual(c.outcome['completa'], {'stato': 'chiuso'})
        self.assertNotEqual(c.outcome['annulla'], '', 'the write offers no undo')
        self.assertEqual(self.read('Pump.csc').count('GUARANTEE g3 DETAILS g1'), 1)
        # The window's look at the folder after the action finishes the record: it only goes.
        self.assertEqual(self.refine_runs()[-2:], [['refine', '--json', '--accept', 'Pump.csc'],
                                                   ['refine', '--json', '--finish', 'Pump.csc']])
        self.assertFalse(self.exists('Pump.csc.giro'))
        self.assertEqual(self.read('Pump.csc.dialogo').count('RISPOSTA 2 s\n'), 1)
        self.finish()


class KilledWhileWriting(CompletaTest):
    """An accept killed between the document's move and its dialogue file's: the editor finishes
    it, at once or with its next scan, and the answer is in the dialogue file once."""

    def setUp(self):
        super().setUp()
        if not shutil.which('strace'):
            self.skipTest('no strace')

    def open_round(self, **kw):
        self.model.set('answer', answer(domande=[Q1], proposte=[P1]))
        self.start(log=True, **kw)
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
        self.assertEqual(r['uscita']['prossimo'], 'accept', r)

    def open_round_anew(self):
        """The folder as at the start, the document alone, and a new window's round open at its
        accept."""
        for name in ('Pump.csc.dialogo', 'Pump.csc.giro'):
            if self.exists(name):
                os.remove(os.path.join(self.folder.path, name))
        self.folder.write('Pump.csc', PUMP)
        self.open_round()

    def accept_killed_at_the_dialogue(self):
        """Outside the editor, the round's accept of p1 killed as it moves the dialogue file."""
        killed = subprocess.run(KILL_AT_DIALOGUE + [VORN, 'refine', '--json', '--accept', 'Pump.csc'],
                                input=json.dumps({'accettate': ['p1']}).encode(),
                                cwd=self.folder.path, stdout=subprocess.DEVNULL)
        self.assertEqual(killed.returncode, -signal.SIGKILL)

    def assert_written_once(self):
        self.assertEqual(self.read('Pump.csc').count('GUARANTEE g3 DETAILS g1'), 1)
        self.assertEqual(self.read('Pump.csc.dialogo').count('DOMANDA How fast?\nRISPOSTA 2 s\n'), 1)
        self.assertFalse(self.exists('Pump.csc.giro'))

    def test_its_own_accept_killed(self):
        self.open_round(hook=f'if "--accept" in args: os.execvp("strace", {KILL_AT_DIALOGUE!r} + [{VORN!r}] + args)')
        c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
        self.assertEqual(c.outcome['completa'], {'stato': 'chiuso'})
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertIn('dialogue: 1 answer', c.outcome['testo'])
        self.assert_written_once()
        self.assertEqual(self.refine_runs()[-2:], [['refine', '--json', '--accept', 'Pump.csc'],
                                                   ['refine', '--json', '--finish', 'Pump.csc']])
        self.finish()

    def test_an_accept_killed_before_the_editor_started(self):
        self.open_round()
        self.finish()
        self.accept_killed_at_the_dialogue()
        self.assertFalse(self.exists('Pump.csc.dialogo'))
        self.assertTrue(self.exists('Pump.csc.giro'))
        # The new editor's first scan.
        self.start(log=True)
        self.assert_written_once()
        self.assertIn(['refine', '--json', '--finish', 'Pump.csc'], self.refine_runs())
        self.finish()

    def test_a_write_a_step_finished_is_drawn(self):
        """The round's accept killed outside the window while the window shows the round: the
        Resume or the new start that finishes it says so, and the folder is drawn again as it
        is now, the written lines on the card."""
        for fields in (dict(azione='completa_riprendi', tipo='csc', nome='Pump'), START):
            with self.subTest(step=fields['azione']):
                self.open_round_anew()
                self.accept_killed_at_the_dialogue()
                self.model.set('answer', answer(domande=[Q1]))
                r = self.step(**fields)
                self.assertEqual(r['codice'], 0, r)
                drawn = self.h.call()
                self.assertEqual(drawn.name, 'vornDisegna', drawn)
                self.assertIn('within a second', drawn.args[0])
                self.assertEqual(self.read('Pump.csc').count('GUARANTEE g3 DETAILS g1'), 1)
                self.finish()

    def test_a_write_cut_short_then_the_file_changed_by_hand(self):
        """An accept killed after the document's write, then the document changed by hand: the
        scan leaves it, Resume or Close says the lines may be in the file already, the answer
        is stored in the dialogue file or handed back once, and a console round runs after."""
        for action, dialogue_changed in (('completa_riprendi', False), ('completa_chiudi', True)):
            with self.subTest(action=action):
                self.open_round_anew()
                self.finish()
                self.accept_killed_at_the_dialogue()
                self.folder.write('Pump.csc', '-- by hand\n', mode='a')
                if dialogue_changed:
                    self.folder.write('Pump.csc.dialogo', '-- by hand\n')
                changed = self.read('Pump.csc')
                self.start(log=True)
                self.assertTrue(self.exists('Pump.csc.giro'))
                said = 'vorn refine: a write to Pump.csc was cut short and Pump.csc changed afterwards: ' \
                       'the accepted lines may already be in it; '
                if action == 'completa_riprendi':
                    r = self.step(azione=action, tipo='csc', nome='Pump')
                    self.assertEqual((r['tempo'], r['codice']), (0, 1), r)
                    self.assertEqual(r['errore'], said + 'written Pump.csc.dialogo: 1 answer')
                    work = r['uscita']
                else:
                    c = self.act(azione=action, tipo='csc', nome='Pump')
                    self.assertFalse(c.outcome['ok'])
                    self.assertEqual(c.outcome['testo'], said + 'not written in Pump.csc.dialogo: 1 answer')
                    self.assertEqual(c.outcome['completa']['stato'], 'copia')
                    work = c.outcome['completa']['uscita']
                self.assertEqual(work['errore'], 'scrittura_interrotta')
                self.assertEqual([p['n'] for p in work['proposte_accettate']], ['p1'])
                self.assertEqual(work['risposte_salvate'], not dialogue_changed)
                handed = len(work['risposte'])
                stored = self.read('Pump.csc.dialogo').count('RISPOSTA 2 s\n')
                self.assertEqual((stored, handed), (0, 1) if dialogue_changed else (1, 0))
                self.assertFalse(self.exists('Pump.csc.giro'))
                self.assertEqual(self.read('Pump.csc'), changed)
                # Nothing more comes back: the round is gone.
                c = self.act(azione='completa_chiudi', tipo='csc', nome='Pump')
                self.assertEqual(c.outcome['completa'], {'stato': 'chiuso'})
                self.finish()
                console = subprocess.run([VORN, '--lang', 'en', 'refine', 'Pump.csc'], input=b'\n',
                                         cwd=self.folder.path, env=self.model.env(), capture_output=True)
                self.assertEqual(console.returncode, 0, console.stderr)
                self.assertNotIn(b'--cancel', console.stdout + console.stderr)
                self.assertEqual(self.read('Pump.csc.dialogo').count('RISPOSTA 2 s\n'), stored)

    def test_a_write_still_under_way_is_finished_by_a_later_scan(self):
        """A scan that finds the accept's writer still at work leaves the record, and a later
        scan, once the writer is gone, finishes it."""
        self.open_round()
        self.finish()
        self.accept_killed_at_the_dialogue()
        # The record's lock is held, as its writer holds it for its whole write.
        writer = os.open(os.path.join(self.folder.path, 'Pump.csc.giro'), os.O_RDONLY)
        try:
            fcntl.flock(writer, fcntl.LOCK_SH)
            self.start(log=True)
            finish = ['refine', '--json', '--finish', 'Pump.csc']
            self.assertEqual(self.refine_runs().count(finish), 1)
            self.assertFalse(self.exists('Pump.csc.dialogo'))
            self.assertTrue(self.exists('Pump.csc.giro'))
        finally:
            os.close(writer)
        # The next scan, when another document changed while the window was not active.
        self.h.refocus(lambda: self.folder.write('Flow.csc', csc('Flow')))
        self.assertIn(self.h.call().name, ('vornDisegna', 'vornControllato'))
        self.assertEqual(self.refine_runs().count(finish), 2)
        self.assert_written_once()
        self.finish()


GARDEN = PUMP.replace('CSC Pump', 'CSC Garden')
GARDEN_START = dict(azione='completa_avvia', tipo='csc', nome='Garden')
GARDEN_STEP = dict(tipo='csc', nome='Garden')
# A step on a round that another window still runs, refused.
HELD = ('the Complete round on Garden (Garden.csc.giro) is open in another window that is still running: '
        'I am leaving it as it is; finish it there')
# The group of a team folder that the two accounts share.
TEAM = 47230

# Who runs the two windows: (row, B's account, A's account); None is the test's own.
ACCOUNTS = [
    ('one person twice', None, None),
    ('two accounts in a team folder', PERSON, COLLEAGUE),
]


class Windows(CompletaTest):
    """Windows on a folder holding Garden, as one person or as accounts of a team."""

    def fresh(self, n, b_account, a_account, b_hook='', document=GARDEN):
        """The folder holding Garden alone (a team folder when the windows are two accounts), a
        stand-in model, and the two windows B (with `b_hook`) and A on it, B first. Garden.csc
        holds `document`: the CSC Garden unless given."""
        for name in os.listdir(self.folder.path):
            os.remove(os.path.join(self.folder.path, name))
        self.folder.write('Garden.csc', document)
        self.garden_model = Modello(self.folder, f'claude{n}')
        self.garden_model.set('answer.1', answer(domande=[Q1], proposte=[P1]))
        self.garden_model.set('answer.2', answer(proposte=[P1]))
        if b_account:
            os.chmod(self.folder.scratch, 0o711)
            os.chown(self.folder.path, b_account, TEAM)
            os.chmod(self.folder.path, 0o2775)
            os.chown(os.path.join(self.folder.path, 'Garden.csc'), b_account, TEAM)
            os.chmod(os.path.join(self.folder.path, 'Garden.csc'), 0o664)
            os.chown(self.garden_model.dir, b_account, -1)
        return self.window(f'b{n}', b_account, b_hook), self.window(f'a{n}', a_account)

    def window(self, tag, account, hook=''):
        """A window on the folder as `account` (None: the test's own user, whose tool runs are
        logged, with `hook`), with a home and a temporary folder of its own."""
        home, tmp = own_folders(self.folder, tag, account)
        kw = dict(log=True, hook=hook)
        if account:
            kw = dict(person=account, groups=(TEAM,))
        env = dict(self.garden_model.env(bool(account)), HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   TMPDIR=tmp)
        h = Headless(self.folder, env=env, tag=tag, **kw)
        h.tmp = tmp
        h.send('@pronta')
        self.assertEqual(h.call().name, 'vornDisegna')
        return h

    def closed(self, *windows):
        """Closes the windows: each ends well and leaves nothing in its temporary folder."""
        for h in windows:
            self.assertEqual(h.close(), 0, h.stderr())
            self.assertEqual(h.stderr(), '')
            self.assertEqual(os.listdir(h.tmp), [])

    def step_in(self, h, **fields):
        h.send(message(**fields))
        c = h.call()
        self.assertEqual(c.name, 'vornCompleta', c)
        return json.loads(c.args[0])

    def act_in(self, h, **fields):
        h.send(message(**fields))
        c = h.call()
        self.assertEqual(c.name, 'vornDisegna', c)
        return c.outcome

    def giro(self):
        with open(os.path.join(self.folder.path, 'Garden.csc.giro'), 'rb') as f:
            return f.read()


class RoundInAnotherWindow(Windows):
    """Two windows on one folder, seconds apart: B starts Complete on Garden and answers its
    question; A presses Complete on Garden. While B runs, A is told that the round is open in
    another window, and A's close (and resume) of it is refused naming it, with B's answers still
    in its round file and B's accept working after; once B is killed, A gets the offer for a
    round a closed window left, and its close works. One person twice, and two accounts in a
    team folder."""

    def answered_in_b(self, b, n):
        """B's round started and its question answered, B's second call held until the file
        whose path this gives is made."""
        r = self.step_in(b, **GARDEN_START)
        self.assertEqual([r['codice'], r['uscita']['domande']], [0, [{'n': 1, **Q1}]], r)
        go = os.path.join(self.folder.scratch, f'go{n}')
        self.garden_model.set('waitfor.2', go)
        b.send(message(azione='completa_risposte', **GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}]))
        self.assertTrue(self.garden_model.await_record(2, 'stdin'), 'the model was not called')
        return go

    def refine_runs_of(self, h):
        return [r[2:] for r in h.tool_runs() if r[2] == 'refine']

    def looks_and_is_refused(self, a):
        """A presses Complete on Garden, then closes the round, then resumes it: each is told
        that B's window runs it, and nothing of B's round changes."""
        before = self.giro()
        r = self.step_in(a, **GARDEN_START)
        self.assertEqual([r.get(k) for k in ('tempo', 'codice', 'altrove')], [1, 1, True], r)
        self.assertEqual(r['uscita']['errore'], 'giro_aperto')
        outcome = self.act_in(a, azione='completa_chiudi', **GARDEN_STEP)
        self.assertEqual(outcome, {'ok': False, 'testo': HELD, 'annulla': '', 'completa': {'stato': 'altrove'}})
        r = self.step_in(a, azione='completa_riprendi', **GARDEN_STEP)
        self.assertEqual(r, {'tempo': 0, 'codice': 1, 'errore': HELD, 'fermato': False, 'uscita': None,
                             'altrove': True})
        self.assertEqual(self.giro(), before)

    def test_a_round_open_in_a_running_window(self):
        for n, ((row, b_account, a_account), ending) in enumerate(
                (accounts, ending) for accounts in ACCOUNTS for ending in ('B writes', 'B is killed')):
            with self.subTest(f'{row}, then {ending}'):
                if b_account and not as_person_possible():
                    self.skipTest('runs as another person need root and setpriv')
                b, a = self.fresh(n, b_account, a_account)
                go = self.answered_in_b(b, n)
                # While B's second call runs, and after it, when B's round file was replaced.
                self.looks_and_is_refused(a)
                open(go, 'w').close()
                r = json.loads(b.call().args[0])
                self.assertEqual([r['tempo'], r['codice']], [2, 0], r)
                self.assertIn(b'"2 s"', self.giro())
                self.looks_and_is_refused(a)
                # B's hold stops none of the tool's own locks, on the folder, the round file or the
                # document it is made on.
                for name in ('.', 'Garden.csc.giro', 'Garden.csc'):
                    fd = os.open(os.path.join(self.folder.path, name), os.O_RDONLY)
                    try:
                        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    finally:
                        os.close(fd)
                # A never ran a step that closes or shows the round.
                if a.log:
                    self.assertEqual(self.refine_runs_of(a), [['refine', '--json', 'Garden.csc', '--csc', 'Garden']] * 2)
                if ending == 'B writes':
                    outcome = self.act_in(b, azione='completa_scrivi', **GARDEN_STEP, accettate=['p1'])
                    self.assertTrue(outcome['ok'], outcome)
                    self.assertEqual(outcome['completa'], {'stato': 'chiuso'})
                    self.assertIn('Files written: Garden.csc, Garden.csc.dialogo', outcome['testo'])
                    self.assertIn('DOMANDA How fast?\nRISPOSTA 2 s\n', self.read('Garden.csc.dialogo'))
                    self.assertFalse(self.exists('Garden.csc.giro'))
                    self.closed(a, b)
                    continue
                # Killed, B leaves nothing that looks held: A gets the offer for a round a closed
                # window left, and its close works.
                b.proc.kill()
                b.close()
                self.assertEqual(sorted(os.listdir(self.folder.path)), ['Garden.csc', 'Garden.csc.giro'])
                r = self.step_in(a, **GARDEN_START)
                self.assertEqual([r['tempo'], r['codice'], r['uscita']['errore']], [1, 1, 'giro_aperto'], r)
                self.assertNotIn('altrove', r)
                outcome = self.act_in(a, azione='completa_chiudi', **GARDEN_STEP)
                self.assertEqual(outcome, {'ok': True, 'testo': 'Done: the round is closed, nothing was written',
                                           'annulla': '', 'completa': {'stato': 'chiuso'}})
                self.assertEqual(sorted(os.listdir(self.folder.path)), ['Garden.csc'])
                self.closed(a)

    def test_a_round_is_held_once_the_step_that_made_its_file_ends(self):
        """B's first call has made the round file and its run has not ended yet; once it has, A
        is told that B's window runs the round. A hold is on the round file, which the tool makes
        (and replaces at every step), so a window takes it when its step ends."""
        control = os.path.join(self.folder.scratch, 'made')
        # B's first call runs whole, then its run waits before it ends.
        b, a = self.fresh(0, None, None, b_hook=(
            f"if 'refine' in args and os.path.exists({control + '.arm'!r}):\n"
            "    import subprocess, time\n"
            f"    code = subprocess.call([{VORN!r}] + args)\n"
            f"    os.remove({control + '.arm'!r})\n"
            f"    open({control + '.here'!r}, 'w').close()\n"
            f"    end = time.monotonic() + 60\n"
            f"    while not os.path.exists({control + '.go'!r}) and time.monotonic() < end:\n"
            "        time.sleep(0.01)\n"
            "    sys.exit(code)"))
        open(control + '.arm', 'w').close()
        b.send(message(**GARDEN_START))
        end = time.monotonic() + 60
        while not os.path.exists(control + '.here') and time.monotonic() < end:
            time.sleep(0.01)
        self.assertTrue(self.exists('Garden.csc.giro'))
        open(control + '.go', 'w').close()
        self.assertEqual(json.loads(b.call().args[0])['codice'], 0)
        self.looks_and_is_refused(a)
        self.closed(a, b)

    def test_a_round_resumed_is_held_by_the_window_that_resumed_it(self):
        """B is killed; A resumes the round it left, and a third window C is told that A runs
        it; A's accept works, and A holds the round no longer."""
        b, a = self.fresh(0, None, None)
        open(self.answered_in_b(b, 0), 'w').close()
        self.assertEqual(json.loads(b.call().args[0])['codice'], 0)
        b.proc.kill()
        b.close()
        r = self.step_in(a, azione='completa_riprendi', **GARDEN_STEP)
        self.assertEqual([r['tempo'], r['codice']], [0, 0], r)
        self.assertEqual([p['n'] for p in r['uscita']['proposte']], ['p1'])
        c = self.window('c0', None)
        self.looks_and_is_refused(c)
        outcome = self.act_in(a, azione='completa_scrivi', **GARDEN_STEP, accettate=['p1'])
        self.assertTrue(outcome['ok'], outcome)
        self.assertIn('RISPOSTA 2 s\n', self.read('Garden.csc.dialogo'))
        # Written, the round is A's no longer: C's new round on Garden, which C left when it was
        # killed, is one a closed window left for a fourth window D.
        self.garden_model.set('answer.3', answer(domande=[Q1]))
        self.assertEqual(self.step_in(c, **GARDEN_START)['codice'], 0)
        c.proc.kill()
        c.close()
        d = self.window('d0', None)
        r = self.step_in(d, **GARDEN_START)
        self.assertEqual([r['codice'], r['uscita']['errore']], [1, 'giro_aperto'], r)
        self.assertNotIn('altrove', r)
        self.closed(a, d)



# The refusals of a removal of a document whose round a running window holds.
REMOVAL_ELSEWHERE = ('Garden.csc has a Complete round open in another window that is still running (Garden.csc.giro): '
                     'I am removing nothing; finish or close the round there first')
REMOVAL_HERE = ('Garden.csc has a Complete round open in this window (Garden.csc.giro): I am removing nothing; '
                'finish or close the round first')
# Garden as an entity of its own: the removals of an entity and of a connector.
KINDS = [('csc', GARDEN, dict(azione='togli_csc', nome='Garden')),
         ('entita', entity('Garden'), dict(azione='togli_entita', entita='Garden'))]


def entity_answer(domande=()):
    """The model's answer for an entity, as the tool asks for it."""
    return json.dumps({'formato': 'vorn-refine-4', 'domande': list(domande), 'proposte': [], 'nuove_csc': [],
                       'sostituzioni': []})


class RemovalWhileARoundIsHeld(Windows):
    """B runs Complete on Garden and has answered its question; a window removes Garden: A, on
    the same folder (the same person, or a colleague in a team folder), or B itself. The removal
    is refused naming Garden and its round file, with the folder as it was, and B's answers are
    written after. Garden as a connector and as an entity."""

    def test_refused(self):
        rows = [(accounts, kind, who) for accounts in ACCOUNTS for kind in KINDS for who in ('A', 'B')]
        for n, ((row, b_account, a_account), (tipo, document, removal), who) in enumerate(rows):
            with self.subTest(f'{row}, {tipo}, removed by {who}'):
                if b_account and not as_person_possible():
                    self.skipTest('runs as another person need root and setpriv')
                b, a = self.fresh(n, b_account, a_account, document=document)
                if tipo == 'entita':
                    self.garden_model.set('answer.1', entity_answer([Q1]))
                    self.garden_model.set('answer.2', entity_answer())
                step = dict(tipo=tipo, nome='Garden')
                self.assertEqual(self.step_in(b, azione='completa_avvia', **step)['codice'], 0)
                r = self.step_in(b, azione='completa_risposte', **step, risposte=[{'n': 1, 'scelta': 2}])
                self.assertEqual(r['codice'], 0, r)
                before = self.folder.snapshot()
                outcome = self.act_in(a if who == 'A' else b, **removal)
                self.assertEqual(outcome, {'ok': False, 'annulla': '',
                                           'testo': REMOVAL_ELSEWHERE if who == 'A' else REMOVAL_HERE})
                self.assertEqual(self.folder.snapshot(), before)
                outcome = self.act_in(b, azione='completa_scrivi', **step, accettate=[])
                self.assertTrue(outcome['ok'], outcome)
                self.assertIn('DOMANDA How fast?\nRISPOSTA 2 s\n', self.read('Garden.csc.dialogo'))
                self.assertFalse(self.exists('Garden.csc.giro'))
                self.closed(a, b)


# What B types for Garden's question.
TYPED = [{'n': 1, 'testo': 'before the second bell'}]


# A step of a window on the round it started, which was closed elsewhere since.
CLOSED_ELSEWHERE = ('the Complete round on Garden that you started in this window was closed elsewhere '
                    '(Garden.csc.giro is gone, or holds another round): I am writing nothing')


class AnswersWhoseStepFails(Windows):
    """B's round on Garden waits for its answers, and the step that takes them fails: Garden
    removed by a terminal (B's window has not looked at the folder since, or it has), the round
    closed by a terminal, or its round file removed and another window's round started in its
    place. Each failure hands B's answers back as B gave them."""

    def remove(self):
        fingerprint = 'sha256:' + hashlib.sha256(GARDEN.encode()).hexdigest()
        subprocess.run([VORN, 'save', 'Garden.csc', '--remove', '--expect', fingerprint], cwd=self.folder.path,
                       check=True, capture_output=True)

    def replaced_by_another(self, b, a):
        os.remove(os.path.join(self.folder.path, 'Garden.csc.giro'))
        colour = {'testo': 'What colour?', 'scelte': ['red', 'blue']}
        self.garden_model.set('answer.2', answer(domande=[colour]))
        r = self.step_in(a, **GARDEN_START)
        self.assertEqual((r['codice'], r['uscita']['domande']), (0, [{'n': 1, **colour}]), r)

    def test_the_answers_come_back(self):
        rows = [
            ('Garden removed by a terminal', lambda b, a: self.remove(), 2, 2, 'vorn refine: file not found: Garden.csc'),
            ('Garden removed by a terminal, the folder looked at since',
             lambda b, a: b.refocus(self.remove) or self.assertEqual(b.call().name, 'vornDisegna'),
             # as a first call says it: no round of it to close
             1, 255, 'I cannot find Garden in the folder'),
            # the window knows its round closed: no round of it for the page to close
            ('the round closed by a terminal',
             lambda b, a: subprocess.run([VORN, 'refine', '--json', '--cancel', 'Garden.csc'], cwd=self.folder.path,
                                         check=True, capture_output=True),
             1, 1, CLOSED_ELSEWHERE),
            ('another window\'s round in its place', self.replaced_by_another, 1, 1, CLOSED_ELSEWHERE),
        ]
        for n, (row, fail, tempo, code, said) in enumerate(rows):
            with self.subTest(row):
                b, a = self.fresh(n, None, None)
                self.assertEqual(self.step_in(b, **GARDEN_START)['codice'], 0)
                fail(b, a)
                r = self.step_in(b, azione='completa_risposte', **GARDEN_STEP, risposte=TYPED)
                self.assertEqual((r['tempo'], r['codice'], r['errore']), (tempo, code, said), r)
                self.assertEqual(r['risposte'], TYPED)
                self.closed(a, b)


class TheWindowsOwnRound(CompletaTest):
    """The window starts Complete on Pump; the page leaves the round for another card and comes
    back, and the person presses Complete again: the report says the round is this window's own
    and shows it where it stood, with no call of the model; the round goes on to its write. Left
    at its questions, and at its proposals."""

    def test_it_goes_on(self):
        self.start(log=True)
        for at in ('questions', 'proposals'):
            with self.subTest(at):
                self.model.set('answer.1' if at == 'questions' else 'answer.3', answer(domande=[Q1]))
                self.model.set('answer.2' if at == 'questions' else 'answer.4', answer(proposte=[P1]))
                calls = self.model.calls()
                self.assertEqual(self.step(**START)['codice'], 0)
                if at == 'proposals':
                    r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
                    self.assertEqual(r['codice'], 0, r)
                r = self.step(**START)
                self.assertEqual((r['tempo'], r['codice'], r.get('propria')), (0, 0, True), r)
                self.assertNotIn('altrove', r)
                self.assertEqual(self.refine_runs()[-1], ['refine', '--json', 'Pump.csc', '--csc', 'Pump', '--show'])
                if at == 'questions':
                    self.assertEqual(r['uscita']['domande'], [{'n': 1, **Q1}])
                    r = self.step(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 2}])
                    self.assertEqual(r['codice'], 0, r)
                else:
                    self.assertEqual([p['n'] for p in r['uscita']['proposte']], ['p1'])
                self.assertEqual(self.model.calls(), calls + 2)
                c = self.act(azione='completa_scrivi', tipo='csc', nome='Pump', accettate=['p1'])
                self.assertTrue(c.outcome['ok'], c.outcome)
                self.assertFalse(self.exists('Pump.csc.giro'))
                self.folder.write('Pump.csc', PUMP)
        self.finish()

    def test_on_another_block_of_its_file(self):
        """Pump.csc holds Pump and Shed; the window's round is on Pump. Complete on Shed does not
        call it the round on Shed: the tool's words say which block it is on; Complete on Pump
        goes on with it."""
        self.folder.write('Pump.csc', PUMP + PUMP.replace('CSC Pump', 'CSC Shed'))
        self.start(log=True)
        self.model.set('answer', answer(domande=[Q1]))
        self.assertEqual(self.step(**START)['codice'], 0)
        r = self.step(azione='completa_avvia', tipo='csc', nome='Shed')
        self.assertEqual((r['tempo'], r['codice'], r['errore']),
                         (0, 2, 'vorn refine: the round of Pump.csc is on Pump, not on Shed'), r)
        self.assertNotIn('propria', r)
        r = self.step(**START)
        self.assertEqual((r['codice'], r.get('propria'), r['uscita']['domande']), (0, True, [{'n': 1, **Q1}]), r)
        self.assertEqual(self.model.calls(), 1)
        self.finish()


def old_hold_byte(name):
    """The byte of the folder that windows once held for the round file `name`."""
    h = 14695981039346656037
    for c in name.encode():
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h >> 2


# Another program that takes shared locks (of the kinds named after the folder) and keeps them
# until it is killed (a minute at most): it says "held" once it has them all.
READER = ('import fcntl, os, sys, time\n'
          'folder, kinds = sys.argv[1], sys.argv[2:]\n'
          'document, giro = os.path.join(folder, "Garden.csc"), os.path.join(folder, "Garden.csc.giro")\n'
          'kept = []\n'
          'for kind in kinds:\n'
          '    if kind.startswith("folder:"):\n'
          '        fd = os.open(folder, os.O_RDONLY)\n'
          '        fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 1, int(kind[7:]))\n'
          '        kept.append(fd)\n'
          '    elif kind in ("document", "giro"):\n'
          '        fd = os.open(document if kind == "document" else giro, os.O_RDONLY)\n'
          '        fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 0, 0)\n'
          '        kept.append(fd)\n'
          '    else:\n'
          '        for path in (document, giro):\n'
          '            fd = os.open(path, os.O_RDONLY)\n'
          '            fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)\n'
          '            kept.append(fd)\n'
          'print("held", flush=True)\n'
          'time.sleep(60)\n')


# A window that cannot hold its round, as it says it.
NOT_HELD = ('This window cannot hold the Complete round on Garden (Garden.csc.giro): another program holds a lock on '
            'Garden.csc.giro. Another window may take it for a round that a closed window left; I try again at every '
            'step.')


class AReadersLock(Windows):
    """B's round on Garden, B killed: no window runs it. Another program takes shared locks on
    what a hold is made of, or once was: the byte of the folder that windows once held, the whole
    document, the whole round file, flock on the document and the round file; as the folder's own
    user, and as a user who may only read the folder. A, pressing Complete on Garden, is not told
    that a running window has the round: it is offered as one no window holds (saying, where the
    lock is on the round file, that who runs it cannot be told), and A resumes it (saying, where
    that lock keeps A from holding it, that another window may take it) and writes it. The tool
    waits for a reader's lock of any kind on a file it writes, as for its flock: the reader lets
    go before the first step that writes a file it locks."""

    def test_it_counts_for_nothing(self):
        # (kind, the locks, whether the offer says a lock is there, the first step whose tool run
        # writes a file they lock)
        kinds = [('the byte of the folder', [f'folder:{old_hold_byte("Garden.csc.giro")}'], False, None),
                 ('the whole document', ['document'], False, 'completa_scrivi'),
                 ('the whole round file', ['giro'], True, 'completa_risposte'),
                 ('flock', ['flock'], False, 'completa_riprendi')]
        readers = [('the same person', None, None), ('a user who may only read', PERSON, COLLEAGUE)]
        for n, ((who, b_account, reader), (kind, locks, said, stops_at)) in enumerate(
                (r, k) for r in readers for k in kinds):
            with self.subTest(f'{kind}, {who}'):
                if b_account and not as_person_possible():
                    self.skipTest('runs as another person need root and setpriv')
                b, a = self.fresh(n, b_account, b_account)
                self.assertEqual(self.step_in(b, **GARDEN_START)['codice'], 0)
                b.proc.kill()
                b.close()
                argv = ['/usr/bin/python3', '-c', READER, self.folder.path] + locks
                holder = subprocess.Popen(as_person(argv, reader) if reader else argv, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, start_new_session=True)
                try:
                    self.assertEqual(holder.stdout.readline(), b'held\n', holder.stderr.read() if holder.poll() else '')
                    r = self.step_in(a, **GARDEN_START)
                    self.assertEqual((r['codice'], r['uscita']['errore']), (1, 'giro_aperto'), r)
                    self.assertNotIn('altrove', r)
                    self.assertEqual(r.get('segnato', False), said, r)
                    # The tool's own locks wait for the reader's: the round goes on once it has let go.
                    def let_go_before(step):
                        if stops_at == step:
                            holder.kill()
                            holder.wait()
                    let_go_before('completa_riprendi')
                    r = self.step_in(a, azione='completa_riprendi', **GARDEN_STEP)
                    self.assertEqual((r['codice'], r['uscita']['domande']), (0, [{'n': 1, **Q1}]), r)
                    self.assertEqual(r.get('presa'), NOT_HELD if said else None, r)
                    # The round file the answers leave is A's to hold.
                    let_go_before('completa_risposte')
                    r = self.step_in(a, azione='completa_risposte', **GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}])
                    self.assertEqual(r['codice'], 0, r)
                    self.assertNotIn('presa', r)
                    let_go_before('completa_scrivi')
                    outcome = self.act_in(a, azione='completa_scrivi', **GARDEN_STEP, accettate=['p1'])
                    self.assertTrue(outcome['ok'], outcome)
                    self.assertFalse(self.exists('Garden.csc.giro'))
                finally:
                    holder.kill()
                    holder.wait()
                    holder.stdout.close()
                    holder.stderr.close()
                self.closed(a)


@unittest.skipUnless(as_person_possible(), 'needs root and setpriv')
class ADialogueTheColleagueMayNotRead(Windows):
    """The owner keeps Garden's dialogue private (0600) in a team folder and has a round on it
    waiting for its accept; a colleague's window writes the accepted lines. It is refused before
    the tool runs, naming the dialogue and its owner, whom to ask; the owner's round file,
    dialogue and document stay as they were."""

    def test_refused_naming_the_owner(self):
        self.folder.write('Garden.csc', GARDEN)
        self.garden_model = Modello(self.folder, 'claude0')
        self.garden_model.set('answer', answer(proposte=[P1]))
        os.chmod(self.folder.scratch, 0o711)
        os.chown(self.garden_model.dir, PERSON, -1)
        for name, owner, mode in (('', PERSON, 0o2775), ('Garden.csc', PERSON, 0o664),
                                  ('Garden.csc.dialogo', PERSON, 0o600)):
            path = os.path.join(self.folder.path, name)
            if name == 'Garden.csc.dialogo':
                self.folder.write(name, 'DIALOGUE\n')
            os.chown(path, owner, TEAM)
            os.chmod(path, mode)
        home, tmp = own_folders(self.folder, 'owner', PERSON)
        env = dict(os.environ, **self.garden_model.env(True), VORN_LANG='en', HOME=home, TMPDIR=tmp)
        start = subprocess.run(as_person([programs_for_anyone()[1], 'refine', '--json', 'Garden.csc'], PERSON, (TEAM,)),
                               cwd=self.folder.path, env=env, capture_output=True, timeout=WAIT)
        self.assertEqual(start.returncode, 0, start.stderr)
        self.assertEqual(os.listdir(tmp), [])
        before = self.folder.snapshot()
        a = self.window('a', COLLEAGUE)
        outcome = self.act_in(a, azione='completa_scrivi', **GARDEN_STEP, accettate=['p1'])
        self.assertEqual(outcome['ok'], False, outcome)
        self.assertEqual(outcome['testo'], f'I cannot read Garden.csc.dialogo, which belongs to {PERSON}: '
                                           f'ask {PERSON} to let you read it; I am writing nothing')
        self.assertEqual(self.folder.snapshot(), before)
        self.closed(a)


if __name__ == '__main__':
    unittest.main()
