"""Files planted in a folder of documents to see what the sweep of killed writers' leftovers
takes: other programs' temporary files, which are the user's and stay byte for byte whatever
their writer, and the leftovers of vorn's own writes of a document and its companions. And the
user's folders planted in the temporary folder, beside what killed runs left there, with the
programs that sweep it.

Used by the tool's kill tests (test_save_kills.py, test_scratch_kills.py) and the editor's
(headless/test_kills.py, headless/stress_kill.py)."""
import os
import re
import stat

# Named as programs that write a file safely name their temporary files; their writers' ids
# are mostly gone (the last two surely are), so only their names keep them.
USER_NAMES = ('.thesis.tmp2024', '.photos.tmp31337', '.letter.txt.tmp48213', '.cache.tmp99999-1',
              '.budget.xlsx.tmp55555')

# Past the largest process id a system gives, read whole or with a counter at its end.
GONE_OLDER = '99999999'


def user_files(dead):
    """The user's files, name to bytes: the five above, and two whose writer is `dead`, a
    process known to be gone."""
    names = USER_NAMES + (f'.cache.tmp{dead}-1', f'.letter.txt.tmp{dead}-0')
    return {name: f'{name}: \x00\xff the user\'s own bytes\n'.encode('latin-1') for name in names}


def vorn_leftovers(document, dead):
    """What vorn writers of `document` and its companions, killed before their move, leave:
    `dead` is a gone process; both forms of the name."""
    return [f'.{document}.tmp{dead}-0', f'.{document}.prima.tmp{dead}-3',
            f'.{document}.dialogo.tmp{dead}-1', f'.{document}.giro.tmp{dead}-2',
            f'.{document}.tmp{GONE_OLDER}', f'.{document}.giro.tmp{GONE_OLDER}']


def plant(folder, files):
    """Writes `files` (name to bytes) into `folder`."""
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def read(folder, names):
    """Name to bytes of those of `names` that are in `folder`."""
    out = {}
    for name in names:
        try:
            with open(os.path.join(folder, name), 'rb') as f:
                out[name] = f.read()
        except FileNotFoundError:
            pass
    return out


# The programs that sweep the temporary folder, with the kind of scratch folder each sweeps: the
# editor's start (StreamFolder::get in editor/edproc.cpp: the stream folders of editors) and
# each model call of vorn refine (makeTempDir through makeWorkDir: the work folders of vorn
# runs), reached from a round opened with --json, as the editor opens it, and at the console.
SWEEPERS = (('editor start', 'editor'), ('refine start', 'tool'), ('console refine', 'tool'))

# The file that vorn writes into a scratch folder once it holds it: a folder without it is
# never vorn's.
MARK = '.vorn-scratch'

# The exact forms of the scratch folders' names: a process id (none is 0), then the six letters
# or digits of mkdtemp (the tool's work folders, after "_", and the editor's), or a number
# below 51 (the tool's work folders of older runs).
SCRATCH_FORMS = (re.compile(r'vorn([1-9][0-9]{0,9})_(?:[A-Za-z0-9]{6}|[0-9]|[1-4][0-9]|50)'),
                 re.compile(r'vorn-editor-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}'))
PID_MAX = 2**31 - 1


def mark_draft(folder):
    """The name that the mark of `folder` is written under before it gets its own: it names the
    folder (its device and inode)."""
    st = os.stat(folder)
    return f'{MARK}-{st.st_dev}-{st.st_ino}'


def mark_text(folder):
    """The whole mark of `folder`: it names the folder (its device and inode)."""
    st = os.stat(folder)
    return f'vorn scratch folder {st.st_dev} {st.st_ino}\n'.encode()


def unavoidable(tmp, name):
    """Whether `name` in `tmp` is the one leftover of a killed run that no sweep may take: a run
    killed between its folder's mkdir and its mark (or between the mark's removal and the
    folder's) leaves a private folder of this user, exactly of a scratch form, empty, so
    without a mark. Nothing wider: any other leftover is a fault."""
    path = os.path.join(tmp, name)
    st = os.lstat(path)
    return (any((m := form.fullmatch(name)) and int(m.group(1)) <= PID_MAX for form in SCRATCH_FORMS)
            and stat.S_ISDIR(st.st_mode)
            and stat.S_IMODE(st.st_mode) == 0o700 and st.st_uid == os.geteuid() and os.listdir(path) == [])


def user_folders(dead):
    """The user's folders in the temporary folder, name to mode: named exactly as vorn's and
    the editor's scratch folders are, or nearly, at modes 0700 and 0755; `dead` is a gone
    process. None carries vorn's mark, so none is ever touched."""
    return {'vorn-editor-4242-photos': 0o700, 'vorn-editor-31337-backup': 0o700, 'vorn2025_1': 0o700,
            f'vorn{dead}_0': 0o700, f'vorn{dead}_50': 0o755, f'vorn{dead}_Xy34Zw': 0o700,
            f'vorn-editor-{dead}-Ab12Cd': 0o700,
            f'vorn-editor-{dead}-zz99ZZ': 0o755, 'vorn2025_backup': 0o700, 'vorn31337_notes': 0o755,
            'vorn-editor-2024-old': 0o700}


def plant_scratch(tmp, dead):
    """Plants in `tmp` the user's folders of user_folders, each with 2024/beach.jpg, notes.txt
    and a file named as the editor names its stream files; gives back scratch_state of them."""
    folders = user_folders(dead)
    for name, mode in folders.items():
        os.makedirs(os.path.join(tmp, name, '2024'))
        for part in (os.path.join('2024', 'beach.jpg'), 'notes.txt', f'{dead}-1.in'):
            with open(os.path.join(tmp, name, part), 'wb') as f:
                f.write(f'{name}/{part}: the user\'s own \x00\xff\n'.encode('latin-1'))
        os.chmod(os.path.join(tmp, name), mode)
    return scratch_state(tmp, folders)


def scratch_state(tmp, names):
    """Every entry under the folders `names` of `tmp` (the folders too), path to its mode and
    its bytes (None for a folder); never through a link."""
    out = {}
    for name in names:
        top = os.path.join(tmp, name)
        if not os.path.lexists(top):
            continue
        for folder, subfolders, files in os.walk(top):
            out[folder] = (os.lstat(folder).st_mode, None)
            for f in files:
                path = os.path.join(folder, f)
                with open(path, 'rb') as fd:
                    out[path] = (os.lstat(path).st_mode, fd.read())
    return out


def read_paths(paths):
    """Path to bytes of those of `paths` that exist."""
    out = {}
    for path in paths:
        try:
            with open(path, 'rb') as f:
                out[path] = f.read()
        except FileNotFoundError:
            pass
    return out
