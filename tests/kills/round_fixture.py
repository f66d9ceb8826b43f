"""A refine round to accept, shared by the tests that hold or lock its writes: a document with
two guarantees, and a model answer with a question, a proposal and a replacement, whatever the
call; the count of the stand-in's calls; and the documents that the tables of every write start
from (a text and the one a save puts in its place, and one with a line to approve)."""
import hashlib
import json
import os

ROUND_DOC = ('CSC Pump VERSION 1\n  STATUS HYPOTHESIS\n  PURPOSE "Moves water"\n  CAPABILITY start()\n'
             '  GUARANTEE g1: VERBAL "it starts when asked"\n    VERIFY BY JUDGEMENT "the operator watches"\n'
             '  GUARANTEE g2: VERBAL "it is quiet"\n    VERIFY BY JUDGEMENT "listen"\nEND\n')
MODEL_ANSWER = json.dumps({
    'formato': 'vorn-refine-5', 'domande': [{'testo': 'How fast?', 'scelte': ['1 s', '2 s']}],
    'proposte': [{'tipo': 'GUARANTEE', 'id': 'g3', 'dettaglia': 'g1', 'testo': 'within a second',
                  'verifica': 'JUDGEMENT', 'verifica_testo': 'stopwatch'}],
    'nuove_csc': [], 'interfaccia': [],
    'sostituzioni': [{'id': 'g2', 'testo': 'below 40 dB', 'verifica': 'INSPECTION', 'verifica_testo': 'the noise log'}]})


def fingerprint(text):
    """The tool's fingerprint of a text."""
    return 'sha256:' + hashlib.sha256(text.encode()).hexdigest()


OLD = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water fast"\nEND\n'
NEW = 'CSC Pump VERSION 0.1\n  PURPOSE "moves water at night"\nEND\n'
PENDING = ('CSC Pump VERSION 0.1\n  STATUS HYPOTHESIS\n  PURPOSE "moves water fast"\n'
           '  GUARANTEE G1 STATUS HYPOTHESIS: VERBAL "it starts when asked"\n'
           '    VERIFY BY JUDGEMENT "watch"\nEND\n')


def model_calls(model):
    """How many calls the stand-in `claude` whose control folder is `model` has taken."""
    try:
        with open(os.path.join(model, 'calls')) as f:
            return int(f.read())
    except FileNotFoundError:
        return 0
