"""What a write keeps of a document besides its text. Every write of the tool (the guarded writes
its table of commands lists, and every step of a refine round, at the console too) runs as an
ordinary user who is a member of the document's group but not in the group of its own, on a
document with an access list and extended attributes. After each step the document and every file
written beside it (its .prima, .dialogo and .giro) carry the document's group, mode, access list
byte for byte and attributes: nobody gains access and nobody loses it. A document without an access list
gets none from its folder's list for new files. A new document takes what its folder gives any
new file. A writer outside the document's group writes nothing, and says
which group the file would lose. A document held as it is (a read-only mount, a mark of
immutable or append-only, a file system without access lists where its owner would need an
entry) refuses every write before the first, in words that say what holds it.

Needs root, to give files to other users, run as one and mount file systems. Runs may overlap:
each makes its own accounts, through the system's tools, and removes them. The tool comes from
the environment: VORN, the built vorn; STANDIN, the folder of the stand-in `claude`."""
import contextlib
import ctypes
import grp
import itertools
import json
import os
import pwd
import re
import secrets
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from typing import NamedTuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from round_fixture import MODEL_ANSWER, NEW, OLD, PENDING, ROUND_DOC, fingerprint, model_calls  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')

FILE = 'Pump.csc'
GIRO = FILE + '.giro'
COMPANIONS = (FILE, FILE + '.prima', FILE + '.dialogo', GIRO)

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


# The writes tried on a document held as it is: the document each starts from, the steps run
# while it may still be written, by the same person, and the write tried.
HELD_WRITES = {
    'save': (OLD, [], save('--expect', fingerprint(OLD), text=NEW)),
    'remove': (OLD, [], save('--remove', '--expect', fingerprint(OLD))),
    'undo': (OLD, [save('--expect', fingerprint(OLD), text=NEW)], save('--undo', '--expect', fingerprint(NEW))),
    'ratify': (PENDING, [], (['ratify', FILE, '--expect', fingerprint(PENDING), 'G1', 'D-1'], '')),
    'refine': (ROUND_DOC, [], START),
}


def mounted(stack, folder, kind, *options):
    """A file system of `kind` mounted on `folder` until `stack` closes."""
    subprocess.run(['mount', '-t', kind, '-o', ','.join(('nosuid', 'nodev') + options), 'vorn-test', folder],
                   check=True, timeout=60)
    stack.callback(subprocess.run, ['umount', folder], check=True, timeout=60)


def marked(stack, path, mark):
    """The file at `path` marked (chattr's `i`, `a`) until `stack` closes."""
    stack.callback(subprocess.run, ['chattr', '-' + mark, path], check=True, timeout=60)
    subprocess.run(['chattr', '+' + mark, path], check=True, timeout=60)


# What holds a document as it is whatever its permissions say: how it is held (on the stack,
# the document's folder, the document), and what a refusal says of it.
HOLDS = {
    'a read-only mount': (lambda stack, folder, path: subprocess.run(
        ['mount', '-o', 'remount,ro', folder], check=True, timeout=60),
        (f'{FILE} cannot be written: the file system it is on is mounted read-only',)),
    'an immutable file': (lambda stack, folder, path: marked(stack, path, 'i'),
                          (f'{FILE} is marked immutable: nobody may write or remove it',)),
    'an append-only file': (lambda stack, folder, path: marked(stack, path, 'a'),
                            (f'{FILE} is marked append-only: nobody may replace or remove it',)),
}


# The writes that must write the undo file, FILE.prima, before they change the document: the
# document each starts from, the steps run before the mark, and the write tried.
UNDO_WRITES = {
    'save': (OLD, [save('--expect', fingerprint(OLD), text=NEW)], save('--expect', fingerprint(NEW), text=OLD)),
    'remove': (OLD, [save('--expect', fingerprint(OLD), text=NEW)], save('--remove', '--expect', fingerprint(NEW))),
    'undo': (OLD, [save('--expect', fingerprint(OLD), text=NEW)], save('--undo', '--expect', fingerprint(NEW))),
    'undo of a removal': (OLD, [save('--remove', '--expect', fingerprint(OLD))], save('--undo', '--expect', 'nuovo')),
}
# A mark on it, and what a refusal says of it.
UNDO_HOLDS = {
    'an immutable undo file': (lambda stack, folder, path: marked(stack, path + '.prima', 'i'),
                               (f'{FILE}.prima is marked immutable: nobody may write or remove it while it carries '
                                'that mark',)),
    'an append-only undo file': (lambda stack, folder, path: marked(stack, path + '.prima', 'a'),
                                 (f'{FILE}.prima is marked append-only: nobody may replace or remove it while it '
                                  'carries that mark, only add to its end',)),
}


def account_name(accounts, number):
    """The name the account file `accounts` gives `number`, else the number: as vorn names it."""
    with open(accounts, errors='replace') as f:
        for line in f:
            fields = line.split(':')
            if len(fields) > 2 and fields[2] == str(number):
                return fields[0]
    return str(number)


def group_name(gid):
    return account_name('/etc/group', gid)


def user_name(uid):
    return account_name('/etc/passwd', uid)


def kill_accept(test, run, copy, folder):
    """The accept in `folder`, killed as it enters the move of the document, after a run of it in
    `copy` (made as `folder` was) told which move that is; `run(folder, args, given, before)`
    runs a step as the writer."""
    args, given = STEP['--accept']
    log = os.path.join(test.env['HOME'], 'log')
    for step in (START, STEP['--answers']):
        run(copy, *step)
    run(copy, args, given, kills.tracing(log, ('renameat',)))
    with open(log) as f:
        step = next(s for s in kills.parse(f.read(), ('renameat',))
                    if re.search(r'[/"]' + re.escape(FILE) + r'"\)', s.line))
    killed = run(folder, args, given, kills.killing(step))
    test.assertEqual(killed.returncode, -9, killed.stderr)


# The mark root's writes give a record of his: no access of anyone's.
ROOTS_MARK = 'trusted.vorn.record'


def written_whole(path):
    """Whether the companion at `path` is a record written anew by replacing it, which nobody but
    its owner writes in place: the round file, and the undo file of a save (a removal's takes the
    document's access, write included, for its undo to give back)."""
    if path.endswith('.giro'):
        return True
    with open(path, 'rb') as f:
        return path.endswith('.prima') and not f.readline().startswith(b'tolto')


def access_of(path):
    """A file's owner, group, mode and attributes (its access list among them)."""
    st = os.stat(path)
    names = [n for n in os.listxattr(path) if n not in ('security.selinux', OUT_OF_REACH[0], ROOTS_MARK)]
    return {'owner': st.st_uid, 'group': st.st_gid, 'mode': oct(st.st_mode & 0o7777),
            'attributes': {n: os.getxattr(path, n) for n in sorted(names)}}


def round_access(access):
    """The access a round file takes from a document with `access`: every step writes it anew by
    replacing it, so nobody but its owner may write it in place; with a list, the mask (the mode's
    group bits) takes write from every entry."""
    out = dict(access, mode=oct(int(access['mode'], 8) & ~0o022), attributes=dict(access['attributes']))
    if ACL_ACCESS in out['attributes']:
        raw = out['attributes'][ACL_ACCESS]
        entries = [struct.unpack_from('<HHI', raw, 4 + 8 * i) for i in range((len(raw) - 4) // 8)]
        out['attributes'][ACL_ACCESS] = raw[:4] + b''.join(
            struct.pack('<HHI', tag, perm & ~2 if tag in (0x10, 0x20) else perm, id_) for tag, perm, id_ in entries)
    return out


def folder_state(folder):
    """Each file of the folder: its bytes and its access."""
    out = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), 'rb') as f:
            out[name] = (f.read(), access_of(os.path.join(folder, name)))
    return out


def account_tool(argv):
    """Runs one of the system's account tools, which change the account files under their lock."""
    run = subprocess.run(argv, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError(f'{argv}: {run.stderr.decode(errors="replace")}')


@contextlib.contextmanager
def account_files_locked():
    """The lock the system's account tools take before they change an account file."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.lckpwdf() != 0:
        raise OSError(ctypes.get_errno(), 'the account files stay locked')
    try:
        yield
    finally:
        libc.ulckpwdf()


def replace_line(path, start, line):
    """The account file at `path` as it is now, with its one line that begins with `start` made
    `line`: written beside it and moved in, as the system's tools do. Under their lock."""
    with open(path) as f:
        lines = f.read().splitlines(keepends=True)
    at = [i for i, old in enumerate(lines) if old.startswith(start)]
    if len(at) != 1:
        raise RuntimeError(f'{path}: {len(at)} lines begin with {start}')
    lines[at[0]] = line + '\n'
    st = os.stat(path)
    fd, new = tempfile.mkstemp(dir=os.path.dirname(path), prefix='.vorn-')
    try:
        with os.fdopen(fd, 'w') as f:
            f.write(''.join(lines))
            os.fchown(f.fileno(), st.st_uid, st.st_gid)
            os.fchmod(f.fileno(), st.st_mode & 0o7777)
            f.flush()
            os.fsync(f.fileno())
        os.rename(new, path)
    except BaseException:
        os.unlink(new)
        raise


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

    def run_as_root(self, folder, args, given=''):
        return subprocess.run(['vorn'] + args, cwd=folder, env=self.env, input=given.encode(),
                              capture_output=True, timeout=kills.TIMEOUT)

    def model_calls(self):
        return model_calls(self.model)

    def refused_with_nothing_written(self, folder, run, said):
        """`run()` refuses, saying one of `said` and never that the permissions bar the write; the
        folder stays as it was, and no model is called."""
        before, calls = folder_state(folder), self.model_calls()
        done = run()
        self.assertNotEqual(done.returncode, 0, done.stdout)
        words = done.stderr.decode() + json_error(done.stdout)
        self.assertTrue(any(s in words for s in said), (said, words))
        self.assertNotIn('permissions', words)
        self.assertEqual(folder_state(folder), before)
        self.assertEqual(self.model_calls(), calls)

    def refuses_while_held(self, holds, writes):
        """Each write of `writes`, by the writer (the document's owner) and by root, once the
        steps before it are done and the hold of `holds` is put on: refused with nothing written,
        saying what holds the file."""
        for (hold, (held_so, said)), (name, (doc, before, step)), root in itertools.product(
                holds.items(), writes.items(), (False, True)):
            with self.subTest(hold, write=name, root=root), contextlib.ExitStack() as stack:
                run = self.run_as_root if root else self.run_as_writer
                self.n += 1
                folder = self.made(f'held{self.n}')
                if hold == 'a read-only mount':
                    mounted(stack, folder, 'tmpfs', 'size=1m', f'uid={WRITER}', f'gid={WRITER}', 'mode=0755')
                path = os.path.join(folder, FILE)
                with open(path, 'w') as f:
                    f.write(doc)
                os.chown(path, WRITER, WRITER)
                for args, given in before:
                    done = run(folder, args, given)
                    self.assertEqual(done.returncode, 0, done.stderr)
                held_so(stack, folder, path)
                self.refused_with_nothing_written(folder, lambda: run(folder, *step), said)

    def test_what_holds_a_document_is_named(self):
        # A read-only mount, an immutable and an append-only document, the writer (its owner) and
        # root: every write refuses before its first, naming what holds the document; refine
        # before the model call.
        self.refuses_while_held(HOLDS, HELD_WRITES)

    def test_a_marked_undo_file_is_named(self):
        # FILE.prima marked immutable or append-only: every write that must write it refuses,
        # naming the mark, never only the system's "Operation not permitted".
        self.refuses_while_held(UNDO_HOLDS, UNDO_WRITES)

    def test_a_file_system_without_lists_names_the_owner(self):
        # A team folder on a file system that keeps no access lists: the owner would need an
        # entry to keep his rights, unless he is in the team, which no account file tells. Every
        # write of a member refuses before its first, naming him and saying that it cannot be
        # told; refine before the model call.
        said = (f'the account files (/etc/passwd) do not list {user_name(READER)}, so which groups '
                f'{user_name(READER)} is in cannot be told, and what {user_name(READER)} could do with a file '
                f'written in place of {FILE} depends on them',)
        owner = ['setpriv', f'--reuid={READER}', f'--regid={READER}', f'--groups={TEAM}', '--', 'vorn']
        for name, (doc, before, step) in HELD_WRITES.items():
            with self.subTest(name), contextlib.ExitStack() as stack:
                self.n += 1
                folder = self.made(f'unlisted{self.n}')
                mounted(stack, folder, 'ramfs', 'mode=2775')
                os.chown(folder, READER, TEAM)
                path = os.path.join(folder, FILE)
                with open(path, 'w') as f:
                    f.write(doc)
                os.chown(path, READER, TEAM)
                os.chmod(path, 0o660)
                for args, given in before:  # by the owner himself, who needs no list
                    done = subprocess.run(owner + args, cwd=folder, env=self.env, input=given.encode(),
                                          capture_output=True, timeout=kills.TIMEOUT)
                    self.assertEqual(done.returncode, 0, done.stderr)
                self.refused_with_nothing_written(folder, lambda: self.run_as_writer(folder, *step), said)

    def test_root_loses_nothing(self):
        # A team folder of root's on a file system that keeps no access lists: root's document,
        # and the undo record of his save. Root may do anything to any file, and needs no entry:
        # every write of a member is made, never refused as if root would lose his rights.
        for name, (doc, before, step) in HELD_WRITES.items():
            with self.subTest(name), contextlib.ExitStack() as stack:
                self.n += 1
                folder = self.made(f'roots{self.n}')
                mounted(stack, folder, 'ramfs', 'mode=2775')
                os.chown(folder, 0, TEAM)
                path = os.path.join(folder, FILE)
                with open(path, 'w') as f:
                    f.write(doc)
                os.chown(path, 0, TEAM)
                os.chmod(path, 0o660)
                for args, given in before:
                    done = self.run_as_root(folder, args, given)
                    self.assertEqual(done.returncode, 0, done.stderr)
                run = self.run_as_writer(folder, *step)
                self.assertEqual(run.returncode, 0, (run.stdout, run.stderr))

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
                    expected = access_of(os.path.join(folder, 'reference.txt'))
                    os.remove(os.path.join(folder, 'reference.txt'))
                    self.assertEqual((expected['group'], expected['attributes'][ACL_ACCESS][:4]),
                                     (TEAM, struct.pack('<I', 2)))
                else:
                    expected = access_of(os.path.join(folder, FILE))
                for step in steps:
                    if step == KILLED_ACCEPT:
                        kill_accept(self, self.run_as_writer, self.folder(ROUND_DOC), folder)
                        continue
                    args, given = step
                    run = self.run_as_writer(folder, args, given)
                    self.assertEqual(run.returncode, 0, (args, run.stdout, run.stderr))
                    present = [n for n in COMPANIONS if os.path.exists(os.path.join(folder, n))]
                    self.assertTrue(present, args)
                    for file in present:
                        path = os.path.join(folder, file)
                        self.assertEqual(access_of(path), round_access(expected) if written_whole(path) else expected,
                                         (args, file))

    def linked(self, doc):
        """An open folder (0755) whose document is a link to one in a closed folder (0700), made
        for the writer as `folder` makes it; without a document, a link to where it would be.
        The open folder, and the document's real path."""
        self.n += 1
        shared, private = self.made(f'shared{self.n}'), self.made(f'private{self.n}', 0o700)
        real = os.path.join(private, FILE)
        if doc is not None:
            with open(real, 'w') as f:
                f.write(doc)
            os.chown(real, WRITER, TEAM)
            os.chmod(real, 0o640)
            os.setxattr(real, ACL_ACCESS, DOC_ACL)
        os.symlink(os.path.join('..', os.path.basename(private), FILE), os.path.join(shared, FILE))
        return shared, real

    def test_every_write_through_a_link_leaves_nothing_beside_it(self):
        # Every row, run in the open folder on the link: the text and its companions stay in the
        # closed folder, beside the real file, and the link keeps leading there.
        self.assertEqual(sorted(ROWS), sorted(listed_writes() + ['refine start', 'refine at the console']),
                         'a write of the tool without a row here, or a row of no write')
        for name, (doc, steps) in ROWS.items():
            with self.subTest(name):
                shared, real = self.linked(doc)
                link = os.path.join(shared, FILE)
                target = os.readlink(link)
                expected = access_of(real) if doc is not None else None
                for step in steps:
                    if step == KILLED_ACCEPT:
                        kill_accept(self, self.run_as_writer, self.linked(ROUND_DOC)[0], shared)
                        continue
                    args, given = step
                    run = self.run_as_writer(shared, args, given)
                    if doc is None:
                        # A new file never takes a name a link holds, even a dangling one.
                        self.assertNotEqual(run.returncode, 0, (args, run.stdout))
                    else:
                        self.assertEqual(run.returncode, 0, (args, run.stdout, run.stderr))
                    self.assertEqual(os.listdir(shared), [FILE], args)
                    self.assertEqual(os.readlink(link), target, args)
                    self.assertEqual(os.path.exists(link), os.path.exists(real), args)
                    beside = sorted(os.listdir(os.path.dirname(real)))
                    self.assertTrue(set(beside) <= set(COMPANIONS), (args, beside))
                    for file in beside:
                        path = os.path.join(os.path.dirname(real), file)
                        self.assertEqual(access_of(path), round_access(expected) if written_whole(path) else expected,
                                         (args, file))
                if name in ('undo', 'undo of a removal'):
                    with open(link) as f:
                        self.assertEqual(f.read(), doc)
                    self.assertEqual(os.path.realpath(link), os.path.realpath(real))
                elif name == 'remove':
                    self.assertEqual(sorted(os.listdir(os.path.dirname(real))), [FILE + '.prima'])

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
                before = folder_state(folder)
                run = self.run_as_writer(folder, *first)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(said, run.stderr.decode() + json_error(run.stdout))
                self.assertEqual(folder_state(folder), before)

    def test_what_cannot_be_kept_is_named(self):
        # Each part of the access made to fail in turn: the save writes nothing and names the
        # document and the part, never its temporary file. A list that the folder gave the new
        # file and that cannot be removed fails it too: a reader named there would gain.
        for call, how, listed, said in (
                ('fchown', 'error=EPERM', True, 'its group could not be kept: Operation not permitted'),
                ('fsetxattr', 'error=EOPNOTSUPP', True, 'its access list could not be kept: Operation not supported'),
                ('fremovexattr', 'error=EPERM', False, 'its access list could not be kept: Operation not permitted'),
                ('fchmod', 'error=EIO', True, 'its permissions could not be kept: Input/output error')):
            with self.subTest(call, listed=listed):
                folder = self.folder(OLD, listed=listed)
                before = folder_state(folder)
                run = self.run_as_writer(folder, *save('--expect', fingerprint(OLD), text=NEW),
                                         before=kills.tracing(os.devnull, (), {call: how}))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr.decode(), f'vorn save: I cannot write {FILE}: {said}\n')
                self.assertEqual(folder_state(folder), before)

    def test_a_long_account_line_is_read_whole(self):
        # A group of many members: its line is longer than a first buffer holds. A group of this
        # run's own, given its members under the account files' lock, and removed by the tool.
        name = f'v{os.getpid()}{secrets.token_hex(3)}-crowd'
        account_tool(['groupadd', '-r', name])
        self.addCleanup(account_tool, ['groupdel', name])
        gid = grp.getgrnam(name).gr_gid
        with account_files_locked():
            members = ','.join(f'member{i:05}' for i in range(20000))
            replace_line('/etc/group', f'{name}:', f'{name}:x:{gid}:{members}')
        folder = self.folder(OLD, gid, listed=False)
        os.chmod(os.path.join(folder, FILE), 0o664)
        run = self.run_as_writer(folder, *save('--expect', fingerprint(OLD), text=NEW))
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn(f'{FILE} belongs to the group {name},', run.stderr.decode())

    def test_an_account_the_system_files_do_not_know(self):
        # The tool is linked statically: a lookup that went past the account files to the system's
        # name service modules would crash it. Without HOME it looks for the account's home.
        folder = self.folder(ROUND_DOC)
        self.env = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en',
                    'VORN_REGISTRO': self.env['VORN_REGISTRO']}
        run = self.run_as_writer(folder, ['refine', FILE], vorn=os.path.join(self.scratch, 'bin', 'vorn'))
        self.assertEqual(run.returncode, 4, run.stderr)
        self.assertIn(b'I cannot find Claude Code', run.stderr)


# The people of the writers' table, each with the groups he is in besides his own (named as he
# is). The owners' groups are in the account files, where the tool looks for them.
PEOPLE = {
    'alice': ('team',),   # the writer, in the team
    'bob': ('team',),     # an owner in the team
    'carl': (),           # an owner outside it
    'carol': ('team',),   # another member of the team
    'dave': ('alice',),   # in the writer's own group
    'frank': ('other',),  # in a group the writer is not in
    'reader': (),         # named by an access list
    'eve': (),            # nobody in particular
}
GROUPS = ('team', 'other')


class Accounts:
    """The accounts of one run: names no other run uses (they carry the run's process id and a
    random mark), ids the system's tools choose. Each is removed by a cleanup registered as soon
    as it exists, so a set-up that fails midway removes what it made, and nothing else."""

    def __init__(self, cleanup):
        mark = f'v{os.getpid()}{secrets.token_hex(3)}'
        self.names = {key: f'{mark}-{key}' for key in GROUPS + tuple(PEOPLE)}
        self.uid, self.gid = {}, {}
        for key in GROUPS + tuple(PEOPLE):
            account_tool(['groupadd', '-r', self.names[key]])
            # Gone already when the removal of its user took it along.
            cleanup(subprocess.run, ['groupdel', self.names[key]], capture_output=True, timeout=60)
            self.gid[key] = grp.getgrnam(self.names[key]).gr_gid
        for person, more in PEOPLE.items():
            account_tool(['useradd', '-r', '-g', self.names[person], '-M', '-N', '-d', '/nonexistent',
                          '-s', '/usr/sbin/nologin'] + (['-G', ','.join(self.names[g] for g in more)] if more else [])
                         + [self.names[person]])
            cleanup(account_tool, ['userdel', self.names[person]])
            self.uid[person] = pwd.getpwnam(self.names[person]).pw_uid

    def groups(self, person):
        """The person's group ids, his own first."""
        return [self.gid[person]] + [self.gid[g] for g in PEOPLE[person]]


class Writer(NamedTuple):
    """One writer of a document: who writes (None: root), the document's owner, group, mode and
    named access entries (person or group, rights), its folder's owner and mode, and what must
    come of every write: a refusal with these words ({file} the document, {folder} its folder,
    {person} or {group} an account's name), or (None) a write that changes nobody's rights. The
    folder may carry a mark (chattr's `i`, `a`)."""
    who: str
    owner: str
    group: str
    mode: int
    named: tuple
    folder: tuple
    refusal: str
    mark: str = ''


PRIVATE, TEAM_FOLDER, OPEN_FOLDER = ('alice', 0o755), ('bob', 0o2775), ('carl', 0o777)
# Root's, open to all, giving its files the team's group.
ROOT_TEAM_FOLDER = (None, 0o2777)
# A shared folder with the sticky bit, of another; a folder the writer may not write in.
STICKY, CLOSED = ('bob', 0o1777), ('carl', 0o755)
# What the folder's rules let nobody but whom they name do, in the tool's words.
IN_STICKY = ('the folder {folder} of {file} is shared, with the sticky bit, and belongs to {bob}: only the owner '
             'of a file in it, the folder\'s owner or root may replace or remove the file, and {file} belongs to {carl}')
IN_CLOSED = 'the permissions of the folder {folder} of {file} do not let you make, replace or remove a file in it'
IN_IMMUTABLE = ('the folder {folder} of {file} is marked immutable: nobody may make, replace or remove a file in it '
                'while it carries that mark')
IN_APPEND_ONLY = ('the folder {folder} of {file} is marked append-only: nobody may replace or remove a file in it '
                  'while it carries that mark, and vorn writes every file by moving a new one into its place')
WRITERS = {
    'the owner of a read-only document':
        Writer('alice', 'alice', 'team', 0o444, (), PRIVATE, '{file} is read-only: its permissions let nobody write it'),
    'root on a read-only document':
        Writer(None, 'alice', 'team', 0o444, (), PRIVATE, '{file} is read-only: its permissions let nobody write it'),
    'a member who may only read':
        Writer('alice', 'bob', 'team', 0o640, (), TEAM_FOLDER, '{file} is read-only for you'),
    'a member, the owner outside the group':
        Writer('alice', 'carl', 'team', 0o660, (), TEAM_FOLDER, None),
    'a writer the access list names, in the group':
        Writer('alice', 'carl', 'team', 0o640, (('alice', 6),), PRIVATE, None),
    'a writer the access list names, outside the group':
        Writer('alice', 'carl', 'carl', 0o640, (('alice', 6),), PRIVATE,
               'the members of {carl} would lose read access, and the members of {alice} would gain read access'),
    'a writer the access list names rwx under an rw- mask':
        Writer('alice', 'carl', 'team', 0o740, (('alice', 7), ('mask', 6)), PRIVATE, None),
    'a member in a team folder':
        Writer('alice', 'bob', 'team', 0o664, (), TEAM_FOLDER, None),
    # The owner's entry needs a wider mask: each other entry is first narrowed to what the
    # mask lets through, and nobody gains.
    'a member, the owner\'s rights beyond the mask':
        Writer('alice', 'carl', 'team', 0o760, (('reader', 7), ('mask', 6)), TEAM_FOLDER, None),
    'the owner outside the group, 0644': Writer('alice', 'alice', 'other', 0o644, (), PRIVATE, None),
    'the owner outside the group, 0600': Writer('alice', 'alice', 'other', 0o600, (), PRIVATE, None),
    'the owner outside the group, 0664':
        Writer('alice', 'alice', 'other', 0o664, (), PRIVATE,
               'the members of {other} would lose write access, and the members of {alice} would gain write access'),
    'the owner outside the group, 0604':
        Writer('alice', 'alice', 'other', 0o604, (), PRIVATE,
               'the members of {other} would gain read access, and the members of {alice} would lose read access'),
    'a shared document of another user': Writer('alice', 'carl', 'carl', 0o666, (), OPEN_FOLDER, None),
    'a shared document of another user, with a named group':
        Writer('alice', 'carl', 'carl', 0o666, (('other', 4),), OPEN_FOLDER,
               '{file} belongs to the group {carl}, which you are not a member of: a file you write in its place '
               'would have your group {alice}: the members of both {carl} and {other} would lose write access, '
               'and the members of both {alice} and {other} would gain write access'),
    'a set-group-id document of another user': Writer('alice', 'carl', 'carl', 0o2777, (), OPEN_FOLDER, None),
    # As the kernel judges: a list whose mask is empty counts not, and a request is granted by
    # one entry. The reader may read and write as one of everyone else; the owner's entry that
    # a new file needs makes the list count, so the reader's entry first takes what he really
    # has, whatever it said.
    'an empty mask, the reader taking others\' rights':
        Writer('carl', 'bob', 'team', 0o606, (('reader', 0), ('mask', 0)), ROOT_TEAM_FOLDER, None),
    'an empty mask over the reader\'s read and write':
        Writer('carl', 'bob', 'team', 0o606, (('reader', 6), ('mask', 0)), ROOT_TEAM_FOLDER, None),
    'an empty mask over a group\'s entry':
        Writer('carl', 'bob', 'team', 0o606, (('other', 6), ('mask', 0)), ROOT_TEAM_FOLDER, None),
    'the owner reads by one group and writes by another':
        Writer('alice', 'bob', 'team', 0o620, (('alice', 6), ('g:bob', 4)), PRIVATE, None),
    # The folder is part of who may write: a document he may write, in a folder that does not
    # let him replace it.
    'a colleague\'s shared document in a sticky folder of another':
        Writer('alice', 'carl', 'carl', 0o666, (), STICKY, IN_STICKY),
    'the owner of the sticky folder': Writer('alice', 'carl', 'carl', 0o666, (), ('alice', 0o1777), None),
    'the document\'s owner in a sticky folder of another': Writer('alice', 'alice', 'team', 0o664, (), STICKY, None),
    'root in a sticky folder of another': Writer(None, 'carl', 'carl', 0o666, (), STICKY, None),
    'a shared document in a folder closed to him': Writer('alice', 'carl', 'carl', 0o666, (), CLOSED, IN_CLOSED),
    'the owner in an immutable folder': Writer('alice', 'alice', 'team', 0o664, (), PRIVATE, IN_IMMUTABLE, 'i'),
    'root in an immutable folder': Writer(None, 'alice', 'team', 0o664, (), PRIVATE, IN_IMMUTABLE, 'i'),
    'the owner in an append-only folder': Writer('alice', 'alice', 'team', 0o664, (), PRIVATE, IN_APPEND_ONLY, 'a'),
    'root in an append-only folder': Writer(None, 'alice', 'team', 0o664, (), PRIVATE, IN_APPEND_ONLY, 'a'),
}


# A colleague's dialogue beside a document of bob's, in the team folder: carol's dialogue's mode
# and named entries (as named_acl takes them), who runs the round (None: root), whether its file
# system keeps no access lists, what must come of the accept and the console round: a refusal with
# these words ({file} the document, {person} an account's name), or (None) a dialogue of the
# runner's own (root's: hers still); and the document's mode (anyone may write it, else as given).
DIALOGUES = {
    'a named group\'s write held back by the mask, a member\'s round':
        (0o644, (('other', 6), ('mask', 4)), 'alice', False, None),
    'a named user\'s write held back by the mask, the owner\'s round':
        (0o660, (('frank', 6), ('mask', 4)), 'bob', False, None),
    'on a file system that keeps no lists, a member\'s round':
        (0o644, (), 'alice', True,
         '{file}.dialogo belongs to {carol}: a file you write in its place would be yours, and {carol} would lose '
         'write access: the file system it is on keeps no access lists'),
    # Her notes stay hers, and go to nobody the document does not let read them: the owner who
    # may not read them now may not after, and she still may.
    'a member\'s private notes beside the owner\'s private document, root\'s round':
        (0o600, (), None, False,
         '{file}.dialogo belongs to {carol}, and its document does not let {carol} read it', 0o600),
    'a member\'s notes she may share, root\'s round': (0o640, (), None, False, None, 0o640),
}


# The undo record beside bob's document in the team folder, another person's at his removal: how
# it came there (alice's save of the document, or carol's own file moved there), the mode its
# owner gave it, the document's mode, and who undoes the removal (None: root).
RECORDS_OF_ANOTHER = {
    'a member\'s record, made 0644': ('saved', 0o644, 0o664, 'bob'),
    'a colleague\'s 0644 file': ('moved', 0o644, 0o664, 'bob'),
    'a colleague\'s 0644 file, a document the team may only read': ('moved', 0o644, 0o644, 'bob'),
    'a colleague\'s 0644 file, a document the team may only read, root undoes': ('moved', 0o644, 0o644, None),
    # The owner's own record, which he makes read-only to all once his document went.
    'his own record made 0444 after the removal, root undoes': ('his', 0o444, 0o664, None),
}


# A removal of bob's document in the team folder and its undo, over an undo record that another
# person owns or that is narrower than the document: what stood at the record (alice's own notes,
# or bob's record of his save), the mode it was given, the document's mode, what bob did to the
# document since (a mode, or an entry naming a colleague), who removes and who undoes (None:
# root). The document comes back with everything it had; undone by another person, it is his,
# everyone else keeps what he could do, and the undo says so.
REMOVED_AND_PUT_BACK = {
    'root, over a member\'s private file': ('notes', 0o600, 0o640, None, None, None),
    'root\'s removal, the owner\'s undo, over a member\'s private file': ('notes', 0o600, 0o640, None, None, 'bob'),
    'the owner, over his own record made read-only to all': ('record', 0o444, 0o664, None, 'bob', 'bob'),
    'the owner, after he let everyone read it': ('record', None, 0o660, 0o664, 'bob', 'bob'),
    'the owner, after he let a colleague write it': ('record', None, 0o660, ('eve', 6), 'bob', 'bob'),
    'the owner\'s removal, root\'s undo, after he let a colleague write it':
        ('record', None, 0o660, ('eve', 6), 'bob', None),
    'the owner\'s removal, a member\'s undo, after he let everyone read it':
        ('record', None, 0o660, 0o664, 'bob', 'alice'),
    'a member\'s removal and undo, after the owner let a colleague write it':
        ('record', None, 0o660, ('eve', 6), 'alice', 'alice'),
    'a member\'s removal, the owner\'s undo, over his own record made read-only to all':
        ('record', 0o444, 0o664, None, 'alice', 'bob'),
}
# What the undo of a removal says to one who puts back a document whose record is another's.
NOW_YOURS = ('vorn save: {file} is back, and it is yours now: it comes from {file}.prima, which belongs to '
             '{owner}, and a file you write is yours; {owner} keeps the access {file}.prima gave')
# The same, where the record is another's than the document's owner's, and names her.
NOW_YOURS_OF = ('vorn save: {file} is back, and it is yours now: a file you write is yours; {owner}, whose it was, '
                'keeps what he could do with it, as {file}.prima records it, and nobody else has more or less')
# How a removal's record that another wrote names the document's owner.
OWNER_MARK = 'user.vorn.owner'


# The writes that make a document's name, where its folder takes no new file from the writer:
# (what, who writes (None: root), the folder (owner, mode), its mark, the words of the refusal).
# The undo of a removal follows the removal by the document's owner, made before the mark.
MADE = {'new': (['new', 'Pump'], ''), 'save of a new file': save('--expect', 'nuovo', text=NEW),
        'undo of a removal': save('--undo', '--expect', 'nuovo')}
FOLDERS_THAT_TAKE_NOTHING = [
    ('a folder closed to him', 'alice', CLOSED, '', IN_CLOSED),
    ('an immutable folder', 'alice', PRIVATE, 'i', IN_IMMUTABLE),
    ('an immutable folder, root', None, PRIVATE, 'i', IN_IMMUTABLE),
    ('an append-only folder', 'alice', PRIVATE, 'a', IN_APPEND_ONLY),
    ('an append-only folder, root', None, PRIVATE, 'a', IN_APPEND_ONLY),
]


def named_acl(mode, named, uid, gid):
    """The access list that setfacl makes of a document with `mode` and named people and groups
    (ids from `uid` and `gid`; 'g:' before a person, his own group): its mask covers the group
    and every named entry, unless a ('mask', rights) entry sets it (as a chmod after the setfacl
    does)."""
    mask = mode >> 3 & 7
    for _, rights in named:
        mask |= rights
    mask = dict(named).get('mask', mask)
    users = [(0x02, rights, uid[p]) for p, rights in named if p in PEOPLE]
    groups = [(0x08, rights, gid[g.removeprefix('g:')]) for g, rights in named
              if g in GROUPS or g.startswith('g:')]
    return acl((0x01, mode >> 6 & 7, ANY), *users, (0x04, mode >> 3 & 7, ANY), *groups, (0x10, mask, ANY),
               (0x20, mode & 7, ANY))


# What a person is asked of a file: to open it for reading, for writing, for both at once (which
# one entry of its list must grant), and whether he may execute it.
ASKS = (('r', os.O_RDONLY), ('w', os.O_WRONLY), ('b', os.O_RDWR), ('x', None))


def may(path, how):
    """Whether this process may open the file at `path` as `how` says (None: execute it)."""
    if how is None:
        return os.access(path, os.X_OK, effective_ids=True)
    try:
        os.close(os.open(path, how | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC))
    except OSError:
        return False
    return True


def asker(uid, groups):
    """A process of the person's, which answers each list of paths it reads with what the
    person may do to each, as the kernel answers his own opens ("rwbx" as ASKS says, "-" for
    what he may not): its id, input and answers."""
    to_child, from_parent = os.pipe()
    to_parent, from_child = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            # Only its own ends: an earlier asker's input held here would never see its end.
            for fd in map(int, os.listdir('/proc/self/fd')):
                if fd > 2 and fd not in (to_child, from_child):
                    try:
                        os.close(fd)
                    except OSError:
                        pass
            os.setgroups(groups)
            os.setresgid(groups[0], groups[0], groups[0])
            os.setresuid(uid, uid, uid)
            with os.fdopen(to_child) as questions, os.fdopen(from_child, 'w') as answers:
                for line in questions:
                    answers.write(json.dumps([''.join(c if may(p, how) else '-' for c, how in ASKS)
                                              for p in json.loads(line)]) + '\n')
                    answers.flush()
            code = 0
        finally:
            os._exit(code)
    os.close(to_child)
    os.close(from_child)
    return pid, os.fdopen(from_parent, 'w'), os.fdopen(to_parent)


def start_askers(cls, people):
    """An asker of each of `people` for the test class `cls` (its `askers`), whose accounts it
    has made: each ends before the accounts go, since a user with a process cannot be removed."""
    cls.askers = {name: asker(cls.accounts.uid[name], cls.accounts.groups(name)) for name in people}

    def end():
        for pid, ask, answer in cls.askers.values():
            ask.close()
            answer.close()
            os.waitpid(pid, 0)
        cls.askers = {}
    cls.addClassCleanup(end)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which('setpriv') and shutil.which('useradd'),
                     'needs root, setpriv and useradd')
class WritersGainAndLoseNothing(unittest.TestCase):
    """Every write of the tool by each writer of the table: refused with nothing written, or
    written with nobody (the owner included) gaining or losing read, write (each alone, or both
    at once) or execute on the document and every file written beside it, as the kernel answers
    each person's own opens."""

    @classmethod
    def setUpClass(cls):
        cls.accounts = Accounts(cls.addClassCleanup)
        start_askers(cls, PEOPLE)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-writers-')
        os.chmod(self.scratch, 0o755)
        bin_ = self.made('bin', PRIVATE)
        for program in (VORN, os.path.join(STANDIN, 'claude')):
            shutil.copy(program, bin_)
        self.model = model = self.made('model', PRIVATE)
        with open(os.path.join(model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        home = self.made('home', PRIVATE)
        self.env = {'PATH': bin_ + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'HOME': home,
                    'TMPDIR': self.made('tmp', ('alice', 0o700)), 'VORN_LANG': 'en', 'CLAUDE_STANDIN_DIR': model,
                    'VORN_REGISTRO': os.path.join(home, 'calls.tsv'), 'VORN_ORA': '2026-03-07T09:05:00+01:00'}
        self.n = 0
        self.marked = []  # the folders marked, to be unmarked before they go

    def tearDown(self):
        for mark, folder in self.marked:
            subprocess.run(['chattr', '-' + mark, folder], check=True, timeout=60)
        shutil.rmtree(self.scratch)

    def made(self, name, folder):
        owner, mode = folder
        ids = self.accounts
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        os.chown(path, 0 if owner is None else ids.uid[owner],
                 ids.gid['team'] if mode & 0o2000 else 0 if owner is None else ids.gid[owner])
        os.chmod(path, mode)
        return path

    def folder(self, writer, doc):
        self.n += 1
        ids = self.accounts
        folder = self.made(f'docs{self.n}', writer.folder)
        path = os.path.join(folder, FILE)
        with open(path, 'w') as f:
            f.write(doc)
        os.chown(path, ids.uid[writer.owner], ids.gid[writer.group])
        os.chmod(path, writer.mode)
        if writer.named:
            os.setxattr(path, ACL_ACCESS, named_acl(writer.mode, writer.named, ids.uid, ids.gid))
        if writer.mark:
            self.marked.append((writer.mark, folder))
            subprocess.run(['chattr', '+' + writer.mark, folder], check=True, timeout=60)
        return folder

    def model_calls(self):
        return model_calls(self.model)

    def run_as(self, writer, folder, args, given='', before=()):
        who = []
        if writer.who is not None:
            uid, groups = self.accounts.uid[writer.who], self.accounts.groups(writer.who)
            who = ['setpriv', f'--reuid={uid}', f'--regid={groups[0]}',
                   '--groups=' + ','.join(map(str, groups)), '--']
        return subprocess.run(who + list(before) + ['vorn'] + args, cwd=folder, env=self.env_of(writer.who),
                              input=given.encode(), capture_output=True, timeout=kills.TIMEOUT)

    def env_of(self, person):
        """The environment of runs as `person` (None: root): alice's and root's are the test's;
        anyone else has a temporary folder, call log and model folder of his own, answering as
        alice's does."""
        if person in (None, 'alice'):
            return self.env
        folder = os.path.join(self.scratch, f'as-{person}')
        if not os.path.isdir(folder):
            folder = self.made(f'as-{person}', (person, 0o700))
            shutil.copy(os.path.join(self.model, 'answer'), folder)
        return dict(self.env, TMPDIR=folder, CLAUDE_STANDIN_DIR=folder,
                    VORN_REGISTRO=os.path.join(folder, 'calls.tsv'))

    def rights(self, paths):
        """What each person may do to each file, as the system's own check answers it for that
        person: asked of a process of each one's."""
        out = {}
        for name, (_, ask, answer) in self.askers.items():
            ask.write(json.dumps(paths) + '\n')
            ask.flush()
            out[name] = json.loads(answer.readline())
        return out

    def test_every_write_by_every_writer(self):
        rows = {name: row for name, row in ROWS.items() if row[0] is not None}
        for (case, writer), (name, (doc, steps)) in itertools.product(WRITERS.items(), rows.items()):
            with self.subTest(case, row=name):
                folder = self.folder(writer, doc)
                document = os.path.join(folder, FILE)
                before, calls = folder_state(folder), self.model_calls()
                had = self.rights([document])
                for step in steps:
                    if step == KILLED_ACCEPT:
                        kill_accept(self, lambda *a: self.run_as(writer, *a), self.folder(writer, ROUND_DOC), folder)
                        continue
                    run = self.run_as(writer, folder, *step)
                    if writer.refusal is not None:
                        # Refused at its first write, which is its first step: nothing written,
                        # no temporary file left, and no model called.
                        self.assertNotEqual(run.returncode, 0, run.stdout)
                        self.assertIn(writer.refusal.format(file=FILE, folder=os.path.realpath(folder),
                                                            **self.accounts.names),
                                      run.stderr.decode() + json_error(run.stdout))
                        self.assertEqual(folder_state(folder), before)
                        self.assertEqual(self.model_calls(), calls)
                        break
                    self.assertEqual(run.returncode, 0, (step[0], run.stdout, run.stderr))
                    present = [os.path.join(folder, n) for n in COMPANIONS if os.path.exists(os.path.join(folder, n))]
                    now = self.rights(present)
                    for i, path in enumerate(present):
                        st = os.stat(path)
                        expected = {p: r[0] for p, r in had.items()}
                        if written_whole(path):
                            # Written anew at every write: only its owner may write it in place.
                            expected = {p: r if self.accounts.uid[p] == st.st_uid else r.replace('w', '-').replace('b', '-')
                                        for p, r in expected.items()}
                        self.assertEqual({p: r[i] for p, r in now.items()}, expected, (step[0], path))
                        if st.st_gid != self.accounts.gid[writer.group]:
                            # A set-group-id bit goes only with the group it was set for.
                            self.assertEqual(st.st_mode & 0o2000, 0, (step[0], path))
                        if writer.folder == TEAM_FOLDER and writer.owner == 'bob':
                            # As it always was, the owner being in the group: the group's, and
                            # no list added.
                            self.assertEqual(st.st_gid, self.accounts.gid['team'])
                            if OWNER_MARK in os.listxattr(path):
                                # A member's removal's record: it names bob, whose own bits an
                                # entry of his keeps.
                                self.assertNotEqual(st.st_uid, self.accounts.uid['bob'])
                                self.assertEqual(int(os.getxattr(path, OWNER_MARK)), self.accounts.uid['bob'])
                            else:
                                self.assertNotIn(ACL_ACCESS, os.listxattr(path))

    def test_a_colleagues_dialogue_in_a_round(self):
        # In the team folder, the document lets anyone write, and carol's dialogue has named
        # entries its mask holds back. The accept and the console round write a dialogue of
        # the runner's own, which he may read and write, that leaves carol exactly what both
        # files gave her and nobody more than both gave him: where no list can (a file system
        # that keeps none), the round's start and the console refuse before the model call,
        # naming carol, with nothing written.
        ids = self.accounts
        for (case, (mode, named, who, unlisted, said, *doc_mode)), (how, steps) in itertools.product(
                DIALOGUES.items(), (('the accept', [START, STEP['--answers'], STEP['--accept']]),
                                    ('the console', [(['refine', FILE], CONSOLE)]))):
            if said is not None and how == 'the accept':
                how, steps = 'the start', [START]
            with self.subTest(case, step=how), contextlib.ExitStack() as stack:
                writer = Writer(who, 'bob', 'team', doc_mode[0] if doc_mode else 0o666, (), TEAM_FOLDER, None)
                if unlisted:
                    self.n += 1
                    folder = self.made(f'unlisted{self.n}', TEAM_FOLDER)
                    mounted(stack, folder, 'ramfs', 'mode=2775')
                    os.chown(folder, ids.uid['bob'], ids.gid['team'])
                    document = os.path.join(folder, FILE)
                    with open(document, 'w') as f:
                        f.write(ROUND_DOC)
                    os.chown(document, ids.uid['bob'], ids.gid['team'])
                    os.chmod(document, 0o666)
                else:
                    folder = self.folder(writer, ROUND_DOC)
                document, dialogue = (os.path.join(folder, FILE + end) for end in ('', '.dialogo'))
                with open(dialogue, 'w') as f:
                    f.write('an earlier round\n')
                os.chown(dialogue, ids.uid['carol'], ids.gid['team'])
                os.chmod(dialogue, mode)
                if named:
                    os.setxattr(dialogue, ACL_ACCESS, named_acl(mode, named, ids.uid, ids.gid))
                for step in steps[:-1]:
                    run = self.run_as(writer, folder, *step)
                    self.assertEqual(run.returncode, 0, (step[0], run.stdout, run.stderr))
                before = {name: (entry, access_of(os.path.join(folder, name)))
                          for name, entry in folder_state(folder).items()}
                had = self.rights([dialogue, document])
                calls = self.model_calls()
                run = self.run_as(writer, folder, *steps[-1])
                if said is not None:
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn(said.format(file=FILE, **ids.names), run.stderr.decode() + json_error(run.stdout))
                    self.assertEqual({name: (entry, access_of(os.path.join(folder, name)))
                                      for name, entry in folder_state(folder).items()}, before)
                    self.assertEqual(self.rights([dialogue, document]), had)
                    self.assertEqual(self.model_calls(), calls, 'the model called')
                    continue
                self.assertEqual(run.returncode, 0, (run.stdout, run.stderr))
                self.assertEqual(os.stat(dialogue).st_uid, ids.uid[who or 'carol'])
                for person, (now,) in self.rights([dialogue]).items():
                    both = ''.join(c if c == d else '-' for c, d in zip(*had[person]))
                    if person == who or who is None and person == 'carol':
                        self.assertEqual(now[:3], 'rwb', person)
                    elif person == 'carol':
                        self.assertEqual(now, both, person)
                    else:
                        self.assertEqual(''.join(c if c == d else '-' for c, d in zip(now, both)), now, person)

    def test_the_owners_removal_over_the_undo_record_of_another(self):
        # The undo record beside bob's document is another person's, who gave it a mode of his
        # choosing. Bob's removal writes a record of his own, which he may read and write: the
        # removal's undo (his, or root's) puts the document back.
        ids = self.accounts
        for case, (made, mode, doc_mode, undoer) in RECORDS_OF_ANOTHER.items():
            with self.subTest(case):
                owner = Writer('bob', 'bob', 'team', doc_mode, (), TEAM_FOLDER, None)
                folder = self.folder(owner, OLD)
                record = os.path.join(folder, FILE + '.prima')
                text = OLD
                if made == 'saved':
                    run = self.run_as(owner._replace(who='alice'), folder, *save('--expect', fingerprint(OLD), text=NEW))
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(os.stat(record).st_uid, ids.uid['alice'])
                    text = NEW
                elif made == 'moved':
                    with open(record, 'w') as f:
                        f.write('notes of my own\n')
                    os.chown(record, ids.uid['carol'], ids.gid['carol'])
                if made != 'his':
                    os.chmod(record, mode)
                removed = self.run_as(owner, folder, *save('--remove', '--expect', fingerprint(text)))
                self.assertEqual(removed.returncode, 0, removed.stderr)
                self.assertIn(b'"tolto": true', removed.stdout)
                if made == 'his':
                    os.chmod(record, mode)
                undone = self.run_as(owner._replace(who=undoer), folder, *save('--undo', '--expect', 'nuovo'))
                self.assertEqual(undone.returncode, 0, undone.stderr)
                with open(os.path.join(folder, FILE)) as f:
                    self.assertEqual(f.read(), text)

    def test_a_removal_and_its_undo_give_the_document_back_as_it_was(self):
        ids = self.accounts
        for case, (made, mode, doc_mode, widened, remover, undoer) in REMOVED_AND_PUT_BACK.items():
            with self.subTest(case):
                owner = Writer('bob', 'bob', 'team', doc_mode, (), TEAM_FOLDER, None)
                folder = self.folder(owner, OLD)
                document, record = os.path.join(folder, FILE), os.path.join(folder, FILE + '.prima')
                text = OLD
                if made == 'notes':
                    with open(record, 'w') as f:
                        f.write('notes of my own\n')
                    os.chown(record, ids.uid['alice'], ids.gid['alice'])
                else:
                    run = self.run_as(owner, folder, *save('--expect', fingerprint(OLD), text=NEW))
                    self.assertEqual(run.returncode, 0, run.stderr)
                    text = NEW
                if mode is not None:
                    os.chmod(record, mode)
                if isinstance(widened, int):
                    os.chmod(document, widened)
                elif widened:
                    os.setxattr(document, ACL_ACCESS, named_acl(doc_mode, (widened,), ids.uid, ids.gid))
                before, had = access_of(document), self.rights([document])
                removed = self.run_as(owner._replace(who=remover), folder,
                                      *save('--remove', '--expect', fingerprint(text)))
                self.assertEqual(removed.returncode, 0, removed.stderr)
                undone = self.run_as(owner._replace(who=undoer), folder, *save('--undo', '--expect', 'nuovo'))
                self.assertEqual(undone.returncode, 0, undone.stderr)
                with open(document) as f:
                    self.assertEqual(f.read(), text)
                self.assertFalse(os.path.exists(record))
                # The record is bob's, root's given to him, or a member's that names him: his
                # document goes back to him as it was.
                said = (NOW_YOURS if remover in (None, 'bob') else NOW_YOURS_OF).format(file=FILE, owner=ids.names['bob'])
                if undoer in (None, 'bob'):
                    self.assertNotIn(FILE + ' is back', undone.stderr.decode())
                    self.assertEqual(access_of(document), before)
                    continue
                self.assertIn(said, undone.stderr.decode())
                self.assertEqual(os.stat(document).st_uid, ids.uid[undoer])
                self.assertEqual(self.rights([document]), had)

    def refused(self, writer, folder, step, said, file=FILE):
        """The step refuses with `said` ({file} is `file`), leaving the folder as it was, with no
        temporary file, and calling no model."""
        before, calls = folder_state(folder), self.model_calls()
        run = self.run_as(writer, folder, *step)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(said.format(file=file, folder=os.path.realpath(folder), **self.accounts.names),
                      run.stderr.decode())
        self.assertEqual(folder_state(folder), before, 'nothing left, no temporary file either')
        self.assertEqual(self.model_calls(), calls)

    def test_every_write_that_makes_a_name(self):
        # A new document, and one put back by the undo of its removal, where the folder takes no
        # new file from the writer: refused before the first write, naming the folder and its rule.
        for (case, who, spec, mark, said), (name, step) in itertools.product(FOLDERS_THAT_TAKE_NOTHING, MADE.items()):
            with self.subTest(case, write=name):
                # The document of the folder's owner, removed by him first.
                owner = Writer(spec[0], spec[0], spec[0], 0o666, (), spec, None)
                if name == 'undo of a removal':
                    folder = self.folder(owner, OLD)
                    removed = self.run_as(owner, folder, *save('--remove', '--expect', fingerprint(OLD)))
                    self.assertEqual(removed.returncode, 0, removed.stderr)
                else:
                    self.n += 1
                    folder = self.made(f'new{self.n}', spec)
                if mark:
                    self.marked.append((mark, folder))
                    subprocess.run(['chattr', '+' + mark, folder], check=True, timeout=60)
                self.refused(owner._replace(who=who), folder, step, said)

    def test_an_undo_copy_of_another_in_a_sticky_folder(self):
        # A sticky folder lets him make the document again, not replace the undo copy that its
        # owner's removal left there: the undo of the removal, and a new document at its name,
        # which would mark the copy as left by a document that went.
        for name in ('undo of a removal', 'new', 'save of a new file'):
            with self.subTest(name):
                writer = Writer('carl', 'carl', 'carl', 0o666, (), STICKY, None)
                folder = self.folder(writer, OLD)
                removed = self.run_as(writer, folder, *save('--remove', '--expect', fingerprint(OLD)))
                self.assertEqual(removed.returncode, 0, removed.stderr)
                self.refused(writer._replace(who='alice'), folder, MADE[name], IN_STICKY, FILE + '.prima')


def json_error(out):
    """The message of a refine step's JSON answer, if it carries one."""
    try:
        return json.loads(out or b'{}').get('messaggio', '')
    except ValueError:
        return ''


if __name__ == '__main__':
    unittest.main()
