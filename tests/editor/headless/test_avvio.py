"""The window controller through vorn-editor-headless with the real vorn: start-up, the first
draw, the folder scan with its order and cache, re-checks on re-activation, start errors."""
import json
import os
import re
import shutil
import subprocess
import unittest

from ospite import HEADLESS, MODELS, Folder, Headless, HeadlessTest, entity_document, message, run_once

TIME = re.compile(r'^\d\d:\d\d:\d\d$')
CLEAN = {'ok': True, 'testo': '', 'annulla': ''}
NOT_UTF8 = b'CSC Bad VERSION 1\n  PURPOSE "caf\xe9"\nEND\n'


def check(name, lang='en'):
    return ['--lang', lang, 'check', '--json', '--dir', '.', name]


def entries(model, kind):
    return [(e['nome'], e['file']) for e in model[kind]]


class FirstDraw(HeadlessTest):
    def test_fixture_folder(self):
        self.folder.copy_fixture('garden')
        h = Headless(self.folder, log=True)
        h.empty()  # nothing is drawn before the page is ready
        h.send('@pronta')
        c = h.call()
        self.assertEqual(c.name, 'vornDisegna')
        model = c.model
        self.assertEqual(list(model)[:4], ['forma', 'versione', 'cartella', 'lingua'])
        self.assertEqual((model['forma'], model['versione'], model['cartella'], model['lingua']),
                         ('vorn-editor-banco', 1, self.folder.path, 'en'))
        self.assertEqual(entries(model, 'entita'),
                         [('Bed', 'Bed.csc'), ('Garden', 'Garden.csc'), ('Porch', 'Garden.csc'), ('Tap', 'Tap.csc')])
        self.assertEqual(entries(model, 'csc'), [('Shed', 'Shed.csc'), ('Water', 'Water.csc')])
        self.assertRegex(c.time, TIME)
        self.assertEqual(c.args[2], '{"ok":true,"testo":"","annulla":""}')
        self.assertEqual(c.select, '')
        # Beside the model, every document with the number of blocks it holds.
        self.assertEqual(c.documents, [('Bed.csc', 1), ('Garden.csc', 2), ('Shed.csc', 1), ('Tap.csc', 1), ('Water.csc', 1)])
        # The model text is compact.
        self.assertNotIn('\n', c.args[0])
        self.assertNotIn('": ', c.args[0])
        h.send('@pronta')  # only the first ready signal draws
        h.empty()
        self.assertEqual(h.close(), 0)
        self.assertEqual(h.remaining(), [])
        self.assertEqual(h.tool_runs(), [check(n) for n in ('Bed.csc', 'Garden.csc', 'Shed.csc', 'Tap.csc', 'Water.csc')])
        self.assertEqual(h.stderr(), '')

    def test_italian(self):
        self.folder.copy_fixture('garden', ['Tap.csc'])
        code, calls, err, runs = run_once(self.folder, lang='it', log=True)
        self.assertEqual(code, 0, err)
        self.assertEqual(calls[0].model['lingua'], 'it')
        self.assertEqual(runs, [check('Tap.csc', 'it')])

    def test_empty_folder(self):
        code, calls, err, runs = run_once(self.folder, log=True)
        self.assertEqual((code, err, runs), (0, '', []))
        self.assertEqual([c.name for c in calls], ['vornDisegna'])
        self.assertEqual((calls[0].model['entita'], calls[0].model['csc']), ([], []))

    def test_name_order_and_what_counts_as_a_document(self):
        f = self.folder
        f.write('a.csc', entity_document('Alpha'))
        f.write('B.csc', entity_document('Beta'))
        f.write('y.CSC', entity_document('Upper'))  # the extension is exact
        os.makedirs(os.path.join(f.path, 'x.csc'))  # a folder
        os.mkfifo(os.path.join(f.path, 'z.csc'))  # never opened: reading it would block
        os.makedirs(os.path.join(f.scratch, 'elsewhere'))
        with open(os.path.join(f.scratch, 'elsewhere', 'Gamma.txt'), 'w') as out:
            out.write(entity_document('Gamma'))
        os.symlink('../elsewhere/Gamma.txt', os.path.join(f.path, 'l.csc'))  # a link to a file counts
        os.symlink('nowhere.csc', os.path.join(f.path, 'd.csc'))  # a broken one does not
        code, calls, err, runs = run_once(f, log=True)
        self.assertEqual(code, 0, err)
        self.assertEqual(entries(calls[0].model, 'entita'), [('Beta', 'B.csc'), ('Alpha', 'a.csc'), ('Gamma', 'l.csc')])
        self.assertEqual(runs, [check('B.csc'), check('a.csc'), check('l.csc')])

    def test_a_name_beginning_with_a_dash_is_no_option(self):
        self.folder.write('-a.csc', entity_document('Dash'))
        self.folder.write('b.csc', entity_document('Plain'))
        code, calls, err, runs = run_once(self.folder, log=True)
        self.assertEqual(code, 0, err)
        self.assertEqual(entries(calls[0].model, 'entita'), [('Dash', '-a.csc'), ('Plain', 'b.csc')])
        self.assertEqual(runs, [check('./-a.csc'), check('b.csc')])

    def test_the_entity_named_on_the_command_line_is_selected_once(self):
        self.folder.copy_fixture('garden')
        h = Headless(self.folder, 'Porch')
        h.send('@pronta')
        self.assertEqual(h.call().select, 'Porch')
        h.refocus(lambda: self.folder.write('Pump.csc', entity_document('Pump')))
        c = h.call()
        self.assertEqual((c.name, c.select), ('vornDisegna', ''))
        self.assertEqual(h.close(), 0)

    def test_folder_title_is_the_folder_as_given(self):
        self.folder.write('a.csc', entity_document('Alpha'))
        code, calls, err, _ = run_once(self.folder, '--dir', 'cartella')
        self.assertEqual(code, 0, err)
        self.assertEqual(calls[0].model['cartella'], 'cartella')


class SameModel(HeadlessTest):
    """The headless host draws, byte for byte, the committed model of each fixture folder."""

    def test_fixture_folders(self):
        for name in sorted(os.listdir(MODELS)):
            if not name.endswith('.json'):
                continue
            folder, lang, _ = name.split('.')
            with self.subTest(name):
                f = Folder(folder)
                try:
                    if folder != 'empty':
                        f.copy_fixture(folder)
                    code, calls, err, _ = run_once(f, '--dir', folder, lang=lang)
                    self.assertEqual(code, 0, err)
                    self.assertEqual([c.name for c in calls], ['vornDisegna'])
                    with open(os.path.join(MODELS, name), encoding='utf-8') as m:
                        want = json.load(m)
                    self.assertEqual(calls[0].args[0], json.dumps(want, ensure_ascii=False, separators=(',', ':')))
                    self.assertEqual(os.listdir(f.tmp), [])
                finally:
                    f.remove()


class StartErrors(HeadlessTest):
    def test_errors(self):
        f = self.folder
        f.write('Motor.csc', entity_document('Motor'))
        rows = [
            (['--dir', f.path, 'Nobody'], f'vorn-editor: no entity Nobody in {f.path}\n'),
            (['--dir', 'missing'], 'vorn-editor: folder not found: missing\n'),
            (['--dir', os.path.join(f.path, 'Motor.csc')], f'vorn-editor: folder not found: {f.path}/Motor.csc\n'),
            ([], 'vorn-editor: I cannot open the display\n'),  # no --dir: there is no chooser
        ]
        for args, want in rows:
            h = Headless(f, *args, dir=False)
            h.send('@pronta')
            self.assertEqual((h.close(), h.stderr(), h.remaining()), (2, want, []), args)

    def test_a_first_scan_that_fails_names_the_file_and_the_code(self):
        self.folder.write('Good.csc', entity_document('Good'))
        self.folder.write('Bad.csc', NOT_UTF8, 'wb')
        code, calls, err, _ = run_once(self.folder)
        self.assertEqual((code, calls), (2, []))
        self.assertEqual(err, 'Bad.csc: vorn check: the file is not valid UTF-8 (line 2) (code 2)\n')

    def test_a_name_that_is_not_utf8_fails_the_scan_with_the_tools_reason(self):
        # The tool refuses to put the name into its JSON report: the scan fails as for any
        # refusal, naming the file, never as a report it cannot read.
        self.folder.write('Good.csc', entity_document('Good'))
        self.folder.write('Caf\udce9.csc', entity_document('Cafe'))
        code, calls, err, _ = run_once(self.folder)
        self.assertEqual((code, calls), (2, []))
        self.assertEqual(err, 'Caf\ufffd.csc: vorn check: the name Caf\ufffd.csc is not valid UTF-8: '
                              'the JSON report cannot carry it (code 2)\n')

    def test_a_device_named_document_fails_the_scan_with_the_reason_and_the_remedy(self):
        # Written by another program: the file is there, so the scan must not say it is not.
        self.folder.write('Good.csc', entity_document('Good'))
        reserved = '(reserved names: CON, PRN, AUX, NUL, COM1-9, LPT1-9)'
        riservati = '(nomi riservati: CON, PRN, AUX, NUL, COM1-9, LPT1-9)'
        rows = [
            ('Aux.csc', 'en', f'Aux.csc: vorn check: Aux.csc has a name that Windows reserves {reserved}: '
                              'I am not reading it. Rename the file (code 2)\n'),
            ('con.csc', 'it', f'con.csc: vorn check: con.csc ha un nome che Windows riserva per sé {riservati}: '
                              'non lo leggo. Rinomina il file (codice 2)\n'),
            ('LPT9.csc', 'en', f'LPT9.csc: vorn check: LPT9.csc has a name that Windows reserves {reserved}: '
                               'I am not reading it. Rename the file (code 2)\n'),
        ]
        for name, lang, want in rows:
            self.folder.write(name, entity_document('Device'))
            code, calls, err, _ = run_once(self.folder, lang=lang)
            self.assertEqual((code, calls, err), (2, [], want), name)
            os.remove(os.path.join(self.folder.path, name))

    def test_a_first_check_killed_without_a_word_says_so(self):
        self.folder.write('Good.csc', entity_document('Good'))
        self.folder.write('Boiler.csc', entity_document('Boiler'))
        hook = 'if args[-1] == "Boiler.csc": os.kill(os.getpid(), 9)'
        for lang, want in (('en', 'Boiler.csc: vorn ended without a message (signal 9) (code 255)\n'),
                           ('it', 'Boiler.csc: vorn è terminato senza un messaggio (segnale 9) (codice 255)\n')):
            code, calls, err, _ = run_once(self.folder, lang=lang, hook=hook)
            self.assertEqual((code, calls, err), (2, [], want))

    def test_the_tool_must_be_beside_the_program(self):
        bindir = os.path.join(self.folder.scratch, 'solo')
        os.makedirs(bindir)
        program = os.path.join(bindir, 'vorn-editor-headless')
        shutil.copy(HEADLESS, program)
        r = subprocess.run([program, '--lang', 'en', '--dir', 'missing'], capture_output=True, text=True,
                           env=dict(os.environ, HOME=self.folder.scratch, TMPDIR=self.folder.tmp), check=False)
        self.assertEqual((r.returncode, r.stderr, r.stdout), (2, f'vorn-editor: I cannot find vorn in {bindir}\n', ''))


class Focus(HeadlessTest):
    def start(self, *args, **kw):
        self.folder.copy_fixture('garden', ['Bed.csc', 'Tap.csc', 'Water.csc'])
        h = Headless(self.folder, *args, **kw)
        h.send('@pronta')
        self.drawn = h.call()
        self.assertEqual(self.drawn.name, 'vornDisegna')
        return h

    def test_nothing_changed_nothing_happens(self):
        h = self.start(log=True)
        runs = len(h.tool_runs())
        h.send('@focus')  # no deactivation before
        h.send('@blur', '@focus', '@blur', '@blur', '@focus')
        h.empty()
        self.assertEqual(len(h.tool_runs()), runs)
        self.assertEqual(h.close(), 0)

    def test_a_changed_folder_is_drawn_again(self):
        h = self.start(log=True)
        h.refocus(lambda: self.folder.write('Pump.csc', entity_document('Pump')))
        c = h.call()
        self.assertEqual(c.name, 'vornDisegna')
        self.assertEqual(entries(c.model, 'entita'), [('Bed', 'Bed.csc'), ('Pump', 'Pump.csc'), ('Tap', 'Tap.csc')])
        self.assertEqual(c.outcome, CLEAN)
        # Only the new document is checked: no report cites Pump or names a citation it could
        # not resolve (tests/editor/headless/test_scansione.py has the rules).
        self.assertEqual(h.tool_runs()[3:], [check('Pump.csc')])
        # A removed document too.
        h.refocus(lambda: os.remove(os.path.join(self.folder.path, 'Pump.csc')))
        c = h.call()
        self.assertEqual(entries(c.model, 'entita'), [('Bed', 'Bed.csc'), ('Tap', 'Tap.csc')])
        # Documents that hold no block leave the model as it was: the list beside it changes.
        for name, text in (('Notes.csc', 'Things to remember\n'), ('Empty.csc', ''), ('Remarks.csc', '-- a comment\n')):
            model = c.model
            h.refocus(lambda: self.folder.write(name, text))
            c = h.call()
            self.assertEqual(c.name, 'vornDisegna', name)
            self.assertEqual(c.model, model)
            self.assertIn((name, 0), c.documents)
        self.assertEqual(c.documents, [('Bed.csc', 1), ('Empty.csc', 0), ('Notes.csc', 0), ('Remarks.csc', 0), ('Tap.csc', 1),
                                       ('Water.csc', 1)])
        self.assertEqual(h.close(), 0)

    def test_a_touched_file_runs_no_check_and_draws_only_the_time(self):
        h = self.start(log=True)
        runs = h.tool_runs()
        tap = os.path.join(self.folder.path, 'Tap.csc')
        st = os.stat(tap)
        h.refocus(lambda: os.utime(tap, ns=(st.st_atime_ns, st.st_mtime_ns + 1_500_000_000)))
        c = h.call()
        self.assertEqual(c.name, 'vornControllato')
        self.assertRegex(c.time, TIME)
        self.assertEqual(h.tool_runs(), runs, 'the digest is unchanged: every report comes from the cache')
        # The signature taken by that scan is the new one: the next re-activation is quiet.
        h.send('@blur', '@focus')
        h.empty()
        self.assertEqual(h.close(), 0)

    def test_a_failed_rescan_warns_and_keeps_the_drawn_model(self):
        h = self.start()
        h.refocus(lambda: self.folder.write('Bad.csc', NOT_UTF8, 'wb'))
        c = h.call()
        self.assertEqual(c.name, 'vornAvviso')
        self.assertEqual(c.args, ['Bad.csc: vorn check: the file is not valid UTF-8 (line 2) (code 2)'])
        # The folder still differs from the last good scan: the next re-activation tries again.
        h.send('@blur', '@focus')
        self.assertEqual(h.call().name, 'vornAvviso')
        h.refocus(lambda: self.folder.write('Bad.csc', entity_document('Mended')))
        c = h.call()
        self.assertEqual(c.name, 'vornDisegna')
        self.assertIn(('Mended', 'Bad.csc'), entries(c.model, 'entita'))
        self.assertEqual(h.close(), 0)

    def test_a_folder_that_goes_away_keeps_the_drawing_and_warns(self):
        h = self.start(log=True)
        runs = len(h.tool_runs())
        warning = f'I cannot read the folder {self.folder.path}: No such file or directory'
        h.refocus(lambda: shutil.rmtree(self.folder.path))
        c = h.call()
        self.assertEqual((c.name, c.args), ('vornAvviso', [warning]))
        # Every re-activation says it again, and an action is refused with the same reason.
        h.send('@blur', '@focus')
        c = h.call()
        self.assertEqual((c.name, c.args), ('vornAvviso', [warning]))
        h.send(message(azione='nuova_entita', nome='Extra', scopo='Comes later'))
        c = h.call()
        self.assertEqual(c.name, 'vornAvviso')
        self.assertEqual(c.args[0], warning)
        self.assertEqual(json.loads(c.args[1]), {'ok': False, 'testo': warning, 'annulla': ''})
        # Nothing was ever drawn after the draw of the folder as it was.
        h.empty()
        self.assertEqual([r for r in h.tool_runs()[runs:] if r[2] != 'check'], [])
        self.assertEqual(h.close(), 0)
        self.assertEqual(h.stderr(), '')

    def test_a_renamed_folder_is_followed(self):
        h = self.start()
        moved = self.folder.path + '-moved'

        def rename():
            os.rename(self.folder.path, moved)
            with open(os.path.join(moved, 'Pump.csc'), 'w') as f:
                f.write(entity_document('Pump'))
        h.refocus(rename)
        c = h.call()
        self.assertEqual(c.name, 'vornDisegna')
        self.assertEqual(entries(c.model, 'entita'), [('Bed', 'Bed.csc'), ('Pump', 'Pump.csc'), ('Tap', 'Tap.csc')])
        h.send(message(azione='nuova_entita', nome='Extra', scopo='Comes later'))
        c = h.call()
        self.assertEqual(c.outcome['testo'], 'Files written: Extra.csc')
        self.assertTrue(os.path.exists(os.path.join(moved, 'Extra.csc')))
        self.assertEqual(h.close(), 0)

    def test_a_folder_made_again_at_its_path_is_drawn_as_it_is_now(self):
        """A backup restored, a sync tool: the folder followed is removed and another is made at
        its path (as given, absolute or relative), at once or after the window saw it gone."""
        path = self.folder.path
        warning = 'I cannot read the folder {}: No such file or directory'

        def made_again():
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
            self.folder.copy_fixture('garden', ['Bed.csc'])
            self.folder.write('Hub.csc', entity_document('Hub'))
        for given, seen_gone in ((path, False), ('cartella', True)):
            with self.subTest(given=given, seen_gone=seen_gone):
                h = self.start('--dir', given)
                if seen_gone:
                    h.refocus(lambda: shutil.rmtree(path))
                    c = h.call()
                    self.assertEqual((c.name, c.args), ('vornAvviso', [warning.format(given)]))
                h.refocus(made_again)
                c = h.call()
                self.assertEqual(c.name, 'vornDisegna')
                self.assertEqual(entries(c.model, 'entita'), [('Bed', 'Bed.csc'), ('Hub', 'Hub.csc')])
                h.send(message(azione='nuova_entita', nome='Extra', scopo='Comes later'))
                c = h.call()
                self.assertEqual(c.outcome['testo'], 'Files written: Extra.csc')
                self.assertEqual(sorted(os.listdir(path)), ['Bed.csc', 'Extra.csc', 'Hub.csc'])
                self.assertEqual(h.close(), 0)
                self.assertEqual(h.stderr(), '')

    def test_a_warning_goes_at_the_next_look_that_finds_its_cause_gone(self):
        """The folder is back as it was drawn (same names, sizes and times): the look that finds
        it so draws it again, which takes the warning away."""
        path = self.folder.path
        kept = os.path.join(self.folder.scratch, 'kept')

        def folder_removed():
            shutil.copytree(path, kept)
            shutil.rmtree(path)
        rows = [
            ('a device name', lambda: self.folder.write('CON.csc', entity_document('Device')),
             lambda: os.remove(os.path.join(path, 'CON.csc')), 'CON.csc: '),
            ('not UTF-8', lambda: self.folder.write('Bad.csc', NOT_UTF8, 'wb'),
             lambda: os.remove(os.path.join(path, 'Bad.csc')), 'Bad.csc: '),
            ('the folder removed', folder_removed, lambda: os.rename(kept, path), 'I cannot read the folder '),
        ]
        for name, cause, gone, said in rows:
            with self.subTest(name):
                h = self.start()
                h.refocus(cause)
                c = h.call()
                self.assertEqual(c.name, 'vornAvviso')
                self.assertTrue(c.args[0].startswith(said), c.args)
                h.refocus(gone)
                c = h.call()
                self.assertEqual(c.name, 'vornDisegna')
                self.assertEqual(c.model, self.drawn.model)
                # The next look finds nothing new.
                h.send('@blur', '@focus')
                h.empty()
                self.assertEqual(h.close(), 0)

    def test_a_name_that_is_not_utf8_warns_in_valid_utf8(self):
        h = self.start()
        h.refocus(lambda: self.folder.write('Caf\udce9.csc', entity_document('Cafe')))
        c = h.call()  # read as UTF-8: a byte that is not would fail here
        self.assertEqual(c.name, 'vornAvviso')
        self.assertEqual(c.args, ['Caf\ufffd.csc: vorn check: the name Caf\ufffd.csc is not valid UTF-8: '
                                  'the JSON report cannot carry it (code 2)'])
        h.refocus(lambda: os.rename(os.path.join(self.folder.path, 'Caf\udce9.csc'),
                                    os.path.join(self.folder.path, 'Cafe.csc')))
        self.assertIn(('Cafe', 'Cafe.csc'), entries(h.call().model, 'entita'))
        self.assertEqual(h.close(), 0)

    def test_an_activation_before_the_page_is_ready_waits_for_it(self):
        self.folder.write('a.csc', entity_document('Alpha'))
        h = Headless(self.folder)
        h.refocus(lambda: self.folder.write('b.csc', entity_document('Beta')))
        h.empty()
        h.send('@pronta')  # draws the folder as it was read at the start
        self.assertEqual(entries(h.call().model, 'entita'), [('Alpha', 'a.csc')])
        h.send('@focus')  # the re-check left pending now runs
        self.assertEqual(entries(h.call().model, 'entita'), [('Alpha', 'a.csc'), ('Beta', 'b.csc')])
        self.assertEqual(h.close(), 0)


class Script(HeadlessTest):
    def test_control_lines(self):
        self.folder.write('a.csc', entity_document('Alpha'))
        h = Headless(self.folder)
        h.send('@boh', '@attendi', '@attendi 50', '@attendi x', '@pronta')
        self.assertEqual(h.call().name, 'vornDisegna')
        h.send('@chiudi', '@blur')
        self.assertEqual(h.proc.wait(60), 0)
        self.assertEqual(h.close(), 0)
        self.assertEqual(h.remaining(), [])
        self.assertEqual(h.stderr(), 'headless: riga sconosciuta: @boh\nheadless: riga sconosciuta: @attendi x\n')


if __name__ == '__main__':
    unittest.main()
