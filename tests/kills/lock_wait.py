"""Whether a run of the tool waits for a lock of a file, seen from outside through /proc: it has
the file open and sleeps between its tries (on x86-64, system call 230 is clock_nanosleep)."""
import os
import time


def waiting(tool, path):
    """Whether the process `tool` has `path` open and sleeps now."""
    try:
        fds = os.listdir(f'/proc/{tool.pid}/fd')
        opened = any(os.readlink(f'/proc/{tool.pid}/fd/{fd}') == path for fd in fds)
        with open(f'/proc/{tool.pid}/syscall') as f:
            return opened and f.read().split()[0] == '230'
    except OSError:
        return False


def until_waiting(tool, path, limit):
    """Whether `tool` came to wait for the lock of `path` within `limit` seconds. Once seen
    waiting it stays so while the lock is held, until its own bounded wait ends."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and tool.poll() is None:
        if waiting(tool, path):
            return True
        time.sleep(0.005)
    return False
