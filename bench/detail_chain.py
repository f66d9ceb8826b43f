#!/usr/bin/env python3
"""The JSON check report against the text report on deep DETAILS chains (not a test: it
measures, prints and judges its target).

usage: bench/detail_chain.py [--build DIR] [--depths 10000,40000] [--runs N]

For each depth it writes a CSC of that many guarantees, each detailing the one before it (a
chain, every line's level one more than the last), and the same with the first detailing the
last (a cycle, every level null), and times `vorn check` of each document with the text report
and with `--json`, standard output thrown away. The two reports of one document run in turn,
text then JSON, N times (default 5); a figure is the median of the N runs, and the ratio the
median of the N pairs' ratios, so that a change in the machine's load falls on both sides.
Target: the JSON report takes at most 1.5 times the text report's wall time, for each of the
four documents. CPU seconds are printed beside. Exit 1 when a target is missed.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WAIT = 600  # seconds for one run: the JSON report of a 40,000-deep cycle once took over 120 s
TARGET = 1.5


def write_document(path, depth, cycle):
    """A CSC of `depth` formal guarantees, G<i> detailing G<i-1>; in a cycle G0 details the last."""
    lines = ['CSC Deep VERSION 1', '  STATUS HYPOTHESIS', '  PURPOSE "A chain of details"',
             '  STATE running : Boolean INITIAL false', '']
    for i in range(depth):
        detailed = f'G{i - 1}' if i else (f'G{depth - 1}' if cycle else '')
        lines.append(f'  GUARANTEE G{i}' + (f' DETAILS {detailed}' if detailed else '') +
                     ': ALWAYS NOT running')
    lines.append('END')
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(cmd):
    """Wall and CPU seconds of one run; None when it outlasts WAIT or fails."""
    cpu = children_cpu()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        code = proc.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None
    wall = time.perf_counter() - start
    # 0: the chain checks clean; 1: the cycle's errors. Anything else is no report at all.
    return (wall, children_cpu() - cpu) if code in (0, 1) else None


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('--build', default=os.path.join(SOURCE, 'build'))
    p.add_argument('--depths', default='10000,40000')
    p.add_argument('--runs', type=int, default=5)
    a = p.parse_args()
    vorn = os.path.join(a.build, 'vorn')
    depths = [int(d) for d in a.depths.split(',')]
    scratch = tempfile.mkdtemp(prefix='vorn-detail-chain-')
    missed = 0
    print(f'{"document":<14} {"text s":>8} {"json s":>8} {"json/text":>9} | CPU: {"text s":>7} {"json s":>7} '
          f'{"json/text":>9}   (median of {a.runs})')
    try:
        for depth in depths:
            for shape in ('chain', 'cycle'):
                doc = os.path.join(scratch, f'{shape}{depth}.csc')
                write_document(doc, depth, shape == 'cycle')
                pairs = []
                for _ in range(a.runs):
                    text_run = timed([vorn, 'check', doc])
                    json_run = timed([vorn, 'check', '--json', doc])
                    if text_run is None or json_run is None:
                        pairs = None
                        break
                    pairs.append((text_run, json_run))
                label = f'{shape} {depth:,}'
                if pairs is None:
                    missed += 1
                    print(f'{label:<14} a run failed or took over {WAIT} s: NOT MET')
                    continue
                med = lambda f: statistics.median(f(t, j) for t, j in pairs)
                ratio = med(lambda t, j: j[0] / t[0])
                ok = ratio <= TARGET
                missed += not ok
                print(f'{label:<14} {med(lambda t, j: t[0]):8.3f} {med(lambda t, j: j[0]):8.3f} {ratio:9.2f} |      '
                      f'{med(lambda t, j: t[1]):7.3f} {med(lambda t, j: j[1]):7.3f} '
                      f'{med(lambda t, j: j[1] / max(t[1], 1e-3)):9.2f}   <= {TARGET} {"met" if ok else "NOT MET"}')
                os.remove(doc)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if missed else 0


if __name__ == '__main__':
    sys.exit(main())
