"""Small documents for the headless tests (entities and CSCs written the way a person would) and
the checks the structural actions share."""
from ospite import ActionTest

ENTITY = 'ENTITY {name} VERSION 1\n  PURPOSE "{purpose}"\n{body}END\n'


def entity(name, parts=(), uses=(), offers=(), approved=False, purpose='A test entity'):
    """An entity; `parts` are (place, entity) or (place, entity, multiplicity)."""
    body = ''.join(f'  OFFERS {c}\n' for c in offers) + ''.join(f'  USES {c}\n' for c in uses)
    if parts:
        body += '  COMPOSED OF\n' + ''.join(
            f'    {p[0]} : {p[1]}' + (f' [{p[2]}]' if len(p) > 2 else '') + '\n' for p in parts)
    if approved:
        body += ('  GUARANTEE g1 STATUS RATIFIED BY D-1: VERBAL "it stays whole"\n'
                 '                VERIFY BY JUDGEMENT "the owner"\n')
    return ENTITY.format(name=name, purpose=purpose, body=body)


def csc(name, approved=False):
    status = 'STATUS RATIFIED BY D-1' if approved else 'STATUS HYPOTHESIS'
    return f'CSC {name} VERSION 1\n  {status}\n  PURPOSE "Water moving"\nEND\n'


def copies_stay(*copies):
    """The sentence of an outcome after a part-way failure that names the undo copies the tool's
    runs wrote or made."""
    return f'The undo copies that vorn keeps beside the files it wrote stay as its runs left them: {", ".join(copies)}.'


def refused(text):
    """The outcome of an action refused with `text` that wrote nothing."""
    return {'ok': False, 'testo': text, 'annulla': ''}


class StructureTest(ActionTest):
    def saved(self):
        """The files the save runs wrote, in order (undo runs included)."""
        return [r[1] for r in self.writes() if r[0] == 'save']

    def documents(self, snapshot=None):
        """The documents of a snapshot (now by default), without the tool's undo files."""
        return {k: v for k, v in (snapshot or self.snapshot()).items() if k.endswith('.csc')}

    def undone(self, before):
        """Undoes the last action and asserts that the documents are back as `before`."""
        c = self.act(azione='annulla')
        self.assertTrue(c.outcome['ok'], c.outcome)
        self.assertEqual(c.outcome['annulla'], '')
        now = {k: v for k, v in self.snapshot().items() if k in before}
        self.assertEqual(now, before)
        return c
