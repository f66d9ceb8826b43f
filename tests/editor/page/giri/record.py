#!/usr/bin/env python3
"""Writes, or checks, the recorded "vorn-giro" answers of this folder.

usage: record.py VORN STANDIN_DIR [--check]

Each round runs on a scratch copy of tests/editor/fixtures/cards, with the stand-in `claude`
(the program in STANDIN_DIR) first on PATH and its control files in a scratch folder: no model
is ever called. The arguments are those the window gives the tool. Every answer is the line
VORN printed, with its line feed; a step that ends otherwise than expected stops the run.

Without --check the answers are written (run it after changing the tool's answers, and review
the diff and the page tests). With --check nothing is written; the run fails when a stored
answer differs from what VORN prints now.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CARDS = os.path.normpath(os.path.join(HERE, '..', '..', 'fixtures', 'cards'))

Q1 = {'testo': 'When the tank is <b>empty</b>, what must the pump do?',
      'scelte': ['stop at once', 'finish the cycle, then stop', 'raise an alarm & keep going']}
Q2 = {'testo': 'Who reads the noise log?', 'scelte': ['the night operator', 'the plant engineer']}
ANSWERS = {'risposte': [{'n': 1, 'scelta': 1}, {'n': 2, 'testo': 'nobody & everyone'}]}


def proposal(tipo, ident, testo, verifica, verifica_testo, dettaglia=''):
    return {'tipo': tipo, 'id': ident, 'dettaglia': dettaglia, 'testo': testo,
            'verifica': verifica, 'verifica_testo': verifica_testo}


def replacement(ident, testo, verifica, verifica_testo):
    return {'id': ident, 'testo': testo, 'verifica': verifica, 'verifica_testo': verifica_testo}


P_EMPTY = proposal('GUARANTEE', 'g6', 'the pump stops when the tank is empty', 'INSPECTION', 'the level log')
S_QUIET = replacement('g2', 'it stays below 40 dB at night', 'INSPECTION', 'the noise log')
I_EMPTIED = {'riga': 'EVENT OUT emptied', 'motivo': 'the guarantee g6 needs to say when the tank is empty'}

# Every kind of item, valid and refused: a new guarantee, a detail, an invalid type, an id the
# document already uses (a reason the page has no text of its own for), a new assumption; a line
# to change that another line details, one that is not a guarantee; an interface line that check
# accepts and one it refuses; a separate connector that exists, one that does not, and one whose
# name the window's forms refuse.
FIRST = {
    'proposte': [P_EMPTY,
                 proposal('GUARANTEE', 'g7', 'the level is read every 10 s', 'JUDGEMENT', 'the plant engineer',
                          dettaglia='g1'),
                 proposal('PROMISE', 'g8', 'it never <script>runs</script> dry', 'JUDGEMENT', 'the engineer'),
                 proposal('ASSUME', 'a1', 'the mains stay on', 'INSPECTION', 'the meter'),
                 proposal('ASSUME', 'a3', 'the tank is filled by someone else', 'INSPECTION', 'the fill log')],
    'sostituzioni': [replacement('g1', 'the tank is never run dry', 'JUDGEMENT', 'the plant engineer'),
                     replacement('start', 'starts on a button', 'JUDGEMENT', 'the operator')],
    'nuove_csc': [{'nome': 'Tank', 'motivo': 'The tank has its own contract. It is shared.'},
                  {'nome': 'Mains', 'motivo': 'Power comes from outside: a connector of its own'},
                  {'nome': 'Città', 'motivo': 'The city supplies the water'}],
    'interfaccia': [I_EMPTIED, {'riga': '  EVENT IN start\t', 'motivo': 'a second start'}],
}


def model_answer(domande=(), proposte=(), sostituzioni=(), nuove_csc=(), interfaccia=()):
    """The model's answer as the tool asks for it."""
    return json.dumps({'formato': 'vorn-refine-5', 'domande': list(domande), 'proposte': list(proposte),
                       'nuove_csc': list(nuove_csc), 'sostituzioni': list(sostituzioni),
                       'interfaccia': list(interfaccia)})


class Round:
    """One round on a fresh copy of the fixture folder, with its own stand-in folder."""

    def __init__(self, tools, scratch, name):
        self.vorn_path, standins = tools
        self.root = os.path.join(scratch, name)
        self.folder = os.path.join(self.root, 'cards')
        self.control = os.path.join(self.root, 'claude')
        shutil.copytree(CARDS, self.folder)
        for sub in ('claude', 'tmp', 'log'):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        self.doc = os.path.join(self.folder, 'Pump.csc')
        env = {k: v for k, v in os.environ.items()
               if k not in ('VORN_LANG', 'VORN_ATTESA_LLM', 'XDG_STATE_HOME')}
        env.update(PATH=standins + ':' + env.get('PATH', '/usr/bin:/bin'),
                   CLAUDE_STANDIN_DIR=self.control, HOME=self.root, TMPDIR=os.path.join(self.root, 'tmp'),
                   VORN_REGISTRO=os.path.join(self.root, 'log', 'chiamate.tsv'),
                   VORN_ORA='2026-03-07T09:05:00+01:00')
        self.env = env

    def model(self, call, **lists):
        with open(os.path.join(self.control, 'answer.%d' % call), 'w') as f:
            f.write(model_answer(**lists))

    def control_file(self, name, text):
        with open(os.path.join(self.control, name), 'w') as f:
            f.write(text)

    def vorn(self, args, code, stdin=None, answer=True):
        """Runs `vorn --lang en refine ARGS` in the folder; the answer line it printed (none
        when `answer` is false: a failed model call prints only its message)."""
        r = subprocess.run([self.vorn_path, '--lang', 'en', 'refine'] + args,
                           cwd=self.folder, env=self.env, capture_output=True, timeout=60,
                           input=(json.dumps(stdin) if stdin is not None else '').encode())
        out = r.stdout.decode()
        printed = out.count('\n') == 1 and out.endswith('\n') if answer else out == ''
        if r.returncode != code or not printed:
            sys.exit('refine %s: exit %d (expected %d)\nstdout: %r\nstderr: %s'
                     % (' '.join(args), r.returncode, code, out, r.stderr.decode()))
        return out

    def start(self, code=0, modello=None):
        return self.vorn(['--json', 'Pump.csc', '--csc', 'Pump'] + (['--modello', modello] if modello else []), code)

    def show(self, code=0):
        return self.vorn(['--json', 'Pump.csc', '--csc', 'Pump', '--show'], code)

    def answers(self, risposte, code=0, answer=True):
        return self.vorn(['--json', '--answers', 'Pump.csc'], code, risposte, answer)

    def accept(self, ids, code=0):
        return self.vorn(['--json', '--accept', 'Pump.csc'], code, {'accettate': ids})

    def accept_killed(self, ids):
        """`--accept` killed as it moves the new dialogue file into place (strace's fault
        injection; its first swap put the record in the round file): the document is written,
        the dialogue file not yet."""
        r = subprocess.run(['strace', '-o', os.devnull, '-e', 'trace=renameat2', '-e',
                            'inject=renameat2:signal=KILL:when=2', self.vorn_path, '--lang', 'en',
                            'refine', '--json', '--accept', 'Pump.csc'],
                           cwd=self.folder, env=self.env, capture_output=True, timeout=60,
                           input=json.dumps({'accettate': ids}).encode())
        if r.returncode != -9 or not os.path.exists(self.doc + '.giro'):
            sys.exit('refine --accept was not killed at the dialogue file: exit %d' % r.returncode)

    def accept_dialogue_refused(self, ids):
        """`--accept` whose new dialogue file the system refuses to put in place (strace's fault
        injection, after the swap that put the record in the round file): the document is
        written, the dialogue file not; the answers come back."""
        r = subprocess.run(['strace', '-o', os.devnull, '-e', 'trace=renameat2', '-e',
                            'inject=renameat2:error=EACCES:when=2', self.vorn_path, '--lang', 'en',
                            'refine', '--json', '--accept', 'Pump.csc'],
                           cwd=self.folder, env=self.env, capture_output=True, timeout=60,
                           input=json.dumps({'accettate': ids}).encode())
        if r.returncode != 1:
            sys.exit('refine --accept did not fail at the dialogue file: exit %d' % r.returncode)
        return r.stdout.decode()

    def console_killed(self, typed):
        """A console round (`typed` its input) killed as it moves the new document into place:
        only its record is written."""
        r = subprocess.run(['strace', '-o', os.devnull, '-P', 'Pump.csc', '-e', 'trace=renameat', '-e',
                            'inject=renameat:signal=KILL:when=1', self.vorn_path, '--lang', 'en',
                            'refine', 'Pump.csc'],
                           cwd=self.folder, env=self.env, capture_output=True, timeout=60,
                           input=typed.encode())
        if r.returncode != -9 or not os.path.exists(self.doc + '.giro'):
            sys.exit('refine was not killed at the document: exit %d' % r.returncode)

    def cancel(self, code=0):
        return self.vorn(['--json', '--cancel', 'Pump.csc'], code)

    def edit_document(self):
        """Another program changes the document behind the round."""
        with open(self.doc, 'a') as f:
            f.write('-- changed by hand\n')


def purpose_placeholder(vorn, scratch):
    """The PURPOSE line of a connector the tool has just made, its purpose still to be written."""
    folder = os.path.join(scratch, 'nuovo')
    os.makedirs(folder)
    subprocess.run([vorn, '--lang', 'en', 'new', 'Pump'], cwd=folder, check=True,
                   capture_output=True, timeout=60)
    with open(os.path.join(folder, 'Pump.csc')) as f:
        return next(line for line in f if line.strip().startswith('PURPOSE'))


def record(tools, scratch):
    out = {}

    r = Round(tools, scratch, 'domande')
    r.model(1, domande=[Q1, Q2])
    out['domande'] = r.start()
    out['giro_aperto'] = r.start(code=1)
    out['fase_domande'] = r.accept([], code=2)
    out['senza_voci'] = r.answers({'risposte': []})
    out['fase_proposte'] = r.answers(ANSWERS, code=2)
    out['chiuso'] = r.cancel()

    r = Round(tools, scratch, 'prime')
    r.model(1, **FIRST)
    out['prime_proposte'] = r.start()
    out['scritto'] = r.accept(['s1', 'i1', 'p1'])

    r = Round(tools, scratch, 'seconde')
    r.model(1, domande=[Q1, Q2])
    r.model(2, domande=[Q1, Q2], proposte=[P_EMPTY], sostituzioni=[S_QUIET])
    r.start(modello='accurato')
    out['seconde_proposte'] = r.answers(ANSWERS)

    r = Round(tools, scratch, 'niente')
    r.model(1)
    out['niente'] = r.start()

    r = Round(tools, scratch, 'scopo')
    with open(r.doc) as f:
        lines = f.readlines()
    lines = [purpose_placeholder(tools[0], scratch) if l.strip().startswith('PURPOSE') else l for l in lines]
    with open(r.doc, 'w') as f:
        f.writelines(lines)
    out['scopo_da_scrivere'] = r.start(code=1)

    r = Round(tools, scratch, 'fallita')
    r.model(1, domande=[Q1, Q2])
    r.control_file('exit.2', '1')
    r.start()
    r.answers(ANSWERS, code=4, answer=False)
    out['fase_risposte_fallite'] = r.show(code=2)

    r = Round(tools, scratch, 'copia_mostra')
    r.model(1, domande=[Q1, Q2])
    r.start()
    r.edit_document()
    out['copia_mostra'] = r.show(code=1)

    r = Round(tools, scratch, 'copia_risposte')
    r.model(1, domande=[Q1, Q2])
    r.start()
    r.edit_document()
    out['copia_risposte'] = r.answers(ANSWERS, code=1)

    r = Round(tools, scratch, 'copia_accetta')
    r.model(1, domande=[Q1, Q2])
    r.model(2, proposte=[P_EMPTY], sostituzioni=[S_QUIET], interfaccia=[I_EMPTIED])
    r.start()
    r.answers(ANSWERS)
    r.edit_document()
    out['copia_accetta'] = r.accept(['p1', 's1', 'i1'], code=1)

    # The dialogue file cannot be written: the answers come back.
    r = Round(tools, scratch, 'copia_dialogo')
    r.model(1, domande=[Q1, Q2])
    r.model(2, proposte=[P_EMPTY])
    r.start()
    r.answers(ANSWERS)
    out['copia_dialogo'] = r.accept_dialogue_refused(['p1'])

    # A write cut short, then the document changed by hand: the lines may be in it already; the
    # answers go into the dialogue file, or come back when that changed too.
    for name, step, dialogue_changed in (('interrotta_mostra', Round.show, False),
                                         ('interrotta_chiudi', Round.cancel, True)):
        r = Round(tools, scratch, name)
        r.model(1, domande=[Q1, Q2])
        r.model(2, proposte=[P_EMPTY], sostituzioni=[S_QUIET], interfaccia=[I_EMPTIED])
        r.start()
        r.answers(ANSWERS)
        r.accept_killed(['p1', 's1', 'i1'])
        r.edit_document()
        if dialogue_changed:
            with open(r.doc + '.dialogo', 'w') as f:
                f.write('-- by hand\n')
        out[name] = step(r, code=1)

    # An accept killed as it moves its dialogue file into place, then a new round's start: it
    # finishes the dialogue first and says so in its line.
    r = Round(tools, scratch, 'finita_avvio')
    r.model(1, domande=[Q1, Q2])
    r.model(2, proposte=[P_EMPTY])
    r.model(3, domande=[Q1, Q2])
    r.start()
    r.answers(ANSWERS)
    r.accept_killed(['p1'])
    out['finita_avvio'] = r.start()

    # A console round killed before it wrote anything: its answer and accepted lines come back.
    r = Round(tools, scratch, 'mancata_mostra')
    r.model(1, domande=[Q1])
    r.model(2, proposte=[P_EMPTY], sostituzioni=[S_QUIET], interfaccia=[I_EMPTIED])
    r.console_killed('1\ny\ny\ny\ny\n')
    out['mancata_mostra'] = r.show(code=1)
    return out


def main():
    args = sys.argv[1:]
    check = args[2:] == ['--check']
    if len(args) != 2 and not check:
        sys.exit('usage: record.py VORN STANDIN_DIR [--check]')
    tools = (os.path.abspath(args[0]), os.path.abspath(args[1]))
    with tempfile.TemporaryDirectory(prefix='vorn-giri-') as scratch:
        answers = record(tools, scratch)
    differ = []
    for name, line in sorted(answers.items()):
        path = os.path.join(HERE, name + '.json')
        if check:
            try:
                with open(path, newline='') as f:
                    same = f.read() == line
            except FileNotFoundError:
                same = False
            if not same:
                differ.append(name + '.json')
        else:
            with open(path, 'w', newline='') as f:
                f.write(line)
    # Every answer here is one the tool printed.
    differ += sorted(n + ' (not recorded)' for n in os.listdir(HERE)
                     if n.endswith('.json') and n[:-5] not in answers)
    if differ:
        sys.exit('differ from what vorn prints now (re-record with record.py): ' + ', '.join(differ))
    print('%s %d answers in %s' % ('checked' if check else 'recorded', len(answers), HERE))


if __name__ == '__main__':
    main()
