"""What a write keeps of a document besides its text. Every write of the tool (the guarded writes
its table of commands lists, and every step of a refine round, at the console too) runs as an
ordinary user who is a member of the document's group but not in the group of its own, on a
document with an access list and extended attributes. After each step the document and every file
written beside it (its .prima, .dialogo and .giro) carry the document's group, mode, access list
byte for byte and attributes: nobody gains access and nobody loses it. A document without an access list
gets none from its folder's list for new files. A new document takes what its folder gives any
new file. A writer outside the document's group writes nothing, and says
which group the file would lose.

Needs root, to give files to other users and to run as one. The tool comes from the environment:
VORN, the built vorn; STANDIN, the folder of the stand-in `claude`."""
import itertools
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from round_fixture import MODEL_ANSWER, ROUND_DOC, fingerprint  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')

FILE = 'Pump.csc'
COMPANIONS = (FILE, FILE + '.prima', FILE + '.dialogo', FILE + '.giro')
OLD = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water fast"\nEND\n'
NEW = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water at night"\nEND\n'
PENDING = ('CSC Pump VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE "moves water fast"\n'
           '  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL "it starts when asked"\n'
           '    VERIFY BY JUDGEMENT "watch"\nEND\n')

WRITER = 54321    # the writer's user and its own group
TEAM = 4242       # the document's group, one the writer is a member of
READER = 54322    # a user the access list lets read and write
STRANGER = 5555   # a group the writer is not in

ACL_ACCESS = 'system.posix_acl_access'
ACL_DEFAULT = 'system.posix_acl_default'


def acl(*entries):
    """The kernel's form of an access list: (tag, permissions, id) entries, ordered by tag."""
    return struct.pack('<I', 2) + b''.join(struct.pack('<HHI', *e) for e in entries)


ANY = 0xFFFFFFFF
# user::rw- user:READER:rw- group::r-- mask::rw- other::---: the mode reads 0660, its group
# bits being the mask; without the list the group could write.
DOC_ACL = acl((0x01, 6, ANY), (0x02, 6, READER), (0x04, 4, ANY), (0x10, 6, ANY), (0x20, 0, ANY))
DOC_MODE = 0o660
ATTRS = {'user.xdg.tags': b'pump,draft', 'user.note': b'checked by hand'}
# One the writer can neither read nor set: a new file goes without it, and the write goes on.
OUT_OF_REACH = ('trusted.origin', b'imported')
# The list a folder gives the files made in it.
FOLDER_ACL = acl((0x01, 7, ANY), (0x02, 4, READER), (0x04, 5, ANY), (0x10, 7, ANY), (0x20, 5, ANY))

ANSWERS = '{"risposte": [{"n": 1, "scelta": 2}]}'
ACCEPTED = '{"accettate": ["p1", "s1"]}'
# The console: the second choice, both items accepted, the write confirmed.
CONSOLE = '2\ny\ny\ny\n'


def listed_writes():
    """The tool's writes by the names its own lists give them: the guarded writes of its table
    of commands, and the steps of a refine round after its start."""
    with open(os.path.join(SOURCE, 'tool', 'main.cpp')) as f:
        table = re.search(r'kCommands\[\] = \{(.*?)\n\};', f.read(), re.S).group(1)
    writes = [name for row in re.findall(r'\{"\w+", run\w+, \{(.*?)\}\}', table)
              for name in re.findall(r'"([^"]+)"', row)]
    with open(os.path.join(SOURCE, 'tool', 'refine', 'editor.h')) as f:
        steps = re.search(r'kRefineSteps = \{(.*?)\};', f.read(), re.S).group(1)
    return writes + ['refine ' + s for s in re.findall(r'"(--\w+)"', steps)]


def save(*more, text=''):
    return (['save', FILE] + list(more), text)


START = (['refine', '--json', FILE], '')
STEP = {s: (['refine', '--json', s, FILE], given) for s, given in
        (('--show', ''), ('--answers', ANSWERS), ('--accept', ACCEPTED), ('--cancel', ''), ('--finish', ''))}
# The accept of a round, killed just before it moves the document: --finish completes it.
KILLED_ACCEPT = 'killed accept'

# Each write: the document it starts from (None: none, in a folder that gives new files its
# group and an access list), and the runs, each checked.
ROWS = {
    'new': (None, [(['new', 'Pump'], '')]),
    'save': (OLD, [save('--expect', fingerprint(OLD), text=NEW)]),
    'save of a new file': (None, [save('--expect', 'nuovo', text=NEW)]),
    'undo': (OLD, [save('--expect', fingerprint(OLD), text=NEW), save('--undo', '--expect', fingerprint(NEW))]),
    'remove': (OLD, [save('--remove', '--expect', fingerprint(OLD))]),
    'undo of a removal': (OLD, [save('--remove', '--expect', fingerprint(OLD)), save('--undo', '--expect', 'nuovo')]),
    'ratify': (PENDING, [(['ratify', FILE, '--expect', fingerprint(PENDING), 'G1', 'D-1'], '')]),
    'refine start': (ROUND_DOC, [START]),
    'refine --show': (ROUND_DOC, [START, STEP['--show']]),
    'refine --answers': (ROUND_DOC, [START, STEP['--answers']]),
    'refine --accept': (ROUND_DOC, [START, STEP['--answers'], STEP['--accept']]),
    'refine --cancel': (ROUND_DOC, [START, STEP['--answers'], STEP['--cancel']]),
    'refine --finish': (ROUND_DOC, [START, STEP['--answers'], KILLED_ACCEPT, STEP['--finish']]),
    'refine at the console': (ROUND_DOC, [(['refine', FILE], CONSOLE)]),
}


def group_name(gid):
    """The name the group file gives `gid`, else its number: as vorn names it."""
    with open('/etc/group', errors='replace') as f:
        for line in f:
            fields = line.split(':')
            if len(fields) > 2 and fields[2] == str(gid):
                return fields[0]
    return str(gid)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which('setpriv'), 'needs root and setpriv')
class WritesKeepAccess(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-access-')
        os.chmod(self.scratch, 0o755)
        bin_ = self.made('bin')
        # Copies the writer can run, wherever the build is.
        for program in (VORN, os.path.join(STANDIN, 'claude')):
            shutil.copy(program, bin_)
        self.model = self.made('model')
        with open(os.path.join(self.model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        home = self.made('home')
        self.env = {'PATH': bin_ + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'HOME': home,
                    'TMPDIR': self.made('tmp', 0o700), 'VORN_LANG': 'en', 'CLAUDE_STANDIN_DIR': self.model,
                    'VORN_REGISTRO': os.path.join(home, 'calls.tsv'), 'VORN_ORA': '2026-03-07T09:05:00+01:00'}
        self.n = 0

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def made(self, name, mode=0o755, group=WRITER):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        os.chown(path, WRITER, group)
        os.chmod(path, mode)
        return path

    def folder(self, doc, group=TEAM, listed=True):
        """A folder of the writer's holding the document, given to `group`, with attributes and
        the access list (`listed`), or without one in a folder whose list for new files names a
        reader; without a document, a folder that gives its group and a list to new files."""
        self.n += 1
        if doc is None:
            folder = self.made(f'docs{self.n}', 0o2775, TEAM)
            os.setxattr(folder, ACL_DEFAULT, FOLDER_ACL)
            return folder
        folder = self.made(f'docs{self.n}')
        if not listed:
            os.setxattr(folder, ACL_DEFAULT, FOLDER_ACL)
        path = os.path.join(folder, FILE)
        with open(path, 'w') as f:
            f.write(doc)
        if ACL_ACCESS in os.listxattr(path):  # the folder's, for a file made there
            os.removexattr(path, ACL_ACCESS)
        os.chown(path, WRITER, group)
        os.chmod(path, 0o640)
        if listed:
            os.setxattr(path, ACL_ACCESS, DOC_ACL)
        for name, value in list(ATTRS.items()) + [OUT_OF_REACH]:
            os.setxattr(path, name, value)
        self.assertEqual(os.stat(path).st_mode & 0o7777, DOC_MODE if listed else 0o640)
        return folder

    def run_as_writer(self, folder, args, given='', before=(), vorn='vorn'):
        return subprocess.run(['setpriv', f'--reuid={WRITER}', f'--regid={WRITER}', f'--groups={TEAM}', '--']
                              + list(before) + [vorn] + args, cwd=folder, env=self.env,
                              input=given.encode(), capture_output=True, timeout=kills.TIMEOUT)

    def kill_accept(self, folder):
        """The accept, killed as it enters the move of the document, after a run of it in a
        copy of the folder told which move that is."""
        args, given = STEP['--accept']
        log = os.path.join(self.env['HOME'], 'log')
        copy = self.folder(ROUND_DOC)
        for step in (START, STEP['--answers']):
            self.run_as_writer(copy, *step)
        self.run_as_writer(copy, args, given, kills.tracing(log, ('rename',)))
        with open(log) as f:
            step = next(s for s in kills.parse(f.read(), ('rename',))
                        if re.search(r'[/"]' + re.escape(FILE) + r'"\)', s.line))
        run = self.run_as_writer(folder, args, given, kills.killing(step))
        self.assertEqual(run.returncode, -9, run.stderr)

    def access(self, path):
        st = os.stat(path)
        names = [n for n in os.listxattr(path) if n not in ('security.selinux', OUT_OF_REACH[0])]
        return {'owner': st.st_uid, 'group': st.st_gid, 'mode': oct(st.st_mode & 0o7777),
                'attributes': {n: os.getxattr(path, n) for n in sorted(names)}}

    def test_every_write_keeps_the_documents_access(self):
        self.assertEqual(sorted(ROWS), sorted(listed_writes() + ['refine start', 'refine at the console']),
                         'a write of the tool without a row here, or a row of no write')
        for (name, (doc, steps)), listed in itertools.product(ROWS.items(), (True, False)):
            if doc is None and not listed:
                continue
            with self.subTest(name, listed=listed):
                folder = self.folder(doc, listed=listed)
                if doc is None:
                    # What any new file of the writer's gets there.
                    self.run_as_writer(folder, ['-c', ': > reference.txt'], vorn='sh')
                    expected = self.access(os.path.join(folder, 'reference.txt'))
                    os.remove(os.path.join(folder, 'reference.txt'))
                    self.assertEqual((expected['group'], expected['attributes'][ACL_ACCESS][:4]),
                                     (TEAM, struct.pack('<I', 2)))
                else:
                    expected = self.access(os.path.join(folder, FILE))
                for step in steps:
                    if step == KILLED_ACCEPT:
                        self.kill_accept(folder)
                        continue
                    args, given = step
                    run = self.run_as_writer(folder, args, given)
                    self.assertEqual(run.returncode, 0, (args, run.stdout, run.stderr))
                    present = [n for n in COMPANIONS if os.path.exists(os.path.join(folder, n))]
                    self.assertTrue(present, args)
                    for file in present:
                        self.assertEqual(self.access(os.path.join(folder, file)), expected, (args, file))

    def test_a_writer_outside_the_group_writes_nothing(self):
        # The list gives the group read, and others nothing.
        said = (f'{FILE} belongs to the group {group_name(STRANGER)}, which you are not a member of: '
                f'a file you write in its place would have your group {group_name(WRITER)}: the members of '
                f'{group_name(STRANGER)} would lose read access, and the members of {group_name(WRITER)} '
                'would gain read access')
        for name, (doc, steps) in ROWS.items():
            first = steps[0]
            if doc is None or first[0][-1] in ('--show', '--cancel'):
                continue
            with self.subTest(name):
                folder = self.folder(doc, STRANGER)
                before = self.state(folder)
                run = self.run_as_writer(folder, *first)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(said, run.stderr.decode() + json_error(run.stdout))
                self.assertEqual(self.state(folder), before)

    def state(self, folder):
        """Each file of the folder: its bytes and its access."""
        out = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), 'rb') as f:
                out[name] = (f.read(), self.access(os.path.join(folder, name)))
        return out

    def test_an_account_the_system_files_do_not_know(self):
        # The tool is linked statically: a lookup that went past the account files to the system's
        # name service modules would crash it. Without HOME it looks for the account's home.
        folder = self.folder(ROUND_DOC)
        self.env = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en',
                    'VORN_REGISTRO': self.env['VORN_REGISTRO']}
        run = self.run_as_writer(folder, ['refine', FILE], vorn=os.path.join(self.scratch, 'bin', 'vorn'))
        self.assertEqual(run.returncode, 4, run.stderr)
        self.assertIn(b'I cannot find Claude Code', run.stderr)


def json_error(out):
    """The message of a refine step's JSON answer, if it carries one."""
    try:
        return json.loads(out or b'{}').get('messaggio', '')
    except ValueError:
        return ''


if __name__ == '__main__':
    unittest.main()
