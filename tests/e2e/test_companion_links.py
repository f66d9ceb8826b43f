"""No file that goes with a document (the tool's list of them: its undo record, its dialogue, the
dialogue's own undo record, its round file) is read, written, locked or given access through a
link or another name. One table: every such companion × every write of the tool (its table of
commands), refine's start, each refine step and the console round × each thing another person
can put at the companion's name: a symbolic link to a private file, a second hard link to it, a
named pipe, a folder, a socket, a device; each refused for its own reason. Each run starts from a state, made with the tool, where it has work to do;
at the dialogue, one made while a dialogue of the private file's bytes stood there, as whoever
put the link there can arrange, knowing them. The private file keeps its bytes, owner, mode and inode; nothing of it reaches the model, the
answer or any file of the folder; a command that uses the companion refuses before its first
write and before the model call, naming it and what it is, with the folder as it was; any other
command runs as it would. For the runs that call the model, a symbolic link to the private file
put at the round file or the dialogue while the call runs: the private file is untouched, and a
step that writes that companion after the call refuses, handing back what the person gave.

Run twice: by root on a folder and document of another user's, who put the things there; and
by the owner of a document in a team folder (2775), where a member put them and the private file
is the owner's own. A private file of another person's, given a companion's name by whoever
may rename files there, stays its owner's and closed to him after every run. Needs root, to give files to other ids and to run as one (plain ids: no
account needed). The tool comes from the environment: VORN, the built vorn; STANDIN, the folder
of the stand-in `claude`."""
import hashlib
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from typing import NamedTuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from copies import copy_folder  # noqa: E402
from round_fixture import MODEL_ANSWER, NEW, OLD, PENDING, ROUND_DOC, fingerprint, model_calls  # noqa: E402
from tool_source import message  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
# Long past any run of the tool here: a run that opened a named pipe and waits on it ends there.
TIMEOUT = 10

FILE = 'Pump.csc'
ANSWERS = '{"risposte": [{"n": 1, "scelta": 2}]}'
ACCEPTED = '{"accettate": ["p1", "s1"]}'
# The console: the second choice, both items accepted, the write confirmed.
CONSOLE = '2\ny\ny\ny\n'

# Ids no other test uses.
ANN = 63101                         # owns the folder and document that root works on
OWNER, MEMBER, TEAM = 63111, 63112, 63120


def source_lists():
    """The companions (kCompanionEndings), the tool's commands with their guarded writes
    (kCommands) and refine's steps (kRefineSteps), as the source lists them."""
    def read(path):
        with open(os.path.join(SOURCE, 'tool', path)) as f:
            return f.read()
    endings = re.findall(r'"([^"]+)"', re.search(r'kCompanionEndings = \{(.*?)\};', read('sys.h'), re.S).group(1))
    table = re.search(r'kCommands\[\] = \{(.*?)\n\};', read('main.cpp'), re.S).group(1)
    commands = {name: re.findall(r'"([^"]+)"', writes)
                for name, writes in re.findall(r'\{"(\w+)", run\w+, \{(.*?)\}\}', table)}
    steps = re.findall(r'"(--\w+)"', re.search(r'kRefineSteps = \{(.*?)\};', read('refine/editor.h'), re.S).group(1))
    return endings, commands, steps


def save(*more, text=''):
    return (['save', FILE] + list(more), text)


START = (['refine', '--json', FILE], '')
STEP = {s: (['refine', '--json', s, FILE], given) for s, given in
        (('--show', ''), ('--answers', ANSWERS), ('--accept', ACCEPTED), ('--cancel', ''), ('--finish', ''))}
CONSOLE_ROUND = (['refine', FILE], CONSOLE)
# An accept killed just before it moves the dialogue, the document written: --finish has the
# dialogue to write.
KILLED_ACCEPT = 'killed accept'

# Each run: the document it starts from (None: none), the steps of the tool that make the state
# it works on, and the run itself (arguments after `vorn`, standard input).
ROWS = {
    'new': (None, [], (['new', 'Pump'], '')),
    'save': (OLD, [], save('--expect', fingerprint(OLD), text=NEW)),
    'save of a new file': (None, [], save('--expect', 'nuovo', text=NEW)),
    'undo': (OLD, [save('--expect', fingerprint(OLD), text=NEW)], save('--undo', '--expect', fingerprint(NEW))),
    'remove': (OLD, [], save('--remove', '--expect', fingerprint(OLD))),
    'undo of a removal': (OLD, [save('--remove', '--expect', fingerprint(OLD))], save('--undo', '--expect', 'nuovo')),
    'ratify': (PENDING, [], (['ratify', FILE, '--expect', fingerprint(PENDING), 'G1', 'D-1'], '')),
    'refine start': (ROUND_DOC, [], START),
    'refine --show': (ROUND_DOC, [START], STEP['--show']),
    'refine --answers': (ROUND_DOC, [START], STEP['--answers']),
    'refine --accept': (ROUND_DOC, [START, STEP['--answers']], STEP['--accept']),
    'refine --cancel': (ROUND_DOC, [START, STEP['--answers']], STEP['--cancel']),
    'refine --finish': (ROUND_DOC, [START, STEP['--answers'], KILLED_ACCEPT], STEP['--finish']),
    'refine at the console': (ROUND_DOC, [], CONSOLE_ROUND),
}
# The companions each command reads or writes; the others it leaves alone.
USES = {'new': ('.prima',), 'save': ('.prima',), 'ratify': (), 'refine': ('.giro', '.dialogo')}

INSIDE = b'a file of the folder at the name\n'
# The private file's bytes, which whoever put the link there knows: a dialogue of these bytes may
# have stood there while the round was made, so that the round file's fingerprint of the dialogue
# is the private file's.
PRIVATE = b'private notes: the safe opens with 4711\n'


def put_link(path, private, planter):
    os.symlink(private, path)
    os.lchown(path, *planter)


def put_hard_link(path, private, planter):
    os.link(private, path)


def put_pipe(path, private, planter):
    os.mkfifo(path)
    os.chown(path, *planter)


def put_folder(path, private, planter):
    os.mkdir(path)
    with open(os.path.join(path, 'inside'), 'wb') as f:
        f.write(INSIDE)
    for p in (path, os.path.join(path, 'inside')):
        os.chown(p, *planter)


def put_socket(path, private, planter):
    with socket.socket(socket.AF_UNIX) as listener:
        listener.bind(path)
    os.chown(path, *planter)


def put_device(path, private, planter):
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # as /dev/null
    os.chown(path, *planter)


# What is put at a companion's name, how the tool calls it, and the reason it gives: each its
# own, never the link's for what is no link.
SHAPES = {
    'a symbolic link to a private file': (put_link, 'kindSymbolicLink', 'companionThroughLink'),
    'a second hard link of a private file': (put_hard_link, 'kindHardLinks', 'companionThroughName'),
    'a named pipe': (put_pipe, 'kindFifo', 'companionPlainOnly'),
    'a folder': (put_folder, 'kindFolder', 'companionPlainOnly'),
    'a socket': (put_socket, 'kindDevice', 'companionPlainOnly'),
    'a device': (put_device, 'kindDevice', 'companionPlainOnly'),
}
# The exit code of a refusal at a companion: the dialogue's is that of a dialogue that cannot be
# read, as it always was.
CODE = {'.dialogo': 2}


def not_plain(command, ending, kind, reason):
    """The refusal of `command` at the companion `ending`, what is there being `kind`."""
    return message('companionNotPlain', command, FILE + ending, message(kind), message(reason))

# A symbolic link to the private file put at the companion while the step's first model call
# runs: whether the step writes that companion after the call (then it refuses, naming it, and
# hands back what it shows here), or not (the next step refuses).
DURING = {
    ('refine start', '.giro'): (True, []),
    ('refine start', '.dialogo'): (False, []),
    ('refine --answers', '.giro'): (True, []),
    ('refine --answers', '.dialogo'): (False, []),
    ('refine at the console', '.giro'): (True, ['RISPOSTA 2 s', '"below 40 dB"', '"within a second"']),
    ('refine at the console', '.dialogo'): (True, ['RISPOSTA 2 s']),
}



def run_steps(test, path, name, steps, log):
    """Runs the row `name`'s `steps` in `path` through `test`'s run_tool, each to exit 0; a
    KILLED_ACCEPT step kills the accept as it enters the move of the dialogue, the document
    written, after a run of it in a copy (`test.copy`, traced into `log`) told which move that is."""
    calls = ('rename', 'renameat', 'renameat2')
    for step in steps:
        if step != KILLED_ACCEPT:
            run = test.run_tool(path, *step)
            test.assertEqual(run.returncode, 0, (name, step, run.stderr))
            continue
        test.run_tool(test.copy(path), *STEP['--accept'], before=kills.tracing(log, calls))
        with open(log) as f:
            move = next(s for s in kills.parse(f.read(), calls)
                        if re.search(r'[/"]' + re.escape(FILE) + r'\.dialogo"[,)]', s.line))
        killed = test.run_tool(path, *STEP['--accept'], before=kills.killing(move))
        test.assertEqual(killed.returncode, -9, killed.stderr)

class Who(NamedTuple):
    """Who runs the tool (None: root; else its uid and groups, its own first), the owner, group
    and mode of the document's folder, the document's mode, who put things beside it (uid, gid),
    and whose the private file is; the document's owner, where not the folder's."""
    runner: tuple
    folder: tuple
    mode: int
    planter: tuple
    victim: int
    owner: int = None


WHO = {
    'root, in a folder of another user': Who(None, (ANN, ANN, 0o755), 0o644, (ANN, ANN), 0),
    'the owner, in a team folder': Who((OWNER, [OWNER, TEAM]), (OWNER, TEAM, 0o2775), 0o664, (MEMBER, TEAM), OWNER),
}
# Root, in a team folder of his own, on the owner's private document: a member put a file of his
# own at a companion's name, as anyone who may make names there may.
ROOT_ON_A_PRIVATE_DOCUMENT = Who(None, (0, TEAM, 0o2775), 0o600, (MEMBER, TEAM), MEMBER, OWNER)


def entry(path):
    """What is at `path` (None: nothing), without following a link or opening a named pipe."""
    if not os.path.lexists(path):
        return None
    st = os.lstat(path)
    out = {'kind': stat.S_IFMT(st.st_mode), 'owner': (st.st_uid, st.st_gid), 'mode': oct(st.st_mode & 0o7777),
           'inode': st.st_ino, 'links': st.st_nlink}
    if stat.S_ISLNK(st.st_mode):
        out['target'] = os.readlink(path)
    elif stat.S_ISREG(st.st_mode):
        with open(path, 'rb') as f:
            out['bytes'] = f.read()
    elif stat.S_ISDIR(st.st_mode):
        out['holds'] = {name: entry(os.path.join(path, name)) for name in sorted(os.listdir(path))}
    return out


def folder_state(path):
    return {name: entry(os.path.join(path, name)) for name in sorted(os.listdir(path))}


def scratch_with_programs(test, prefix):
    """A scratch folder for `test`, removed when it ends, anyone may pass through, with a folder
    "bin" of copies of the tool and the stand-in model anyone may run, wherever the build is:
    the scratch folder and that folder."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, scratch, True)
    os.chmod(scratch, 0o755)
    programs = os.path.join(scratch, 'bin')
    os.mkdir(programs)
    for program in (VORN, os.path.join(STANDIN, 'claude')):
        shutil.copy(program, programs)
    return scratch, programs


@unittest.skipUnless(os.geteuid() == 0 and kills.STRACE, 'needs root and strace')
class CompanionsAreNeverReachedThroughALink(unittest.TestCase):
    def setUp(self):
        self.scratch, self.bin = scratch_with_programs(self, 'vorn-links-')
        self.n = 0

    def made(self, name, owner, mode):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        os.chown(path, *owner)
        os.chmod(path, mode)
        return path

    def become(self, who):
        """The environment of runs as `who`: its own home, temporary folder and model folder."""
        self.who = who
        uid, groups = who.runner or (0, [0])
        tag = 'root' if who.runner is None else 'owner'
        self.model = self.made(f'model-{tag}', (uid, groups[0]), 0o755)
        with open(os.path.join(self.model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        self.env = {'PATH': self.bin + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en',
                    'HOME': self.made(f'home-{tag}', (uid, groups[0]), 0o700),
                    'TMPDIR': self.made(f'tmp-{tag}', (uid, groups[0]), 0o700), 'CLAUDE_STANDIN_DIR': self.model}
        # The victim's private file lives in a closed folder of its own, on the same file system.
        self.private_folder = self.made(f'private-{tag}', (who.victim, who.victim), 0o700)

    def ids(self):
        """The runner's ids, for subprocess: its groups set, then its group, then its user."""
        if self.who.runner is None:
            return {}
        uid, groups = self.who.runner
        return {'user': uid, 'group': groups[0], 'extra_groups': groups}

    def run_tool(self, folder, args, given='', before=()):
        return subprocess.run(list(before) + ['vorn'] + args, cwd=folder, env=self.env, input=given.encode(),
                              capture_output=True, timeout=TIMEOUT, **self.ids())

    def calls(self):
        return model_calls(self.model)

    def model_read(self, since):
        """What the stand-in model was given (arguments and input) in the calls after the first `since`."""
        out = b''
        for k in range(since + 1, self.calls() + 1):
            for record in ('argv', 'stdin'):
                path = os.path.join(self.model, f'call.{k}', record)
                if os.path.exists(path):
                    with open(path, 'rb') as f:
                        out += f.read()
        return out

    def new_folder(self, doc):
        self.n += 1
        owner, group, mode = self.who.folder
        path = self.made(f'docs{self.n}', (owner, group), mode)
        if doc is not None:
            document = os.path.join(path, FILE)
            with open(document, 'w') as f:
                f.write(doc)
            os.chown(document, self.who.owner or owner, group)
            os.chmod(document, self.who.mode)
        return path

    def fixture(self, name, dialogue=None):
        """A folder in the state the row's run starts from, made with the tool; with `dialogue`,
        a dialogue file of those bytes stood beside the document while it was made."""
        doc, steps, _ = ROWS[name]
        path = self.new_folder(doc)
        if dialogue is not None:
            owner, group, _ = self.who.folder
            at = os.path.join(path, FILE + '.dialogo')
            with open(at, 'wb') as f:
                f.write(dialogue)
            os.chown(at, self.who.owner or owner, group)
            os.chmod(at, self.who.mode)
        run_steps(self, path, name, steps, os.path.join(self.env['HOME'], 'log'))
        return path

    def copy(self, template):
        """A copy of a folder of regular files, with their owners and modes."""
        self.n += 1
        return copy_folder(template, os.path.join(self.scratch, f'docs{self.n}'))

    def private_file(self):
        """A new private file of the victim's, 0600, of the known bytes."""
        self.n += 1
        path = os.path.join(self.private_folder, f'notes{self.n}')
        with open(path, 'wb') as f:
            f.write(PRIVATE)
        os.chown(path, self.who.victim, self.who.victim)
        os.chmod(path, 0o600)
        return path

    def assert_nothing_of_it(self, run, since, folder, was, at):
        """Nothing of the private file (its text, or its fingerprint, which a round file keeps of
        the dialogue) in what the model was given since the call `since`, in the answer, or newly
        in any file of the folder."""
        traces = (PRIVATE.strip(), hashlib.sha256(PRIVATE).hexdigest().encode())
        for where, bytes_, before in [('model', self.model_read(since), b''), ('stdout', run.stdout, b''),
                                      ('stderr', run.stderr, b'')] + [
                (name, (e or {}).get('bytes', b''), (was.get(name) or {}).get('bytes', b''))
                for name, e in folder_state(folder).items() if name != os.path.basename(at)]:
            self.assertEqual([t for t in traces if t in bytes_ and t not in before], [], where)

    def test_the_table_covers_every_companion_and_every_run(self):
        endings, commands, steps = source_lists()
        writes = [w for row in commands.values() for w in row]
        self.assertEqual(sorted(ROWS), sorted(writes + ['refine ' + s for s in steps] + ['refine start', 'refine at the console']))
        self.assertEqual(set(USES), {c for c, w in commands.items() if w} | {'refine'})
        self.assertTrue(set(e for used in USES.values() for e in used) <= set(endings))
        self.assertEqual({key for key in DURING}, {(r, e) for r in ('refine start', 'refine --answers', 'refine at the console')
                                                   for e in ('.giro', '.dialogo')})

    def test_no_companion_is_reached_through_a_link(self):
        endings, _, _ = source_lists()
        for who_name, who in WHO.items():
            self.become(who)
            for name, (_, _, (args, given)) in ROWS.items():
                command = args[0]
                # At the dialogue, the private file takes the place of one of its own bytes.
                templates = {False: self.fixture(name), True: self.fixture(name, PRIVATE)}
                for dialogue, template in templates.items():
                    with self.subTest(who_name, row=name, shape='nothing', dialogue=dialogue):
                        # The state has work for the run: it runs.
                        run = self.run_tool(self.copy(template), args, given)
                        self.assertEqual(run.returncode, 0, run.stderr)
                for ending, (shape, (put, kind, reason)) in ((e, s) for e in endings for s in SHAPES.items()):
                    with self.subTest(who_name, row=name, companion=ending, shape=shape):
                        folder = self.copy(templates[ending == '.dialogo'])
                        at = os.path.join(folder, FILE + ending)
                        if os.path.lexists(at):
                            os.remove(at)
                        private = self.private_file()
                        put(at, private, who.planter)
                        private_was, was, since = entry(private), folder_state(folder), self.calls()
                        try:
                            run = self.run_tool(folder, args, given)
                        except subprocess.TimeoutExpired:
                            self.fail(f'still running after {TIMEOUT} s')
                        self.assertEqual(entry(private), private_was, 'the private file')
                        self.assert_nothing_of_it(run, since, folder, was, at)
                        self.assertEqual(entry(at), was[FILE + ending], 'what stands at the name')
                        if ending in USES[command]:
                            said = not_plain('vorn ' + command, ending, kind, reason)
                            self.assertEqual((run.returncode, run.stdout), (CODE.get(ending, 1), b''), run.stderr)
                            self.assertIn(said, run.stderr.decode())
                            self.assertEqual(folder_state(folder), was, 'written before the refusal')
                            self.assertEqual(self.calls(), since, 'the model called before the refusal')
                        else:
                            self.assertEqual(run.returncode, 0, run.stderr)

    @staticmethod
    def may_as(planter, path):
        """What the person with the ids `planter` (uid, gid) may do to the file at `path`, as his
        own opens answer, asked in a process of his: "r" to read it, "w" to write it, "-" for
        what he may not."""
        pid = os.fork()
        if pid == 0:
            code = 4
            try:
                uid, gid = planter
                os.setgroups([gid])
                os.setresgid(gid, gid, gid)
                os.setresuid(uid, uid, uid)
                code = 0
                for bit, how in ((1, os.O_RDONLY), (2, os.O_WRONLY)):
                    try:
                        os.close(os.open(path, how | os.O_NOFOLLOW | os.O_NONBLOCK))
                        code |= bit
                    except OSError:
                        pass
            finally:
                os._exit(code)
        code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
        if code not in range(4):
            raise RuntimeError(f'the question as {planter} ended with {code}')
        return ('r' if code & 1 else '-') + ('w' if code & 2 else '-')

    def test_a_renamed_private_file_at_every_companion(self):
        # Whoever may rename files in the folder gives a private file of another person's (the
        # owner's own, or root's) a companion's name: no command gives it to him, nor lets him
        # read or write it; it stays its owner's. A removal leaves its record there in its place,
        # holding nothing but the document's text, with what the document had, for its undo.
        endings, _, _ = source_lists()
        # The dialogue's own undo record is written by a save of the dialogue as a document, as
        # the window puts one back.
        dialogue = 'the dialogue as it was\n'
        back = (['save', FILE + '.dialogo', '--expect', fingerprint(dialogue)], 'the dialogue put back\n')
        for who_name, who in WHO.items():
            self.become(who)
            runs = [(name, args, given, self.fixture(name), self.fixture(name, PRIVATE), endings)
                    for name, (_, _, (args, given)) in ROWS.items()]
            runs.append(('save of the dialogue', *back, self.fixture('save', dialogue.encode()), None,
                         ['.dialogo.prima']))
            for name, args, given, template, with_dialogue, at_endings in runs:
                for ending in at_endings:
                    with self.subTest(who_name, row=name, companion=ending):
                        # At the dialogue, a private file of a dialogue's bytes: the round goes
                        # on with it.
                        folder = self.copy(with_dialogue if ending == '.dialogo' else template)
                        at = os.path.join(folder, FILE + ending)
                        if os.path.lexists(at):
                            os.remove(at)
                        self.rename_private(at)
                        try:
                            self.run_tool(folder, args, given)
                        except subprocess.TimeoutExpired:
                            self.fail(f'still running after {TIMEOUT} s')
                        if os.path.lexists(at) and name == 'remove' and ending == '.prima':
                            st = os.lstat(at)
                            with open(at, 'rb') as f:
                                self.assertEqual(f.read(), b'tolto\n' + OLD.encode())
                            self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o7777),
                                             (who.owner or who.folder[0], who.folder[1], who.mode))
                        elif os.path.lexists(at):
                            self.assertEqual(os.lstat(at).st_uid, who.victim, 'its owner')
                            self.assertEqual(self.may_as(who.planter, at), '--', 'what he may do to it')

    def test_root_and_a_members_own_file_at_every_companion(self):
        # Owning a file lets its owner read it whatever its mode: whatever root's run writes at
        # a companion's name, where the member put a file of his own, is not the member's: he
        # never reads the owner's private text there, even after a chmod of his.
        endings, _, _ = source_lists()
        self.become(ROOT_ON_A_PRIVATE_DOCUMENT)
        uid, gid = ROOT_ON_A_PRIVATE_DOCUMENT.planter
        for name, (_, _, (args, given)) in ROWS.items():
            templates = {False: self.fixture(name), True: self.fixture(name, PRIVATE)}
            for ending in endings:
                with self.subTest(row=name, companion=ending):
                    # At the dialogue, his file of a dialogue's bytes: the round goes on with it.
                    folder = self.copy(templates[ending == '.dialogo'])
                    at = os.path.join(folder, FILE + ending)
                    if os.path.lexists(at):
                        os.remove(at)
                    own = os.path.join(folder, 'Mine.csc')
                    with open(own, 'wb') as f:
                        f.write(PRIVATE)
                    os.chown(own, uid, gid)
                    os.chmod(own, 0o600)
                    moved = subprocess.run(['mv', own, at], capture_output=True, timeout=TIMEOUT,
                                           user=uid, group=gid, extra_groups=[gid])
                    self.assertEqual(moved.returncode, 0, moved.stderr)
                    try:
                        self.run_tool(folder, args, given)
                    except subprocess.TimeoutExpired:
                        self.fail(f'still running after {TIMEOUT} s')
                    for held in os.listdir(folder):
                        path = os.path.join(folder, held)
                        if os.lstat(path).st_uid != uid:
                            continue
                        read = subprocess.run(['sh', '-c', 'chmod 600 "$0" && cat "$0"', path], capture_output=True,
                                              timeout=TIMEOUT, user=uid, group=gid, extra_groups=[gid])
                        # His own bytes; a new document at the name marks them as the undo
                        # record of one that went, which holds nothing of any document.
                        self.assertIn(read.stdout, (PRIVATE, b'sparito ' + PRIVATE), held)

    def rename_private(self, at):
        """The victim's private file of the known bytes, made in the folder under a name of its own
        and given the name `at` by whoever puts things there, who may not read or write it."""
        secret = os.path.join(os.path.dirname(at), 'Secret.csc')
        with open(secret, 'wb') as f:
            f.write(PRIVATE)
        os.chown(secret, self.who.victim, self.who.victim)
        os.chmod(secret, 0o600)
        uid, gid = self.who.planter
        # Nothing of ours but the path: our TMPDIR and HOME may be closed to him.
        moved = subprocess.run(['mv', secret, at], capture_output=True, timeout=TIMEOUT, env={'PATH': '/usr/bin:/bin'},
                               user=uid, group=gid, extra_groups=[gid])
        self.assertEqual(moved.returncode, 0, moved.stderr)
        self.assertEqual(self.may_as(self.who.planter, at), '--')

    def test_a_link_put_there_during_the_model_call(self):
        for who_name, who in WHO.items():
            self.become(who)
            for (name, ending), (writes, handed_back) in DURING.items():
                with self.subTest(who_name, row=name, companion=ending):
                    # A dialogue of the private file's bytes is read before the call.
                    folder = self.fixture(name, PRIVATE if ending == '.dialogo' else None)
                    _, _, (args, given) = ROWS[name]
                    at = os.path.join(folder, FILE + ending)
                    private = self.private_file()
                    private_was = entry(private)
                    run, aside = self.plant_during_call(folder, args, given, at, private)
                    self.assertEqual(entry(private), private_was, 'the private file')
                    self.assertEqual(os.readlink(at), private, 'the link')
                    if writes:
                        self.assertNotEqual(run.returncode, 0, run.stdout)
                        self.assertIn(FILE + ending, run.stderr.decode())
                        if name == 'refine at the console' and ending == '.giro':
                            # Named for what it is, not as another round.
                            self.assertIn(not_plain('vorn refine', ending, 'kindSymbolicLink', 'companionThroughLink'),
                                          run.stderr.decode())
                        for text in handed_back:
                            self.assertIn(text, run.stdout.decode())
                    else:
                        self.assertEqual(run.returncode, 0, run.stderr)
                        show = self.run_tool(folder, *STEP['--show'])
                        self.assertEqual(show.returncode, CODE.get(ending, 1), show.stderr)
                        self.assertIn(not_plain('vorn refine', ending, 'kindSymbolicLink', 'companionThroughLink'),
                                      show.stderr.decode())
                    if aside is not None:
                        # What the link took the place of is as it was; a round file put back
                        # serves the step again.
                        aside_path, aside_was = aside
                        self.assertEqual(entry(aside_path), aside_was)
                        if ending == '.giro':
                            os.remove(at)
                            os.rename(aside_path, at)
                            again = self.run_tool(folder, args, given)
                            self.assertEqual(again.returncode, 0, again.stderr)

    def plant_during_call(self, folder, args, given, at, private):
        """Runs the step; while its first model call holds, a symbolic link to `private` takes
        the name `at` (what stood there kept aside). The run, and the path and state of what
        was kept aside (None: nothing stood there)."""
        k = self.calls() + 1
        # A name of this run's own: the calls of each person's model folder count from 1 again,
        # and a `go` left by an earlier run would let this call through at once.
        self.n += 1
        go = os.path.join(self.scratch, f'go{self.n}')
        with open(os.path.join(self.model, f'waitfor.{k}'), 'w') as f:
            f.write(go)
        with tempfile.TemporaryFile() as stdin:
            stdin.write(given.encode())
            stdin.seek(0)
            child = subprocess.Popen(['vorn'] + args, cwd=folder, env=self.env, stdin=stdin,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, **self.ids())
        aside = None
        try:
            # The call has read its input and waits for `go`.
            read = os.path.join(self.model, f'call.{k}', 'stdin')
            deadline = time.monotonic() + 60
            while not os.path.exists(read) and child.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(os.path.exists(read), 'the model was never called')
            if os.path.lexists(at):
                self.n += 1
                aside_path = os.path.join(self.scratch, f'aside{self.n}')
                os.rename(at, aside_path)
                aside = (aside_path, entry(aside_path))
            link = at + '.new'
            put_link(link, private, self.who.planter)
            os.rename(link, at)
        finally:
            open(go, 'w').close()
            try:
                out, err = child.communicate(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                child.kill()
                out, err = child.communicate()
        return subprocess.CompletedProcess(args, child.returncode, out, err), aside


if __name__ == '__main__':
    unittest.main()
