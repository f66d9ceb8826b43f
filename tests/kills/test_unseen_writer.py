"""A writer whose process id the sweeping process cannot see: `vorn save` in a pid namespace of
its own (`unshare -p`), held by strace just after its temporary file appeared, while a `vorn
new` outside sweeps the folder. The file is made unnamed and named once locked; on a file
system without unnamed files (made so by strace) it is made by name, and held between its
create and its lock. From outside, the writer's id names no process and the file may not be
locked yet; the sweep must leave it all the same, and the save completes with its undo record.

And a refine accept in a namespace of its own, held just after it wrote the document, while the
editor's scan outside runs `vorn refine --json --finish`: the writer is known by its record's
lock, not by its id, so the scan leaves its write alone, and the accept completes and stores its
answers once.

The tool comes from the environment: VORN, the built vorn; STANDIN, the folder of the stand-in
`claude`. Needs root (pid namespaces) and strace, as CI has."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import kills
from round_fixture import MODEL_ANSWER, ROUND_DOC, fingerprint

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
FILE = 'Pump.csc'
OLD = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water fast"\nEND\n'
NEW = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water at night"\nEND\n'
HOLD_US = 3_000_000  # how long strace holds the save at the create of its temporary file
ENV = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'LC_ALL': 'C.UTF-8'}
# The steps of a temporary file's making: its create (unnamed, or by name), its lock, its name.
CALLS = ('openat', 'flock', 'linkat')



def unshare_works():
    if os.geteuid() != 0 or shutil.which('unshare') is None:
        return False
    return subprocess.run(['unshare', '-p', '--fork', '--mount-proc', 'true'],
                          capture_output=True).returncode == 0


def free_ids():
    """The first of ten process ids that name no process here: the namespace's ids start there."""
    top = min(int(open('/proc/sys/kernel/pid_max').read()), 1 << 22)
    for first in range(top - 100, 300, -50):
        if not any(os.path.exists(f'/proc/{n}') for n in range(first, first + 10)):
            return first
    raise AssertionError('no free process ids')


@unittest.skipUnless(kills.STRACE and unshare_works(), 'needs strace and pid namespaces (root)')
class WriterOutOfSight(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-unseen-')
        self.dir = os.path.join(self.scratch, 'folder')
        os.mkdir(self.dir)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def in_namespace(self, strace, args):
        """`vorn args` under `strace`, in a pid namespace of its own whose ids start past
        free_ids(), so that here they name no process."""
        first = free_ids()
        return ['unshare', '-p', '--fork', '--mount-proc', 'sh', '-c',
                f'echo {first} > /proc/sys/kernel/ns_last_pid && exec "$@"', 'sh'] + strace + [VORN] + args

    def held(self, call, step, args, text, env, at='exit', faults=None):
        """vorn `args` started in a pid namespace of its own, with `text` on its standard input,
        held HOLD_US at the `at` (enter or exit) of the step of `call` that strace counts as
        `step`, with the `faults` of kills.tracing."""
        traced = [call] + [c for c in faults or {} if c != call]
        hold = [kills.STRACE, '-qq', '-o', os.devnull, '-e', 'trace=' + ','.join(traced), '-e',
                f'inject={call}:delay_{at}={HOLD_US}:when={step.n}']
        hold += [a for c, how in (faults or {}).items() for a in ('-e', f'inject={c}:{how}')] + ['--']
        given = os.path.join(self.scratch, 'given')
        with open(given, 'w') as f:
            f.write(text)
        with open(given, 'rb') as stdin:
            return subprocess.Popen(self.in_namespace(hold, args), cwd=self.dir, env=env, stdin=stdin,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def hold_step(self, save, temp, unnamed):
        """Where a save is held for `temp`, its temporary file: made unnamed, just after it got
        its name (and its lock with it); else, on a file system without unnamed files, just
        after its create by name and before its lock. (call, step, enter or exit, faults)."""
        def steps(faults=None):
            log = os.path.join(self.scratch, 'log')
            subprocess.run(self.in_namespace(kills.tracing(log, CALLS, faults), save), cwd=self.dir,
                           input=NEW.encode(), capture_output=True, env=ENV, timeout=kills.TIMEOUT)
            self.put_back()
            with open(log) as f:
                return kills.parse(f.read(), CALLS)

        found = steps()
        named = next(i for i, s in enumerate(found) if s.call == 'linkat' and temp in s.line)
        if unnamed:
            return 'linkat', found[named], 'exit', None
        # Its unnamed create fails, as there.
        create = [s for s in found[:named] if s.call == 'openat' and 'O_TMPFILE' in s.line][-1]
        faults = {'openat': f'error=EOPNOTSUPP:when={create.n}'}
        found = steps(faults)
        made = next(i for i, s in enumerate(found) if s.call == 'openat' and temp in s.line and 'O_EXCL' in s.line)
        return 'flock', next(s for s in found[made:] if s.call == 'flock'), 'enter', faults

    def put_back(self):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        with open(self.path(FILE), 'w') as f:
            f.write(OLD)

    def test_a_save_held_before_its_lock_keeps_its_files(self):
        save = ['save', FILE, '--expect', fingerprint(OLD)]
        for temp in (f'.{FILE}.tmp', f'.{FILE}.prima.tmp'):
            for unnamed in (True, False):
                with self.subTest(held_at=temp, unnamed=unnamed):
                    self.put_back()
                    call, step, at, faults = self.hold_step(save, temp, unnamed)
                    writer = self.held(call, step, save, NEW, ENV, at, faults)
                    deadline = time.monotonic() + kills.TIMEOUT
                    made = []
                    while not made and time.monotonic() < deadline and writer.poll() is None:
                        made = [n for n in os.listdir(self.dir) if n.startswith(temp)]
                        time.sleep(0.01)
                    self.assertEqual(len(made), 1, made)
                    # Held: from here its writer's id names no process.
                    writer_id = re.fullmatch(re.escape(temp) + r'(\d+)-[A-Za-z0-9]{5}', made[0]).group(1)
                    self.assertFalse(os.path.exists(f'/proc/{writer_id}'), writer_id)
                    sweep = subprocess.run([VORN, 'new', 'Valve'], cwd=self.dir, env=ENV, capture_output=True,
                                           timeout=kills.TIMEOUT)
                    self.assertEqual(sweep.returncode, 0, sweep.stderr)
                    self.assertIsNone(writer.poll(), 'the sweep ran after the hold')
                    self.assertTrue(os.path.exists(self.path(made[0])))
                    out, err = writer.communicate(timeout=kills.TIMEOUT)
                    self.assertEqual(writer.returncode, 0, err)
                    self.assertEqual(self.read(FILE), NEW)
                    self.assertEqual(self.read(FILE + '.prima'), fingerprint(NEW) + '\n' + OLD)
                    undo = subprocess.run([VORN, 'save', FILE, '--undo', '--expect', fingerprint(NEW)],
                                          cwd=self.dir, env=ENV, capture_output=True, timeout=kills.TIMEOUT)
                    self.assertEqual((undo.returncode, self.read(FILE)), (0, OLD), undo.stderr)
                    self.assertEqual(sorted(os.listdir(self.dir)), sorted([FILE, 'Valve.csc']), out)

    def files(self):
        return {name: self.read(name) for name in os.listdir(self.dir)}

    def test_an_accept_held_after_its_document_is_left_to_finish(self):
        model = os.path.join(self.scratch, 'claude')
        os.makedirs(os.path.join(self.scratch, 'tmp'))
        os.mkdir(model)
        with open(os.path.join(model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        env = dict(ENV, PATH=STANDIN + ':' + ENV['PATH'], CLAUDE_STANDIN_DIR=model, VORN_LANG='en',
                   TMPDIR=os.path.join(self.scratch, 'tmp'), HOME=self.scratch,
                   VORN_REGISTRO=os.path.join(self.scratch, 'calls.tsv'))

        def refine(args, given=''):
            return subprocess.run([VORN, 'refine', '--json'] + args + [FILE], cwd=self.dir, env=env, input=given.encode(),
                                  capture_output=True, timeout=kills.TIMEOUT)

        with open(self.path(FILE), 'w') as f:
            f.write(ROUND_DOC)
        self.assertEqual(refine([]).returncode, 0)
        answered = refine(['--answers'], '{"risposte": [{"n": 1, "scelta": 2}]}')
        self.assertEqual(answered.returncode, 0, answered.stderr)
        opened = self.files()
        accept = ['refine', '--json', '--accept', FILE]
        accepted = '{"accettate": ["p1", "s1"]}'
        # The move of the document, counted as strace counts it.
        log = os.path.join(self.scratch, 'log')
        subprocess.run(kills.tracing(log, ('renameat',)) + [VORN] + accept, cwd=self.dir, env=env,
                       input=accepted.encode(), capture_output=True, timeout=kills.TIMEOUT)
        with open(log) as f:
            step = next(s for s in kills.parse(f.read(), ('renameat',)) if re.search(r'[/"]' + re.escape(FILE) + r'"\)', s.line))
        written = self.read(FILE)
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        for name, text in opened.items():
            with open(self.path(name), 'w') as f:
                f.write(text)

        writer = self.held('renameat', step, accept, accepted, env)
        deadline = time.monotonic() + kills.TIMEOUT
        while self.read(FILE) != written and time.monotonic() < deadline and writer.poll() is None:
            time.sleep(0.01)
        # Held after its document's move: its record names an id that names no process here.
        held = self.files()
        self.assertEqual(held[FILE], written)
        record = json.loads(held[FILE + '.giro'])['scrittura']
        self.assertFalse(os.path.exists(f'/proc/{record["pid"]}'), record['pid'])
        scan = refine(['--finish'])
        self.assertIsNone(writer.poll(), 'the scan ran after the hold')
        self.assertEqual((scan.returncode, scan.stdout, scan.stderr.decode()),
                         (1, b'', f'vorn refine: another run is writing {FILE} ({FILE}.giro): try again when it ends\n'))
        self.assertEqual(self.files(), held)
        out, err = writer.communicate(timeout=kills.TIMEOUT)
        self.assertEqual(writer.returncode, 0, err)
        self.assertIn(b'"scritto": {"csc": "1 replacement and 1 proposal (2 lines)", "dialogo": "1 answer"}', out)
        self.assertEqual(sorted(os.listdir(self.dir)), [FILE, FILE + '.dialogo'])
        self.assertEqual(self.read(FILE + '.dialogo').count('RISPOSTA 2 s\n'), 1)
        self.assertEqual(refine(['--finish']).returncode, 0)


if __name__ == '__main__':
    unittest.main()
