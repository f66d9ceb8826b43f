"""vorn refine killed at each step of its work folder's making and removal, and at each step of
its sweep of what killed runs left there (kills.py). The next model call's sweep takes every
leftover but the one no design avoids, whatever process has the killed run's id by then: a run
killed between its folder's mkdir and its mark, or between the mark's removal and the folder's,
leaves that folder empty and without a mark, so no sweep may take it; after a kill at any other
step nothing stays. A mark is never found cut short, and the user's folders in the temporary
folder, of exactly the same forms too, stay whole.

The tool comes from the environment: VORN, the built vorn; STANDIN, the folder of the stand-in
`claude`."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import kills
import leftovers
from round_fixture import MODEL_ANSWER, ROUND_DOC

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
FILE = 'Pump.csc'
# The making of the folder (mkdir, its hold, its mark), the sweep's removals and its lock.
CALLS = ('mkdir', 'flock', 'openat', 'write', 'rename', 'renameat', 'renameat2', 'unlink', 'unlinkat', 'rmdir')
WORK = re.compile(r'"vorn[0-9]+_[A-Za-z0-9]{6}"|/vorn[0-9]+_[A-Za-z0-9]{6}"')


@unittest.skipUnless(kills.STRACE, 'strace is not installed')
class WorkFolderKilled(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='scratch-kills-')
        self.dir, self.tmp, model = (os.path.join(self.scratch, n) for n in ('folder', 'tmp', 'claude'))
        for d in (self.dir, self.tmp, model):
            os.mkdir(d)
        with open(os.path.join(model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        self.env = {'PATH': STANDIN + ':' + os.environ.get('PATH', '/usr/bin:/bin'), 'LC_ALL': 'C.UTF-8',
                    'CLAUDE_STANDIN_DIR': model, 'VORN_LANG': 'en', 'TMPDIR': self.tmp, 'HOME': self.scratch,
                    'VORN_REGISTRO': os.path.join(self.scratch, 'calls.tsv')}
        self.gone = subprocess.Popen(['true'])
        self.gone.wait()
        self.user = leftovers.plant_scratch(self.tmp, self.gone.pid)

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def fresh(self):
        """The folder of documents as before any round."""
        for name in os.listdir(self.dir):
            os.remove(os.path.join(self.dir, name))
        with open(os.path.join(self.dir, FILE), 'w') as f:
            f.write(ROUND_DOC)

    ARGV = (VORN, 'refine', '--json', FILE)

    def refine(self):
        """A model call that runs to its end: its start sweeps the temporary folder."""
        self.fresh()
        run = subprocess.run(self.ARGV, cwd=self.dir, env=self.env, capture_output=True, timeout=kills.TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr)

    def killed(self, step):
        self.fresh()
        run = kills.killed(self.ARGV, step, cwd=self.dir, env=self.env)
        self.assertTrue(run.killed, (str(step), run.stderr))

    def left(self):
        """The temporary folder's entries but the user's folders."""
        return sorted(set(os.listdir(self.tmp)) - set(leftovers.user_folders(self.gone.pid)))

    def assert_marks_whole(self, step):
        for name in self.left():
            mark = os.path.join(self.tmp, name, leftovers.MARK)
            if os.path.lexists(mark):
                with open(mark, 'rb') as f:
                    self.assertEqual(f.read(), leftovers.mark_text(os.path.join(self.tmp, name)), str(step))

    def assert_swept(self, step, unmarked):
        """After the next call's sweep: nothing left, or (`unmarked`) the one leftover no sweep
        may take, which is then removed. The user's folders stay whole."""
        self.refine()
        left = self.left()
        self.assertEqual(len(left), 1 if unmarked else 0, (str(step), left))
        for name in left:
            self.assertTrue(leftovers.unavoidable(self.tmp, name), (str(step), name, os.listdir(os.path.join(self.tmp, name))))
            os.rmdir(os.path.join(self.tmp, name))
        self.assertEqual(leftovers.scratch_state(self.tmp, leftovers.user_folders(self.gone.pid)), self.user, str(step))

    def traced(self):
        self.fresh()
        return kills.steps(self.ARGV, cwd=self.dir, env=self.env, calls=CALLS)

    def reused(self, n):
        """Renames what the killed run left to a name whose id is a live process's (ours): ids
        are reused, and a sweep judges by the folder's hold. Now and then to the numbered name
        that older runs gave their folders."""
        for name in self.left():
            suffix = n % 50 if n % 4 == 1 else name.split('_', 1)[1]
            os.rename(os.path.join(self.tmp, name), os.path.join(self.tmp, f'vorn{os.getpid()}_{suffix}'))

    def work(self, steps):
        """Where in `steps` the work folder is made (mkdir), its mark created (under the name it
        is written under first), whole and named, taken away, and the folder removed."""
        made = next(i for i, s in enumerate(steps) if s.call == 'mkdir' and WORK.search(s.line))
        removed = next(i for i, s in enumerate(steps) if 'AT_REMOVEDIR' in s.line and i > made)
        marking = next(i for i, s in enumerate(steps) if re.search(r'"\.vorn-scratch[^"]*", O_WRONLY\|O_CREAT', s.line))
        marked = max(i for i in range(made, removed)
                     if 'vorn scratch folder' in steps[i].line or re.search(r', "\.vorn-scratch"\)', steps[i].line))
        unmarked = next(i for i, s in enumerate(steps) if re.search(r'unlinkat\(\d+, "\.vorn-scratch", 0\)', s.line))
        self.assertTrue(made < marking < marked < unmarked < removed, steps[made:removed + 1])
        return made, marking, marked, unmarked, removed

    def test_killed_at_each_step_of_its_folder(self):
        steps = self.traced()
        made, marking, marked, unmarked, removed = self.work(steps)
        own = [i for i in range(made, removed + 1)
               if re.search(r'vorn-scratch|vorn scratch folder|LOCK_SH', steps[i].line) or WORK.search(steps[i].line)]
        # And once while the model program runs in the folder.
        own.append(marked + 1)
        self.assertGreater(len(own), 6)
        for n, i in enumerate(sorted(set(own))):
            step = steps[i]
            with self.subTest(step=str(step)):
                self.killed(step)
                self.assert_marks_whole(step)
                if n % 2:
                    self.reused(n)
                self.assert_swept(step, made < i <= marking or i > unmarked)

    def test_names_made_first_stop_nothing(self):
        """Another user who makes, before a run starts, every folder that the run's id could
        once name stops nothing: the run's shell makes them, then becomes the run, and the model
        call goes ahead; those folders stay as they were."""
        self.fresh()
        make = 'for n in $(seq 0 50); do mkdir -m 700 "$TMPDIR/vorn$$_$n"; done; exec "$0" "$@"'
        run = subprocess.run(['sh', '-c', make] + list(self.ARGV), cwd=self.dir, env=self.env,
                             capture_output=True, timeout=kills.TIMEOUT)
        self.assertEqual(run.returncode, 0, run.stderr)
        taken = [n for n in self.left() if re.fullmatch(r'vorn[0-9]+_[0-9]+', n)]
        self.assertEqual(len(taken), 51, self.left())
        for name in taken:
            self.assertEqual(os.listdir(os.path.join(self.tmp, name)), [])

    def leftover(self, step):
        """A run killed while it held its marked folder, with what the model program made
        there, its id now a live process's: the folder."""
        self.killed(step)
        self.reused(7)
        left = self.left()
        self.assertEqual(len(left), 1, left)
        folder = os.path.join(self.tmp, left[0])
        os.makedirs(os.path.join(folder, 'notes', 'deep'))
        with open(os.path.join(folder, 'notes', 'deep', 'answer.md'), 'w') as f:
            f.write('a killed run\'s work')
        os.symlink(os.path.join(self.dir, FILE), os.path.join(folder, 'notes', 'link'))
        return folder

    def test_its_sweep_killed_at_each_step(self):
        # The leftover alone, so that the sweep meets it at the same step in every run.
        for name in leftovers.user_folders(self.gone.pid):
            shutil.rmtree(os.path.join(self.tmp, name))
        self.user = {}
        steps = self.traced()
        holding = steps[self.work(steps)[2] + 1]
        folder = self.leftover(holding)
        steps = self.traced()
        self.assertFalse(os.path.lexists(folder))
        name = os.path.basename(folder)
        first = next(i for i, s in enumerate(steps) if name in s.line)
        made = next(i for i, s in enumerate(steps) if s.call == 'mkdir' and WORK.search(s.line))
        unmarked = next(i for i, s in enumerate(steps) if re.search(r'unlinkat\(\d+, "\.vorn-scratch", 0\)', s.line))
        self.assertLess(unmarked, made)
        self.assertGreater(made - first, 5)
        with open(os.path.join(self.dir, FILE)) as f:
            document = f.read()
        for i in range(first, made):
            step = steps[i]
            with self.subTest(step=str(step)):
                self.leftover(holding)
                self.killed(step)
                self.assertEqual(os.listdir(self.scratch + '/folder'), [FILE])
                self.assert_swept(step, i > unmarked)
        with open(os.path.join(self.dir, FILE)) as f:
            self.assertEqual(f.read(), document)


if __name__ == '__main__':
    unittest.main()
