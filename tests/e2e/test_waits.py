"""Every wait for a lock ends by the clock, and Ctrl+C ends it.

One table, the tool's own list of the commands and steps that write (test_companion_links.ROWS,
checked there against the source): each run, with another program's lockf on each file of its
folder in turn, that it comes to wait for (seen through /proc), is sent SIGINT during the wait.
It ends as Ctrl+C ends it (refine: exit 130 with its words; the others: killed by SIGINT, as
anywhere else), and the folder is as it was: every file's bytes, owner and mode, and no
temporary file left. The same at the writes after the model's call (the lock taken while the
call runs). A lock held past the limit on a loaded machine ends the wait by the clock, once for
all of a step's waits, and a step that will write a locked file says so before it calls the
model.

The tool comes from the environment: VORN, the built vorn; STANDIN, the folder of the stand-in
`claude`."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
import lock_wait  # noqa: E402
from copies import copy_folder  # noqa: E402
from round_fixture import MODEL_ANSWER, NEW, OLD, fingerprint, model_calls  # noqa: E402
from tool_source import message  # noqa: E402
from test_companion_links import (CONSOLE_ROUND, FILE, ROWS, folder_state, run_steps,  # noqa: E402
                                  source_lists)

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
TIMEOUT = 120
# The tool's limit for a lock, in seconds.
LIMIT = 5
# What a refused wait may take beyond the limit on a loaded machine: generous, since this is no
# speed test. A wait that counted its tries, or two waits of one step, take twice the limit.
SLACK = 4
DIALOGUE = '-- notes of an earlier round\n'
DELETED = 'a document deleted by another program'

# The other program: takes a lockf on the whole file, says "held", and lets go when told (or
# when it is killed).
HOLDER = ('import fcntl, os, sys\n'
          'fd = os.open(sys.argv[1], os.O_RDWR)\n'
          'fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n'
          'print("held", flush=True)\n'
          'sys.stdin.readline()\n')


def interrupted(name):
    """How the run `name` ends on Ctrl+C: refine with exit 130, the other commands killed by
    SIGINT, which they leave to the system."""
    return 130 if name.startswith('refine') else -signal.SIGINT


@unittest.skipUnless(kills.STRACE, 'needs strace')
class EveryWaitEndsByTheClockAndCtrlCEndsIt(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-waits-')
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.model = os.path.join(self.scratch, 'model')
        os.mkdir(self.model)
        with open(os.path.join(self.model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        home = os.path.join(self.scratch, 'home')
        os.mkdir(home)
        self.env = {'PATH': STANDIN + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en',
                    'HOME': home, 'CLAUDE_STANDIN_DIR': self.model}
        self.n = 0

    def new_folder(self):
        self.n += 1
        path = os.path.join(self.scratch, f'docs{self.n}')
        os.mkdir(path)
        return path

    def run_tool(self, folder, args, given='', before=()):
        return subprocess.run(list(before) + [VORN] + args, cwd=folder, env=self.env,
                              input=given.encode(), capture_output=True, timeout=TIMEOUT)

    def fixture(self, name, dialogue=None):
        """A folder in the state the row's run starts from, made with the tool; with `dialogue`,
        a dialogue file of that text stood beside the document from the start; for a run that
        starts from no document, DELETED: one was saved once, then deleted by another program,
        and its undo file stays."""
        doc, steps, _ = ROWS[name]
        path = self.new_folder()
        if dialogue == DELETED:
            with open(os.path.join(path, FILE), 'w') as f:
                f.write(OLD)
            self.assertEqual(self.run_tool(path, ['save', FILE, '--expect', fingerprint(OLD)], NEW).returncode, 0)
            os.remove(os.path.join(path, FILE))
            dialogue = None
        for at, text in ((FILE, doc), (FILE + '.dialogo', dialogue)):
            if text is not None:
                with open(os.path.join(path, at), 'w') as f:
                    f.write(text)
        run_steps(self, path, name, steps, os.path.join(self.scratch, 'log'))
        return path

    def copy(self, template):
        self.n += 1
        return copy_folder(template, os.path.join(self.scratch, f'docs{self.n}'))

    def hold(self, path):
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, path], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdin.close(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline(), b'held\n')
        return holder

    def start(self, folder, args, given, env=None):
        given_file = folder + '.given'
        with open(given_file, 'w') as f:
            f.write(given)
        with open(given_file) as f:
            tool = subprocess.Popen([VORN] + args, cwd=folder, env=env or self.env, stdin=f,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (tool.kill(), tool.wait(), tool.stdout.close(), tool.stderr.close()))
        return tool

    def interrupt_during_wait(self, name, tool, folder, before, path):
        """Ctrl+C to `tool` once it waits for the lock of `path`: it ends as Ctrl+C ends it,
        and `folder` is as `before`."""
        time.sleep(0.2)
        tool.send_signal(signal.SIGINT)
        out, err = tool.communicate(timeout=TIMEOUT)
        self.assertEqual(tool.returncode, interrupted(name), (out, err))
        if name.startswith('refine'):
            self.assertEqual(err.decode().splitlines()[-1], message('refineInterrupted'))
        self.assertEqual(folder_state(folder), before)

    def test_the_table_is_the_tools_own(self):
        _, commands, steps = source_lists()
        writes = [w for c in commands.values() for w in c]
        self.assertEqual(sorted(ROWS), sorted(writes + ['refine ' + s for s in steps] + ['refine start', 'refine at the console']))

    def test_ctrl_c_during_every_wait(self):
        """Each run, with each file of its folder locked in turn: where it comes to wait, Ctrl+C
        ends it with nothing written. Every run that has a file to wait on waits on one: each
        in a folder without a dialogue, and in one with a dialogue from the start (the answers
        go after its text), and a run that starts from no document beside the undo file of one
        that another program deleted."""
        waited = set()
        for name, (doc, _, (args, given)) in ROWS.items():
            for dialogue in (None, DIALOGUE) + ((DELETED,) if doc is None else ()):
                template = self.fixture(name, dialogue)
                for entry in sorted(os.listdir(template)):
                    with self.subTest(run=name, locked=entry, beside=dialogue):
                        folder = self.copy(template)
                        path = os.path.join(folder, entry)
                        self.hold(path)
                        before = folder_state(folder)
                        tool = self.start(folder, args, given)
                        if not lock_wait.until_waiting(tool, path, TIMEOUT):
                            continue  # ran its course without waiting on this file
                        waited.add(name)
                        self.interrupt_during_wait(name, tool, folder, before, path)
        # The start of a round writes only its new round file: it waits on nothing.
        self.assertEqual(sorted(set(ROWS) - waited), ['refine start'])

    def test_ctrl_c_during_a_write_after_the_model_call(self):
        """The lock taken while the model's call runs, on the file the step writes after it:
        the console round's document, --answers' round file. Ctrl+C during that wait ends the
        run with nothing written."""
        runs = {'refine at the console': FILE, 'refine --answers': FILE + '.giro'}
        for name, locked in runs.items():
            with self.subTest(run=name):
                folder = self.fixture(name)
                calls = model_calls(self.model)
                go = os.path.join(self.scratch, f'go{self.n}')
                with open(os.path.join(self.model, f'waitfor.{calls + 1}'), 'w') as f:
                    f.write(go)
                before = folder_state(folder)
                _, _, (args, given) = ROWS[name]
                tool = self.start(folder, args, given)
                deadline = time.monotonic() + TIMEOUT
                while model_calls(self.model) == calls and time.monotonic() < deadline:
                    time.sleep(0.01)
                path = os.path.join(folder, locked)
                self.hold(path)
                open(go, 'w').close()
                self.assertTrue(lock_wait.until_waiting(tool, path, TIMEOUT))
                self.interrupt_during_wait(name, tool, folder, before, path)

    def test_a_lock_past_the_limit_on_a_loaded_machine(self):
        """Busy processes on every core; each run meets another program's lock held until it
        ends, on a file it writes: refused after the limit, by the clock, whatever it waits on
        and however often; a step that would call the model refuses before the call."""
        runs = {'save': FILE, 'refine --accept': FILE + '.giro', 'refine --answers': FILE + '.giro',
                'refine at the console': FILE}
        busy = [subprocess.Popen([sys.executable, '-c', 'while True: pass']) for _ in range(os.cpu_count() or 1)]
        for p in busy:
            self.addCleanup(lambda p=p: (p.kill(), p.wait()))
        held = []
        for name, locked in runs.items():
            folder = self.fixture(name)
            self.hold(os.path.join(folder, locked))
            # A model of its own: its calls are this run's.
            model = folder + '.model'
            os.mkdir(model)
            for control in ('answer', 'calls'):
                if os.path.exists(os.path.join(self.model, control)):
                    shutil.copyfile(os.path.join(self.model, control), os.path.join(model, control))
            held.append((name, locked, folder, folder_state(folder), (model, model_calls(model))))
        started = [(name, locked, folder, before, model, time.monotonic(),
                    self.start(folder, *ROWS[name][2], env=dict(self.env, CLAUDE_STANDIN_DIR=model[0])))
                   for name, locked, folder, before, model in held]
        ended = {}
        deadline = time.monotonic() + TIMEOUT
        while len(ended) < len(started) and time.monotonic() < deadline:
            for name, _, _, _, _, t0, tool in started:
                if name not in ended and tool.poll() is not None:
                    ended[name] = time.monotonic() - t0
            time.sleep(0.01)
        for name, locked, folder, before, model, t0, tool in started:
            with self.subTest(run=name):
                out, err = tool.communicate(timeout=TIMEOUT)
                took = ended.get(name, TIMEOUT)
                self.assertEqual(tool.returncode, 1, (out, err))
                self.assertIn(message('fileLockedByOther', locked), err.decode())
                self.assertGreaterEqual(took, LIMIT - 0.1)
                self.assertLess(took, LIMIT + SLACK)
                self.assertEqual(folder_state(folder), before)
                self.assertEqual(model_calls(model[0]), model[1], 'the model was called')


if __name__ == '__main__':
    unittest.main()
