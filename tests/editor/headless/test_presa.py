"""A window's hold on its round, through vorn-editor-headless with the real vorn: window B runs
Complete on Garden while the document is saved (by another window, a terminal, an editor by
rename), while its round file goes and another window's round takes its place, and while other
programs hold locks on the document. Window A is told truly whose the round is, B's steps go only
to the round B started, and the locks of other programs are granted."""
import fcntl
import hashlib
import os
import select
import struct
import subprocess

import test_completa as tc
from ospite import BYTE, WAIT, as_person, as_person_possible, await_held, programs_for_anyone

# Garden and another block in one file.
SHED = tc.PUMP.replace('CSC Pump', 'CSC Shed').replace('Moves water', 'Keeps tools')
GARDEN_AND_SHED = tc.GARDEN + SHED
# The question of A's own round.
Q2 = {'testo': 'What colour?', 'scelte': ['red', 'blue']}
# A step of B's on the round it started, which another round, or none, has taken the place of.
CLOSED = ('the Complete round on Garden that you started in this window was closed elsewhere '
          '(Garden.csc.giro is gone, or holds another round): I am writing nothing')
# A first account of no team, who may only read what the team shares with everyone.
READER = 47233

# Another program that takes one lock on the file it is given and keeps it until it is killed (a
# minute at most); it says "held" once it has it, "refused" when the system said no.
LOCKER = ('import ctypes, fcntl, os, struct, sys, time\n'
          'path, kind = sys.argv[1], sys.argv[2]\n'
          'libc = ctypes.CDLL(None, use_errno=True)\n'
          'fd = os.open(path, os.O_RDONLY if kind in ("shared lockf", "flock") else os.O_RDWR)\n'
          'try:\n'
          '    if kind == "lockf F_TLOCK":\n'
          '        ok = libc.lockf(fd, 2, 0) == 0\n'
          '    elif kind == "blocking lockf":\n'
          '        ok = libc.lockf(fd, 1, 0) == 0\n'
          '    elif kind == "fcntl on the whole file":\n'
          '        fcntl.fcntl(fd, fcntl.F_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))\n'
          '        ok = True\n'
          '    elif kind == "shared lockf":\n'
          '        fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 0, 0)\n'
          '        ok = True\n'
          '    else:\n'
          '        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n'
          '        ok = True\n'
          'except OSError:\n'
          '    ok = False\n'
          'print("held" if ok else "refused", flush=True)\n'
          'time.sleep(60)\n')


class Holds(tc.Windows):
    def locked(self, kind, reader=None, name='Garden.csc'):
        """Another program (as `reader`, or as the test's own user) that holds a lock of `kind` on
        the file `name` of the folder; a blocking one is waited for at most the bound of a step.
        The function that lets it go."""
        argv = ['/usr/bin/python3', '-c', LOCKER, os.path.join(self.folder.path, name), kind]
        holder = subprocess.Popen(as_person(argv, reader) if reader else argv, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)

        def release():
            if holder.poll() is None:
                holder.kill()
            holder.wait()
            holder.stdout.close()
            holder.stderr.close()
        self.addCleanup(release)
        ready, _, _ = select.select([holder.stdout], [], [], WAIT)
        said = holder.stdout.readline() if ready else b'(no word)'
        self.assertEqual(said, b'held\n', f'{kind}: {said!r} {holder.stderr.read() if holder.poll() is not None else b""}')
        return release

    def looks_and_is_refused(self, a, removal=True):
        """A presses Complete on Garden, closes the round, resumes it and (`removal`) removes
        Garden: each is told that another window runs the round, which stays as it was."""
        before = self.folder.snapshot()
        r = self.step_in(a, **tc.GARDEN_START)
        self.assertEqual([r.get(k) for k in ('tempo', 'codice', 'altrove')], [1, 1, True], r)
        # (the undo a refusal leaves is A's last action's, when it made one)
        outcome = self.act_in(a, azione='completa_chiudi', **tc.GARDEN_STEP)
        outcome.pop('annulla')
        self.assertEqual(outcome, {'ok': False, 'testo': tc.HELD, 'completa': {'stato': 'altrove'}})
        r = self.step_in(a, azione='completa_riprendi', **tc.GARDEN_STEP)
        self.assertEqual((r['codice'], r['errore'], r.get('altrove')), (1, tc.HELD, True), r)
        if removal:
            outcome = self.act_in(a, azione='togli_csc', nome='Garden')
            outcome.pop('annulla')
            self.assertEqual(outcome, {'ok': False, 'testo': tc.REMOVAL_ELSEWHERE})
        self.assertEqual(self.folder.snapshot(), before)


class ASaveOfTheDocument(Holds):
    """B runs Complete on Garden; the document is saved: another window's edit of another block of
    its file, a terminal's `vorn save`, another editor's save by rename. B's hold stays: A is
    told that B's window runs the round, and can neither close, resume nor remove it; B's next
    step finds the document changed since the round read it and hands its answers back."""

    def saved(self, how, a, b_account):
        path = os.path.join(self.folder.path, 'Garden.csc')
        with open(path) as f:
            text = f.read()
        if how == 'another window':
            outcome = self.act_in(a, azione='scheda_scopo', tipo='csc', nome='Shed', frase='Keeps rakes')
            self.assertTrue(outcome['ok'], outcome)
        elif how == 'a terminal':
            run = subprocess.run([programs_for_anyone()[1], 'save', 'Garden.csc', '--expect', 'sha256:' + hashlib.sha256(text.encode()).hexdigest()],
                                 cwd=self.folder.path, input=text.replace('Moves water', 'Waters the garden').encode(),
                                 capture_output=True, timeout=WAIT)
            self.assertEqual(run.returncode, 0, run.stderr)
        else:
            copy = os.path.join(self.folder.path, '.Garden.csc.swp')
            with open(copy, 'w') as f:
                f.write(text.replace('Moves water', 'Waters the garden'))
            if b_account:
                os.chown(copy, b_account, tc.TEAM)
                os.chmod(copy, 0o664)
            os.rename(copy, path)
        with open(path) as f:
            self.assertNotEqual(f.read(), text)

    def test_the_round_stays_held(self):
        saves = [('another window', GARDEN_AND_SHED), ('a terminal', tc.GARDEN), ('an editor by rename', tc.GARDEN)]
        rows = [(accounts, save) for accounts in tc.ACCOUNTS for save in saves]
        for n, ((row, b_account, a_account), (how, document)) in enumerate(rows):
            with self.subTest(f'{row}, a save by {how}'):
                if b_account and not as_person_possible():
                    self.skipTest('runs as another person need root and setpriv')
                b, a = self.fresh(n, b_account, a_account, document=document)
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                self.saved(how, a, b_account)
                # A file of two blocks is not removed whole: the removal is another refusal.
                self.looks_and_is_refused(a, removal=document == tc.GARDEN)
                r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=tc.TYPED)
                self.assertEqual((r['codice'], r['uscita']['errore']), (1, 'file_cambiato'), r)
                self.assertFalse(self.exists('Garden.csc.giro'))
                self.closed(a, b)


class AnotherRoundInItsPlace(Holds):
    """B starts Complete on Garden (question "How fast?"); its round is closed by a terminal, or
    its round file removed; A starts its own round on Garden (question "What colour?"). B's
    answers, B's accept and B's close reach nothing: each writes nothing, says that B's round was
    closed elsewhere, and hands the answers back; A's round is still A's, and A's answer is the
    one its dialogue records."""

    def test_nothing_reaches_the_new_round(self):
        gone = [('closed by a terminal',
                 lambda: subprocess.run([tc.VORN, 'refine', '--json', '--cancel', 'Garden.csc'], cwd=self.folder.path,
                                        check=True, capture_output=True)),
                ('its file removed', lambda: os.remove(os.path.join(self.folder.path, 'Garden.csc.giro')))]
        steps = ['answers', 'accept', 'close']
        rows = [(g, step) for g in gone for step in steps]
        for n, ((how, remove), step) in enumerate(rows):
            with self.subTest(f'B\'s round {how}, then B\'s {step}'):
                b, a = self.fresh(n, None, None)
                first = tc.answer(proposte=[tc.P1]) if step == 'accept' else tc.answer(domande=[tc.Q1])
                self.garden_model.set('answer.1', first)
                self.garden_model.set('answer.2', tc.answer(domande=[Q2]))
                self.garden_model.set('answer.3', tc.answer(proposte=[tc.P1]))
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                remove()
                # B says so at once, of its own accord.
                self.assertEqual(b.notice(), ('Garden', CLOSED))
                r = self.step_in(a, **tc.GARDEN_START)
                self.assertEqual((r['codice'], r['uscita']['domande']), (0, [{'n': 1, **Q2}]), r)
                before = self.folder.snapshot()
                if step == 'answers':
                    r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=tc.TYPED)
                    self.assertEqual((r['tempo'], r['codice'], r['errore'], r['risposte']), (1, 1, CLOSED, tc.TYPED), r)
                else:
                    action = dict(azione='completa_scrivi', accettate=['p1']) if step == 'accept' else \
                        dict(azione='completa_chiudi')
                    outcome = self.act_in(b, **action, **tc.GARDEN_STEP)
                    # An accept hands back what its round held; the page adds the lines it took.
                    ending = {'stato': 'chiuso_altrove', 'risposte': []} if step == 'accept' else {'stato': 'chiuso'}
                    self.assertEqual(outcome, {'ok': False, 'testo': CLOSED, 'annulla': '', 'completa': ending})
                self.assertEqual(self.folder.snapshot(), before)
                # A's round goes on as A's, B's word nowhere in it.
                r = self.step_in(a, azione='completa_risposte', **tc.GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}])
                self.assertEqual(r['codice'], 0, r)
                outcome = self.act_in(a, azione='completa_scrivi', **tc.GARDEN_STEP, accettate=[])
                self.assertTrue(outcome['ok'], outcome)
                dialogue = self.read('Garden.csc.dialogo')
                self.assertIn('DOMANDA What colour?\nRISPOSTA blue\n', dialogue)
                self.assertNotIn('second bell', dialogue)
                self.assertNotIn('How fast?', dialogue)
                self.closed(a, b)


class OtherProgramsLocks(Holds):
    """Other programs lock Garden.csc while B runs Complete on it, or from before B starts it: a
    whole-file lock of every kind, a reader's shared lock, a flock. Each is granted, and none
    takes B's hold from it: A is told that B's window runs the round, and B's answers and accept
    go through."""

    def test_granted_and_the_round_stays_held(self):
        # (kind, the account that takes it (None: the test's own), whether it is taken before B starts)
        kinds = [('lockf F_TLOCK', None, False), ('blocking lockf', None, False),
                 ('fcntl on the whole file', None, False), ('flock', None, False),
                 ('shared lockf', READER, True), ('shared lockf', None, True), ('flock', None, True)]
        for n, (kind, reader, first) in enumerate(kinds):
            with self.subTest(f'{kind}{" by a reader" if reader else ""}, {"before B starts" if first else "during the round"}'):
                if reader and not as_person_possible():
                    self.skipTest('runs as another person need root and setpriv')
                b, a = self.fresh(n, None, None)
                if reader:
                    os.chmod(self.folder.scratch, 0o711)
                release = self.locked(kind, reader) if first else None
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                release = release or self.locked(kind, reader)
                self.looks_and_is_refused(a, removal=False)
                r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}])
                self.assertEqual(r['codice'], 0, r)
                self.assertNotIn('presa', r)
                # The accept writes the document, which waits for another program's flock of it.
                release()
                outcome = self.act_in(b, azione='completa_scrivi', **tc.GARDEN_STEP, accettate=['p1'])
                self.assertTrue(outcome['ok'], outcome)
                self.assertIn('RISPOSTA 2 s\n', self.read('Garden.csc.dialogo'))
                self.closed(a, b)


def terminal(folder, *args, env=None, input=None):
    """A run of vorn refine in the folder, as from a terminal, given `input`."""
    return subprocess.run([tc.VORN, 'refine', '--json', *args], cwd=folder, env=env, input=input,
                          capture_output=True, timeout=WAIT)



def rewritten_by_rename(path):
    """Writes the file at `path` anew with its own bytes and renames it over itself, as `sed -i`,
    an editor or a sync tool does: the same bytes under another inode."""
    with open(path, 'rb') as f, open(path + '.new', 'wb') as g:
        g.write(f.read())
    os.rename(path + '.new', path)


def write_in_place(path, data):
    """Writes `data` over the file at `path` through its own inode, as `cp` does."""
    fd = os.open(path, os.O_WRONLY | os.O_TRUNC)
    try:
        os.write(fd, data)
    finally:
        os.close(fd)


class ItsRoundFileRewritten(Holds):
    """B runs Complete on Garden, and its round file is written anew by another program: over in
    place with another round's file (the same inode), or under the document's new name by a
    terminal's round. B knows its round by what it asked, not by the inode: its answers and its
    accept write nothing, leave the other round as it is and hand B's work back. Rewritten by
    rename with the same bytes, as an editor or a sync tool does, the round is still B's: its
    answer is recorded, and A is told that B's window runs it."""

    def test_another_round_written_in_its_place(self):
        rows = [('written over in place', 'answers'), ('written over in place', 'accept'),
                ('the document renamed, a terminal\'s round under the new name', 'answers')]
        for n, (how, step) in enumerate(rows):
            with self.subTest(f'{how}, then B\'s {step}'):
                renamed = how.startswith('the document renamed')
                b, a = self.fresh(n, None, None, document=tc.GARDEN if renamed else GARDEN_AND_SHED)
                env = dict(os.environ, **self.garden_model.env(), VORN_LANG='en')
                first = tc.answer(proposte=[tc.P1]) if step == 'accept' else tc.answer(domande=[tc.Q1])
                if renamed:
                    self.garden_model.set('answer.1', first)
                    self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                    self.garden_model.set('answer.2', tc.answer(domande=[Q2]))

                    def renamed_and_started():
                        os.rename(os.path.join(self.folder.path, 'Garden.csc'), os.path.join(self.folder.path, 'Yard.csc'))
                        run = terminal(self.folder.path, 'Yard.csc', '--csc', 'Garden', env=env)
                        self.assertEqual(run.returncode, 0, run.stderr)
                    # B finds Garden in Yard.csc when it is activated again.
                    b.refocus(renamed_and_started)
                    self.assertEqual(b.call().name, 'vornDisegna')
                    giro = 'Yard.csc.giro'
                else:
                    # A terminal's round on Shed, its file copied aside and the round cancelled.
                    self.garden_model.set('answer.1', tc.answer(domande=[Q2]))
                    self.garden_model.set('answer.2', first)
                    run = terminal(self.folder.path, 'Garden.csc', '--csc', 'Shed', env=env)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    shed = self.giro()
                    self.assertEqual(terminal(self.folder.path, '--cancel', 'Garden.csc').returncode, 0)
                    self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                    write_in_place(os.path.join(self.folder.path, 'Garden.csc.giro'), shed)
                    giro = 'Garden.csc.giro'
                    # B says so at once, of its own accord.
                    self.assertEqual(b.notice(), ('Garden', CLOSED))
                before = self.folder.snapshot()
                if step == 'answers':
                    r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=tc.TYPED)
                    self.assertEqual((r['tempo'], r['codice'], r['risposte']), (1, 1, tc.TYPED), r)
                    self.assertEqual(r['errore'], CLOSED.replace('Garden.csc.giro', giro), r)
                else:
                    outcome = self.act_in(b, azione='completa_scrivi', **tc.GARDEN_STEP, accettate=['p1'])
                    self.assertEqual(outcome, {'ok': False, 'testo': CLOSED, 'annulla': '',
                                               'completa': {'stato': 'chiuso_altrove', 'risposte': []}})
                # Nothing written: the other round and its block as they were, no dialogue.
                self.assertEqual(self.folder.snapshot(), before)
                self.assertIsNone(self.garden_model.recorded(3, 'stdin'))
                self.closed(a, b)

    def test_replaced_while_another_window_asks(self):
        """B starts Complete on Garden and does nothing more; its round file is replaced under it
        with the same round: rewritten by rename with the same bytes (sed -i, an editor, a sync
        tool), or answered from a terminal, which says that a window runs the round. B holds the
        new file once it has looked at its round files: A's start is told that another window runs
        the round, and A's close, resume and removal of Garden are refused; B is told nothing, and
        its round goes on to its accept."""
        path = os.path.join(self.folder.path, 'Garden.csc.giro')

        def rewritten():
            rewritten_by_rename(path)

        def answered():
            env = dict(os.environ, **self.garden_model.env(), VORN_LANG='en')
            run = terminal(self.folder.path, '--answers', 'Garden.csc', env=env,
                           input=b'{"risposte": [{"n": 1, "scelta": 1}]}')
            self.assertEqual((run.returncode, run.stderr.decode()),
                             (0, tc.tool_message('roundAnsweredUnderWindow', 'vorn refine', 'Garden.csc', 'Garden.csc') + '\n'))

        for n, (how, replace, answer) in enumerate([('rewritten by rename with the same bytes', rewritten, '2 s'),
                                                    ('answered from a terminal', answered, '1 s')]):
            with self.subTest(how):
                b, a = self.fresh(n, None, None)
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                inode = os.stat(path).st_ino
                replace()
                self.assertNotEqual(os.stat(path).st_ino, inode)
                await_held(path)
                self.looks_and_is_refused(a)
                if replace is rewritten:
                    r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}])
                    self.assertEqual(r['codice'], 0, r)
                    self.assertNotIn('presa', r)
                outcome = self.act_in(b, azione='completa_scrivi', **tc.GARDEN_STEP, accettate=['p1'])
                self.assertTrue(outcome['ok'], outcome)
                self.assertIn(f'RISPOSTA {answer}\n', self.read('Garden.csc.dialogo'))
                self.assertEqual(b.notices, [])
                self.closed(a, b)

    def test_rewritten_by_rename_with_the_same_bytes(self):
        for n, step in enumerate(['answers', 'accept']):
            with self.subTest(f'B\'s {step}'):
                b, a = self.fresh(n, None, None)
                self.garden_model.set('answer.1', tc.answer(domande=[tc.Q1]))
                self.garden_model.set('answer.2', tc.answer(proposte=[tc.P1]))
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                path = os.path.join(self.folder.path, 'Garden.csc.giro')

                def rewritten():
                    rewritten_by_rename(path)
                if step == 'answers':
                    rewritten()
                    # Still B's round: B's own removal of Garden is refused, naming it.
                    outcome = self.act_in(b, azione='togli_csc', nome='Garden')
                    outcome.pop('annulla')
                    self.assertEqual(outcome, {'ok': False, 'testo': tc.REMOVAL_HERE})
                r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}])
                self.assertEqual(r['codice'], 0, r)
                self.assertNotIn('presa', r)
                if step == 'accept':
                    # B takes the hold again on the new file when it is activated again.
                    b.refocus(rewritten)
                    b.empty()
                    self.looks_and_is_refused(a, removal=False)
                    outcome = self.act_in(b, azione='completa_scrivi', **tc.GARDEN_STEP, accettate=['p1'])
                    self.assertTrue(outcome['ok'], outcome)
                    self.assertIn('RISPOSTA 2 s\n', self.read('Garden.csc.dialogo'))
                else:
                    self.looks_and_is_refused(a, removal=False)
                    self.assertIn(b'"2 s"', self.giro())
                self.closed(a, b)


# The words of a terminal's --answers on a round that a running window holds.
ANSWERED_UNDER_WINDOW = tc.tool_message('roundAnsweredUnderWindow', 'vorn refine', 'Garden.csc', 'Garden.csc') + '\n'


class AnotherPersonRemakesTheRoundFile(Holds):
    """The owner's window B runs Complete on Garden in a team folder (2775); another person remakes
    its round file: a colleague's `--answers` from a terminal, a colleague's rename of it with its
    own bytes (an editor, a sync tool), root's `--answers`. The round file is then the colleague's,
    which B may only read, or root's. (A colleague's `--accept` that goes through closes the round
    all the same, as a `--cancel` does; one that cannot, here on a round still waiting for its
    answers, leaves it as it was.) B holds it again all the same, on a read lock
    that needs no write: a second window (the colleague's, or the owner's own second one) that
    asks Complete on Garden is told that a window that still runs has the round open, is refused
    its close and its resume, and its removal of Garden; B is told nothing, and its round goes on
    to its accept."""

    def terminal_step(self, n, step, person, given=b'{"risposte": [{"n": 1, "scelta": 1}]}'):
        """`vorn refine --json STEP Garden.csc` from a terminal as `person` (None: root), given
        `given`, with a stand-in model of its own whose answer proposes p1; its run."""
        model = tc.Modello(self.folder, f'terminal{n}')
        model.set('answer.1', tc.answer(proposte=[tc.P1]))
        if person:
            os.chown(model.dir, person, -1)
        vorn = programs_for_anyone()[1] if person else tc.VORN
        argv = [vorn, 'refine', '--json', step, 'Garden.csc']
        env = dict(os.environ, **model.env(bool(person)), VORN_LANG='en')
        if person:
            home, tmp = tc.own_folders(self.folder, f't{n}', person)
            env.update(HOME=home, XDG_STATE_HOME=os.path.join(home, '.local', 'state'), TMPDIR=tmp)
        return subprocess.run(as_person(argv, person, (tc.TEAM,)) if person else argv, cwd=self.folder.path, env=env,
                              input=given, capture_output=True, timeout=WAIT)

    def renamed_by(self, person, path):
        """The round file at `path` written anew with its own bytes by `person` and renamed over
        itself, as his editor or sync tool does: the same bytes, his file under another inode."""
        code = (f'import sys; sys.path.insert(0, {os.path.dirname(__file__)!r}); '
                f'import test_presa; test_presa.rewritten_by_rename({path!r})')
        subprocess.run(as_person(['/usr/bin/python3', '-c', code], person, (tc.TEAM,)), check=True, timeout=WAIT,
                       capture_output=True)

    def test_the_running_window_holds_it_again(self):
        if not as_person_possible():
            self.skipTest('runs as another person need root and setpriv')
        steps = ['a colleague\'s --answers', 'a colleague\'s --accept, refused', 'a colleague\'s rename of the round file',
                 'root\'s --answers']
        seconds = [('the colleague\'s window', tc.COLLEAGUE), ('the owner\'s second window', tc.PERSON)]
        rows = [(step, second) for step in steps for second in seconds]
        path = os.path.join(self.folder.path, 'Garden.csc.giro')
        for n, (step, (second, a_account)) in enumerate(rows):
            with self.subTest(f'{step}, then {second} asks'):
                b, a = self.fresh(n, tc.PERSON, a_account)
                self.garden_model.set('answer.1', tc.answer(domande=[tc.Q1]))
                self.garden_model.set('answer.2', tc.answer(proposte=[tc.P1]))
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                inode = os.stat(path).st_ino
                answered = step.endswith('--answers')
                accepted = '--accept' in step
                if answered:
                    run = self.terminal_step(n, '--answers', tc.COLLEAGUE if step.startswith('a colleague') else None)
                    self.assertEqual((run.returncode, run.stderr.decode()), (0, ANSWERED_UNDER_WINDOW))
                elif accepted:
                    run = self.terminal_step(n, '--accept', tc.COLLEAGUE, b'{"accettate": ["p1"]}')
                    self.assertEqual((run.returncode, run.stderr.decode()),
                                     (2, tc.tool_message('roundWaitingAnswers', 'vorn refine', 'Garden.csc') + '\n'))
                else:
                    self.renamed_by(tc.COLLEAGUE, path)
                after = os.stat(path)
                self.assertEqual(after.st_ino == inode, accepted)
                if not step.startswith('root') and not accepted:
                    # His file now, which the owner may only read.
                    self.assertEqual((after.st_uid, after.st_mode & 0o7777), (tc.COLLEAGUE, 0o644))
                await_held(path)
                self.looks_and_is_refused(a)
                if not answered:
                    r = self.step_in(b, azione='completa_risposte', **tc.GARDEN_STEP, risposte=[{'n': 1, 'scelta': 2}])
                    self.assertEqual(r['codice'], 0, r)
                    self.assertNotIn('presa', r)
                outcome = self.act_in(b, azione='completa_scrivi', **tc.GARDEN_STEP, accettate=['p1'])
                self.assertTrue(outcome['ok'], outcome)
                self.assertIn(f'RISPOSTA {"1 s" if answered else "2 s"}\n', self.read('Garden.csc.dialogo'))
                self.assertEqual(b.notices, [])
                self.closed(a, b)


# Another program's lock on the byte a window's hold takes, or on the whole round file, as
# `fcntl` packs it: (the lock's command, its kind, where it starts, how long).
OTHER_LOCKS = [('whole-file fcntl write lock', fcntl.F_SETLK, fcntl.F_WRLCK, 0, 0),
               ('fcntl write lock on the window\'s byte', fcntl.F_SETLK, fcntl.F_WRLCK, BYTE, 1),
               ('whole-file OFD write lock', 37, fcntl.F_WRLCK, 0, 0),
               ('reader\'s shared lock on the window\'s byte', fcntl.F_SETLK, fcntl.F_RDLCK, BYTE, 1)]


class ALockOfAnotherProgramOnTheRoundFile(Holds):
    """A closed window left its round on Garden; another program holds a lock on its round file.
    Window A is not told that a window still runs it: the lock is named as another program's,
    and A's resume and close of the round work."""

    def test_named_as_another_programs(self):
        for n, (kind, command, lock, start, length) in enumerate(OTHER_LOCKS):
            with self.subTest(kind):
                b, a = self.fresh(n, None, None)
                self.garden_model.set('answer.1', tc.answer(domande=[tc.Q1]))
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                b.proc.kill()
                b.close()
                fd = os.open(os.path.join(self.folder.path, 'Garden.csc.giro'), os.O_RDWR)
                self.addCleanup(os.close, fd)
                fcntl.fcntl(fd, command, struct.pack('hhqqi4x', lock, 0, start, length, 0))
                r = self.step_in(a, **tc.GARDEN_START)
                self.assertEqual([r['codice'], r['uscita']['errore'], r.get('segnato')], [1, 'giro_aperto', True], r)
                self.assertNotIn('altrove', r)
                r = self.step_in(a, azione='completa_riprendi', **tc.GARDEN_STEP)
                self.assertEqual([r['codice'], r['uscita']['domande']], [0, [{'n': 1, **tc.Q1}]], r)
                self.assertNotIn('altrove', r)
                # A holds it no more than the lock lets it, and says why.
                self.assertIn('another program holds a lock on Garden.csc.giro', r.get('presa', ''))
                outcome = self.act_in(a, azione='completa_chiudi', **tc.GARDEN_STEP)
                self.assertEqual(outcome['completa'], {'stato': 'chiuso'}, outcome)
                self.assertTrue(outcome['ok'], outcome)
                self.assertFalse(self.exists('Garden.csc.giro'))
                self.closed(a)


    def test_two_windows_holds_are_a_windows(self):
        """The round a killed window left, held by two descriptions' read locks on exactly the
        window's byte, as two windows that resumed it at the same instant hold it: A is told that a
        window that still runs has it, and its close, resume and removal of Garden are refused."""
        b, a = self.fresh(0, None, None)
        self.garden_model.set('answer.1', tc.answer(domande=[tc.Q1]))
        self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
        b.proc.kill()
        b.close()
        for _ in range(2):
            fd = os.open(os.path.join(self.folder.path, 'Garden.csc.giro'), os.O_RDONLY)
            self.addCleanup(os.close, fd)
            fcntl.fcntl(fd, 37, struct.pack('hhqqi4x', fcntl.F_RDLCK, 0, BYTE, 1, 0))
        self.looks_and_is_refused(a)
        self.closed(a)


# The note of a window whose person may only read the round file: it never holds it, and no step
# tries again.
READ_ONLY = {'en': 'This window cannot hold the Complete round on Garden (Garden.csc.giro): you may only read its '
                   'round file. Another window may take it for a round that a closed window left.',
             'it': 'Questa finestra non può tenere il giro di Completa su Garden (Garden.csc.giro): puoi solo leggere '
                   'il file del giro. Un\'altra finestra potrebbe prenderlo per un giro lasciato da una finestra chiusa.'}


class ARoundFileThePersonMayOnlyRead(Holds):
    """The owner's round on her 0644 Garden in a team folder, her window killed; a colleague's
    window resumes it. It cannot hold it, and says so in its own language, without promising to
    try again."""

    def test_said_in_the_windows_words(self):
        if not as_person_possible():
            self.skipTest('runs as another person need root and setpriv')
        for n, lang in enumerate(READ_ONLY):
            with self.subTest(lang):
                b, a = self.fresh(n, tc.PERSON, tc.COLLEAGUE)
                os.chmod(os.path.join(self.folder.path, 'Garden.csc'), 0o644)
                self.assertEqual(self.step_in(b, **tc.GARDEN_START)['codice'], 0)
                b.proc.kill()
                b.close()
                a.close()
                home, tmp = tc.own_folders(self.folder, f'r{n}', tc.COLLEAGUE)
                env = dict(self.garden_model.env(True), HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                           TMPDIR=tmp)
                reader = tc.Headless(self.folder, env=env, tag=f'r{n}', lang=lang, person=tc.COLLEAGUE,
                                     groups=(tc.TEAM,))
                reader.tmp = tmp
                reader.send('@pronta')
                self.assertEqual(reader.call().name, 'vornDisegna')
                r = self.step_in(reader, azione='completa_riprendi', **tc.GARDEN_STEP)
                self.assertEqual((r['codice'], r.get('presa')), (0, READ_ONLY[lang]), r)
                self.closed(reader)


if __name__ == '__main__':
    import unittest
    unittest.main()
