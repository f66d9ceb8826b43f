"""A refusal changes nothing. While a command waits for another program's lock on a file that
goes with the document (its undo record, its round file, its dialogue), the document is renamed
away, the link the command names it by is pointed at another document, or the file waited for
is replaced by a second name of another file. The command refuses, and every file of the
document's folder keeps its bytes, inode, owner, group, mode and access list: nothing is written,
and nothing is put back as a copy. One table: every write of the tool, refine step and the
console round (the companion table's rows) x each companion it waits for x each change x who
runs it: root, the document's owner and a member of her team folder (2775), the companions
being the owner's.

And the model's wait: refine's start and --answers whose document is renamed away while the
model answers refuse, and write no round file.

But a dialogue that appears, vanishes or changes while an accept or the console's round waits
is no refusal: the document is written, then the answers are handed back and the run ends
saying the dialogue changed, exit code 1. Access taken during any of their waits (the document
or the dialogue made unreadable or read-only) is no change: said so, the round kept.

Needs root, to run as other ids. The tool comes from the environment: VORN, the built vorn;
STANDIN, the folder of the stand-in `claude`."""
import itertools
import os
import re
import subprocess
import unittest

from test_companion_links import (FILE, KILLED_ACCEPT, NEW, OLD, ROWS, STEP, entry, source_lists)
from test_document_place import OTHER, OTHER_FIRST, OTHER_NOW, PlaceRuns, args_for

import kills  # noqa: E402  (test_companion_links puts its folder on the path)
from round_fixture import fingerprint  # noqa: E402
from tool_source import message  # noqa: E402

OWNER, MEMBER, TEAM = 63311, 63312, 63320
RUNNERS = {
    'root': {},
    'the owner': {'user': OWNER, 'group': OWNER, 'extra_groups': [OWNER, TEAM]},
    'a member': {'user': MEMBER, 'group': TEAM, 'extra_groups': [TEAM]},
}
# The files each run waits for when another program holds their lock, before it writes them:
# the companions, and the document itself (the empty ending). A document made new waits for the
# undo file a removed one left.
WAITS = {
    'new': ('.prima',),
    'save': ('', '.prima'),
    'save of a new file': ('.prima',),
    'undo': ('', '.prima'),
    'remove': ('', '.prima'),
    'undo of a removal': ('.prima',),
    'ratify': ('',),
    'refine start': (),
    'refine --show': ('.giro',),
    'refine --answers': ('.giro',),
    'refine --accept': ('.giro', '', '.dialogo'),
    'refine --cancel': ('.giro',),
    'refine --finish': ('.dialogo',),
    'refine at the console': ('', '.dialogo'),
}
CHANGES = ('the document renamed away', 'the link re-pointed', 'a second name in its place',
           'the folder made again')
# Runs with no document to rename away or reach through a link: it is made, or put back.
NO_DOCUMENT = ('new', 'save of a new file', 'undo of a removal')
# Runs that may end well after the change, having written nothing after it: the note a new
# document leaves in the undo file of one that went is only knowledge; --show writes nothing;
# --finish, the window's scan, leaves what it cannot finish for a step that can say so.
MAY_END_WELL = ('new', 'save of a new file', 'refine --show', 'refine --finish')
# Runs that hold their round file and dialogue before the document's wait, the last, and write
# their record only after it: a change made during the document's wait is one of the document,
# which closes an accept's round with its work handed back, as a document changed since the round
# read it does, and has the console list its work as not saved. Another file put at the
# dialogue's name is a dialogue that changed: the document is written first, then the answers are
# handed back. Any other change during an earlier wait writes nothing, and leaves the round as it
# was.
CLOSE_THE_ROUND = ('refine --accept', 'refine at the console')
# A file of the owner's that another name of is put in the companion's place.
ELSEWHERE = b'notes kept elsewhere\n'


def with_lists(state, folder):
    """`state` (a folder's files by name) with each regular file's extended attributes."""
    for name, e in state.items():
        path = os.path.join(folder, name)
        if e and 'bytes' in e:
            e['attributes'] = {a: os.getxattr(path, a, follow_symlinks=False)
                               for a in sorted(os.listxattr(path, follow_symlinks=False))}
    return state


def snapshot(folder, running=False):
    """The files of `folder`, all but (`running`) the temporary files of a write under way."""
    return with_lists({name: entry(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
                       if not (running and name.startswith('.') and '.tmp' in name)}, folder)


def differ(now, was):
    """The names whose files differ, with what differs."""
    out = {}
    for name in sorted(set(now) | set(was)):
        a, b = now.get(name), was.get(name)
        if a != b:
            out[name] = 'gone' if a is None else 'new' if b is None else {k: (a.get(k), b.get(k)) for k in set(a) | set(b) if a.get(k) != b.get(k) and k != 'bytes'} or 'bytes'
    return out


@unittest.skipUnless(os.geteuid() == 0 and kills.STRACE, 'needs root and strace')
class ARefusalChangesNothing(PlaceRuns, unittest.TestCase):
    def test_the_table_covers_every_run(self):
        self.assertEqual(sorted(WAITS), sorted(ROWS))
        endings, commands, steps = source_lists()
        self.assertTrue(all(e in endings for waits in WAITS.values() for e in waits if e))
        self.assertTrue(all(f'refine {s}' in WAITS for s in steps))

    def team_folder(self, name):
        """A team folder of the owner's: she may make names there without her groups being known."""
        path = self.fresh(name)
        os.chown(path, OWNER, TEAM)
        os.chmod(path, 0o2775)
        return path

    def owners(self, folder, name, text):
        path = os.path.join(folder, name)
        self.write(path, text)
        os.chown(path, OWNER, TEAM)
        os.chmod(path, 0o664)

    def made(self, row, real, dialogue=True):
        """The state the row's run starts from, made by the owner in `real` (`dialogue`: with
        her dialogue where the run waits for it)."""
        doc, steps, _ = ROWS[row]
        owner = RUNNERS['the owner']
        self.owners(real, FILE, OLD if doc is None else doc)
        if doc is None:
            # A document saved once, then deleted by another program: its undo file stays.
            self.run_tool(real, ['save', FILE, '--expect', fingerprint(OLD)], NEW, **owner)
        elif '.prima' in WAITS[row] and not steps:
            # Saved away and back: the undo file is there.
            self.run_tool(real, ['save', FILE, '--expect', fingerprint(doc)], doc + '\n', **owner)
            self.run_tool(real, ['save', FILE, '--expect', fingerprint(doc + '\n')], doc, **owner)
        if '.dialogo' in WAITS[row] and dialogue:
            self.owners(real, FILE + '.dialogo', '')
        for step in steps:
            if step == KILLED_ACCEPT:
                self.kill_accept(real)
            else:
                self.run_tool(real, *step, **owner)
        if doc is None:
            os.remove(os.path.join(real, FILE))
        self.owners(real, OTHER, OTHER_FIRST)
        self.run_tool(real, ['save', OTHER, '--expect', fingerprint(OTHER_FIRST)], OTHER_NOW, **owner)

    def kill_accept(self, folder):
        """The accept in `folder` killed as it enters the move of the dialogue, the document
        written: the record it leaves is finished by the next step."""
        log = os.path.join(self.scratch, f'log{self.n}')
        calls = ('rename', 'renameat', 'renameat2')
        probe = self.team_folder('probe')
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), 'rb') as f:
                self.write(os.path.join(probe, name), f.read().decode())
        self.run_tool(probe, *STEP['--accept'], before=kills.tracing(log, calls))
        with open(log) as f:
            step = next(s for s in kills.parse(f.read(), calls)
                        if re.search(r'[/"]' + re.escape(FILE) + r'\.dialogo"[,)]', s.line))
        killed = self.run_tool(folder, *STEP['--accept'], check=False, before=kills.killing(step),
                               **RUNNERS['the owner'])
        self.assertEqual(killed.returncode, -9, killed.stderr)

    def run_tool(self, cwd, args, given='', check=True, before=(), **ids):
        run = subprocess.run(list(before) + [os.path.join(self.bin, 'vorn')] + args, cwd=cwd, env=self.env,
                             input=given.encode(), capture_output=True, timeout=60, **ids)
        if check:
            self.assertEqual(run.returncode, 0, (args, run.stderr))
        return run

    def test_a_change_during_a_companions_wait_changes_nothing(self):
        for row, waits in WAITS.items():
            _, _, (args, given) = ROWS[row]
            for ending in waits:
                for change in CHANGES:
                    if row in NO_DOCUMENT and change in ('the document renamed away', 'the link re-pointed'):
                        continue
                    for runner, ids in RUNNERS.items():
                        with self.subTest(row=row, waits_for=ending, change=change, runner=runner):
                            self.one_refusal(row, args, given, ending, change, ids)

    def one_refusal(self, row, args, given, ending, change, ids):
        top = self.fresh('case')
        real = os.path.join(top, 'real')
        os.rename(self.team_folder('real'), real)
        self.made(row, real)
        cwd, named = real, FILE
        if change == 'the link re-pointed':
            cwd = self.team_folder('docs')
            os.symlink(os.path.join(real, FILE), os.path.join(cwd, FILE))

        def change_it():
            if change == 'the document renamed away':
                os.rename(os.path.join(real, FILE), os.path.join(real, 'Pump2.csc'))
            elif change == 'the link re-pointed':
                link = os.path.join(cwd, '.new')
                os.symlink(os.path.join(real, OTHER), link)
                os.rename(link, os.path.join(cwd, FILE))
            elif change == 'the folder made again':
                # Emptied (the command's temporary file deleted with the rest), removed and made
                # again, its files moved back: the same files in another folder of that name.
                aside = os.path.join(top, 'aside')
                os.rename(real, aside)
                os.mkdir(real)
                st = os.stat(aside)
                os.chown(real, st.st_uid, st.st_gid)
                os.chmod(real, st.st_mode & 0o7777)
                for name in os.listdir(aside):
                    if name.startswith('.') and '.tmp' in name:
                        os.remove(os.path.join(aside, name))
                    else:
                        os.rename(os.path.join(aside, name), os.path.join(real, name))
                os.rmdir(aside)
            else:
                elsewhere = os.path.join(top, 'elsewhere')
                self.write(elsewhere, ELSEWHERE.decode())
                os.chown(elsewhere, OWNER, OWNER)
                os.chmod(elsewhere, 0o600)
                os.link(elsewhere, os.path.join(real, '.second'))
                os.rename(os.path.join(real, '.second'), os.path.join(real, FILE + ending))
            changed.update(snapshot(real, running=True))

        changed = {}
        held = os.path.join(real, FILE + ending)
        run = self.locked_run(ids, row, cwd, args_for(args, named), given, held, change_it)
        now = snapshot(real)
        if run.returncode == 0:
            self.assertIn(row, MAY_END_WELL, run.stdout)
            if row in NO_DOCUMENT:
                # Made as asked, beside the file put at the undo file's name, untouched.
                self.assertEqual(now.pop(FILE)['owner'][1], TEAM)
            self.assertEqual(differ(now, changed), {}, run.stdout)
            return
        if row in CLOSE_THE_ROUND and ending == '.dialogo' and change == 'a second name in its place':
            # Another file at the dialogue's name is a dialogue that changed: the document is
            # written, then the dialogue's write is refused and the answers are handed back; the
            # round closes, and the other file stays as it was.
            written = differ(now, changed)
            self.assertIn(FILE, written, run.stderr)
            written.pop(FILE)
            self.assertEqual(written, {FILE + '.giro': 'gone'} if row == 'refine --accept' else {}, run.stderr)
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertIn(b'dialogo_non_scritto' if row == 'refine --accept' else b'answers not saved', run.stdout)
            return
        if row in CLOSE_THE_ROUND and ending == '':
            # A round closed in a folder that is gone: the one made again keeps its files. The
            # console's round had no file yet.
            closed = row == 'refine --accept' and change != 'the folder made again'
            self.assertEqual(differ(now, changed), {FILE + '.giro': 'gone'} if closed else {}, run.stderr)
            handed = b'not saved' if row == 'refine at the console' else b'file_cambiato'
            self.assertIn(handed, run.stdout + run.stderr)
        else:
            self.assertEqual(differ(now, changed), {}, run.stderr)
        if change != 'a second name in its place':
            self.assertIn(f'{named} changed during the command', run.stderr.decode())
            self.assertNotIn('Operation not permitted', run.stderr.decode())

    def test_a_refusal_after_a_record_puts_back_the_very_file(self):
        """The record a write makes before it changes the document (the undo file, the round
        file of an accept) is written after the record's wait; during that wait the owner makes
        the document one the runner may not write (read-only to everyone, or hers alone), so
        the write refuses after its record, or before it: the record's file that was there is
        back, the very file, nothing else changed and no temporary file is left, on a file
        system that swaps two names and on one that cannot (every such move refused, as NFS
        refuses it); and the owner's undo of her last save still works."""
        rows = {'save': '.prima', 'undo': '.prima', 'remove': '.prima', 'refine --accept': ''}
        # Who is refused by each mode: nobody writes a file read-only to all, root included.
        modes = {0o444: RUNNERS, 0o600: {'a member': RUNNERS['a member']}}
        exchange = {'swapped': (), 'no exchange': (
            kills.STRACE, '-f', '-qq', '-o', os.devnull, '-e', 'trace=renameat2',
            '-e', 'inject=renameat2:error=EINVAL', '--')}
        for (row, ending), (mode, runners), (fs, before) in itertools.product(
                rows.items(), modes.items(), exchange.items()):
            for runner, ids in runners.items():
                with self.subTest(row=row, mode=oct(mode), fs=fs, runner=runner):
                    real = self.team_folder('record')
                    self.made(row, real)
                    _, _, (args, given) = ROWS[row]

                    def narrowed():
                        os.chmod(os.path.join(real, FILE), mode)

                    was = snapshot(real)
                    was[FILE]['mode'] = oct(mode)
                    held = os.path.join(real, FILE + ending)
                    run = self.locked_run(ids, row, real, args, given, held, narrowed, before)
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn('read-only', run.stderr.decode())
                    self.assertNotIn('could not', run.stderr.decode())
                    self.assertEqual(differ(snapshot(real), was), {}, run.stderr)
                    if ending == '.prima':
                        # Her record is hers still, and puts back the text before her last save.
                        os.chmod(os.path.join(real, FILE), 0o664)
                        with open(os.path.join(real, FILE)) as f:
                            now = f.read()
                        self.run_tool(real, ['save', FILE, '--undo', '--expect', fingerprint(now)],
                                      **RUNNERS['the owner'])

    def locked_run(self, ids, row, cwd, args, given, held, change, before=()):
        """The row's run while another program holds the lock of `held` until the run waits for
        it and `change` is made: from the start, or, for the console's round, which looks for
        locks before its model call, from that call on, so that its write meets it."""
        if row == 'refine at the console':
            return self.during_as(ids, 'model then lock', cwd, args, given, held, change, None, before)
        return self.during_as(ids, 'lock', cwd, args, given, held, change, self.hold(held), before)

    def parts_round(self, row, dialogue=True):
        """A team folder where the owner's round waits for the row's run (an accept, or the
        console's round), beside her dialogue (`dialogue`) or none; the folder."""
        real = self.team_folder('parts')
        self.made(row, real, dialogue)
        return real

    def test_a_dialogue_that_changes_during_the_write_is_written_after_the_document(self):
        """The dialogue appears, vanishes or is written by another program while an accept or
        the console's round waits for the document's lock or the dialogue's: the document is
        written, then the answers are handed back (the accept's copy line, the console's list)
        and the run ends saying the dialogue changed, exit code 1; the round file goes; the
        dialogue is as the other program left it."""
        theirs = '-- written by another program\n'
        cases = [('appears', False, ''), ('is written', True, ''), ('is removed', True, ''),
                 ('is written', True, '.dialogo'), ('is removed', True, '.dialogo')]
        for row, (change, there, ending) in itertools.product(CLOSE_THE_ROUND, cases):
            with self.subTest(row=row, dialogue=change, waits_for=ending or 'the document'):
                real = self.parts_round(row, there)
                dialogue = os.path.join(real, FILE + '.dialogo')
                with open(os.path.join(real, FILE)) as f:
                    before = f.read()

                def change_it():
                    if change == 'is removed':
                        os.remove(dialogue)
                    else:
                        with open(dialogue, 'a') as f:
                            f.write(theirs)

                held = os.path.join(real, FILE + ending)
                _, _, (args, given) = ROWS[row]
                run = self.locked_run(RUNNERS['a member'], row, real, args, given, held, change_it)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(message('answersFileChanged', 'vorn refine', FILE + '.dialogo'), run.stderr.decode())
                with open(os.path.join(real, FILE)) as f:
                    self.assertNotEqual(f.read(), before, 'the document is written')
                self.assertFalse(os.path.exists(os.path.join(real, FILE + '.giro')))
                if row == 'refine --accept':
                    self.assertIn(b'"dialogo_non_scritto"', run.stdout)
                else:
                    self.assertIn(b'answers not saved', run.stdout)
                if change == 'is removed':
                    self.assertFalse(os.path.exists(dialogue))
                else:
                    with open(dialogue) as f:
                        self.assertEqual(f.read(), theirs)

    def test_access_taken_during_a_wait_is_no_change(self):
        """While an accept or the console's round waits for the round file's lock, the
        document's or the dialogue's, the owner takes a member's read or write of the document
        (600, 400, 000), takes her own (000), or the dialogue's (000): the run refuses in words
        of access, never that a file changed, and every file keeps its bytes and inode: the
        round stays for the next step."""
        cases = [('a member', FILE, mode) for mode in (0o600, 0o400, 0o000)] + [
            ('the owner', FILE, 0o000), ('a member', FILE + '.dialogo', 0o000)]
        waits = {'refine --accept': ('.giro', '', '.dialogo'), 'refine at the console': ('', '.dialogo')}
        for (row, endings), (runner, name, mode) in itertools.product(waits.items(), cases):
            for ending in endings:
                with self.subTest(row=row, runner=runner, made=f'{name} {mode:o}', waits_for=ending or 'the document'):
                    real = self.parts_round(row)
                    was = snapshot(real)
                    was[name]['mode'] = oct(mode)

                    def narrowed():
                        os.chmod(os.path.join(real, name), mode)

                    held = os.path.join(real, FILE + ending)
                    _, _, (args, given) = ROWS[row]
                    run = self.locked_run(RUNNERS[runner], row, real, args, given, held, narrowed)
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertNotIn('changed', run.stderr.decode())
                    self.assertNotIn(b'file_cambiato', run.stdout)
                    self.assertEqual(differ(snapshot(real), was), {}, run.stderr)

    def test_a_document_renamed_away_while_the_model_answers(self):
        for row in ('refine start', 'refine --answers'):
            for runner, ids in RUNNERS.items():
                with self.subTest(row=row, runner=runner):
                    real = self.team_folder('model')
                    self.made(row, real)
                    _, _, (args, given) = ROWS[row]

                    def away():
                        os.rename(os.path.join(real, FILE), os.path.join(real, 'Pump2.csc'))
                        changed.update(snapshot(real))

                    changed = {}
                    run = self.during_as(ids, 'model', real, args, given, None, away, None)
                    self.assertNotEqual(run.returncode, 0, run.stdout)
                    self.assertIn(f'{FILE} changed during the command', run.stderr.decode())
                    self.assertEqual(snapshot(real), changed)


if __name__ == '__main__':
    unittest.main()
