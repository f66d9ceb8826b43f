"""Every JSON answer of the tool is JSON, whatever the name of the document it is about: each
command of the tool's table (tool/main.cpp) in each of its modes that answers in JSON, and
refine's start and each of its steps (tool/refine/editor.h), run on a document whose name holds
a byte that is not UTF-8. Each answer reads as UTF-8 JSON and names the document with U+FFFD in
place of the byte, and so does the round file that refine keeps; `check --json` refuses the
name instead, naming it so (the editor takes that refusal as the file's reason).

The tool comes from the environment: VORN, the built vorn; STANDIN, the folder of the stand-in
`claude`."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
from round_fixture import MODEL_ANSWER, ROUND_DOC, fingerprint  # noqa: E402

VORN = os.environ.get('VORN', '')
STANDIN = os.environ.get('STANDIN', '')
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
NAME = b'Caf\xe9.csc'
SHOWN = 'Caf\ufffd.csc'
OLD = ROUND_DOC
NEW = OLD.replace('Moves water', 'Moves water at night')
REFUSED = f'vorn check: the name {SHOWN} is not valid UTF-8: the JSON report cannot carry it\n'


def source_lists():
    """The tool's commands with their guarded writes (kCommands), and refine's steps (kRefineSteps)."""
    with open(os.path.join(SOURCE, 'tool', 'main.cpp')) as f:
        table = re.search(r'kCommands\[\] = \{(.*?)\n\};', f.read(), re.S).group(1)
    commands = {name: re.findall(r'"([^"]+)"', writes)
                for name, writes in re.findall(r'\{"(\w+)", run\w+, \{(.*?)\}\}', table)}
    with open(os.path.join(SOURCE, 'tool', 'refine', 'editor.h')) as f:
        steps = re.findall(r'"(--\w+)"', re.search(r'kRefineSteps = \{(.*?)\};', f.read(), re.S).group(1))
    return commands, steps


# In an order in which each finds what the one before left: (command, mode, the arguments
# after the command (a function of the folder where they depend on what is there), standard
# input, what it answers: 'json', None (nothing: no work was left) or 'refused'). A mode is a
# guarded write of the command's, a refine step, or 'start'; `new` and `ratify` answer in text
# only (and `new` takes no name that is not UTF-8).
ROWS = [
    ('save', 'save of a new file', [NAME, '--expect', 'nuovo'], OLD, 'json'),
    ('check', '--json', ['--json', NAME], '', 'refused'),
    ('save', 'save', [NAME, '--expect', fingerprint(OLD)], NEW, 'json'),
    ('save', 'undo', [NAME, '--undo', '--expect', fingerprint(NEW)], '', 'json'),
    ('save', 'remove', [NAME, '--remove', '--expect', fingerprint(OLD)], '', 'json'),
    ('save', 'undo of a removal', [NAME, '--undo', '--expect', 'nuovo'], '', 'json'),
    ('refine', 'start', ['--json', NAME], '', 'json'),
    ('refine', '--show', ['--json', '--show', NAME], '', 'json'),
    ('refine', '--answers', ['--json', '--answers', NAME], '{"risposte": [{"n": 1, "scelta": 2}]}', 'json'),
    ('refine', '--accept', ['--json', '--accept', NAME], '{"accettate": ["p1", "s1"]}', 'json'),
    ('refine', '--finish', ['--json', '--finish', NAME], '', None),
    ('refine', 'start', ['--json', NAME], '', 'json'),
    ('refine', '--cancel', ['--json', '--cancel', NAME], '', 'json'),
]
NO_JSON = {'new', 'ratify'}


class JsonAnswers(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='vorn-json-')
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.folder = os.path.join(self.scratch, 'docs')
        model = os.path.join(self.scratch, 'claude')
        for d in (self.folder, model, os.path.join(self.scratch, 'home')):
            os.makedirs(d)
        with open(os.path.join(model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        self.env = dict(os.environ, PATH=STANDIN + os.pathsep + os.environ.get('PATH', '/usr/bin:/bin'),
                        CLAUDE_STANDIN_DIR=model, VORN_LANG='en', TMPDIR=self.scratch,
                        HOME=os.path.join(self.scratch, 'home'))

    def test_the_table_covers_every_mode_of_the_tool(self):
        commands, steps = source_lists()
        self.assertEqual(set(commands), {row[0] for row in ROWS} | NO_JSON)
        self.assertEqual({row[1] for row in ROWS if row[0] == 'save'}, set(commands['save']))
        self.assertEqual({row[1] for row in ROWS if row[0] == 'refine'}, set(steps) | {'start'})

    def test_every_answer_about_a_name_that_is_not_utf8_is_json(self):
        giro = os.path.join(self.folder.encode(), NAME + b'.giro')
        for command, mode, args, given, answers in ROWS:
            with self.subTest(command=command, mode=mode):
                run = subprocess.run([VORN, command] + args, cwd=self.folder, env=self.env,
                                     input=given.encode(), capture_output=True, timeout=60)
                if answers == 'refused':
                    self.assertEqual((run.returncode, run.stdout, run.stderr.decode()), (2, b'', REFUSED))
                    continue
                self.assertEqual(run.returncode, 0, run.stderr.decode(errors='replace'))
                if answers is None:
                    self.assertEqual(run.stdout, b'')
                    continue
                answer = json.loads(run.stdout.decode('utf-8'))
                self.assertEqual(answer['file'], SHOWN)
                # The round file is a JSON text too: the next step reads it back.
                if os.path.exists(giro):
                    with open(giro, 'rb') as f:
                        self.assertEqual(json.loads(f.read().decode('utf-8'))['file'], SHOWN)


if __name__ == '__main__':
    unittest.main()
