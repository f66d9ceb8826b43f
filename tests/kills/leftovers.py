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
