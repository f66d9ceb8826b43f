#!/usr/bin/env python3
"""The editor at real folder sizes (not a test: it measures, prints and judges its targets).

usage: bench/editor_scale.py [--build DIR] [--sizes 100,500,2000] [--runs N]

For each size it makes a folder of valid documents (bench/editor_folder.py: CSCs with their
forms and plans, leaf entities using each other's connectors, composed entities; each checks
clean) and times, through vorn-editor-headless with the real vorn beside it:
  floor       every document checked once, `vorn check --json`, one after another
  first draw  from the start of the program to the first drawn model
  edit        one purpose edit of a CSC in the middle of the folder, to its redraw
  new part    one new part of a composed entity (a new entity file and the container written)
  affected    the documents the edit affects, each checked once, plus a redraw that checks
              nothing (the model built and printed)
Then, once: a document of 16,000 guarantees, from the start to its first draw; a 3 MB page
message, from its sending to the program's next answer (it must be dropped), less the time
the same number of bytes of junk takes through the pipe.

Targets, as ratios within this run: first draw at the largest size <= 1.3 x its floor; the
first draw's cost per document at the largest size <= 1.3 x that at the smallest; the edit
at the largest size <= 3 s and <= 2 x "affected". The 16,000-guarantee draw < 2 s, the 3 MB
message answered < 50 ms. Each figure is the median of N runs (default 3). Exit 1 when a
target is missed. The CPU seconds (of the program with the tool runs it started, and of the
floor's tool runs) are printed beside, for a machine whose load changes during the run.
"""
import argparse
import json
import os
import queue
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_folder  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WAIT = 900  # seconds: the first draw of 2,000 documents was 90 s before the cache was made linear


class Editor:
    """One run of vorn-editor-headless on a folder, in English, with a private home."""

    def __init__(self, headless, folder, scratch):
        home = os.path.join(scratch, 'home')
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ('VORN_LANG', 'LC_ALL', 'LANG', 'DISPLAY')}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), TMPDIR=scratch)
        self.start = time.perf_counter()
        self.proc = subprocess.Popen([headless, '--lang', 'en', '--dir', folder], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.lines = queue.Queue()
        self.errs = queue.Queue()
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.errs), daemon=True).start()

    @staticmethod
    def _read(stream, into):
        # Each line with the moment it arrived: reading a model of megabytes here is no part
        # of the editor's time.
        for raw in stream:
            into.put((time.perf_counter(), raw.decode(errors='replace').rstrip('\n')))
        into.put((time.perf_counter(), None))

    def cpu(self):
        """CPU seconds of the program so far, with the tool runs it has reaped."""
        with open(f'/proc/{self.proc.pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return sum(int(x) for x in fields[11:15]) / os.sysconf('SC_CLK_TCK')

    def send(self, line):
        self.proc.stdin.write(line.encode() + b'\n')
        self.proc.stdin.flush()

    def draw(self):
        """Seconds until the next drawn model, and its outcome."""
        while True:
            arrived, line = self.lines.get(timeout=WAIT)
            if line is None:
                raise SystemExit('the editor ended: ' + ''.join(e for _, e in iter_queue(self.errs)))
            if line.startswith('vornDisegna('):
                args = json.loads('[' + line[len('vornDisegna('):-2] + ']')
                return arrived, json.loads(args[2])
            if line.startswith('vornAvviso('):
                raise SystemExit('the editor warned: ' + line[:400])

    def act(self, **fields):
        """Seconds from sending an action to its redraw; the action must succeed."""
        sent = time.perf_counter()
        self.send(json.dumps(fields))
        done, outcome = self.draw()
        if not outcome.get('ok'):
            raise SystemExit(f'{fields["azione"]} failed: {outcome}')
        return done - sent

    def answer(self, line):
        """Seconds from sending `line` (then a marker line) to the marker's refusal on standard
        error: the time the program took to handle `line`."""
        self.marks = getattr(self, 'marks', 0) + 1
        mark = f'@segno-{self.marks}'
        sent = time.perf_counter()
        self.proc.stdin.write(line.encode() + b'\n' + mark.encode() + b'\n')
        self.proc.stdin.flush()
        while True:
            arrived, err = self.errs.get(timeout=WAIT)
            if err is None:
                raise SystemExit('the editor ended')
            if err.endswith(' ' + mark):
                return arrived - sent

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(WAIT)
        if any(l and l.startswith('vornAvviso(') for _, l in iter_queue(self.lines)):
            raise SystemExit('the editor warned at the end')


def iter_queue(q):
    while not q.empty():
        yield q.get()


def check_each(vorn, folder, names):
    """Seconds (wall, CPU) to check each document once, one after another, as the editor runs
    the tool."""
    start, cpu = time.perf_counter(), children_cpu()
    for name in names:
        run = subprocess.run([vorn, '--lang', 'en', 'check', '--json', '--dir', '.', name], cwd=folder,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode not in (0, 1):
            raise SystemExit(f'{name}: exit {run.returncode}: {run.stderr.decode()}')
    return time.perf_counter() - start, children_cpu() - cpu


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def one_size(build, size, scratch):
    headless = os.path.join(build, 'vorn-editor-headless')
    vorn = os.path.join(build, 'vorn')
    folder = os.path.join(scratch, f'f{size}')
    editor_folder.write(size, folder)
    names = sorted(n for n in os.listdir(folder) if n.endswith('.csc'))
    floor, floor_cpu = check_each(vorn, folder, names)
    ed = Editor(headless, folder, scratch)
    ed.send('@pronta')
    done, _ = ed.draw()
    first, first_cpu = done - ed.start, ed.cpu()
    k = editor_folder.groups(size) // 2
    edit = ed.act(azione='scheda_scopo', tipo='csc', nome=f'Link{k}', frase='Keeps the middle tank full')
    redraw = ed.act(azione='lingua', lingua='en')
    part = ed.act(azione='parte', entita=f'Plant{k}', parte='spare', tipo=f'Spare{k}', scopo='A spare pump')
    ed.close()
    affected, _ = check_each(vorn, folder, editor_folder.affected_by(f'Link{k}.csc', size))
    shutil.rmtree(folder)
    return {'floor': floor, 'first': first, 'edit': edit, 'part': part, 'redraw': redraw,
            'affected': affected, 'floor_cpu': floor_cpu, 'first_cpu': first_cpu}


def big_card(build, scratch):
    """Seconds from the start to the first draw of one CSC of 16,000 guarantees."""
    folder = os.path.join(scratch, 'card')
    os.makedirs(folder)
    lines = ['CSC Huge VERSION 1', '  STATUS HYPOTHESIS', '  PURPOSE "A card of many lines"',
             '  STATE level : Integer [0 .. 100] INITIAL 0']
    lines += [f'  GUARANTEE g{i}: ALWAYS level <= {i % 100 + 1}' for i in range(16000)]
    lines.append('END')
    with open(os.path.join(folder, 'Huge.csc'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    ed = Editor(os.path.join(build, 'vorn-editor-headless'), folder, scratch)
    ed.send('@pronta')
    done, _ = ed.draw()
    big = done - ed.start
    # A 3 MB answer list of small objects: far over any valid message, and dropped unread. The
    # pipe to the program costs its part too: a line of as many bytes that no reader can take
    # for JSON past its first byte is timed beside it, and the difference is the program's.
    item = '{"n":1,"scelta":1},'
    message = ('{"azione":"completa_risposte","tipo":"csc","nome":"Huge","risposte":[' +
               item * (3_000_000 // len(item)) + '{"n":1,"scelta":1}]}')
    junk = 'x' * len(message)
    ed.answer('')
    dropped = min(ed.answer(message) - ed.answer(junk) for _ in range(3))
    ed.close()
    shutil.rmtree(folder)
    return big, dropped


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default=os.path.join(SOURCE, 'build'))
    p.add_argument('--sizes', default='100,500,2000')
    p.add_argument('--runs', type=int, default=3)
    a = p.parse_args()
    sizes = [int(s) for s in a.sizes.split(',')]
    scratch = tempfile.mkdtemp(prefix='vorn-editor-scale-')
    try:
        runs = {s: [] for s in sizes}
        cards = []
        for _ in range(a.runs):
            for s in sizes:
                runs[s].append(one_size(a.build, s, scratch))
            cards.append(big_card(a.build, scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    fig = {s: {key: statistics.median(r[key] for r in runs[s]) for key in runs[s][0]} for s in sizes}
    print(f'{"documents":>9} {"floor":>8} {"first draw":>10} {"edit":>8} {"new part":>8} {"affected":>8} '
          f'{"redraw":>8} | CPU: {"floor":>7} {"first draw":>10}   (seconds, median of {a.runs})')
    for s in sizes:
        f = fig[s]
        print(f'{s:>9} {f["floor"]:8.2f} {f["first"]:10.2f} {f["edit"]:8.2f} {f["part"]:8.2f} '
              f'{f["affected"]:8.3f} {f["redraw"]:8.3f} |      {f["floor_cpu"]:7.2f} {f["first_cpu"]:10.2f}')
    for s in sizes:
        print(f'  {s} documents: the check of one document costs {fig[s]["floor"] / s * 1000:.1f} ms '
              f'({fig[s]["floor_cpu"] / s * 1000:.1f} ms of CPU); the first draw, {fig[s]["first"] / s * 1000:.1f} ms '
              f'({fig[s]["first_cpu"] / s * 1000:.1f} ms of CPU)')
    big = statistics.median(c[0] for c in cards)
    dropped = statistics.median(c[1] for c in cards)
    print(f'16,000 guarantees: first draw {big:.2f} s; 3 MB message dropped in {dropped * 1000:.1f} ms')

    small, large = fig[sizes[0]], fig[sizes[-1]]
    missed = 0

    def target(what, value, limit):
        nonlocal missed
        ok = value <= limit
        missed += not ok
        print(f'  {what:<62} {value:8.2f} <= {limit:<5} {"met" if ok else "NOT MET"}')

    target(f'first draw / floor at {sizes[-1]}', large['first'] / large['floor'], 1.3)
    target(f'first draw per document, {sizes[-1]} / {sizes[0]}',
           (large['first'] / sizes[-1]) / (small['first'] / sizes[0]), 1.3)
    print(f'  (in CPU time: first draw / floor {large["first_cpu"] / large["floor_cpu"]:.2f}; per document '
          f'{(large["first_cpu"] / sizes[-1]) / (small["first_cpu"] / sizes[0]):.2f})')
    target(f'edit at {sizes[-1]} (s)', large['edit'], 3)
    target(f'edit / (affected re-checked + redraw) at {sizes[-1]}', large['edit'] / (large['affected'] + large['redraw']), 2)
    target('16,000 guarantees: first draw (s)', big, 2)
    target('3 MB page message dropped (ms)', dropped * 1000, 50)
    return 1 if missed else 0


if __name__ == '__main__':
    sys.exit(main())
