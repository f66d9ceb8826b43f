"""Two writers on one folder: two windows sending the same action at once, held at the moment
of the write so that both work on the same text; the loser writes nothing, offers no undo, and
never puts back a text over the winner's."""
import os
import time
import unittest

from documenti import entity
from ospite import WAIT, Headless, HeadlessTest, message


def holding(control):
    """Wrapper code: the next run of `save` or `ratify` after `control`.arm appears says it has
    come (`control`.here) and waits for `control`.go before the real vorn runs."""
    arm, here, go = control + '.arm', control + '.here', control + '.go'
    return f'''
if args[2] in ('save', 'ratify') and os.path.exists({arm!r}):
    import time
    os.remove({arm!r})
    open({here!r}, 'w').close()
    end = time.monotonic() + {WAIT}
    while not os.path.exists({go!r}) and time.monotonic() < end:
        time.sleep(0.01)
'''


def touch(path):
    open(path, 'w').close()


def await_file(path):
    end = time.monotonic() + WAIT
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise AssertionError(f'{path} did not appear')
        time.sleep(0.01)


class Window:
    """One headless window on the test's folder, with its own holding wrapper."""

    def __init__(self, test, tag):
        self.test = test
        self.control = os.path.join(test.folder.scratch, tag)
        self.h = Headless(test.folder, hook=holding(self.control), tag=tag)
        self.h.send('@pronta')
        self.h.call()

    def act(self, **fields):
        self.h.send(message(**fields))
        return self.draw()

    def draw(self):
        c = self.h.call()
        self.test.assertEqual(c.name, 'vornDisegna', c)
        return c.outcome

    def hold(self, **fields):
        """Sends the action and returns once its tool run waits at the write."""
        touch(self.control + '.arm')
        self.h.send(message(**fields))
        await_file(self.control + '.here')

    def release(self):
        """Lets the held run go on: the outcome of its action."""
        touch(self.control + '.go')
        outcome = self.draw()
        for end in ('.here', '.go'):
            os.remove(self.control + end)
        return outcome

    def finish(self):
        self.test.assertEqual(self.h.close(), 0, self.h.stderr())
        self.test.assertEqual(self.h.stderr(), '')


class TwoWindows(HeadlessTest):
    def snapshot(self):
        out = {}
        for name in sorted(os.listdir(self.folder.path)):
            with open(os.path.join(self.folder.path, name), 'rb') as f:
                out[name] = f.read()
        return out

    def documents(self):
        return {k: v for k, v in self.snapshot().items() if k.endswith('.csc')}

    def race(self, n, **action):
        """Two new windows (the race's `n`) send `action` on the same text; the first wins.
        The windows and their outcomes."""
        a, b = Window(self, f'a{n}'), Window(self, f'b{n}')
        a.hold(**action)
        b.hold(**action)
        return a, b, a.release(), b.release()

    def test_the_loser_of_a_race_leaves_the_winners_edit(self):
        rows = [
            (dict(azione='togli_entita', entita='Tank'), 'removed the entity Tank',
             'Files written: Plant.csc; removed the file Tank.csc'),
            (dict(azione='togli_parte', entita='Plant', parte='tank'), 'removed the part tank from Plant',
             'Files written: Plant.csc'),
        ]
        for n, (action, label, written) in enumerate(rows):
            with self.subTest(action['azione']):
                self.folder.write('Tank.csc', entity('Tank'))
                self.folder.write('Plant.csc', entity('Plant', parts=[('tank', 'Tank')]))
                original = self.documents()
                a, b, won, lost = self.race(n, **action)
                self.assertEqual((won['ok'], won['annulla']), (True, label))
                self.assertTrue(won['testo'].startswith(written), won)
                self.assertEqual(lost, {'ok': False, 'annulla': '', 'testo':
                                        'vorn save: Plant.csc was modified by another program after you read it: '
                                        'I am writing nothing; reload'})
                after = self.snapshot()
                self.assertNotIn('tank : Tank', after['Plant.csc'].decode())
                self.assertEqual('Tank.csc' in after, action['azione'] == 'togli_parte')
                # The loser has nothing to undo, and its undo touches nothing.
                self.assertEqual(b.act(azione='annulla'),
                                 {'ok': False, 'testo': 'there is nothing to undo', 'annulla': ''})
                self.assertEqual(self.snapshot(), after)
                # The winner's undo still takes its own edit back.
                self.assertTrue(a.act(azione='annulla')['ok'])
                self.assertEqual(self.documents(), original)
                a.finish()
                b.finish()
                for name in os.listdir(self.folder.path):
                    os.remove(os.path.join(self.folder.path, name))


if __name__ == '__main__':
    unittest.main()
