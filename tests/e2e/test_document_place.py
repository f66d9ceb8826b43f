"""A document's place is found once, when a command starts: the folder of its real file, held,
and its name there. Whatever the command writes goes there or nowhere. While a command waits
(for another program's lock on the document or on its undo file, or for the model's answer), the
link at the document's name is pointed at another document of the same folder, or the folder
the name is in is swapped for another by two renames. Then the other document and its undo
record, and every file of the other folder, stay as they were; nothing of the command's goes
anywhere else; and the command refuses, saying that the document changed during the command,
with the files of its own place as they were. One table: every write of the tool, refine step
and the console round (the companion table's rows) × each wait it makes × each change.

And the hole a member could use to make root write where only root may: in a team folder, a
member's link to a folder only root may write, put at the free name while root's undo of a
removal waits for the lock the member holds on the undo file: nothing is made in that folder.

Needs root: the member's runs, and the stand-in model's folder. The tool comes from the
environment: VORN, the built vorn; STANDIN, the folder of the stand-in `claude`."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

from test_companion_links import (ANSWERS as ANSWERS_GIVEN, FILE, NEW, OLD, ROWS, folder_state,
                                  message, save, scratch_with_programs, source_lists)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'kills'))
import kills  # noqa: E402
from round_fixture import MODEL_ANSWER, ROUND_DOC as ROUND_TEXT, fingerprint  # noqa: E402

# Long past any run here: the longest wait the tool makes for a lock is five seconds.
TIMEOUT = 30
OTHER = 'Other.csc'
OTHER_FIRST = 'CSC Other VERSION 0.1\n  PURPOSE "the first text, kept only in its undo file"\nEND\n'
OTHER_NOW = 'CSC Other VERSION 0.1\n  PURPOSE "the text it has now"\nEND\n'

# What each row waits for, where another program can act: the document's lock, held by another
# program ("lock"); its undo file's lock ("record"); the model's answer ("model"). The refine
# steps that write no document (--show, --cancel) and --finish, which finishes an accept that a
# kill left, make no such wait.
WAITS = {
    'new': ('record',),
    'save': ('lock', 'record'),
    'save of a new file': ('record',),
    'undo': ('lock', 'record'),
    'remove': ('lock', 'record'),
    'undo of a removal': ('record',),
    'ratify': ('lock',),
    'refine start': ('model',),
    'refine --show': (),
    'refine --answers': ('model',),
    'refine --accept': ('lock',),
    'refine --cancel': (),
    'refine --finish': (),
    'refine at the console': ('model', 'lock'),
}
# A document saved once and then deleted by another program: a new one made at its name finds
# the undo file it left and notes there that that document is gone, under the undo file's lock.
SAVED_THEN_DELETED = [save('--expect', 'nuovo', text=OLD), save('--expect', fingerprint(OLD), text=NEW)]
CHANGES = ('the link re-pointed', 'the folder swapped')

HOLDER = ('import fcntl, os, sys, time\n'
          'fd = os.open(sys.argv[1], os.O_RDONLY)\n'
          'fcntl.flock(fd, fcntl.LOCK_EX)\n'
          'print("held", flush=True)\n'
          'time.sleep(600)\n')


def args_for(args, given):
    """The row's arguments with the document named as `given`."""
    return [given if a == FILE else a for a in args]


class PlaceRuns:
    """Runs of the tool in scratch folders, made to wait for another program's lock or for the
    model, with a change made meanwhile."""
    def setUp(self):
        self.scratch, self.bin = scratch_with_programs(self, 'vorn-place-')
        self.model = os.path.join(self.scratch, 'model')
        os.mkdir(self.model)
        os.chmod(self.model, 0o777)
        with open(os.path.join(self.model, 'answer'), 'w') as f:
            f.write(MODEL_ANSWER)
        home = os.path.join(self.scratch, 'home')
        os.mkdir(home)
        os.chmod(home, 0o777)
        self.env = {'PATH': self.bin + ':/usr/bin:/bin', 'LC_ALL': 'C.UTF-8', 'VORN_LANG': 'en',
                    'HOME': home, 'CLAUDE_STANDIN_DIR': self.model}
        self.n = 0

    def fresh(self, name):
        self.n += 1
        path = os.path.join(self.scratch, f'{name}{self.n}')
        os.mkdir(path)
        return path

    def run_tool(self, cwd, args, given='', check=True, **ids):
        run = subprocess.run([os.path.join(self.bin, 'vorn')] + args, cwd=cwd, env=self.env,
                             input=given.encode(), capture_output=True, timeout=TIMEOUT, **ids)
        if check:
            self.assertEqual(run.returncode, 0, (args, run.stderr))
        return run

    def write(self, path, text):
        with open(path, 'w') as f:
            f.write(text)

    def state_of(self, row, wait, folder, run_in, given):
        """Makes in `folder` the state the row's run starts from, with the tool run in `run_in`
        on the document named `given`; for a wait on the undo file, with one there."""
        doc, steps, _ = ROWS[row]
        if row in ('new', 'save of a new file'):
            steps = SAVED_THEN_DELETED
        elif doc is not None:
            self.write(os.path.join(folder, FILE), doc)
            if wait == 'record' and not steps:
                # Saved away and back: the undo file of the last save is there.
                other = doc.replace('\nEND\n', '\n\nEND\n')
                steps = [save('--expect', fingerprint(doc), text=other), save('--expect', fingerprint(other), text=doc)]
        for args, text in steps:
            self.run_tool(run_in, args_for(args, given), text)
        if row in ('new', 'save of a new file'):
            os.remove(os.path.join(folder, FILE))

    def other_document(self, folder):
        """Other.csc, saved once: its undo file holds the only copy of its first text."""
        self.write(os.path.join(folder, OTHER), OTHER_FIRST)
        self.run_tool(folder, ['save', OTHER, '--expect', fingerprint(OTHER_FIRST)], OTHER_NOW)

    def hold(self, path):
        """Another program that holds the lock of `path` until the function given back lets it go."""
        holder = subprocess.Popen([sys.executable, '-c', HOLDER, path], stdout=subprocess.PIPE)

        def release():
            if holder.poll() is None:
                holder.kill()
            holder.wait()
            holder.stdout.close()
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline(), b'held\n')
        return release

    def waiting_on(self, tool, path, traced=False):
        """Whether `tool` (`traced`: the program it traces) has `path` open and sleeps between
        its tries of the file's lock (on x86-64, system call 230 is clock_nanosleep)."""
        pid = tool.pid
        if traced:
            try:
                with open(f'/proc/{pid}/task/{pid}/children') as f:
                    pid = int(f.read().split()[0])
            except (OSError, IndexError, ValueError):  # the traced program not started yet
                return False
        return kills.waiting_for_lock(pid, path)

    def until(self, tool, seen, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline and tool.poll() is None:
            if seen():
                return
            time.sleep(0.01)
        tool.kill()
        self.fail(f'the tool never came to wait for {what}: {tool.communicate()}')

    def during(self, wait, cwd, args, given, real, change):
        """Runs the tool; once it waits as `wait` says, makes the change; the run."""
        held = os.path.join(real, FILE if wait == 'lock' else FILE + '.prima')
        return self.during_as({}, wait, cwd, args, given, held,
                              change, None if wait == 'model' else self.hold(held))

    def during_as(self, ids, wait, cwd, args, given, held, change, release, before=()):
        """Runs the tool as `ids` says (under `before`, a tracer, when given); once it waits for
        the model, or for the lock of `held` that another program holds until `release`, makes
        the change; the run. With 'model then lock' the other program takes that lock while the
        model's first call runs (`release` None): a step that looks for locks before its call
        meets it at its write."""
        if wait in ('model', 'model then lock'):
            k = int(open(os.path.join(self.model, 'calls')).read()) + 1 \
                if os.path.exists(os.path.join(self.model, 'calls')) else 1
            go = os.path.join(self.scratch, f'go{k}')
            self.write(os.path.join(self.model, f'waitfor.{k}'), go)
            answer = lambda: open(go, 'w').close()  # noqa: E731
            release = answer if wait == 'model' else lambda: None
        with tempfile.TemporaryFile() as stdin:
            stdin.write(given.encode())
            stdin.seek(0)
            tool = subprocess.Popen(list(before) + [os.path.join(self.bin, 'vorn')] + args, cwd=cwd,
                                    env=self.env, stdin=stdin, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, **ids)
        try:
            if wait in ('model', 'model then lock'):
                self.until(tool, lambda: os.path.exists(os.path.join(self.model, f'call.{k}', 'stdin')),
                           'the model')
            if wait == 'model then lock':
                release = self.hold(held)
                answer()
            if wait != 'model':
                self.until(tool, lambda: self.waiting_on(tool, held, bool(before)), held)
            change()
        finally:
            release()
            out, err = tool.communicate(timeout=TIMEOUT)
        return subprocess.CompletedProcess(args, tool.returncode, out, err)



@unittest.skipUnless(os.geteuid() == 0, 'needs root')
class ADocumentsPlaceIsFoundOnce(PlaceRuns, unittest.TestCase):
    def test_the_table_covers_every_run(self):
        self.assertEqual(sorted(WAITS), sorted(ROWS))
        _, commands, _ = source_lists()
        self.assertTrue(all(WAITS[w] for row in commands.values() for w in row), 'a write without a wait')

    def test_a_change_of_place_during_a_wait_writes_nothing_anywhere(self):
        for row, waits in WAITS.items():
            _, _, (args, given) = ROWS[row]
            # `vorn new` makes its document in the folder it runs in, which is held as its own.
            if row == 'new':
                continue
            for wait in waits:
                for change in CHANGES:
                    # A link at a free name is refused before the command writes; one put there
                    # meanwhile: the member's table below.
                    if change == 'the link re-pointed' and row == 'save of a new file':
                        continue
                    with self.subTest(row=row, wait=wait, change=change):
                        self.one_change(row, args, given, wait, change)

    def one_change(self, row, args, given, wait, change):
        top = self.fresh('case')
        real, docs = os.path.join(top, 'real'), os.path.join(top, 'docs')
        os.mkdir(real)
        if change == 'the link re-pointed':
            # docs/Pump.csc leads to real/Pump.csc, and the run is made in docs; Other.csc is
            # another document of real.
            os.mkdir(docs)
            os.symlink(os.path.join('..', 'real', FILE), os.path.join(docs, FILE))
            self.state_of(row, wait, real, docs, FILE)
            self.other_document(real)
            cwd, named, held = docs, FILE, real

            def the_other():
                return {k: v for k, v in folder_state(real).items() if k.startswith(OTHER)}

            def change_it():
                link = os.path.join(docs, FILE + '.new')
                os.symlink(os.path.join('..', 'real', OTHER), link)
                os.rename(link, os.path.join(docs, FILE))
        else:
            # The run names docs/Pump.csc from above; docs.b is another folder with a document
            # of that name, saved once, which takes the name docs.
            other = os.path.join(top, 'docs.b')
            os.rename(real, docs)
            os.mkdir(other)
            self.state_of(row, wait, docs, top, os.path.join('docs', FILE))
            self.write(os.path.join(other, FILE), OLD)
            self.run_tool(other, ['save', FILE, '--expect', fingerprint(OLD)], NEW)
            cwd, named, held = top, os.path.join('docs', FILE), os.path.join(top, 'docs.a')
            other_was = folder_state(other)

            def the_other():
                return folder_state(docs) if os.path.exists(held) else other_was

            def change_it():
                os.rename(docs, held)
                os.rename(other, docs)
        where = held if os.path.exists(held) else docs
        own, other_before = folder_state(where), the_other()
        run = self.during(wait, cwd, args_for(args, named), given, where, change_it)
        self.assertEqual(the_other(), other_before, 'the other place')
        self.assertNotEqual(run.returncode, 0, run.stdout)
        said = message('changedDuringCommand', 'vorn ' + args[0], named)
        self.assertIn(said, run.stderr.decode())
        now = folder_state(held)
        if row == 'refine --accept':
            # The round is closed as for any document that changed, its work handed back.
            self.assertIn(b'"file_cambiato"', run.stdout)
            own.pop(FILE + '.giro')
        self.assertEqual(now, own, 'its own place')

    def test_a_name_taken_during_the_wait_leaves_no_temporary_file(self):
        """A new document made at the name of one that was saved and deleted waits for another
        program's lock on the undo file it notes; meanwhile another program makes a file at the
        name. The command refuses, that file stays as it was made, the note stays true, and no
        temporary file is left: neither the new text's nor the undo file's as it was."""
        for row in ('new', 'save of a new file'):
            _, _, (args, given) = ROWS[row]
            with self.subTest(row=row):
                folder = self.fresh('taken')
                self.state_of(row, 'record', folder, folder, FILE)
                theirs = 'made by another program\n'
                run = self.during('record', folder, args, given, folder,
                                  lambda: self.write(os.path.join(folder, FILE), theirs))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(message('newAlreadyExists' if row == 'new' else 'saveAlreadyExists', FILE),
                              run.stderr.decode())
                self.assertEqual(sorted(os.listdir(folder)), [FILE, FILE + '.prima'])
                with open(os.path.join(folder, FILE)) as f:
                    self.assertEqual(f.read(), theirs)
                with open(os.path.join(folder, FILE + '.prima')) as f:
                    self.assertTrue(f.readline().startswith('sparito '), 'the note of the document that went')

    def test_a_members_link_at_a_free_name_while_root_waits(self):
        """Root makes a document at a free name of a team folder (2775) while the member holds
        the lock of the undo file there (he may read it): a new one, a new one saved, and the
        one root removed put back. Meanwhile the member puts a link at the name into a folder
        only root may write. Nothing is made there, and the team folder is as it was."""
        member, team = 63212, 63210
        as_member = {'user': member, 'group': team, 'extra_groups': [team]}
        made_by_member = [(['save', FILE, '--expect', 'nuovo'], OLD),
                          (['save', FILE, '--expect', fingerprint(OLD)], NEW)]
        rows = {
            'new': (made_by_member, True, ['new', 'Pump'], ''),
            'save of a new file': (made_by_member, True, ['save', FILE, '--expect', 'nuovo'], NEW),
            'undo of a removal': (made_by_member[:1], False, ['save', FILE, '--undo', '--expect', 'nuovo'], ''),
        }
        for row, (steps, deleted, args, given) in rows.items():
            with self.subTest(row=row):
                folder = self.fresh('team')
                os.chown(folder, 0, team)
                os.chmod(folder, 0o2775)
                closed = self.fresh('rootonly')
                os.chmod(closed, 0o755)
                for step in steps:
                    self.run_tool(folder, *step, **as_member)
                if deleted:
                    os.remove(os.path.join(folder, FILE))  # as the member may
                undo = os.path.join(folder, FILE + '.prima')
                if not deleted:
                    self.run_tool(folder, ['save', FILE, '--remove', '--expect', fingerprint(OLD)])
                    # The member has no account here, so no group: a record of his would not be
                    # put back by root, as he could not make the document himself.
                    os.chown(undo, 0, team)
                was = folder_state(folder)
                holder = subprocess.Popen(['/usr/bin/python3', '-c', HOLDER, undo], stdout=subprocess.PIPE,
                                          **as_member)
                self.addCleanup(lambda h=holder: (h.kill(), h.wait(), h.stdout.close()))
                self.assertEqual(holder.stdout.readline(), b'held\n')
                with tempfile.TemporaryFile() as stdin:
                    stdin.write(given.encode())
                    stdin.seek(0)
                    tool = subprocess.Popen([os.path.join(self.bin, 'vorn')] + args, cwd=folder, env=self.env,
                                            stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.until(tool, lambda: self.waiting_on(tool, undo), undo)
                link = os.path.join(folder, '.plant')
                os.symlink(os.path.join(closed, FILE), link)
                os.lchown(link, member, team)
                os.rename(link, os.path.join(folder, FILE))
                holder.kill()
                out, err = tool.communicate(timeout=TIMEOUT)
                self.assertEqual(os.listdir(closed), [], 'made in the folder only root may write')
                self.assertNotEqual(tool.returncode, 0, out)
                now = folder_state(folder)
                self.assertEqual(now.pop(FILE)['target'], os.path.join(closed, FILE))
                self.assertEqual(now, was, 'the team folder')


    def test_a_members_link_re_pointed_while_another_waits(self):
        """A team folder (2775) holds another person's link to a document in a folder of theirs
        the member may not write; while that person's command waits (the owner's refine step for
        the model, root's save for the member's lock on the undo file, which he may read), the
        member points the link at a document of his own. The round file and the undo file stay
        as they were, their owner's, with nobody named in an access list; the member's document
        and its folder are untouched."""
        owner, member, team = 63221, 63222, 63220
        as_owner = {'user': owner, 'group': owner, 'extra_groups': [owner, team]}
        as_member = {'user': member, 'group': team, 'extra_groups': [team]}
        rows = {
            # The owner's private document (0600) and a round of hers waiting for answers.
            "the owner's answers": (owner, 0o700, 0o600, as_owner, 'model',
                                    [(['refine', '--json', FILE], '')],
                                    (['refine', '--json', '--answers', FILE], ANSWERS_GIVEN), '.giro'),
            # Root's document, which the member may read, saved once.
            "root's save": (0, 0o755, 0o644, {}, 'record',
                            [(['save', FILE, '--expect', fingerprint(ROUND_TEXT)], ROUND_TEXT + '\n')],
                            (['save', FILE, '--expect', fingerprint(ROUND_TEXT + '\n')], ROUND_TEXT), '.prima'),
        }
        for row, (uid, folder_mode, mode, ids, wait, steps, (args, given), companion) in rows.items():
            with self.subTest(row=row):
                team_folder = self.fresh('team')
                os.chown(team_folder, owner, team)
                os.chmod(team_folder, 0o2775)
                private = self.fresh('own')
                os.chown(private, uid, uid)
                os.chmod(private, folder_mode)
                document = os.path.join(private, FILE)
                self.write(document, ROUND_TEXT)
                os.chown(document, uid, uid)
                os.chmod(document, mode)
                link = os.path.join(team_folder, FILE)
                os.symlink(document, link)
                os.lchown(link, uid, team)
                his = os.path.join(team_folder, 'bobs.csc')
                self.write(his, ROUND_TEXT)
                os.chown(his, member, team)
                for step in steps:
                    self.run_tool(team_folder, *step, **ids)
                kept = os.path.join(private, FILE + companion)
                was = folder_state(private)
                team_was = {k: v for k, v in folder_state(team_folder).items() if k != FILE}

                def re_point():
                    new = os.path.join(team_folder, '.bob')
                    os.symlink('bobs.csc', new)
                    os.lchown(new, member, team)
                    os.rename(new, link)
                holder = None
                if wait == 'record':
                    holder = subprocess.Popen(['/usr/bin/python3', '-c', HOLDER, kept], stdout=subprocess.PIPE,
                                              **as_member)
                    self.addCleanup(lambda h=holder: (h.kill(), h.wait(), h.stdout.close()))
                    self.assertEqual(holder.stdout.readline(), b'held\n')
                run = self.during_as(ids, wait, team_folder, args, given, kept, re_point,
                                     None if holder is None else holder.kill)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(message('changedDuringCommand', 'vorn ' + args[0], FILE), run.stderr.decode())
                self.assertEqual(folder_state(private), was, 'the folder of the document')
                self.assertEqual(os.stat(kept).st_uid, uid)
                self.assertNotIn('system.posix_acl_access', os.listxattr(kept, follow_symlinks=False))
                self.assertEqual({k: v for k, v in folder_state(team_folder).items() if k != FILE}, team_was)

    def test_what_the_document_has_after_the_last_wait_is_kept(self):
        """A save waits for another program's lock on the undo file; meanwhile the document's
        owner gives it an attribute and takes one away, with its mode as it was or narrowed. The
        new file has what the document had once the wait was over."""
        for mode in (0o644, 0o600):
            with self.subTest(mode=oct(mode)):
                folder = self.fresh('attributes')
                path = os.path.join(folder, FILE)
                self.write(path, OLD)
                self.run_tool(folder, ['save', FILE, '--expect', fingerprint(OLD)], NEW)
                os.setxattr(path, 'user.kept', b'1')
                os.setxattr(path, 'user.taken', b'1')
                os.chmod(path, 0o644)

                def meanwhile():
                    os.setxattr(path, 'user.given', b'2')
                    os.removexattr(path, 'user.taken')
                    os.chmod(path, mode)
                run = self.during('record', folder, ['save', FILE, '--expect', fingerprint(NEW)], OLD, folder,
                                  meanwhile)
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(path) as f:
                    self.assertEqual(f.read(), OLD)
                self.assertEqual(sorted(os.listxattr(path)), ['user.given', 'user.kept'])
                self.assertEqual(os.stat(path).st_mode & 0o7777, mode)


if __name__ == '__main__':
    unittest.main()
