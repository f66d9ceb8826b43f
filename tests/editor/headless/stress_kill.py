"""The editor killed with SIGKILL at random moments of a Complete round, again and again: each
time, nothing it started runs on (neither its tool nor the tool's model call, nor what the model
program started, in its process group or out of it), no stream file is left with a name (the
folder's mark stays, or its draft, so that the next editor knows the folder as a leftover of its
own) and no mark is found cut short; what the killed processes left in the temporary folder goes
with the next editor and the next model call, so that at the end the folder holds nothing but
the one leftover no sweep may take: empty folders of the exact forms, without a mark, of runs
killed between their folder's mkdir and its mark.

Label `stress`: run with `ctest -L stress`. ROUNDS and SEED in the environment change the
number of rounds (50) and the random sequence."""
import json
import os
import random
import sys
import time
import unittest
import uuid

from ospite import Headless, HeadlessTest, Modello, message, running
from test_completa import P1, PUMP, Q1, answer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'kills'))
from leftovers import MARK, mark_draft, mark_text, unavoidable  # noqa: E402

ROUNDS = int(os.environ.get('ROUNDS', '50'))
SEED = int(os.environ.get('SEED', str(int(time.time()))))

START = message(azione='completa_avvia', tipo='csc', nome='Pump')
ANSWERS = message(azione='completa_risposte', tipo='csc', nome='Pump', risposte=[{'n': 1, 'scelta': 1}])


def marked(mark):
    """The processes that run with `mark` in their environment (a zombie does not run)."""
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open(f'/proc/{name}/environ', 'rb') as f:
                if mark in f.read().split(b'\0') and running(int(name)):
                    found.append(int(name))
        except OSError:
            pass
    return found


class KilledAtRandom(HeadlessTest):
    def test_nothing_outlives_a_killed_editor(self):
        rng = random.Random(SEED)
        self.folder.write('Pump.csc', PUMP)
        model = Modello(self.folder)
        model.set('answer', answer(domande=[Q1], proposte=[P1]))
        # Two processes of the model program's own, one of which leaves its group, that would
        # run on for ten minutes.
        model.set('grandchild', 'both')
        token = uuid.uuid4().hex
        mark = f'VORN_STRESS_MARK={token}'.encode()
        env = dict(model.env(), VORN_STRESS_MARK=token)
        giro = os.path.join(self.folder.path, 'Pump.csc.giro')
        for n in range(ROUNDS):
            with self.subTest(round=n, seed=SEED):
                # The model answers at once, soon or never in time, so that the kill lands before
                # the tool, during its check, during the call, while it writes, or after.
                model.set('sleep', str(rng.choice([0, 0.05, 0.2, 60])))
                if os.path.exists(giro) and rng.random() < 0.7:
                    os.remove(giro)
                h = Headless(self.folder, env=env)
                h.send('@pronta', START)
                if rng.random() < 0.3:
                    h.send(ANSWERS)
                time.sleep(rng.uniform(0, 0.8))
                h.proc.kill()
                h.proc.wait()
                h.close()
                # Far less than the model's 60 s, far more than the few milliseconds it takes.
                end = time.monotonic() + 5
                while marked(mark) and time.monotonic() < end:
                    time.sleep(0.02)
                self.assertEqual(marked(mark), [], 'processes outlived the killed editor')
                named = [os.path.join(d, f) for d in os.listdir(self.folder.tmp) if d.startswith('vorn-editor-')
                         for f in os.listdir(os.path.join(self.folder.tmp, d))
                         if f not in (MARK, mark_draft(os.path.join(self.folder.tmp, d)))]
                self.assertEqual(named, [], 'a stream file kept its name')
                for d in os.listdir(self.folder.tmp):
                    written = os.path.join(self.folder.tmp, d, MARK)
                    if os.path.exists(written):
                        with open(written, 'rb') as f:
                            self.assertEqual(f.read(), mark_text(os.path.join(self.folder.tmp, d)), d)

        # One more editor and one more model call take away what the killed ones left.
        if os.path.exists(giro):
            os.remove(giro)
        model.set('sleep', '0')
        h = Headless(self.folder, env=env)
        h.send('@pronta')
        self.assertEqual(h.call().name, 'vornDisegna')
        h.send(START)
        c = h.call()
        self.assertEqual(c.name, 'vornCompleta', c)
        self.assertEqual(json.loads(c.args[0])['codice'], 0, c)
        self.assertEqual(h.close(), 0, h.stderr())
        self.assertEqual(marked(mark), [])
        for name in os.listdir(self.folder.tmp):
            path = os.path.join(self.folder.tmp, name)
            self.assertTrue(unavoidable(self.folder.tmp, name),
                            (name, os.listdir(path) if os.path.isdir(path) else 'not a folder'))
            os.rmdir(path)  # no sweep may take it: it stays for good
        # tearDown: the temporary folder is empty.


if __name__ == '__main__':
    unittest.main()
