"""Files planted in a folder of documents to see what the sweep of killed writers' leftovers
takes: other programs' temporary files, which are the user's and stay byte for byte whatever
their writer, and the leftovers of vorn's own writes of a document and its companions.

Used by the tool's kill tests (test_save_kills.py) and the editor's (headless/test_kills.py)."""
import os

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


# The user's folders in the temporary folder, named like vorn's scratch folders by chance: none
# is exactly of the form vorn makes (the tool's "vorn<pid>_<n>", the editor's
# "vorn-editor-<pid>-" and mkdtemp's six characters, mode 0700), so none is ever touched.
USER_FOLDERS = {'vorn2025_backup': 0o700, 'vorn31337_notes': 0o755, 'vorn-editor-2024-old': 0o700,
                'vorn-editor-4242-photos': 0o755}


def plant_scratch(tmp, dead):
    """Plants in `tmp` the user's folders above, each with thesis.txt and sub/data.csv, and the
    scratch folders that vorn and the editor, killed as `dead` (a gone process), left with a
    work file in each; gives back the user's files, path to bytes, and the leftovers' names."""
    user = {}
    for name, mode in USER_FOLDERS.items():
        os.makedirs(os.path.join(tmp, name, 'sub'))
        for part in ('thesis.txt', os.path.join('sub', 'data.csv')):
            user[os.path.join(tmp, name, part)] = f'{name}/{part}: the user\'s own\n'.encode()
        os.chmod(os.path.join(tmp, name), mode)
    for path, data in user.items():
        with open(path, 'wb') as f:
            f.write(data)
    ours = [f'vorn{dead}_0', f'vorn{dead}_50', f'vorn-editor-{dead}-a1B2c3']
    for name in ours:
        os.makedirs(os.path.join(tmp, name, 'work'))
        os.chmod(os.path.join(tmp, name), 0o700)
        with open(os.path.join(tmp, name, 'work', 'answer'), 'w') as f:
            f.write('a killed run\'s work')
    return user, ours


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
