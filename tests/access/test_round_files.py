"""A round file is obeyed only as far as its owner could act, and every file a refine step will
write is judged before the model call.

A round file records what an accept is about to write, and every step that settles first (the
start, each step the tool lists, the console round, the window's scan of the folder) finishes
what it records. Anyone who may make a name in the folder can write one: in a sticky shared
folder another person plants a round whose fingerprints match, with a record that appends his text
to the owner's dialogue, which he may not write. The owner's steps and root's refuse it, naming
the round file and its owner, with every file as it was; the window's scan leaves it too. A
colleague's accept killed in a team folder, whose files he could write himself, is still finished
by each of them. A round file or undo file that others may write in place (a team's 0664 one) is
judged as each of them; the round file vorn writes is written in place by its owner alone. The
close of a record that is not obeyed hands back what it would have stored and says what the
document already holds.

The dialogue and the round file a step will write (a mark on them, immutable or append-only, or
an access that no new file there could keep) are judged before the first model call of the start,
of --answers and of the console round, and of the window's Complete that runs them: refused
with the true cause, nothing written, no model called.

An undo record and a round file are judged as the one they belong to, and the one they are given
to is the one who wrote them: root's records go to the document's owner, who could write it, never
stay another's. A refusal names the runner's own want of access first. A save carries forward only
a record an undo would put back. One whom no account file lists is never given a text, nor called
unable, nor left less than he had on his own dialogue, on a guess: where his groups decide it, the
refusal says that it cannot be told.

Needs root, to make accounts (the tool reads a person's groups from the account files), run as
them, mark files and mount a file system. The programs come from the environment: VORN, the
built vorn, with vorn-editor-headless beside it; STANDIN, the folder of the stand-in `claude`."""
import contextlib
import itertools
import json
import os
import pwd
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from test_access import Accounts, account_tool, folder_state, marked, mounted

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from copies import copy_folder  # noqa: E402
from round_fixture import MODEL_ANSWER, ROUND_DOC, fingerprint, model_calls  # noqa: E402
from tool_source import message  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
HEADLESS = os.path.join(os.path.dirname(VORN), 'vorn-editor-headless')
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
# Long past any run here; the window's runs check every document of the folder first.
TIMEOUT = 120

FILE = 'Pump.csc'
DIALOGUE, GIRO = FILE + '.dialogo', FILE + '.giro'
ANSWERS = '{"risposte": [{"n": 1, "scelta": 2}]}'
ACCEPTED = '{"accettate": ["p1", "s1"]}'
# The console: the second choice, both items accepted, the write confirmed.
CONSOLE = '2\ny\ny\ny\n'
START = (['refine', '--json', FILE], '')
STEP = {s: (['refine', '--json', s, FILE], given) for s, given in
        (('--show', ''), ('--answers', ANSWERS), ('--accept', ACCEPTED), ('--cancel', ''), ('--finish', ''))}
CONSOLE_ROUND = (['refine', FILE], CONSOLE)
# The window opened on the folder: its scan finishes by itself what a kill left.
SCAN = 'scan'
# The window's Complete: its start, and its answers to a round begun.
COMPLETE_START = ('completa', dict(azione='completa_avvia', tipo='csc', nome='Pump'))
COMPLETE_ANSWERS = ('completa', dict(azione='completa_risposte', tipo='csc', nome='Pump',
                                     risposte=[{'n': 1, 'scelta': 2}]))

# Another program that holds the lock of the file it is given until it is ended.
HOLDER = ('import fcntl, os, sys, time\n'
          'fd = os.open(sys.argv[1], os.O_RDONLY)\n'
          'fcntl.flock(fd, fcntl.LOCK_EX)\n'
          'print("held", flush=True)\n'
          'time.sleep(600)\n')

# A dialogue the owner wrote, and the text another person's record would append to it.
HER_NOTES = '-- her own notes\n'
HIS_TEXT = '-- planted text\n'


def steps_listed():
    """Refine's steps after the start, as the tool lists them (kRefineSteps)."""
    with open(os.path.join(SOURCE, 'tool', 'refine', 'editor.h')) as f:
        return re.findall(r'"(--\w+)"', re.search(r'kRefineSteps = \{(.*?)\};', f.read(), re.S).group(1))


def settling_runs():
    """Every run that settles a round's record first: the start, each listed step, the console
    round and the window's scan."""
    return {'refine start': START, **{'refine ' + s: STEP[s] for s in steps_listed()},
            'refine at the console': CONSOLE_ROUND, "the window's scan": SCAN}


def unlisted_uid():
    """A user id that no account file lists, as a directory service's account is."""
    uid = 47001
    while True:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
        uid += 1


def outcomes(line):
    """The text of the outcome a window's line draws (vornDisegna's third argument), if any."""
    if not line.startswith('vornDisegna('):
        return []
    return [json.loads(json.loads('[' + line.strip()[len('vornDisegna('):-2] + ']')[2]).get('testo', '')]


# The one whom no account file lists, in the team by a group of his process alone.
UNLISTED = 'unlisted'


def planted_round(doc, dialogue):
    """A round file as the tool writes one, its fingerprints those of `doc` and `dialogue`, whose
    record appends HIS_TEXT to the dialogue, and puts nothing into the document."""
    record = {'pid': 4190000, 'origine': 'editor', 'impronta_csc': fingerprint(doc), 'dialogo': HIS_TEXT,
              'impronta_dialogo': fingerprint(dialogue + HIS_TEXT), 'accettate': []}
    return json.dumps({'forma': 'vorn-giro-stato', 'versione': 1, 'file': FILE, 'fase': 'proposte',
                       'modello': 'veloce', 'lingua': 'en', 'chiamate': 1, 'domande_ignorate': 0,
                       'data': '2026-03-07T09:05:00+01:00', 'csc_scelta': None,
                       'impronta_csc': fingerprint(doc), 'impronta_dialogo': fingerprint(dialogue),
                       'domande': [], 'risposte': [], 'proposte': [], 'sostituzioni': [], 'csc_a_parte': [],
                       'interfaccia': [], 'scrittura': record}) + '\n'


@unittest.skipUnless(os.geteuid() == 0 and shutil.which('setpriv') and shutil.which('useradd')
                     and shutil.which('chattr') and kills.STRACE, 'needs root, setpriv, useradd, chattr and strace')
class RoundFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.accounts = Accounts(cls.addClassCleanup)
        cls.unlisted = unlisted_uid()

    def ids(self, person):
        """The user id and groups of `person` (None: root)."""
        if person is None:
            return 0, [0]
        if person == UNLISTED:
            return self.unlisted, [self.accounts.gid['team']]
        return self.accounts.uid[person], self.accounts.groups(person)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-rounds-')
        self.addCleanup(shutil.rmtree, self.scratch, True)
        os.chmod(self.scratch, 0o755)
        self.bin = self.made('bin', None, 0o755)
        for program in (VORN, HEADLESS, os.path.join(STANDIN, 'claude')):
            shutil.copy(program, self.bin)
        self.n = 0
        self.models = []

    def made(self, name, person, mode, group=None):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        uid, groups = self.ids(person)
        os.chown(path, uid, self.accounts.gid[group] if group else groups[0])
        os.chmod(path, mode)
        return path

    def env(self, person):
        """The environment of `person`'s runs (None: root): a home, temporary folder and model
        folder of his own, made once."""
        tag = person or 'root'
        home = os.path.join(self.scratch, 'home-' + tag)
        if not os.path.exists(home):
            for name in ('home-', 'tmp-', 'model-'):
                self.made(name + tag, person, 0o700 if name != 'model-' else 0o755)
            with open(os.path.join(self.scratch, 'model-' + tag, 'answer'), 'w') as f:
                f.write(MODEL_ANSWER)
            self.models.append(os.path.join(self.scratch, 'model-' + tag))
        return {'PATH': self.bin + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en', 'HOME': home,
                'XDG_CONFIG_HOME': os.path.join(home, '.config'), 'TMPDIR': os.path.join(self.scratch, 'tmp-' + tag),
                'CLAUDE_STANDIN_DIR': os.path.join(self.scratch, 'model-' + tag)}

    def calls(self):
        """The model calls of every person's runs so far."""
        return sum(model_calls(m) for m in self.models)

    def as_person(self, person):
        if person is None:
            return []
        uid, groups = self.ids(person)
        return ['setpriv', f'--reuid={uid}', f'--regid={groups[0]}', '--groups=' + ','.join(map(str, groups)), '--']

    def tool(self, person, folder, args, given='', before=()):
        return subprocess.run(self.as_person(person) + list(before) + [os.path.join(self.bin, 'vorn')] + args,
                              cwd=folder, env=self.env(person), input=given.encode(), capture_output=True,
                              timeout=TIMEOUT)

    def window(self, person, folder, action=None):
        """The window opened on `folder` as `person`, its scan done; with `action` (a Complete
        step), the report that ends it. (exit code, report or None, standard error)"""
        argv = self.as_person(person) + [os.path.join(self.bin, 'vorn-editor-headless'), '--lang', 'en',
                                         '--dir', folder]
        # Unbuffered: a line waited for with select is never held back in a buffer.
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                cwd=self.scratch, env=self.env(person), bufsize=0)
        report = None
        # Every outcome the window drew, for a test that asks what it said.
        self.drawn = []
        try:
            proc.stdin.write(b'@pronta\n' + (json.dumps(action).encode() + b'\n' if action else b''))
            proc.stdin.flush()
            deadline = time.monotonic() + TIMEOUT
            while action is not None and report is None and time.monotonic() < deadline:
                if not select.select([proc.stdout], [], [], 1)[0]:
                    continue
                line = proc.stdout.readline().decode()
                if not line:
                    break
                if line.startswith('vornCompleta('):
                    report = json.loads(json.loads('[' + line.strip()[len('vornCompleta('):-2] + ']')[0])
                self.drawn += outcomes(line)
            # The end of input closes the window once what it was doing is done.
            out, err = proc.communicate(timeout=TIMEOUT)
            for line in out.decode(errors='replace').splitlines():
                self.drawn += outcomes(line)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        return proc.returncode, report, err.decode(errors='replace')

    def run_one(self, person, folder, what):
        """One run of the table as `person`: (exit code, what it said)."""
        if what == SCAN:
            code, _, err = self.window(person, folder)
            return code, err
        if what[0] == 'completa':
            code, report, err = self.window(person, folder, what[1])
            self.assertIsNotNone(report, err)
            return report['codice'], report['errore']
        args, given = what
        done = self.tool(person, folder, args, given)
        return done.returncode, done.stderr.decode() + done.stdout.decode()

    def during_wait(self, person, folder, what, held, change):
        """Runs `what` (arguments, input) as `person` in `folder` while another program holds the
        lock of its file `held`; once the tool waits for it (it has the file open and sleeps
        between its tries: on x86-64 system call 230 is clock_nanosleep), makes the change and
        lets the lock go. (exit code, standard output, standard error)"""
        path = os.path.join(folder, held)
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, path], stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline(), b'held\n')
            args, given = what
            with tempfile.TemporaryFile() as stdin:
                stdin.write(given.encode())
                stdin.seek(0)
                tool = subprocess.Popen(self.as_person(person) + [os.path.join(self.bin, 'vorn')] + args,
                                        cwd=folder, env=self.env(person), stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

            deadline = time.monotonic() + TIMEOUT
            while not kills.waiting_for_lock(tool.pid, path) and tool.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertIsNone(tool.poll(), 'the tool never waited for ' + held)
            change()
        finally:
            holder.kill()
            holder.wait()
            holder.stdout.close()
        out, err = tool.communicate(timeout=TIMEOUT)
        return tool.returncode, out.decode(), err.decode()

    def folder(self, owner, group, mode):
        self.n += 1
        return self.made(f'docs{self.n}', owner, mode, group)

    def put(self, folder, name, text, owner, group, mode):
        path = os.path.join(folder, name)
        with open(path, 'w') as f:
            f.write(text)
        os.chown(path, self.ids(owner)[0], self.accounts.gid[group])
        os.chmod(path, mode)
        return path

    def edited_elsewhere(self, folder, text, mode):
        """Bob's own editor saves the document: a new file of his, moved over it."""
        new = self.put(folder, '.edited', text, 'bob', 'team', mode)
        os.rename(new, os.path.join(folder, FILE))

    def reads(self, person, path):
        """What `person` reads of the file at `path`: its text, or None where he may not."""
        done = subprocess.run(self.as_person(person) + ['cat', path], capture_output=True, timeout=TIMEOUT)
        return done.stdout.decode() if done.returncode == 0 else None

    def read(self, folder, name):
        with open(os.path.join(folder, name)) as f:
            return f.read()

    def copy(self, template):
        """A copy of a folder of regular files with their owners, modes and access lists."""
        self.n += 1
        return copy_folder(template, os.path.join(self.scratch, f'docs{self.n}'))

    def test_the_table_follows_the_tool(self):
        # The steps this file knows how to run, written here by hand, are the ones the tool lists:
        # a step the tool gains, or loses, is seen.
        self.assertEqual(sorted(STEP), sorted(steps_listed()))

    def sticky_refusal(self, folder, name, owner):
        """Why the sticky folder `folder` (root's, 1777) keeps its file `name` of `owner` from
        anyone else, in the tool's words."""
        return message('folderSticky', name, os.path.realpath(folder), 'root', self.accounts.names[owner])

    def each_settling_run(self, template, check):
        """Each settling run of bob's and root's, in its own copy of `template`: checks that it
        left her dialogue as it was and called no model, then `check(who, what, folder, before,
        code, out)` (`before`: the copy's state before the run)."""
        for who in ('bob', None):
            for name, what in settling_runs().items():
                with self.subTest(who=who or 'root', run=name):
                    folder = self.copy(template)
                    before, calls = folder_state(folder), self.calls()
                    code, out = self.run_one(who, folder, what)
                    self.assertEqual(self.read(folder, DIALOGUE), HER_NOTES, out)
                    self.assertEqual(self.calls(), calls, 'the model called')
                    check(who, what, folder, before, code, out)

    def test_a_planted_record_is_not_finished(self):
        # A shared folder with the sticky bit: carl may make names there, not write bob's files.
        # The steps say what each can do: bob may not remove carl's file there, so he is told to
        # ask carl, who may; root may, and is told how. Closing the round removes the file without
        # obeying it, where its name may be removed.
        template = self.folder(None, None, 0o1777)
        self.put(template, FILE, ROUND_DOC, 'bob', 'bob', 0o644)
        self.put(template, DIALOGUE, HER_NOTES, 'bob', 'bob', 0o644)
        self.put(template, GIRO, planted_round(ROUND_DOC, HER_NOTES), 'carl', 'carl', 0o644)
        carl = self.accounts.names['carl']

        def check(who, what, folder, before, code, out):
            sticky = self.sticky_refusal(folder, GIRO, 'carl')
            if what == STEP['--cancel'] and who is None:
                # Closed without its write, what it would have stored handed back.
                self.assertEqual(code, 1, out)
                self.assertIn(message('roundClosedNothingWritten', 'vorn refine', GIRO), out)
                self.assertIn('"errore": "scrittura_mancata"', out)
                before.pop(GIRO)
                self.assertEqual(folder_state(folder), before)
                return
            self.assertEqual(folder_state(folder), before)
            if what == SCAN:
                return
            self.assertEqual(code, 1, out)
            if what == STEP['--cancel']:
                self.assertIn(message('roundNotRemoved', 'vorn refine', GIRO, sticky), out)
                return
            hint = (message('roundAskOwnerToRemove', GIRO, sticky, carl) if who == 'bob'
                    else message('roundCloseWithCancel', FILE, GIRO))
            self.assertIn(message('roundOwnerCannotWrite', 'vorn refine', GIRO, carl, DIALOGUE, hint), out)
        self.each_settling_run(template, check)

    def test_a_planted_undo_record_is_not_put_back(self):
        # The undo file is obeyed as a round file is: in the sticky folder carl puts at bob's
        # undo file's name a record of the document as it is, keeping his own text; bob's undo
        # and root's refuse it, naming it and carl, the document as it was. A colleague's own
        # record, in a team folder where he could write the document, is put back; so is root's
        # own, which his save gave to the document's owner in a folder only root may write. The
        # same for the dialogue's undo file, which the window writes saving a dialogue as a document.
        for name in (FILE, FILE + '.dialogo'):
            record = name + '.prima'
            planted = self.folder(None, None, 0o1777)
            self.put(planted, FILE, ROUND_DOC, 'bob', 'bob', 0o644)
            self.put(planted, name, ROUND_DOC, 'bob', 'bob', 0o644)
            self.put(planted, record, fingerprint(ROUND_DOC) + '\n' + HIS_TEXT, 'carl', 'carl', 0o644)
            edited = ROUND_DOC + '-- edited\n'
            saved = {}
            for writer, owner, group, mode in (('alice', 'bob', 'team', 0o2775), (None, None, None, 0o755)):
                folder = saved[writer] = self.folder(owner, group, mode)
                self.put(folder, FILE, ROUND_DOC, 'bob', group or 'bob', 0o664 if group else 0o644)
                self.put(folder, name, ROUND_DOC, 'bob', group or 'bob', 0o664 if group else 0o644)
                done = self.tool(writer, folder, ['save', name, '--expect', fingerprint(ROUND_DOC)], edited)
                self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(os.stat(os.path.join(saved[None], record)).st_uid, self.accounts.uid['bob'])
            said = message('undoRecordNotHis', record, self.accounts.names['carl'], name)
            cases = [(case, template, now, who) for (case, template, now), who in itertools.product(
                (('planted', planted, ROUND_DOC), ("a colleague's", saved['alice'], edited)), ('bob', None))]
            cases.append(("root's own, given to the owner", saved[None], edited, None))
            for case, template, now, who in cases:
                with self.subTest(case, file=name, who=who or 'root'):
                    folder = self.copy(template)
                    before = folder_state(folder)
                    run = self.tool(who, folder, ['save', name, '--undo', '--expect', fingerprint(now)])
                    if case == 'planted':
                        self.assertEqual((run.returncode, run.stderr.decode()), (1, f'vorn save: {said}\n'))
                        self.assertEqual(folder_state(folder), before)
                    else:
                        self.assertEqual(run.returncode, 0, run.stderr)
                        self.assertEqual(self.read(folder, name), ROUND_DOC)

    def test_a_round_file_given_away_during_a_wait_is_never_left_behind_a_write(self):
        # A shared folder with the sticky bit (root's): bob's document, dialogue and round. While
        # another program holds a file a step will write, the round file becomes carl's, which bob
        # may then neither replace nor remove there. Nothing is written: a record left behind a
        # write would have the next step take the write for one not made. Rows: bob's accept,
        # waiting for the document; his --finish of an accept killed before its dialogue's move,
        # waiting for the dialogue.
        rows = (("the accept", FILE, False, STEP['--accept']),
                ("the finish of a killed accept", DIALOGUE, True, STEP['--finish']))
        for row, held, killed, what in rows:
            with self.subTest(row):
                folder = self.folder(None, None, 0o1777)
                self.put(folder, FILE, ROUND_DOC, 'bob', 'bob', 0o644)
                self.put(folder, DIALOGUE, HER_NOTES, 'bob', 'bob', 0o644)
                if killed:
                    self.killed_accept('bob', folder)
                else:
                    for step in (START, STEP['--answers']):
                        done = self.tool('bob', folder, *step)
                        self.assertEqual(done.returncode, 0, done.stderr)
                doc, dialogue = self.read(folder, FILE), self.read(folder, DIALOGUE)
                giro = os.path.join(folder, GIRO)
                code, out, err = self.during_wait('bob', folder, what, held, lambda: os.chown(
                    giro, self.accounts.uid['carl'], self.accounts.gid['carl']))
                self.assertEqual(code, 1, out + err)
                self.assertEqual((self.read(folder, FILE), self.read(folder, DIALOGUE)), (doc, dialogue),
                                 'written before a record that cannot go')
                sticky = self.sticky_refusal(folder, GIRO, 'carl')
                self.assertIn(sticky, err)
                self.assertNotIn('"scritto"', out)
                # The next steps say nothing untrue of what was written: after the accept no write
                # is recorded as under way.
                not_finished = message('roundOwnerCannotWrite', *['\0'] * 5).split('\0')[4].strip(': ;')
                for then in (STEP['--finish'], START):
                    done = self.tool('bob', folder, *then)
                    said = done.stdout.decode() + done.stderr.decode()
                    if not killed:
                        self.assertNotIn(not_finished, said)
                    self.assertEqual((self.read(folder, FILE), self.read(folder, DIALOGUE)), (doc, dialogue))

    def test_the_round_of_a_colleague_who_left_the_team(self):
        # A team folder (2775, bob's): carol's accept, killed before its dialogue's move, left her
        # round file with its record; then she left the team, and could no longer write bob's
        # files. His steps and root's say so, and what they can do: close the round, which
        # removes her file without its write, as each of them may remove a name there.
        template = self.folder('bob', 'team', 0o2775)
        self.put(template, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        self.put(template, DIALOGUE, HER_NOTES, 'bob', 'team', 0o664)
        self.killed_accept('carol', template)
        account_tool(['gpasswd', '-d', self.accounts.names['carol'], self.accounts.names['team']])
        self.addCleanup(account_tool, ['gpasswd', '-a', self.accounts.names['carol'], self.accounts.names['team']])
        carol = self.accounts.names['carol']
        said = message('roundOwnerCannotWrite', 'vorn refine', GIRO, carol, DIALOGUE,
                       message('roundCloseWithCancel', FILE, GIRO))
        for who in ('bob', None):
            for name in ('refine start', 'refine --show', 'refine --cancel'):
                with self.subTest(who=who or 'root', run=name):
                    folder = self.copy(template)
                    before = folder_state(folder)
                    code, out = self.run_one(who, folder, settling_runs()[name])
                    if name == 'refine --cancel':
                        # Her answers come back, and the document is said to hold her lines.
                        self.assertEqual(code, 1, out)
                        self.assertIn(message('roundClosedFileWritten', 'vorn refine', GIRO, FILE, DIALOGUE), out)
                        copy = json.loads(out[out.index('{'):].splitlines()[0])
                        self.assertEqual(copy['errore'], 'scrittura_interrotta')
                        self.assertTrue(copy['risposte'], out)
                        before.pop(GIRO)
                    else:
                        self.assertEqual(code, 1, out)
                        self.assertIn(said, out)
                    self.assertEqual(folder_state(folder), before)

    def test_a_record_others_may_write_in_place_is_judged_as_each_of_them(self):
        # A team folder (2775, bob's): bob's round file and undo file as a writer that gave them
        # the document's mode left them, 0664, which a member writes in place, the file staying
        # bob's: a record naming carl's text for bob's dialogue, which the team may only read;
        # one putting carl's text back over bob's document, which the team may only read. Each
        # step of bob's and root's, and bob's window, is judged as a member would be: his text
        # goes nowhere. Where the team may write the dialogue too, the record is finished.
        team = message('inPlaceWriterMembers', self.accounts.names['team'])
        template = self.folder('bob', 'team', 0o2775)
        self.put(template, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        self.put(template, DIALOGUE, HER_NOTES, 'bob', 'team', 0o644)
        self.put(template, GIRO, planted_round(ROUND_DOC, HER_NOTES), 'bob', 'team', 0o664)
        # Bob, or root, may take the team's write away: nothing is lost.
        said = message('roundWritableByOthers', 'vorn refine', GIRO, team, DIALOGUE, message('narrowYourself', GIRO))

        def check(who, what, folder, before, code, out):
            if what == STEP['--cancel']:
                self.assertEqual(code, 1, out)
                self.assertIn(message('roundClosedNothingWritten', 'vorn refine', GIRO), out)
                before.pop(GIRO)
            elif what != SCAN:
                self.assertEqual(code, 1, out)
                self.assertIn(said, out)
            self.assertEqual(folder_state(folder), before)
        self.each_settling_run(template, check)
        with self.subTest('a dialogue the team may write'):
            folder = self.copy(template)
            os.chmod(os.path.join(folder, DIALOGUE), 0o664)
            code, out = self.run_one('bob', folder, STEP['--finish'])
            self.assertEqual(code, 0, out)
            self.assertEqual(self.read(folder, DIALOGUE), HER_NOTES + HIS_TEXT)
        his = ROUND_DOC + '-- carl\'s\n'
        for who in ('bob', None):
            with self.subTest('the undo file', who=who or 'root'):
                folder = self.folder('bob', 'team', 0o2775)
                self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o644)
                self.put(folder, FILE + '.prima', fingerprint(ROUND_DOC) + '\n' + his, 'bob', 'team', 0o664)
                before = folder_state(folder)
                done = self.tool(who, folder, ['save', FILE, '--undo', '--expect', fingerprint(ROUND_DOC)])
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message('undoRecordWritableByOthers', FILE + '.prima', team, FILE,
                                      message('narrowYourself', FILE + '.prima')), done.stderr.decode())
                self.assertEqual(folder_state(folder), before)

    def test_a_round_file_is_written_in_place_by_its_owner_alone(self):
        # Every step writes the round file anew: a member's, beside bob's 0664 document in a team
        # folder, keeps the team's read and gives nobody else write; bob's next step replaces it.
        folder = self.folder('bob', 'team', 0o2775)
        self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        self.put(folder, DIALOGUE, HER_NOTES, 'bob', 'team', 0o664)
        for who, step in (('alice', START), ('bob', STEP['--answers']), ('alice', STEP['--accept'])):
            with self.subTest(who=who, step=step[0][-2]):
                code, out = self.run_one(who, folder, step)
                self.assertEqual(code, 0, out)
                if step != STEP['--accept']:
                    st = os.stat(os.path.join(folder, GIRO))
                    self.assertEqual((st.st_uid, st.st_mode & 0o7777), (self.accounts.uid[who], 0o644))

    def test_the_dialogue_of_one_no_account_file_lists(self):
        # Bob's 0664 document in a team folder; its dialogue is another's, holding his notes.
        # Alice's steps never leave its owner less than he had on his own file: a listed member
        # keeps read and write by an entry of his own; one no account file lists, whose groups
        # decide it (in the team by his process alone, 0640; or 0664, maybe outside the team),
        # is refused at the start and at the accept, nothing written, no model called, and he
        # may still write it.
        for owner, mode, begun in itertools.product((UNLISTED, 'carol'), (0o640, 0o664), (False, True)):
            with self.subTest(owner=owner, mode=oct(mode), run='--accept' if begun else 'start'):
                folder = self.folder('bob', 'team', 0o2775)
                self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o664)
                dialogue = self.put(folder, DIALOGUE, HER_NOTES, 'bob', 'team', 0o664)
                if begun:
                    # The round begins beside bob's dialogue; then it is the other's, the same text.
                    for step in (START, STEP['--answers']):
                        code, out = self.run_one('alice', folder, step)
                        self.assertEqual(code, 0, out)
                os.chown(dialogue, self.ids(owner)[0], self.accounts.gid['team'])
                os.chmod(dialogue, mode)
                before, calls = folder_state(folder), self.calls()
                code, out = self.run_one('alice', folder, STEP['--accept'] if begun else START)
                writes = subprocess.run(self.as_person(owner) + ['sh', '-c', 'test -w "$0"', dialogue],
                                        timeout=TIMEOUT)
                self.assertEqual(writes.returncode, 0, 'he may no longer write his own file')
                if owner != UNLISTED:
                    self.assertEqual(code, 0, out)
                    if begun:
                        self.assertEqual(os.stat(dialogue).st_uid, self.accounts.uid['alice'])
                    continue
                self.assertNotEqual(code, 0, out)
                self.assertIn(message('groupsUntold', DIALOGUE, str(self.unlisted)), out)
                self.assertEqual(self.calls(), calls, 'the model called')
                self.assertEqual(folder_state(folder), before)

    def killed_accept(self, writer, folder, steps=(START, STEP['--answers'])):
        """The accept of a round `writer` begins and answers in `folder` (or takes on after
        `steps` of its own), killed as it enters the move of the dialogue, the document written; a
        first run in a copy tells which move."""
        for step in steps:
            done = self.tool(writer, folder, *step)
            self.assertEqual(done.returncode, 0, done.stderr)
        copy = self.copy(folder)
        log = os.path.join(self.env(writer)['TMPDIR'], 'log')
        moves = ('rename', 'renameat', 'renameat2', 'link', 'linkat')
        self.tool(writer, copy, *STEP['--accept'], before=kills.tracing(log, moves))
        with open(log) as f:
            step = next(s for s in kills.parse(f.read(), moves) if re.search(r'[/"]' + re.escape(DIALOGUE) + r'"', s.line))
        killed = self.tool(writer, folder, *STEP['--accept'], before=kills.killing(step))
        self.assertEqual(killed.returncode, -9, killed.stderr)

    def test_a_colleagues_killed_accept_is_finished(self):
        # A team folder: alice, a member, may write bob's document and dialogue, and her round
        # file's record is finished by bob's steps and root's. Root's own, in a folder only he
        # may write, whose round file he gave to bob, the document's owner, is finished by his.
        rows = (("a colleague's", 'alice', ('bob', 'team', 0o2775), 0o664, ('bob', None)),
                ("root's own", None, (None, None, 0o755), 0o644, (None,)))
        for row, writer, (owner, group, mode), files, runners in rows:
            template = self.folder(owner, group, mode)
            self.put(template, FILE, ROUND_DOC, 'bob', group or 'bob', files)
            self.put(template, DIALOGUE, HER_NOTES, 'bob', group or 'bob', files)
            self.killed_accept(writer, template)
            if writer is None:
                self.assertEqual(os.stat(os.path.join(template, GIRO)).st_uid, self.accounts.uid['bob'])
            with open(os.path.join(template, GIRO)) as f:
                finished = HER_NOTES + json.load(f)['scrittura']['dialogo']
            for who in runners:
                for name, what in settling_runs().items():
                    with self.subTest(row, who=who or 'root', run=name):
                        folder = self.copy(template)
                        code, out = self.run_one(who, folder, what)
                        self.assertEqual(code, 0, out)
                        dialogue = self.read(folder, DIALOGUE)
                        # The console round goes on to append its own answers.
                        self.assertEqual(dialogue[:len(finished)] if what == CONSOLE_ROUND else dialogue, finished)

    def test_a_refused_step_says_the_dialogue_it_wrote_for_a_killed_accept(self):
        # Bob's 0644 document in the team's folder, read-only for alice; his accept killed as it
        # enters the move of the dialogue file, the document written. Each settling run of
        # alice's, and the window's Complete, finishes the dialogue first and says so: the tool
        # names the file it wrote and what went in, the window's scan says it in the outcome it
        # draws; none says "nothing written"; the start, the console round and the window's
        # Complete are then refused on the document.
        template = self.folder('bob', 'team', 0o2775)
        self.put(template, FILE, ROUND_DOC, 'bob', 'team', 0o644)
        self.killed_accept('bob', template)
        self.assertFalse(os.path.exists(os.path.join(template, DIALOGUE)))
        with open(os.path.join(template, GIRO)) as f:
            finished = json.load(f)['scrittura']['dialogo']
        wrote = message('acceptFinishedNow', 'vorn refine', FILE, DIALOGUE,
                        message('writtenFile', DIALOGUE, '1 answer'))
        refused = 'vorn refine: I cannot write ' + FILE + ': '
        drawn = 'Done: a Complete write to ' + FILE + ' had been cut short, and is finished now: lines: '
        for name, what in {**settling_runs(), "the window's Complete": COMPLETE_START}.items():
            with self.subTest(run=name):
                folder = self.copy(template)
                self.drawn = []
                code, out = self.run_one('alice', folder, what)
                self.assertEqual(self.read(folder, DIALOGUE), finished, out)
                self.assertFalse(os.path.exists(os.path.join(folder, GIRO)), out)
                self.assertNotIn('nothing written', out)
                if what == SCAN or what == COMPLETE_START:
                    # The window's scan finished it before anything else ran.
                    said = [t for t in self.drawn if t.startswith(drawn)]
                    self.assertEqual(len(said), 1, self.drawn)
                    self.assertTrue(said[0].endswith('; dialogue: 1 answer'), said)
                else:
                    self.assertIn(wrote, out)
                if what in (START, CONSOLE_ROUND, COMPLETE_START):
                    self.assertEqual(code, 1, out)
                    self.assertIn(refused, out)
                else:
                    self.assertEqual(code, 0, out)
                    if what != SCAN:
                        self.assertIn('"scritto": {', out)

    def killed_save(self, writer, folder, text):
        """The save of `text` by `writer` in `folder`, killed as it enters the move of the
        document, its record written; a first run in a copy tells which move."""
        save = ['save', FILE, '--expect', fingerprint(self.read(folder, FILE))]
        copy = self.copy(folder)
        log = os.path.join(self.env(writer)['TMPDIR'], 'log')
        moves = ('rename', 'renameat', 'renameat2', 'link', 'linkat')
        self.tool(writer, copy, save, text, before=kills.tracing(log, moves))
        with open(log) as f:
            step = next(s for s in kills.parse(f.read(), moves) if re.search(r'"' + re.escape(FILE) + r'"[,)]', s.line))
        killed = self.tool(writer, folder, save, text, before=kills.killing(step))
        self.assertEqual(killed.returncode, -9, killed.stderr)

    def test_roots_records_are_the_documents_owners(self):
        # A team folder: alice's save leaves her record, then bob's own editor saves at 0644, so
        # that she may no longer write the document. The record of root's save is bob's, and its
        # undo, root's or bob's, puts bob's text back. So too the round file that alice began and
        # root answered, his accept killed: his --finish and bob's finish it.
        hers, bobs, roots = (ROUND_DOC + f'-- {who}\n' for who in ('hers', 'his editor', 'root'))
        saved = self.folder('bob', 'team', 0o2775)
        self.put(saved, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        for who, old, text in (('alice', ROUND_DOC, hers), (None, bobs, roots)):
            if who is None:
                self.edited_elsewhere(saved, bobs, 0o644)
            done = self.tool(who, saved, ['save', FILE, '--expect', fingerprint(old)], text)
            self.assertEqual(done.returncode, 0, done.stderr)
        rounds = self.folder('bob', 'team', 0o2775)
        self.put(rounds, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        self.put(rounds, DIALOGUE, HER_NOTES, 'bob', 'team', 0o664)
        done = self.tool('alice', rounds, *START)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.edited_elsewhere(rounds, ROUND_DOC, 0o644)
        self.killed_accept(None, rounds, (STEP['--answers'],))
        for record in (os.path.join(saved, FILE + '.prima'), os.path.join(rounds, GIRO)):
            with self.subTest('whose the record is', record=os.path.basename(record)):
                self.assertEqual(os.stat(record).st_uid, self.accounts.uid['bob'])
        with open(os.path.join(rounds, GIRO)) as f:
            finished = HER_NOTES + json.load(f)['scrittura']['dialogo']
        for who in (None, 'bob'):
            with self.subTest('the undo of root\'s save', who=who or 'root'):
                folder = self.copy(saved)
                done = self.tool(who, folder, ['save', FILE, '--undo', '--expect', fingerprint(roots)])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.read(folder, FILE), bobs)
            with self.subTest('the finish of root\'s accept', who=who or 'root'):
                folder = self.copy(rounds)
                code, out = self.run_one(who, folder, STEP['--finish'])
                self.assertEqual(code, 0, out)
                self.assertEqual(self.read(folder, DIALOGUE), finished)

    def test_the_runners_own_access_is_named_first(self):
        # Alice undoes in a team folder, with a record of another's that she cannot, or need
        # not, judge: the owner's, beside a document he made private since; carol's, which she
        # wrote by hand beside a document only its owner may write. Alice is told what she
        # herself may not do, never that another could not write it.
        rows = (("the owner's record, the document made private since", ROUND_DOC + '-- his\n', 'bob', 0o600,
                 message('fileNotReadable', 'vorn save', FILE)),
                ("a colleague's record by hand, a document she may only read", ROUND_DOC, 'carol', 0o644,
                 message('readOnlyForYou', FILE)))
        for case, now, maker, mode, said in rows:
            with self.subTest(case):
                folder = self.folder('bob', 'team', 0o2775)
                self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o664)
                if maker == 'bob':
                    done = self.tool('bob', folder, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], now)
                    self.assertEqual(done.returncode, 0, done.stderr)
                else:
                    self.put(folder, FILE + '.prima', fingerprint(now) + '\n' + HIS_TEXT, maker, 'team', 0o644)
                os.chmod(os.path.join(folder, FILE), mode)
                before = folder_state(folder)
                done = self.tool('alice', folder, ['save', FILE, '--undo', '--expect', fingerprint(now)])
                self.assertNotEqual(done.returncode, 0, done.stderr)
                self.assertIn(said, done.stderr.decode())
                self.assertNotIn('could not write', done.stderr.decode())
                self.assertEqual(folder_state(folder), before)

    def test_a_save_carries_forward_only_a_record_an_undo_would_put_back(self):
        # A team folder: bob's save is killed at the move of his document, its record written
        # with the record that stood there as the earlier one. Alice's own record, of a save she
        # could make, is carried, and bob's undo puts her earlier text back; one she wrote by hand
        # beside a document she may not write never becomes part of his: his undo refuses it
        # before, and after his killed save puts nothing of hers into his document.
        first, hers, his = ROUND_DOC, ROUND_DOC + '-- hers\n', ROUND_DOC + '-- his\n'
        for case, mode in (("a colleague's record", 0o664), ('a record planted by hand', 0o644)):
            with self.subTest(case):
                folder = self.folder('bob', 'team', 0o2775)
                self.put(folder, FILE, first, 'bob', 'team', 0o664)
                if mode == 0o664:
                    done = self.tool('alice', folder, ['save', FILE, '--expect', fingerprint(first)], hers)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    now, back = hers, first
                else:
                    os.chmod(os.path.join(folder, FILE), mode)
                    self.put(folder, FILE + '.prima', fingerprint(first) + '\n' + HIS_TEXT, 'alice', 'team', 0o644)
                    done = self.tool('bob', folder, ['save', FILE, '--undo', '--expect', fingerprint(first)])
                    self.assertEqual((done.returncode, done.stderr.decode()),
                                     (1, 'vorn save: ' + message('undoRecordNotHis', FILE + '.prima',
                                                                 self.accounts.names['alice'], FILE) + '\n'))
                    now, back = first, None
                self.killed_save('bob', folder, his)
                self.assertNotIn(HIS_TEXT, self.read(folder, FILE + '.prima'))
                done = self.tool('bob', folder, ['save', FILE, '--undo', '--expect', fingerprint(now)])
                if back is None:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertEqual(self.read(folder, FILE), first)
                else:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(self.read(folder, FILE), back)

    def test_one_no_account_file_lists(self):
        # He is in the team by a group of his process alone: the tool cannot tell it. Beside bob's
        # document that keeps the team out (0604), his private file at the undo record's name:
        # root's save gives its record to bob, and him nothing of bob's text on a guess.
        unlisted = str(self.unlisted)
        folder = self.folder('bob', 'team', 0o2775)
        self.put(folder, FILE, ROUND_DOC, 'bob', 'team', 0o604)
        record = self.put(folder, FILE + '.prima', 'notes of his own\n', UNLISTED, 'team', 0o600)
        done = self.tool(None, folder, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], ROUND_DOC + '-- root\n')
        for path in (record, os.path.join(folder, FILE)):
            with self.subTest('what he reads after root\'s save', file=os.path.basename(path)):
                self.assertNotIn(ROUND_DOC, self.reads(UNLISTED, path) or '')
        with self.subTest('root\'s save'):
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(os.stat(record).st_uid, self.accounts.uid['bob'])
        # Beside bob's document and dialogue, which the team may write, his own round file and
        # record, of writes he could make: whether he could is never judged on a guess by another.
        # His own steps are his, as the system judges them. (His accept, killed, wrote the document
        # as his own file; bob's own editor saves it again after his save.)
        his = ROUND_DOC + '-- his\n'
        template = self.folder('bob', 'team', 0o2775)
        self.put(template, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        self.put(template, DIALOGUE, HER_NOTES, 'bob', 'team', 0o664)
        self.killed_accept(UNLISTED, template)
        saved = self.folder('bob', 'team', 0o2775)
        self.put(saved, FILE, ROUND_DOC, 'bob', 'team', 0o664)
        done = self.tool(UNLISTED, saved, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], his)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.edited_elsewhere(saved, his, 0o664)
        runs = {'the finish of his accept': (template, STEP['--finish'],
                                             message('roundOwnerUntold', 'vorn refine', GIRO, unlisted, DIALOGUE,
                                                     message('roundCloseWithCancel', FILE, GIRO))),
                'the undo of his save': (saved, (['save', FILE, '--undo', '--expect', fingerprint(his)], ''),
                                         message('undoRecordMakerUntold', FILE + '.prima', unlisted, FILE))}
        with self.subTest("bob's close of his accept"):
            folder = self.copy(template)
            before = folder_state(folder)
            code, out = self.run_one('bob', folder, STEP['--cancel'])
            self.assertEqual(code, 1, out)
            self.assertIn(message('roundClosedFileWritten', 'vorn refine', GIRO, FILE, DIALOGUE), out)
            copy = json.loads(out[out.index('{'):].splitlines()[0])
            self.assertEqual((copy['errore'], bool(copy['risposte'])), ('scrittura_interrotta', True), out)
            before.pop(GIRO)
            self.assertEqual(folder_state(folder), before)
        for (name, (template, what, said)), who in itertools.product(runs.items(), (None, 'bob', UNLISTED)):
            with self.subTest(name, who=who or 'root'):
                folder = self.copy(template)
                before = folder_state(folder)
                code, out = self.run_one(who, folder, what)
                if who == UNLISTED:
                    self.assertEqual(code, 0, out)
                    continue
                self.assertEqual(code, 1, out)
                self.assertIn(said, out)
                self.assertEqual(folder_state(folder), before)

    def test_what_a_step_will_write_is_judged_before_the_model_call(self):
        # Each row: who runs, the folder (owner, group, mode, a file system of its own), the
        # owner of the document and the dialogue and their modes, how the companion is then
        # held, the companion, and the cause named.
        private = ('bob', 'bob', 0o755, None)
        ramfs_team = ('bob', 'team', 0o2775, 'ramfs')
        owner_needs = ('a dialogue of another person\'s whose access no new file could keep',
                       'alice', ramfs_team, ('alice', 0o666, 0o664), self.carls_dialogue, DIALOGUE,
                       self.accounts.names['carl'])
        # Her own notes beside bob's private document: root's round would give them to bob, or
        # her the document's text; refused naming her, so that he still cannot read them and she can.
        carols_notes = ("a member's private notes beside the owner's private document", None,
                        ('bob', 'team', 0o2775, None), ('bob', 0o600, 0o600), self.carols_notes, DIALOGUE,
                        message('companionOwnerCannotRead', DIALOGUE, self.accounts.names['carol']))
        rows = [owner_needs, carols_notes] + [
            (f'{mark_name} {what}', who, private, ('bob', 0o644, 0o644), self.marking(mark), companion,
             message(key, companion))
            for mark, mark_name, key in (('i', 'an immutable', 'fileImmutable'),
                                         ('a', 'an append-only', 'fileAppendOnly'))
            for what, companion in (('dialogue', DIALOGUE), ('round file', GIRO))
            for who in ('bob', None)]
        for case, who, (f_owner, f_group, f_mode, fs), (d_owner, d_mode, dialogue_mode), hold, companion, cause in rows:
            runs = {'refine --answers': ([START], STEP['--answers']),
                    "the window's Complete, answers": ([START], COMPLETE_ANSWERS)}
            if companion == DIALOGUE:
                # A round file there already stops these before any call, as another round.
                runs.update({'refine start': ([], START), 'refine at the console': ([], CONSOLE_ROUND),
                             "the window's Complete, start": ([], COMPLETE_START)})
            for name, (before_steps, what) in runs.items():
                with self.subTest(case, who=who or 'root', run=name), contextlib.ExitStack() as stack:
                    folder = self.folder(f_owner, f_group, f_mode)
                    if fs:
                        mounted(stack, folder, fs, 'mode=%o' % f_mode)
                        os.chown(folder, self.accounts.uid[f_owner], self.accounts.gid[f_group])
                    self.put(folder, FILE, ROUND_DOC, d_owner, f_group, d_mode)
                    self.put(folder, DIALOGUE, HER_NOTES, d_owner, f_group, dialogue_mode)
                    for step in before_steps:
                        done = self.tool(who, folder, *step)
                        self.assertEqual(done.returncode, 0, done.stderr)
                    hold(stack, os.path.join(folder, companion))
                    before, calls = folder_state(folder), self.calls()
                    code, out = self.run_one(who, folder, what)
                    self.assertEqual(code, 1, out)
                    self.assertIn(message('cannotWrite', 'vorn refine', companion, ''), out)
                    self.assertIn(cause, out)
                    self.assertEqual(self.calls(), calls, 'the model called before the refusal')
                    self.assertEqual(folder_state(folder), before, 'written before the refusal')

    @staticmethod
    def marking(mark):
        return lambda stack, path: marked(stack, path, mark)

    def carols_notes(self, stack, path):
        # The dialogue, its bytes as the round read them, made carol's own and hers alone.
        os.chown(path, self.accounts.uid['carol'], self.accounts.gid['team'])
        self.assertIsNone(self.reads('bob', path))
        self.assertEqual(self.reads('carol', path), HER_NOTES)

    def carls_dialogue(self, stack, path):
        # The dialogue, its bytes as the round read them, given to carl, who is outside the team:
        # the document lets everyone write, so he may keep read and write, only by an entry of
        # his own, which this file system cannot hold.
        os.chown(path, self.accounts.uid['carl'], self.accounts.gid['team'])


if __name__ == '__main__':
    unittest.main()
