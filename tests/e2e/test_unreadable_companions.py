"""A colleague's refine step on a round file or dialogue he may not read. The owner of a document
in a team folder (2775) kept it private (0600) while he ran a round, so its dialogue file is his
alone (0600); he shares the document again (0664) and opens a round. A member of the team then
runs a step of it (each step that reads the dialogue, the start, the console round, and a step
after the owner's accept was killed half way): the step refuses with exit code 2, naming the
file, its owner and the system's reason, before the model is called; every file of the folder
(the owner's round file among them) keeps its bytes and mode. Nothing is taken for a change: nor
is a document the owner makes private again while the member's console round waits for the
model, which the round then says it cannot read, handing back the answers.

Needs root, to make the owner's account (its name is what the refusal names), give files to
other ids and run as them. The tool comes from the environment: VORN, the built vorn; STANDIN,
the folder of the stand-in `claude`."""
import os
import pwd
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from round_fixture import MODEL_ANSWER, ROUND_DOC, fingerprint, model_calls  # noqa: E402
from tool_source import message  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
TIMEOUT = 60

FILE = 'Pump.csc'
ANSWERS = '{"risposte": [{"n": 1, "scelta": 2}]}'
ACCEPTED = '{"accettate": ["p1", "s1"]}'
# The console: the second choice, both items accepted, the write confirmed.
CONSOLE = '2\ny\ny\ny\n'

MEMBER, TEAM = 63212, 63220  # plain ids: no account needed

START = (['refine', '--json', FILE], '')
STEP = {s: (['refine', '--json', s, FILE], given) for s, given in
        (('--show', ''), ('--answers', ANSWERS), ('--accept', ACCEPTED))}
# The owner's accept, killed as it enters the move of the dialogue: the document written, the
# record of the accept in the round file.
KILLED_ACCEPT = 'killed accept'

# Each row: the owner's steps after he shared the document again, and the member's run.
ROWS = {
    'refine --answers': ([START], STEP['--answers']),
    'refine --show': ([START], STEP['--show']),
    'refine --accept': ([START, STEP['--answers']], STEP['--accept']),
    'refine start': ([], START),
    'refine at the console': ([], (['refine', FILE], CONSOLE)),
    'refine --show, after a killed accept': ([START, STEP['--answers'], KILLED_ACCEPT], STEP['--show']),
    'refine --accept, after a killed accept': ([START, STEP['--answers'], KILLED_ACCEPT], STEP['--accept']),
}


def account_tool(argv):
    run = subprocess.run(argv, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError(f'{argv}: {run.stderr.decode(errors="replace")}')


def folder_state(path):
    """Each file of the folder: its bytes, owner and mode."""
    out = {}
    for name in sorted(os.listdir(path)):
        st = os.lstat(os.path.join(path, name))
        with open(os.path.join(path, name), 'rb') as f:
            out[name] = (f.read(), st.st_uid, oct(st.st_mode & 0o7777))
    return out


@unittest.skipUnless(os.geteuid() == 0 and kills.STRACE and shutil.which('useradd'),
                     'needs root, strace and useradd')
class AColleagueWhoMayNotReadTheDialogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The owner: an account of this run's own, so that the refusal names him.
        cls.owner_name = f'v{os.getpid()}{secrets.token_hex(3)}-owner'
        account_tool(['useradd', '-r', '-U', '-M', '-d', '/nonexistent', '-s', '/usr/sbin/nologin',
                      cls.owner_name])
        cls.addClassCleanup(account_tool, ['userdel', cls.owner_name])
        cls.owner = pwd.getpwnam(cls.owner_name).pw_uid

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-unreadable-')
        self.addCleanup(shutil.rmtree, self.scratch, True)
        os.chmod(self.scratch, 0o755)
        self.bin = self.made('bin', 0, 0o755)
        # Copies anyone may run, wherever the build is.
        for program in (VORN, os.path.join(STANDIN, 'claude')):
            shutil.copy(program, self.bin)
        self.model = self.made('model', 0, 0o777)
        with open(os.path.join(self.model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        os.chmod(os.path.join(self.model, 'answer'), 0o644)
        self.n = 0

    def made(self, name, uid, mode):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        os.chown(path, uid, TEAM)
        os.chmod(path, mode)
        return path

    def as_person(self, uid):
        """How runs as `uid` are made: his ids, and an environment with his own home and
        temporary folder."""
        home, tmp = (os.path.join(self.scratch, f'{kind}{uid}') for kind in ('home', 'tmp'))
        for path in (home, tmp):
            if not os.path.isdir(path):
                os.mkdir(path)
                os.chown(path, uid, TEAM)
                os.chmod(path, 0o700)
        env = {'PATH': self.bin + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en', 'HOME': home,
               'TMPDIR': tmp, 'CLAUDE_STANDIN_DIR': self.model}
        return {'env': env, 'user': uid, 'group': TEAM, 'extra_groups': [uid, TEAM] if uid != self.owner else [TEAM]}

    def run_as(self, uid, folder, args, given='', before=()):
        return subprocess.run(list(before) + ['vorn'] + args, cwd=folder, input=given.encode(),
                              capture_output=True, timeout=TIMEOUT, **self.as_person(uid))

    def calls(self):
        return model_calls(self.model)

    def owners_document(self, mode):
        """A new team folder (2775) holding the owner's document at `mode`: the folder, and the
        document's path."""
        self.n += 1
        folder = self.made(f'team{self.n}', self.owner, 0o2775)
        document = os.path.join(folder, FILE)
        with open(document, 'w') as f:
            f.write(ROUND_DOC)
        os.chown(document, self.owner, TEAM)
        os.chmod(document, mode)
        return folder, document

    def team_folder(self):
        """A team folder whose document the owner kept private through a whole round, so that
        its dialogue file is his alone, then shared again."""
        folder, document = self.owners_document(0o600)
        # His answers go to the dialogue, the lines nowhere: the next round proposes them again.
        for args, given in (START, STEP['--answers'], (STEP['--accept'][0], '{"accettate": []}')):
            run = self.run_as(self.owner, folder, args, given)
            self.assertEqual(run.returncode, 0, (args, run.stderr))
        dialogue = os.path.join(folder, FILE + '.dialogo')
        self.assertEqual(oct(os.stat(dialogue).st_mode & 0o777), oct(0o600))
        os.chmod(document, 0o664)
        return folder

    def kill_accept(self, folder):
        """The owner's accept in `folder` killed as it enters the move of the dialogue, after a
        run of it in a folder made the same way told which move that is."""
        copy = self.team_folder()
        for step in (START, STEP['--answers']):
            self.run_as(self.owner, copy, *step)
        log = os.path.join(self.as_person(self.owner)['env']['HOME'], f'log{self.n}')  # his to write
        calls = ('rename', 'renameat', 'renameat2')
        self.run_as(self.owner, copy, *STEP['--accept'], before=kills.tracing(log, calls))
        with open(log) as f:
            step = next(s for s in kills.parse(f.read(), calls)
                        if re.search(r'[/"]' + re.escape(FILE) + r'\.dialogo"[,)]', s.line))
        killed = self.run_as(self.owner, folder, *STEP['--accept'], before=kills.killing(step))
        self.assertEqual(killed.returncode, -9, killed.stderr)
        with open(os.path.join(folder, FILE + '.giro')) as f:
            self.assertIn('"scrittura"', f.read())

    def test_every_step_says_it_cannot_read_and_leaves_the_round(self):
        said = message('companionNotReadable', 'vorn refine', FILE + '.dialogo', self.owner_name,
                       os.strerror(13))
        for name, (steps, (args, given)) in ROWS.items():
            with self.subTest(name):
                folder = self.team_folder()
                for step in steps:
                    if step == KILLED_ACCEPT:
                        self.kill_accept(folder)
                        continue
                    run = self.run_as(self.owner, folder, *step)
                    self.assertEqual(run.returncode, 0, (step, run.stderr))
                was, calls = folder_state(folder), self.calls()
                run = self.run_as(MEMBER, folder, args, given)
                self.assertEqual((run.returncode, run.stdout.decode(), run.stderr.decode()), (2, '', said + '\n'))
                self.assertEqual(folder_state(folder), was)
                self.assertEqual(self.calls(), calls, 'the model called')
                # The owner's round goes on where it stood.
                if steps:
                    show = self.run_as(self.owner, folder, *STEP['--show'])
                    self.assertEqual(show.returncode, 0, show.stderr)

    def test_every_write_names_the_owner_of_an_undo_file_it_may_not_read(self):
        # The owner saved his document while it was private, so its undo file is his alone;
        # shared again, a member's save, removal and undo each say whose the undo file is and
        # why they cannot read it, and leave the folder as it was; so does the undo of a removal
        # the owner made while the document was still private. Then the folder, which lets
        # the team read it but not search it (2765), hides whether there is an undo file at all:
        # said so, never that there is none.
        text = ROUND_DOC + '-- once more\n'
        for name, (removed, args) in {
                'save': (False, ['save', FILE, '--expect', fingerprint(text)]),
                'remove': (False, ['save', FILE, '--remove', '--expect', fingerprint(text)]),
                'undo': (False, ['save', FILE, '--undo', '--expect', fingerprint(text)]),
                'undo of a removal': (True, ['save', FILE, '--undo', '--expect', 'nuovo'])}.items():
            with self.subTest(name):
                folder, document = self.owners_document(0o600)
                run = self.run_as(self.owner, folder, ['save', FILE, '--expect', fingerprint(ROUND_DOC)], text)
                self.assertEqual(run.returncode, 0, run.stderr)
                if removed:
                    run = self.run_as(self.owner, folder, ['save', FILE, '--remove', '--expect', fingerprint(text)])
                    self.assertEqual(run.returncode, 0, run.stderr)
                else:
                    os.chmod(document, 0o664)
                undo = FILE + '.prima'
                reason = os.strerror(13)
                tail = {'save': message('writingNothing'), 'remove': message('removingNothing')}
                said = (message('undoUnreadableOwned', undo, FILE, self.owner_name, reason, tail[name])
                        if name in tail else message('fileUnreadableOwned', undo, self.owner_name, reason))
                if removed:
                    # Refused, it names who may put the document back with nothing lost.
                    said += '; ' + message('undoRecordOwnerOrRootCan', self.owner_name)
                was = folder_state(folder)
                run = self.run_as(MEMBER, folder, args, ROUND_DOC)
                self.assertEqual((run.returncode, run.stderr.decode()), (1, f'vorn save: {said}\n'))
                self.assertEqual(folder_state(folder), was)
                if name == 'undo':
                    os.chmod(folder, 0o2765)
                    run = self.run_as(MEMBER, folder, args)
                    self.assertEqual(run.stderr.decode(),
                                     'vorn save: ' + message('folderNotSearchable', undo, folder, reason) + '\n')
                    os.chmod(folder, 0o2775)
                    self.assertEqual(folder_state(folder), was)

    def test_a_document_made_private_during_the_model_call(self):
        # The member's console round on a shared document; while its first call runs, the owner
        # makes the document his alone again. The round says it cannot read it, whose it is,
        # and lists the answers given: never that the document changed.
        folder, document = self.owners_document(0o664)
        go = os.path.join(self.scratch, 'go')
        with open(os.path.join(self.model, 'waitfor.1'), 'w') as f:
            f.write(go)
        with tempfile.TemporaryFile() as given:
            given.write(CONSOLE.encode())
            given.seek(0)
            child = subprocess.Popen(['vorn', 'refine', FILE], cwd=folder, stdin=given, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, **self.as_person(MEMBER))
        try:
            read = os.path.join(self.model, 'call.1', 'stdin')
            for _ in range(6000):
                if os.path.exists(read) or child.poll() is not None:
                    break
                time.sleep(0.01)
            self.assertTrue(os.path.exists(read), 'the model was never called')
            os.chmod(document, 0o600)
            was = folder_state(folder)
        finally:
            open(go, 'w').close()
            out, err = child.communicate(timeout=TIMEOUT)
        said = message('companionNotReadable', 'vorn refine', FILE, self.owner_name, os.strerror(13))
        self.assertEqual((child.returncode, err.decode()), (2, said + '\n'))
        self.assertIn('RISPOSTA 2 s', out.decode())
        self.assertEqual(folder_state(folder), was)


if __name__ == '__main__':
    unittest.main()
