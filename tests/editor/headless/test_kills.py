"""The editor's tool runs killed at each step of their writes (tests/kills/kills.py, strace's
fault injection), and the temporary files of killed writers swept by the editor's scan.

A removal or a new version undone with its `vorn save --undo` killed at any step: the undo
fails, and the next undo brings the document back whole. A removal killed at any step: the
document stays, or it is gone and the action's undo brings it back."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from documenti import csc
from ospite import HEADLESS, SOURCE, WAIT, ActionTest, Headless, Modello, message

sys.path.insert(0, os.path.join(SOURCE, 'tests', 'kills'))
import kills  # noqa: E402
import leftovers  # noqa: E402

REAL = os.path.join(os.path.dirname(HEADLESS), 'vorn')


def hook(control, word):
    """Wrapper code: the next tool run with `word` among its arguments runs under strace as the
    control file says (a step to kill it at, or "trace" to log its steps beside it); once."""
    return f'''
if {word!r} in args and os.path.exists({control!r}):
    step = json.load(open({control!r}))
    os.remove({control!r})
    if step == 'trace':
        strace = {kills.tracing(control + '.log', kills.STATE_CALLS)!r}
    else:
        strace = {kills.STRACE!r}, '-qq', '-o', '/dev/null', '-e', 'trace=' + step[0], '-e', f'inject={{step[0]}}:signal=KILL:when={{step[1]}}', '--'
    os.execv(strace[0], list(strace) + [{REAL!r}] + args)
'''


@unittest.skipUnless(kills.STRACE, 'strace is not installed')
class KilledToolRuns(ActionTest):
    def arm(self, step):
        """The next run of the hook's kind runs killed at `step`, or traced (None)."""
        with open(self.control, 'w') as f:
            f.write('"trace"' if step is None else f'["{step.call}", {step.n}]')

    def traced(self):
        with open(self.control + '.log') as f:
            return kills.parse(f.read(), kills.STATE_CALLS)

    def undo_killed_at_each_step(self, action):
        """`action`, then its undo killed at each step, then the undo again: the documents are
        back as they were before the action."""
        self.control = os.path.join(self.folder.scratch, 'kill')
        self.start(hook=hook(self.control, '--undo'))
        before = {k: v for k, v in self.snapshot().items() if k.endswith('.csc')}
        self.assertTrue(self.outcome(**action)['ok'])
        self.arm(None)
        self.assertTrue(self.outcome(azione='annulla')['ok'])
        steps = self.traced()
        self.assertGreater(len(steps), 5)
        for step in steps:
            self.assertTrue(self.outcome(**action)['ok'], step)
            self.arm(step)
            c = self.act(azione='annulla')
            self.assertFalse(c.outcome['ok'], step)
            self.assertNotEqual(c.outcome['annulla'], '', step)
            c = self.act(azione='annulla')
            self.assertEqual((c.outcome['ok'], c.outcome['annulla']), (True, ''), (str(step), c.outcome))
            now = {k: v for k, v in self.snapshot().items() if k.endswith('.csc')}
            self.assertEqual(now, before, step)
        self.finish()

    def test_undo_of_a_removal_killed_at_each_step(self):
        self.folder.write('Flow.csc', csc('Flow'))
        self.undo_killed_at_each_step(dict(azione='togli_csc', nome='Flow'))

    def test_undo_of_a_new_version_killed_at_each_step(self):
        self.folder.copy_fixture('card_edits', ['Mug.csc'])
        self.undo_killed_at_each_step(dict(azione='nuova_versione', tipo='csc', nome='Mug', versione='2.0',
                                           frase='A bigger mug', righe=['m1']))

    def test_removal_killed_at_each_step_leaves_the_document(self):
        self.control = os.path.join(self.folder.scratch, 'kill')
        self.folder.write('Flow.csc', csc('Flow'))
        self.start(hook=hook(self.control, '--remove'))
        self.arm(None)
        self.assertTrue(self.outcome(azione='togli_csc', nome='Flow')['ok'])
        self.assertTrue(self.outcome(azione='annulla')['ok'])
        steps = self.traced()
        self.assertGreater(len(steps), 5)
        for step in steps:
            self.arm(step)
            c = self.act(azione='togli_csc', nome='Flow')
            self.assertFalse(c.outcome['ok'], step)
            # Not removed; or removed all the same, and then the undo puts it back.
            if not self.exists('Flow.csc'):
                self.assertEqual(c.outcome['annulla'], 'removed the connector Flow', step)
                self.assertEqual(self.outcome(azione='annulla')['annulla'], '', step)
            self.assertEqual(self.read('Flow.csc'), csc('Flow'), step)
        self.finish()


class ScanSweep(ActionTest):
    def test_the_scan_sweeps_what_gone_writers_left(self):
        """Only the leftovers of gone vorn writers of the folder's documents and companions: the
        user's files stay byte for byte, whatever their names."""
        sleeper = subprocess.Popen(['sleep', '600'])
        gone = subprocess.Popen(['true'])
        gone.wait()
        outside = os.path.join(self.folder.scratch, 'outside')
        with open(outside, 'w') as f:
            f.write('not in the folder')
        self.folder.write('Flow.csc', csc('Flow'))
        user = leftovers.user_files(gone.pid)
        kept = [f'.Flow.csc.tmp{sleeper.pid}-0', f'.Flow.csc.tmp{gone.pid}-1', f'.Notes.txt.tmp{gone.pid}-0']
        if os.geteuid() == 0:
            kept.append(f'.Flow.csc.tmp{gone.pid}-2')

        def plant():
            for name in leftovers.vorn_leftovers('Flow.csc', gone.pid) + [f'.Pump.csc.prima.tmp{gone.pid}-3', kept[0], kept[2]]:
                self.folder.write(name, csc('Flow'))
            leftovers.plant(self.folder.path, user)
            if not os.path.lexists(os.path.join(self.folder.path, kept[1])):
                os.symlink(outside, os.path.join(self.folder.path, kept[1]))
            if len(kept) > 3:
                self.folder.write(kept[3], csc('Flow'))
                os.chown(os.path.join(self.folder.path, kept[3]), 4242, 4242)

        def assert_swept():
            self.assertEqual(sorted(n for n in os.listdir(self.folder.path) if '.tmp' in n), sorted(kept + list(user)))
            self.assertEqual(leftovers.read(self.folder.path, user), user)

        try:
            plant()
            self.start()  # the scan at the start
            assert_swept()
            # The scan when the window is active again and a document changed meanwhile.
            self.h.refocus(lambda: (plant(), self.folder.write('Flow.csc', csc('Flow') + '\n')))
            self.assertIn(self.h.call().name, ('vornDisegna', 'vornControllato'))
            assert_swept()
            with open(outside) as f:
                self.assertEqual(f.read(), 'not in the folder')
            self.finish()
        finally:
            sleeper.kill()
            sleeper.wait()

    def tool_env(self, model):
        """The environment of a vorn run of this test, as the editor would give it."""
        return dict(os.environ, **model.env(), TMPDIR=self.folder.tmp, VORN_LANG='en',
                    HOME=os.path.join(self.folder.scratch, 'home'))

    def refine(self, sweeper, model):
        """vorn refine started as `sweeper` names it, on Flow.csc; its process."""
        args = ['refine', '--json', 'Flow.csc'] if sweeper == 'refine start' else ['refine', 'Flow.csc']
        return subprocess.Popen([REAL] + args, cwd=self.folder.path, env=self.tool_env(model),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def killed_run(self, sweeper, kind, model):
        """A run of the kind `sweeper` starts, killed while it held its scratch folder: the
        folder it left, with what the run had put there."""
        def made(prefix):
            names = [n for n in os.listdir(self.folder.tmp) if n.startswith(prefix)
                     and os.path.exists(os.path.join(self.folder.tmp, n, leftovers.MARK))]
            return os.path.join(self.folder.tmp, names[0]) if names else None

        if kind == 'editor':
            h = Headless(self.folder, env=model.env())
            h.send('@pronta')
            self.assertEqual(h.call().name, 'vornDisegna')
            left = made(f'vorn-editor-{h.proc.pid}-')
            h.proc.kill()
            h.close()
            return left
        call = model.calls() + 1
        model.set(f'sleep.{call}', '60')
        run = self.refine(sweeper, model)
        # Killed while the model program runs in its working folder.
        self.assertTrue(model.await_record(call, 'stdin'))
        os.remove(os.path.join(model.dir, f'sleep.{call}'))
        left = made(f'vorn{run.pid}_')
        # What the model program makes in its working folder.
        os.makedirs(os.path.join(left, 'notes', 'deep'))
        with open(os.path.join(left, 'notes', 'deep', 'answer.md'), 'w') as f:
            f.write('a killed run\'s work')
        run.kill()
        run.communicate()
        return left

    def test_the_scratch_sweeps_take_only_what_they_made(self):
        """Each program that sweeps the temporary folder removes what killed runs of its kind
        left there, and never a folder it did not make: the user's folders of look-alike names
        (exactly of vorn's forms too, at 0700) stay whole, modes and bytes."""
        gone = subprocess.Popen(['true'])
        gone.wait()
        user = leftovers.plant_scratch(self.folder.tmp, gone.pid)
        model = Modello(self.folder)
        model.set('answer', json.dumps({'formato': 'vorn-refine-5', 'domande': [], 'proposte': [],
                                        'nuove_csc': [], 'sostituzioni': [], 'interfaccia': []}))
        self.folder.write('Flow.csc', csc('Flow'))
        try:
            for sweeper, kind in leftovers.SWEEPERS:
                with self.subTest(sweeper=sweeper):
                    left = self.killed_run(sweeper, kind, model)
                    self.assertIsNotNone(left)
                    if sweeper == 'editor start':
                        self.start(env=model.env())
                        self.finish()
                    else:
                        run = self.refine(sweeper, model)
                        out, err = run.communicate(timeout=WAIT)
                        self.assertEqual(run.returncode, 0, err)
                    self.assertFalse(os.path.lexists(left), left)
                    self.assertEqual(leftovers.scratch_state(self.folder.tmp, leftovers.user_folders(gone.pid)), user)
        finally:
            for name in leftovers.user_folders(gone.pid):
                shutil.rmtree(os.path.join(self.folder.tmp, name), ignore_errors=True)


if __name__ == '__main__':
    unittest.main()
