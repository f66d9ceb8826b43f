"""Killing a program at each step of its writes, with the kernel's fault injection under strace.

A first run, traced, lists the steps: every call of the chosen system calls, in the order the
program made them. Then the program runs once per step, from the same files, and strace kills
it with SIGKILL as it enters that call (so the call itself never happens). Counting is per
process and per system call, so a step is a call's name and its number: `rename` 2 is the
second rename. Only the program itself is traced: a child it starts runs untraced and unkilled.

    for step in steps(argv, cwd=folder):  # a run that makes its writes
        put_files_back()
        run = killed(argv, step, cwd=folder)
        self.assertTrue(run.killed, step)
        ...  # what must hold after a kill at that step

`faults` (steps, killed) are other calls that strace makes fail in every run, such as a file
system without the no-replace move: `{'renameat2': 'error=EINVAL'}`.

A program can also be held as it enters a call (`pausing`), so that another acts meanwhile.

A program run by another (the editor's tool runs) gets the strace command lines `tracing` and
`killing` put before its own by a wrapper; `parse` reads the steps that `tracing` logged.
Used by the tool's and the editor's tests of what a kill at any moment of a write leaves.
"""
import os
import re
import shutil
import subprocess
import tempfile
from typing import NamedTuple

# The calls that change files, their modes and locks, and the answer's write.
WRITE_CALLS = ('write', 'pwrite64', 'fsync', 'fdatasync', 'fchmod', 'fchown', 'flock', 'rename',
               'renameat', 'renameat2', 'link', 'linkat', 'unlink', 'unlinkat', 'mkdir', 'rmdir')

# Fewer steps that still meet every state the files pass through: a temporary file written,
# flushed, moved or deleted, and the answer written after all of it.
STATE_CALLS = ('write', 'fsync', 'rename', 'renameat', 'renameat2', 'link', 'linkat', 'unlink', 'unlinkat')

STRACE = shutil.which('strace')
TIMEOUT = 60


class Step(NamedTuple):
    call: str  # the system call's name
    n: int     # 1 for its first call in the run
    line: str  # the traced line, to tell which step failed

    def __str__(self):
        return f'{self.call} #{self.n}: {self.line}'


class Run(NamedTuple):
    code: int     # the exit code, or minus the signal that ended it
    stdout: bytes
    stderr: bytes

    @property
    def killed(self):
        return self.code == -9


def _call(argv, cwd, env, input):
    p = subprocess.run(argv, cwd=cwd, env=env, input=input, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=TIMEOUT)
    return Run(p.returncode, p.stdout, p.stderr)


def _faulting(faults):
    return [arg for call, how in (faults or {}).items() for arg in ('-e', f'inject={call}:{how}')]


def tracing(log, calls=WRITE_CALLS, faults=None):
    """The strace command line, to put before a program's, that logs its steps into `log`."""
    traced = list(calls) + [c for c in faults or {} if c not in calls]
    return [STRACE, '-qq', '-o', log, '-e', 'trace=' + ','.join(traced)] + _faulting(faults) + ['--']


def killing(step, faults=None):
    """The strace command line, to put before a program's, that kills it as it enters `step`."""
    traced = [step.call] + [c for c in faults or {} if c != step.call]
    return [STRACE, '-qq', '-o', os.devnull, '-e', 'trace=' + ','.join(traced), '-e',
            f'inject={step.call}:signal=KILL:when={step.n}'] + _faulting(faults) + ['--']


def pausing(call, seconds, log):
    """The strace command line, to put before a program's, that holds it `seconds` as it enters
    its first `call`; the call's line is in `log` from the moment the hold begins."""
    return [STRACE, '-qq', '-o', log, '-e', 'trace=' + call, '-e',
            f'inject={call}:delay_enter={int(seconds * 1e6)}:when=1', '--']


def parse(log_text, calls=WRITE_CALLS):
    """The steps a log of `tracing` lists, in order."""
    seen = {}
    out = []
    for line in log_text.splitlines():
        m = re.match(r'(\w+)\(', line)
        if m is None or m.group(1) not in calls:  # a signal, an exit, a resumed call
            continue
        seen[m.group(1)] = seen.get(m.group(1), 0) + 1
        out.append(Step(m.group(1), seen[m.group(1)], line[:160]))
    return out


def steps(argv, *, cwd=None, env=None, input=b'', calls=WRITE_CALLS, faults=None):
    """The steps of one run of `argv`, which it makes: the caller puts the files back after."""
    with tempfile.TemporaryDirectory(prefix='vorn-steps-') as scratch:
        log = os.path.join(scratch, 'log')
        _call(tracing(log, calls, faults) + list(argv), cwd, env, input)
        with open(log, errors='replace') as f:
            return parse(f.read(), calls)


def killed(argv, step, *, cwd=None, env=None, input=b'', faults=None, within=()):
    """`argv` run once, killed as it enters `step`; `within`, a command line that strace and the
    program run under (`unshare -p -f --`: a pid namespace of their own)."""
    return _call(list(within) + killing(step, faults) + list(argv), cwd, env, input)


def waiting_for_lock(pid, path):
    """Whether the process `pid` has `path` open and sleeps between its tries of the file's lock
    (on x86-64, system call 230 is clock_nanosleep)."""
    try:
        opened = any(os.readlink(f'/proc/{pid}/fd/{fd}') == path for fd in os.listdir(f'/proc/{pid}/fd'))
        with open(f'/proc/{pid}/syscall') as f:
            return opened and f.read().split()[0] == '230'
    except OSError:
        return False
