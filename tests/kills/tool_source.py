"""What the tests read from the tool's own source, so that a table follows the code: its messages
by key (tool/voci.tsv) and the guarded writes of its table of commands (tool/main.cpp)."""
import os
import re

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')


def message(key, *args):
    """The tool's English text `key`, with its $1, $2... given."""
    with open(os.path.join(SOURCE, 'tool', 'voci.tsv'), encoding='utf-8') as f:
        text = next(line.rstrip('\n').split('\t')[4] for line in f if line.split('\t')[1] == key)
    for i, arg in enumerate(args, 1):
        text = text.replace(f'${i}', arg)
    return text


def guarded_writes():
    """Each command of the tool's table, with the names of its guarded writes."""
    with open(os.path.join(SOURCE, 'tool', 'main.cpp')) as f:
        table = re.search(r'kCommands\[\] = \{(.*?)\n\};', f.read(), re.S).group(1)
    return {name: re.findall(r'"([^"]+)"', writes)
            for name, writes in re.findall(r'\{"(\w+)", run\w+, \{(.*?)\}\}', table)}
