"""The window's writes go where the document was when the tool's run started, or nowhere. The
open folder's Pump.csc is a link to a document in another folder, beside another document that
was saved once. While the window's edit waits for another program's lock on the document, the
link is pointed at the other document; while its undo of the entity's removal waits for the
lock of the undo file, the link is pointed into a third folder. The other document, its undo
file and the third folder stay as they were, and the outcome says that Pump.csc changed."""
import os
import subprocess
import sys
import time
import unittest

from ospite import WAIT, ActionTest, entity_document, message

HOLDER = ('import fcntl, os, sys, time\n'
          'fd = os.open(sys.argv[1], os.O_RDONLY)\n'
          'fcntl.flock(fd, fcntl.LOCK_EX)\n'
          'print("held", flush=True)\n'
          'time.sleep(600)\n')
CHANGED = 'vorn save: Pump.csc changed during the command: nothing written'


class TheWindowWritesWhereTheDocumentWas(ActionTest):
    def setUp(self):
        super().setUp()
        self.real = os.path.join(self.folder.scratch, 'real')
        self.third = os.path.join(self.folder.scratch, 'third')
        os.mkdir(self.real)
        os.mkdir(self.third)
        with open(os.path.join(self.real, 'Pump.csc'), 'w') as f:
            f.write(entity_document('Pump', 'Moves water'))
        # Other.csc, saved once: its undo file holds the only copy of its first text.
        other = os.path.join(self.real, 'Other.csc')
        with open(other, 'w') as f:
            f.write(entity_document('Other', 'Its first text'))
        with open(other + '.prima', 'w') as f:
            f.write('sha256:' + '0' * 64 + '\n' + entity_document('Other', 'Before that'))
        os.symlink(os.path.join('..', 'real', 'Pump.csc'), os.path.join(self.folder.path, 'Pump.csc'))

    def state(self):
        out = {}
        for folder in (self.real, self.third):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), 'rb') as f:
                    out[os.path.join(os.path.basename(folder), name)] = f.read()
        return out

    def hold(self, path):
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, path], stdout=subprocess.PIPE)
        release = lambda: (holder.poll() is None and holder.kill(), holder.wait(), holder.stdout.close())  # noqa: E731
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline(), b'held\n')
        return release

    def tool_waiting_on(self, path):
        """Whether a vorn that the window runs has `path` open and sleeps between its tries of
        the file's lock (on x86-64, system call 230 is clock_nanosleep)."""
        for pid in os.listdir('/proc'):
            try:
                with open(f'/proc/{pid}/stat') as f:
                    ppid = int(f.read().rsplit(')', 1)[1].split()[1])
                if ppid != self.h.proc.pid:
                    continue
                opened = any(os.readlink(f'/proc/{pid}/fd/{fd}') == path for fd in os.listdir(f'/proc/{pid}/fd'))
                with open(f'/proc/{pid}/syscall') as f:
                    if opened and f.read().split()[0] == '230':
                        return True
            except (OSError, ValueError, IndexError):
                continue
        return False

    def during(self, held, change, **action):
        """Sends the action; once its tool run waits for the lock of `held`, which another
        program holds, makes the change and lets the lock go. The outcome."""
        release = self.hold(held)
        self.h.send(message(**action))
        deadline = time.monotonic() + WAIT
        while not self.tool_waiting_on(held):
            self.assertLess(time.monotonic(), deadline, 'the window never waited for ' + held)
            time.sleep(0.01)
        change()
        release()
        c = self.h.call()
        self.assertEqual(c.name, 'vornDisegna', c)
        return c.outcome

    def point(self, target):
        link = os.path.join(self.folder.path, 'Pump.csc')
        os.symlink(target, link + '.new')
        os.rename(link + '.new', link)

    def test_an_edit_while_the_document_is_locked(self):
        self.start()
        before = self.state()
        outcome = self.during(os.path.join(self.real, 'Pump.csc'),
                              lambda: self.point(os.path.join('..', 'real', 'Other.csc')),
                              azione='scheda_scopo', tipo='entita', nome='Pump', frase='Moves water at night')
        self.assertFalse(outcome['ok'], outcome)
        self.assertIn(CHANGED, outcome['testo'])
        self.assertEqual(self.state(), before)
        self.finish()

    def test_the_undo_of_a_removal_while_its_undo_file_is_locked(self):
        self.start()
        outcome = self.outcome(azione='togli_entita', entita='Pump')
        self.assertTrue(outcome['ok'], outcome)
        self.assertFalse(os.path.exists(os.path.join(self.real, 'Pump.csc')))
        before = self.state()
        outcome = self.during(os.path.join(self.real, 'Pump.csc.prima'),
                              lambda: self.point(os.path.join('..', 'third', 'Pump.csc')), azione='annulla')
        self.assertFalse(outcome['ok'], outcome)
        self.assertIn(CHANGED, outcome['testo'])
        self.assertEqual(self.state(), before)
        self.assertEqual(os.listdir(self.third), [])
        self.finish()


if __name__ == '__main__':
    unittest.main()
