"""The test file system lockfs (lockfs.cpp) mounted for a test: a backing folder and the mount
over it, in one scratch folder; unmounted when the test ends, whatever its outcome, and at exit.

LOCKFS comes from the environment (the built lockfs). Where FUSE cannot mount here (no root, no
/dev/fuse, no fusermount3), a test skips, saying why; under CI (CI=true) it fails instead: CI
installs fuse3 and runs as root, so these tests always run there."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The tests here run tables of the tests beside them on the mount.
HERE = os.path.dirname(os.path.abspath(__file__))
for folder in ('e2e', 'kills', os.path.join('editor', 'headless')):
    sys.path.insert(0, os.path.join(HERE, '..', folder))

LOCKFS = os.environ.get('LOCKFS', '')
# Seconds for the mount to come up, and for the file system to end once unmounted.
MOUNT_WAIT = 20
END_WAIT = 10
MODES = {'flock is a record lock': [], 'as NFS': ['--nfs']}

_mounted = []


def why_not():
    """Why no lockfs can be mounted here; '' when it can be tried."""
    if not LOCKFS or not os.path.exists(LOCKFS):
        return 'LOCKFS is not set to the built lockfs'
    if os.geteuid() != 0:
        return 'mounting the test file system needs root'
    if not os.path.exists('/dev/fuse'):
        return 'no /dev/fuse here'
    if shutil.which('fusermount3') is None:
        return 'fusermount3 is missing (Debian package fuse3)'
    return ''


def _in_mounts(path):
    with open('/proc/self/mountinfo') as f:
        return any(line.split()[4] == path for line in f)


def unmount(mountpoint, server):
    """Unmounts `mountpoint` (lazily when it is busy) and ends its server."""
    if _in_mounts(mountpoint):
        if subprocess.run(['fusermount3', '-u', mountpoint], capture_output=True).returncode != 0:
            subprocess.run(['umount', '-l', mountpoint], capture_output=True)
    try:
        server.wait(timeout=END_WAIT)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
    if server.stderr is not None:
        server.stderr.close()
    if (mountpoint, server) in _mounted:
        _mounted.remove((mountpoint, server))


@atexit.register
def _unmount_all():
    for mountpoint, server in list(_mounted):
        unmount(mountpoint, server)


def mount(test, mode):
    """A folder on a fresh lockfs in `mode` (a key of MODES), for `test`: unmounted and removed
    when the test ends. Skips where FUSE cannot mount here, outside CI."""
    reason = why_not()
    if reason:
        if os.environ.get('CI') == 'true':
            test.fail('the FUSE tests must run under CI: ' + reason)
        test.skipTest(reason)
    scratch = tempfile.mkdtemp(prefix='vorn-lockfs-')
    test.addCleanup(shutil.rmtree, scratch, True)
    backing, mountpoint = os.path.join(scratch, 'backing'), os.path.join(scratch, 'mount')
    os.mkdir(backing)
    os.mkdir(mountpoint)
    os.chmod(scratch, 0o755)
    os.chmod(backing, 0o755)
    server = subprocess.Popen([LOCKFS] + MODES[mode] + [backing, mountpoint],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _mounted.append((mountpoint, server))
    # Unmounted before the scratch folder goes (cleanups run last first).
    test.addCleanup(unmount, mountpoint, server)
    deadline = time.monotonic() + MOUNT_WAIT
    while not _in_mounts(mountpoint):
        if server.poll() is not None or time.monotonic() > deadline:
            err = server.stderr.read().decode(errors='replace') if server.poll() is not None else 'no mount in time'
            if os.environ.get('CI') == 'true':
                test.fail('lockfs did not mount: ' + err)
            test.skipTest('lockfs did not mount here: ' + err)
        time.sleep(0.01)
    return mountpoint
