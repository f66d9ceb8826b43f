"""A value to expect that is no fingerprint at all, given to every write of the tool that takes one
(the guarded writes of its table of commands, tool/main.cpp, but `new`, which takes none): each
refuses with exit code 1 and nothing written, saying that the value is no fingerprint and what
one looks like, never that another program changed the file (which sends a person to reload,
and round in a circle). `nuovo` stays the word for a document that is not there.

The tool comes from the environment: VORN, the built vorn."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
from round_fixture import NEW, OLD, PENDING, fingerprint  # noqa: E402
from tool_source import guarded_writes, message  # noqa: E402

VORN = os.environ.get('VORN', '')

FILE = 'Pump.csc'
DIGITS = hashlib.sha256(OLD.encode()).hexdigest()

# What people give in place of a fingerprint.
VALUES = {
    'the bare digits of sha256sum': DIGITS,
    'a word': 'abc',
    'an empty value': '',
    'upper-case digits': 'sha256:' + DIGITS.upper(),
    'a digit short': 'sha256:' + DIGITS[:-1],
    'a digit too many': 'sha256:' + DIGITS + '0',
    'another digest': 'sha512:' + DIGITS,
    'nuovo misspelt': 'nuovo2',
}
# The writes that take a fingerprint: the document each starts from (None: none), the runs that
# make the state it works on, its arguments before the value and after it, its input, and the
# refusal (its message key, and whether the command's name is its first argument).
WRITES = {
    'save': (OLD, [], ['save', FILE, '--expect'], [], NEW, 'saveNotFingerprint'),
    'save of a new file': (None, [], ['save', FILE, '--expect'], [], NEW, 'saveNotFingerprint'),
    'undo': (OLD, [(['save', FILE, '--expect', fingerprint(OLD)], NEW)], ['save', FILE, '--undo', '--expect'], [],
             '', 'undoNotFingerprint'),
    'undo of a removal': (OLD, [(['save', FILE, '--remove', '--expect', fingerprint(OLD)], '')],
                          ['save', FILE, '--undo', '--expect'], [], '', 'undoNotFingerprint'),
    'remove': (OLD, [], ['save', FILE, '--remove', '--expect'], [], '', 'removeNotFingerprint'),
    'ratify': (PENDING, [], ['ratify', FILE, '--expect'], ['G1', 'D-1'], '', 'ratifyNotFingerprint'),
}
# The writes of the table that take no fingerprint.
WITHOUT = ('new',)


def folder_state(path):
    out = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), 'rb') as f:
            out[name] = f.read()
    return out


class AValueThatIsNoFingerprint(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-fingerprint-')
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.env = {'PATH': '/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en', 'HOME': self.scratch}

    def vorn(self, folder, args, given=''):
        return subprocess.run([VORN] + args, cwd=folder, env=self.env, input=given.encode(), capture_output=True,
                              timeout=60)

    def test_the_table_holds_every_write_that_takes_one(self):
        self.assertEqual(sorted(list(WRITES) + list(WITHOUT)), sorted(w for ws in guarded_writes().values() for w in ws))

    def test_every_write_says_the_value_is_no_fingerprint(self):
        for (write, (doc, steps, before, after, given, key)), (value_name, value) in (
                (w, v) for w in WRITES.items() for v in VALUES.items()):
            with self.subTest(write, value=value_name):
                folder = tempfile.mkdtemp(dir=self.scratch)
                if doc is not None:
                    with open(os.path.join(folder, FILE), 'w') as f:
                        f.write(doc)
                for args, text in steps:
                    self.assertEqual(self.vorn(folder, args, text).returncode, 0, args)
                was = folder_state(folder)
                run = self.vorn(folder, before + [value] + after, given)
                said = (message(key, 'vorn ratify', value) if write == 'ratify'
                        else 'vorn save: ' + message(key, value))
                self.assertEqual((run.returncode, run.stdout.decode(), run.stderr.decode()), (1, '', said + '\n'))
                self.assertEqual(folder_state(folder), was)

    def test_nuovo_stays_the_word_for_a_document_that_is_not_there(self):
        folder = tempfile.mkdtemp(dir=self.scratch)
        self.assertEqual(self.vorn(folder, ['save', FILE, '--expect', 'nuovo'], OLD).returncode, 0)
        self.assertEqual(self.vorn(folder, ['save', FILE, '--remove', '--expect', fingerprint(OLD)]).returncode, 0)
        self.assertEqual(self.vorn(folder, ['save', FILE, '--undo', '--expect', 'nuovo']).returncode, 0)
        with open(os.path.join(folder, FILE)) as f:
            self.assertEqual(f.read(), OLD)


if __name__ == '__main__':
    unittest.main()
