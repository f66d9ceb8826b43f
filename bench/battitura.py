#!/usr/bin/env python3
"""Typing in the editor's real window (WebKitGTK under a private Xvfb), against a plain page
holding one text field in the same window host. Not a test: it measures and reports.

For each page ("piano": the plain page; "pagina": the editor's page drawn with the model the
controller draws for a fixture folder, the field being the tree's search field), RUNS times:
  - idle: CPU ticks (1/100 s) of the window's processes (the host and its web processes) over
    10 s with the text field focused and nothing happening;
  - typing: 20 keys at 20 per second with xdotool; for each key, when it reached the window,
    when the page's input event began and when the page's own handlers were done with it,
    and when the window was first painted after that (the first frame that drew the window
    and began after the page's next animation frame). Figures: how long after the last key
    its character was on screen, how many of the 20 were on screen 0.3 s after the last key,
    how long after the last key the page got its input, and the page's script time per key.
    A screenshot after the typing is kept.
Targets: all 20 on screen within 0.3 s of the last key; idle CPU of the editor's page at most
2 times the plain page's. Exit 1 when a target is missed.

Usage: bench/battitura.py [--build DIR] [--runs N] [--size WxH] [--fixture NAME] [--shots DIR]
                          [--before HOST]
The build folder must hold vorn-editor-headless and tests/editor/vorn-bench-battitura (a build
with the window, the default). --before names another build of that host (a copy kept from
before a change): its runs interleave with the current host's and are reported beside them.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'editor', 'window'))
import finestra  # noqa: E402  (the window tests' Xvfb, environment and program helpers)

KEYS = 'abcdefghijklmnopqrst'
RATE_DELAY_MS = 50
IDLE_SECONDS = 10
TARGET_LAG_MS = 300
TARGET_IDLE_RATIO = 2.0


class Host(finestra.Program):
    """The benchmark host, with its command input."""

    def __init__(self, argv, env, out):
        self.log = open(os.path.join(out, 'stderr.txt'), 'w')
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)
        self.lines = []
        self.rest = b''

    def send(self, command):
        self.proc.stdin.write((command + '\n').encode())
        self.proc.stdin.flush()


def first_draw(build, fixture, scratch):
    """The vornDisegna line the controller draws first for a copy of the fixture folder."""
    folder = finestra.fixture_copy(scratch, fixture)
    env, _ = finestra.environment(':0', os.path.join(scratch, 'headless'))
    r = subprocess.run([os.path.join(build, 'vorn-editor-headless'), '--lang', 'en', '--dir', folder],
                       input='@pronta\n@chiudi\n', env=env, capture_output=True, text=True, timeout=300)
    for line in r.stdout.splitlines():
        if line.startswith('vornDisegna('):
            path = os.path.join(scratch, 'disegno.js')
            with open(path, 'w') as f:
                f.write(line + '\n')
            return path
    sys.exit('vorn-editor-headless drew nothing: ' + r.stderr)


def family(pid):
    """The process and every descendant of it."""
    out = subprocess.run(['ps', '-e', '-o', 'pid=,ppid='], capture_output=True, text=True).stdout
    children = {}
    for line in out.splitlines():
        p, pp = map(int, line.split())
        children.setdefault(pp, []).append(p)
    found = [pid]
    for p in found:
        found += children.get(p, [])
    return found


def ticks(pids):
    total = 0
    for p in pids:
        try:
            with open(f'/proc/{p}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total


def answer(p, prefix):
    before = len(p.lines)
    deadline = time.time() + finestra.WAIT
    while time.time() < deadline:
        for line in p.lines[before:]:
            if line.startswith(prefix + ' '):
                return line[len(prefix) + 1:]
        p.read(deadline - time.time())
    finestra.fail('no answer ' + prefix)


def one_run(host, label, mode, draw, size, display, scratch, shots, n):
    name = f'{label}{mode}{n}'
    env, _ = finestra.environment(display, os.path.join(scratch, name))
    out = os.path.join(scratch, name, 'out')
    os.makedirs(out)
    argv = [host, mode] + ([draw] if mode == 'pagina' else [])
    p = Host(argv, env, out)
    p.until('pronta')
    wid, _ = finestra.window_id(display, env, 'vorn-editor: battitura')
    w, h = size.split('x')
    finestra.run(display, ['xdotool', 'windowsize', '--sync', wid, w, h], env)
    time.sleep(2)
    p.send('campo')
    x, y = answer(p, 'campo').split()
    finestra.run(display, ['xdotool', 'mousemove', '--window', wid, x, y, 'click', '1'], env)
    time.sleep(2)
    pids = family(p.proc.pid)
    t0 = ticks(pids)
    time.sleep(IDLE_SECONDS)
    idle = ticks(pids) - t0

    p.send('azzera')
    time.sleep(0.5)
    finestra.run(display, ['xdotool', 'type', '--delay', str(RATE_DELAY_MS), KEYS], env)
    # A slow window may take seconds to catch up: wait until every key is painted, boundedly.
    deadline = time.time() + 30
    while True:
        time.sleep(2)
        p.send('rapporto')
        report = json.loads(answer(p, 'rapporto'))
        inputs = report['input']
        done = len(inputs) == len(KEYS) and any(s >= inputs[-1]['raf'] for s, _ in report['dipinti'])
        if done or time.time() > deadline:
            break
    shot = os.path.join(shots, f'battitura-{label}{mode}-{size}-{n}.png')
    finestra.run(display, ['import', '-window', 'root', shot], env)
    p.send('fine')
    p.end()

    keys = report['tasti']
    paints = report['dipinti']
    if len(keys) != len(KEYS) or len(inputs) != len(KEYS):
        finestra.fail(f'{mode}: {len(keys)} keys reached the window, {len(inputs)} inputs reached the page')
    shown = []
    for i in inputs:
        after = [end for start, end in paints if start >= i['raf']]
        shown.append(after[0] if after else float('inf'))
    last = keys[-1]
    return {'idle': idle, 'lag': shown[-1] - last, 'on_time': sum(1 for s in shown if s - last <= TARGET_LAG_MS),
            'handled': inputs[-1]['t'] - last,
            'script': statistics.median(i.get('fatto', i['t']) - i['t'] for i in inputs)}


def main():
    a = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    a.add_argument('--build', default=os.path.join(SOURCE, 'build'))
    a.add_argument('--runs', type=int, default=3)
    a.add_argument('--size', default='1200x800')
    a.add_argument('--fixture', default='plant')
    a.add_argument('--shots', default=None)
    a.add_argument('--before', default=None)
    args = a.parse_args()
    build = os.path.abspath(args.build)
    hosts = [('', os.path.join(build, 'tests', 'editor', 'vorn-bench-battitura'))]
    if args.before:
        hosts.insert(0, ('before-', os.path.abspath(args.before)))
    rows = [(label + mode, label, host, mode) for label, host in hosts for mode in ('piano', 'pagina')]
    results = {}
    w, h = (int(v) for v in args.size.split('x'))
    with tempfile.TemporaryDirectory() as scratch, finestra.Xvfb(f'{max(w, 1280)}x{max(h, 900)}') as x:
        shots = args.shots or os.path.join(scratch, 'shots')
        os.makedirs(shots, exist_ok=True)
        draw = first_draw(build, args.fixture, scratch)
        for n in range(args.runs):
            for row, label, host, mode in rows:
                results.setdefault(row, []).append(
                    one_run(host, label, mode, draw, args.size, x.display, scratch, shots, n))
        if args.shots:
            print('screenshots in', shots)

    def fig(row, key):
        v = [r[key] for r in results[row]]
        return f'{statistics.median(v):8.1f} [{min(v):.1f}..{max(v):.1f}]'

    print(f'window {args.size}, {args.runs} runs, load {os.getloadavg()[0]:.1f}; median [min..max]')
    print(f'{"":15} {"idle ticks/10s":>22} {"last key to paint ms":>24} {"shown at +0.3s":>22} '
          f'{"last key to input ms":>24} {"script ms/key":>18}')
    for row, _, _, _ in rows:
        print(f'{row:15} {fig(row, "idle"):>22} {fig(row, "lag"):>24} {fig(row, "on_time"):>22} '
              f'{fig(row, "handled"):>24} {fig(row, "script"):>18}')
    lag = statistics.median(r['lag'] for r in results['pagina'])
    idle_page = statistics.median(r['idle'] for r in results['pagina'])
    idle_plain = max(1, statistics.median(r['idle'] for r in results['piano']))
    ok = lag <= TARGET_LAG_MS and idle_page <= TARGET_IDLE_RATIO * idle_plain
    print(f'target: last key on screen within {TARGET_LAG_MS} ms (median {lag:.0f}); idle at most '
          f'{TARGET_IDLE_RATIO:g}x the plain page ({idle_page / idle_plain:.2f}x): {"met" if ok else "MISSED"}')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
