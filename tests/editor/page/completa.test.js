// The Complete panel on recorded "vorn-giro" answers: starting a round, waiting and stopping,
// questions and answers, proposals with their verdicts and reasons, accepting and writing,
// every report of a run, the work to copy, resuming, and the round across selection changes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { apri, disegna } = require('./pagina_aiuto.js');
const { modelloFixture, giro, inviati, scegli, clic, scrivi, fineGiro, testoDi, visibile } = require('./scheda_aiuto.js');

async function carta(fixture, tipo, nome, cambia = null) {
  const p = await apri({ lingua: fixture.endsWith('.it') ? 'it' : 'en' });
  const m = modelloFixture(fixture);
  if (cambia) cambia(m);
  await disegna(p.page, JSON.stringify(m));
  await scegli(p.page, tipo, nome);
  return p;
}

const pannello = (page) => page.evaluate(() => {
  const p = document.getElementById('scheda-completa');
  return p.hidden ? null : p.innerText;
});
const fase = (page) => page.evaluate(() => (Completa.completa ? Completa.completa.fase : null));
const bottoni = (page) => page.$$eval('#scheda-completa > .riga-btn > button', (b) => b.map((x) => x.id));
const conto = (page) => page.$$eval('#scheda-completa > .cc-nota', (n) => n[n.length - 1].textContent);
const titoliCarte = (page) => page.$$eval('#scheda-completa .cc-titolo', (t) => t.map((x) => x.textContent));

/** A round of the page on Pump, waiting for the step `tempo`, as if the page had started it. */
async function inAttesa(page, tempo, domande = null) {
  await page.evaluate((a) => {
    Completa.startRound('csc', 'Pump');
    Completa.completa.tempo = a[0];
    Completa.completa.modello = 'veloce';
    if (a[1]) {
      Completa.completa.domande = a[1];
      Completa.completa.risposte = a[1].map(function () { return { scelta: 0, testo: '', saltata: false }; });
    }
    Ciclo.ridisegna();
  }, [tempo, domande]);
}

test('Complete does not start on an entity that does not add up, and sends nothing', async () => {
  const { page } = await carta('plant.en', 'entita', 'Lame');
  await clic(page, 'b-completa');
  assert.strictEqual(await fase(page), 'bloccato');
  assert.strictEqual(await pannello(page), 'Complete the entity Lame\n' +
    'Complete does not start: the entity Lame still has errors. Correct them first, then try again.\n' +
    '● line 5: the public connector Signal of Lame (used) is not assigned to any part\n' +
    '● line 7: the part pump uses connector Power: no other part of Lame provides it, nor does Lame use it from outside\nClose');
  await clic(page, 'c-chiudi');
  assert.strictEqual(await fase(page), null);
  assert.deepStrictEqual(await inviati(page), []);
});

test('a connector with errors lists them as lines; one without a purpose opens the purpose form', async () => {
  let { page } = await carta('workbench.en', 'csc', 'Sprinkler');
  await clic(page, 'b-completa');
  assert.deepStrictEqual(await page.$$eval('.cc-elenco > div', (d) => d.map((x) => x.textContent)),
                         ['● line 34: inconsistent type: Boolean needed, Integer found', '● line 35: name already used at line 14: g1']);
  ({ page } = await carta('cards.en', 'csc', 'Pump', (m) => { m.csc.find((c) => c.nome === 'Pump').scopo_da_compilare = true; }));
  await clic(page, 'b-completa');
  assert.strictEqual(await fase(page), null);
  assert.strictEqual(await page.$eval('#scheda-modulo .titolo', (e) => e.textContent), 'Purpose of Pump');
  assert.strictEqual(await testoDi(page, 'f-scopo-prima'), 'Complete starts from the purpose: write the purpose first.');
  assert.deepStrictEqual(await inviati(page), []);
});

test('a round asks, waits, can be stopped, shows the questions and sends the answers', async () => {
  const { page, errori } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'm-accurato');
  await clic(page, 'b-completa');
  assert.strictEqual(await pannello(page), 'Complete the connector Pump\nAsking the language model…\n' +
                     'It may take a while. Meanwhile the files are not changed.\nStop');
  assert.strictEqual(await page.$eval('#b-completa', (b) => b.disabled), true);
  assert.strictEqual(await page.$eval('#l-it', (b) => [b.disabled, b.title].join('|')),
                     'true|The language cannot be changed while a Complete round is open: close it first.');
  await clic(page, 'c-ferma');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: Object.assign(giro('domande'), { modello: 'accurato' }) });
  assert.strictEqual(await fase(page), 'domande');
  assert.deepStrictEqual(await titoliCarte(page), ['Question from the language model · 1 of 2', 'Question from the language model · 2 of 2']);
  assert.match(await pannello(page), /^Complete the connector Pump\nRound model: Accurate\n/);
  assert.strictEqual(await page.$eval('.cc-domanda', (d) => d.textContent), 'When the tank is <b>empty</b>, what must the pump do?');
  await clic(page, 'c-scelta-1-2');
  assert.strictEqual(await page.$eval('#c-scelta-1-2', (b) => b.className), 'cc-scelta on');
  // Typing drops the choice on the spot and keeps the field.
  await scrivi(page, 'c-testo-1', 'x');
  assert.strictEqual(await page.$eval('#c-scelta-1-2', (b) => b.className), 'cc-scelta');
  await clic(page, 'c-scelta-1-3');
  await clic(page, 'c-salta-2');
  assert.strictEqual(await testoDi(page, 'c-salta-2'), 'Skipped');
  await scrivi(page, 'c-testo-2', '  the <i>night</i> operator ');
  assert.strictEqual(await testoDi(page, 'c-salta-2'), 'Skip');
  await clic(page, 'c-avanti');
  assert.strictEqual(await pannello(page), 'Complete the connector Pump\nAsking the language model (Accurate), with your answers…\n' +
                     'It may take a while. Meanwhile the files are not changed.\nStop');
  // Stopped while the answers were on their way: they come back.
  await fineGiro(page, { tempo: 2, codice: 130, fermato: true, errore: 'vorn refine: interrupted' });
  assert.strictEqual(await fase(page), 'domande');
  assert.strictEqual(await page.$eval('#scheda-completa .cc-nota', (e) => e.textContent),
                     'Stopped. Your answers are still here and nothing was written.');
  assert.strictEqual(await page.$eval('#c-scelta-1-3', (b) => b.className), 'cc-scelta on');
  assert.strictEqual(await page.inputValue('#c-testo-2'), '  the <i>night</i> operator ');
  await clic(page, 'c-salta-1');
  await clic(page, 'c-avanti');
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'completa_avvia', tipo: 'csc', nome: 'Pump', modello: 'accurato' },
    { azione: 'completa_ferma' },
    { azione: 'completa_risposte', tipo: 'csc', nome: 'Pump', risposte: [{ n: 1, scelta: 3 }, { n: 2, testo: 'the <i>night</i> operator' }] },
    { azione: 'completa_risposte', tipo: 'csc', nome: 'Pump', risposte: [{ n: 2, testo: 'the <i>night</i> operator' }] },
  ]);
  assert.deepStrictEqual(errori, []);
});

test('proposals show their verdicts and reasons; the accepted ones are written in the window\'s order', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('prime_proposte') });
  assert.strictEqual(await fase(page), 'proposte');
  assert.deepStrictEqual(await titoliCarte(page), ['Line to change', 'Line to change', 'Interface line', 'Interface line',
    'New guarantee', 'Proposed line', 'New guarantee', 'New assumption', 'New assumption',
    'Separate connector: Tank', 'Separate connector: Mains', 'Separate connector: Città']);
  const carte = await page.$$eval('#scheda-completa .cc-carta', (c) => c.map((x) => x.innerText));
  // The lines as the tool composed them: the continuation keeps the blanks that align it.
  assert.strictEqual(carte[0], 'LINE TO CHANGE\nChange the line g1.\nNow\n' +
    'GUARANTEE g1: VERBAL "the tank is never emptied"\n              VERIFY BY JUDGEMENT "the plant engineer"\nBecomes\n' +
    'GUARANTEE g1: VERBAL "the tank is never run dry"\n              VERIFY BY JUDGEMENT "the plant engineer"\n' +
    'The lines that detail it still need to be reread: g4.\nAccept\nDiscard');
  // The page's own text for the keys it knows, the tool's text for the others (id_gia_usato_alla_riga).
  assert.strictEqual(carte[1], 'LINE TO CHANGE\nIt would change the line start to “starts on a button”, but it cannot be accepted: ' +
                     'replaces a line that is neither a GUARANTEE nor an ASSUME of CSC Pump: start');
  assert.strictEqual(carte[3], 'INTERFACE LINE\nAn interface line cannot be accepted: check refuses the line: [E01] name already used at line 4: start\n' +
                     '«  EVENT IN start\t»');
  assert.strictEqual(carte[4], 'NEW GUARANTEE\nGUARANTEE g6 STATUS HYPOTHESIS: VERBAL "the pump stops when the tank is empty"\n' +
                     '                                VERIFY BY INSPECTION "the level log"\nAccept\nDiscard');
  assert.strictEqual(carte[5].split('\n')[1], 'Details the guarantee g1.');
  assert.strictEqual(carte[6], 'NEW GUARANTEE\nA proposed line cannot be accepted: invalid type: PROMISE (GUARANTEE or ASSUME is needed)\n' +
                     '«it never <script>runs</script> dry»');
  assert.strictEqual(carte[7], 'NEW ASSUMPTION\nA proposed line cannot be accepted: id already used at line 19: a1\n' +
                     '«the mains stay on»');
  // A name the form would refuse is not offered, and the button says why.
  assert.deepStrictEqual(await page.$$eval('#scheda-completa [id^="c-crea-"]', (b) => b.map((x) => [x.textContent, x.disabled, x.title])),
                         [['The connector Tank already exists', true, ''], ['Create the connector Mains', false, ''],
                          ['Create the connector Città', true, 'The name “Città” is not valid: use letters without accents (a-z, A-Z), ' +
                           'digits and the underscore (_), start with a letter, at most 64 characters.']]);
  assert.strictEqual(await page.$eval('#c-scrivi', (b) => b.disabled), true);
  assert.strictEqual(await conto(page), 'No line accepted.');
  await clic(page, 'c-acc-p5');
  await clic(page, 'c-acc-p1');
  await clic(page, 'c-acc-i1');
  await clic(page, 'c-acc-s1');
  await clic(page, 'c-sca-p5');
  assert.strictEqual(await testoDi(page, 'c-sca-p5'), 'Discarded');
  assert.strictEqual(await testoDi(page, 'c-acc-p1'), 'Accepted');
  assert.strictEqual(await page.$eval('#c-sca-p5', (b) => b.closest('.cc-carta').className), 'cc-carta cc-p cc-salta');
  assert.strictEqual(await conto(page),
                     '3 lines accepted, still pending approval.');
  await clic(page, 'c-crea-Mains');
  assert.strictEqual(await page.$eval('#scheda-modulo .titolo', (e) => e.textContent), 'Create the connector Mains');
  await page.evaluate(() => Moduli.chiudiScheda());
  await clic(page, 'c-scrivi');
  assert.deepStrictEqual((await inviati(page)).slice(1), [
    { azione: 'completa_scrivi', tipo: 'csc', nome: 'Pump', accettate: ['s1', 'i1', 'p1'] }]);
  // The window wrote and closed the round.
  await disegna(page, JSON.stringify(modelloFixture('cards.en')), '10:20:00',
                JSON.stringify({ ok: true, testo: 'lines: 3 lines written', annulla: 'Complete', completa: { stato: 'chiuso' } }));
  assert.strictEqual(await fase(page), null);
  assert.strictEqual(await pannello(page), null);
});

test('in Italian the reasons the page knows are its own, the others the tool\'s', async () => {
  const { page } = await carta('cards.it', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('prime_proposte') });
  const carte = await page.$$eval('#scheda-completa .cc-carta', (c) => c.map((x) => x.innerText));
  assert.strictEqual(carte[1].split('\n')[1], 'Cambierebbe la riga start in «starts on a button», ma non si può accettare: ' +
                     'sostituisce una riga che non è una GUARANTEE né una ASSUME della CSC Pump: start');
  assert.strictEqual(carte[6].split('\n')[1], 'Una riga proposta non si può accettare: tipo non valido: PROMISE (serve GUARANTEE o ASSUME)');
  assert.strictEqual(carte[7].split('\n')[1], 'Una riga proposta non si può accettare: id already used at line 19: a1');
});

// A round that another window still runs, as the page tells it and as the window refuses a step on it.
const ALTROVE = 'A Complete round on Pump is open in another window that is still running (yours or a colleague\'s): ' +
  'finish it there. Once that window is closed, you can resume or close it here.';
const HELD = 'the Complete round on Pump (Pump.csc.giro) is open in another window that is still running: ' +
  'I am leaving it as it is; finish it there';
const CLOSED_ELSEWHERE = 'the Complete round on Pump that you started in this window was closed elsewhere ' +
  '(Pump.csc.giro is gone, or holds another round): I am writing nothing';
// A round of this window's whose hold cannot be taken, as the window says it.
const NOT_HELD = 'This window cannot hold the Complete round on Pump (Pump.csc.giro): another program holds a lock on ' +
  'Pump.csc.giro. Another window may take it for a round that a closed window left; I try again at every step.';

// What the recorded written line says went where.
const FINISHED = 'A write of this round had been cut short, and is finished now: lines: 1 replacement, 1 interface line ' +
  'and 1 proposal (2 lines); dialogue: 3 separate CSC. The round is closed.';

test('every report of a run lands in the phase, message and buttons the table gives', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  const Q = giro('domande').domande;
  const casi = [
    { tempo: 1, codice: 130, fermato: true, fase: 'errore', testo: 'Stopped. Nothing was written.', bottoni: ['c-chiudi'] },
    { tempo: 1, codice: 1, uscita: 'giro_aperto', fase: 'aperto',
      testo: 'There is an unfinished Complete round on Pump (the window was closed before it finished). Resume it or close it?',
      bottoni: ['c-riprendi', 'c-chiudi-giro'] },
    // Under a lock that no window takes: who runs it cannot be told, and it is offered all the same.
    { tempo: 1, codice: 1, uscita: 'giro_aperto', segnato: true, fase: 'aperto',
      testo: 'There is an unfinished Complete round on Pump. Another program holds a lock on its round file, which no window takes, so I cannot tell whether a window still runs the round. If none does, resume it or close it.',
      bottoni: ['c-riprendi', 'c-chiudi-giro'] },
    // This window's own round, which the panel had left: it goes on where it stood.
    { tempo: 0, codice: 0, uscita: 'domande', propria: true, fase: 'domande', bottoni: ['c-avanti', 'c-lascia'],
      nota: 'This is the Complete round on Pump that you started in this window: it goes on from where you left it.' },
    { tempo: 0, codice: 0, uscita: 'seconde_proposte', propria: true, fase: 'proposte',
      nota: 'This is the Complete round on Pump that you started in this window: it goes on from where you left it. ' +
            'The language model asked more questions, but no further questions are asked in this round. Questions ignored: 2.' },
    // One it cannot hold: said under the head, the round going on.
    { tempo: 1, codice: 0, uscita: 'domande', presa: NOT_HELD, fase: 'domande', bottoni: ['c-avanti', 'c-lascia'],
      nota: NOT_HELD },
    { tempo: 0, codice: 0, uscita: 'domande', propria: true, presa: NOT_HELD, fase: 'domande',
      nota: 'This is the Complete round on Pump that you started in this window: it goes on from where you left it. ' + NOT_HELD },
    // The round found open runs in another window: left to it, with nothing to press but Close.
    { tempo: 1, codice: 1, uscita: 'giro_aperto', altrove: true, fase: 'altrove', testo: ALTROVE, bottoni: ['c-chiudi'] },
    { tempo: 0, codice: 1, altrove: true, errore: HELD, fase: 'altrove', testo: ALTROVE, bottoni: ['c-chiudi'] },
    { tempo: 2, codice: 1, altrove: true, errore: HELD, fase: 'altrove', domande: Q, testo: ALTROVE, bottoni: ['c-chiudi'] },
    { tempo: 1, codice: 0, uscita: 'niente', fase: 'precisa',
      testo: 'The connector Pump is precise enough: the language model has nothing to add.', bottoni: ['c-chiudi'] },
    { tempo: 1, codice: 4, errore: 'vorn refine: the model call failed (exit 1)', fase: 'errore',
      testo: 'vorn refine: the model call failed (exit 1)', bottoni: ['c-chiudi'] },
    { tempo: 1, codice: 255, fase: 'errore', testo: 'vorn did not answer as expected', bottoni: ['c-chiudi'] },
    { tempo: 1, codice: 0, uscita: 'prime_proposte', fase: 'proposte', bottoni: ['c-scrivi', 'c-lascia'] },
    { tempo: 0, codice: 0, uscita: 'domande', fase: 'domande', bottoni: ['c-avanti', 'c-lascia'] },
    { tempo: 0, codice: 0, uscita: 'seconde_proposte', fase: 'proposte',
      nota: 'The language model asked more questions, but no further questions are asked in this round. Questions ignored: 2.' },
    { tempo: 0, codice: 1, uscita: 'copia_mostra', fase: 'copia',
      testo: 'The file changed after the round was left unfinished: nothing was written and the round is closed. Below are your answers, to copy if you need them.',
      bottoni: ['c-chiudi'] },
    // A resumed round whose accept a kill had stopped half way: finished by the tool, which says
    // what went where, or its answers handed back when the dialogue file could not take them.
    { tempo: 0, codice: 0, uscita: 'scritto', fase: 'finita', testo: FINISHED, bottoni: ['c-chiudi'] },
    { tempo: 0, codice: 1, uscita: 'copia_dialogo', fase: 'copia',
      testo: 'The lines are in the file, but I could not write the dialogue with your answers. They are below, to copy if you need them.',
      bottoni: ['c-chiudi'] },
    // Its write cut short, then the file changed: the lines may be in it, the answers are saved.
    { tempo: 0, codice: 1, uscita: 'interrotta_mostra', fase: 'copia',
      testo: 'A write of this round was cut short and the file changed afterwards: the accepted lines below may already be in it. Check the file before copying them. Your answers are saved in the dialogue. The round is closed.',
      bottoni: ['c-chiudi'] },
    // A console write that a kill stopped before it wrote anything: all its work comes back.
    { tempo: 0, codice: 1, uscita: 'mancata_mostra', fase: 'copia',
      testo: 'A write from the console to this file was cut short before it wrote anything: nothing was written. Below are the answers and the accepted lines, to copy if you need them. The round is closed.',
      bottoni: ['c-chiudi'] },
    { tempo: 0, codice: 2, uscita: 'fase_risposte_fallite', fase: 'fallita',
      testo: 'The language model did not answer the second request, the one with your answers. The Complete round had been left unfinished and the proposals never arrived.',
      bottoni: ['c-scrivi', 'c-lascia'] },
    { tempo: 0, codice: 2, uscita: 'fase_proposte', errore: 'vorn refine: the round is elsewhere', fase: 'errore',
      testo: 'vorn refine: the round is elsewhere', bottoni: ['c-chiudi'] },
    { tempo: 2, codice: 0, uscita: 'seconde_proposte', fase: 'proposte', domande: Q,
      nota: 'The language model asked more questions, but no further questions are asked in this round. Questions ignored: 2.' },
    // Answers sent to a round whose accept a kill had stopped half way: the tool finishes it.
    { tempo: 2, codice: 0, uscita: 'scritto', fase: 'finita', domande: Q, testo: FINISHED, bottoni: ['c-chiudi'] },
    // A start that first finished an earlier round's write says so, and the new round goes on.
    { tempo: 1, codice: 0, uscita: 'finita_avvio', fase: 'domande', bottoni: ['c-avanti', 'c-lascia'],
      nota: 'Before starting I finished the write of an earlier round that had been cut short: written Pump.csc.dialogo: 2 answers.' },
    { tempo: 2, codice: 0, uscita: 'senza_voci', fase: 'proposte', domande: Q, testo: 'The language model proposes no line.', bottoni: ['c-scrivi', 'c-lascia'] },
    { tempo: 2, codice: 4, errore: 'vorn refine: no answer within 120 s', fase: 'fallita', domande: Q,
      testo: 'The language model did not answer the second request, the one with your answers. vorn refine: no answer within 120 s' },
    { tempo: 2, codice: 2, uscita: 'fase_risposte_fallite', errore: 'x', fase: 'fallita', domande: Q },
    { tempo: 2, codice: 1, uscita: 'copia_risposte', fase: 'copia', domande: Q,
      testo: 'The file was changed by another program after this round read it, before your answers were sent: nothing was written and the round is closed. Below are your answers, to copy if you need them.' },
    { tempo: 2, codice: 1, uscita: 'interrotta_mostra', fase: 'copia', domande: Q, testo: 'A write of this round was cut short and the file changed afterwards: the accepted lines below may already be in it. Check the file before copying them. Your answers are saved in the dialogue. The round is closed.' },
    { tempo: 2, codice: 2, uscita: 'fase_proposte', fase: 'errore', domande: Q,
      testo: 'The round left unfinished had already reached the proposals and I cannot show them to you again. Close it and start again with Complete.',
      bottoni: ['c-chiudi-giro', 'c-chiudi'] },
    { tempo: 2, codice: 2, uscita: 'fase_domande', errore: 'vorn refine: wrong phase', fase: 'errore', domande: Q,
      testo: 'vorn refine: wrong phase', bottoni: ['c-chiudi-giro', 'c-chiudi'] },
  ];
  for (const c of casi) {
    await inAttesa(page, c.tempo, c.domande || null);
    await fineGiro(page, { tempo: c.tempo, codice: c.codice, errore: c.errore || '', fermato: !!c.fermato,
                           uscita: c.uscita ? giro(c.uscita) : null, altrove: c.altrove, segnato: c.segnato,
                           propria: c.propria, presa: c.presa });
    const caso = JSON.stringify(c).slice(0, 100);
    assert.strictEqual(await fase(page), c.fase, caso);
    if (c.testo) assert.strictEqual(await page.$eval('#scheda-completa .cc-msg, #scheda-completa .cc-fatto', (e) => e.textContent), c.testo, caso);
    assert.strictEqual(await page.evaluate(() => { const n = document.querySelector('#scheda-completa > .cc-nota'); return n ? n.textContent : ''; }),
                       c.nota || (c.fase === 'fallita' ? 'You can save your answers in the dialogue, or leave it and write nothing.'
                                  : c.fase === 'proposte' ? 'No line accepted.' : ''), caso);
    if (c.bottoni) assert.deepStrictEqual(await bottoni(page), c.bottoni, caso);
  }
  // A first request that finds the purpose still to be written drops the round for the purpose form.
  await inAttesa(page, 1);
  await fineGiro(page, { tempo: 1, codice: 1, uscita: giro('scopo_da_scrivere') });
  assert.strictEqual(await fase(page), null);
  assert.strictEqual(await testoDi(page, 'f-scopo-prima'), 'Complete starts from the purpose: write the purpose first.');
  assert.deepStrictEqual(await inviati(page), []);
});

test('answers a failed step did not take come back to copy, with the failure', async () => {
  const { page, errori } = await carta('cards.en', 'csc', 'Pump');
  const Q = giro('domande').domande;
  const typed = [{ n: 1, scelta: 2 }, { n: 2, testo: 'the <i>night</i> operator' }];
  const answers = 'Your answers did not reach the round: they are below, to copy if you need them.\n' +
    'YOUR ANSWERS\nWhen the tank is <b>empty</b>, what must the pump do?\n→ finish the cycle, then stop\n' +
    'Who reads the noise log?\n→ the <i>night</i> operator\n';
  // (the report, the phase, the panel's message, its buttons)
  const casi = [
    [{ codice: 2, errore: 'vorn refine: file not found: Pump.csc' }, 'errore', 'vorn refine: file not found: Pump.csc',
     ['c-chiudi-giro', 'c-chiudi']],
    // A block in no file is said as a first call says it: no round of it to close.
    [{ tempo: 1, codice: 255, errore: 'I cannot find Pump in the folder' }, 'errore', 'I cannot find Pump in the folder',
     ['c-chiudi']],
    [{ codice: 1, errore: HELD, altrove: true }, 'altrove', ALTROVE, ['c-chiudi']],
    // The round this window started was closed elsewhere: nothing of it to close here.
    [{ tempo: 1, codice: 1, errore: CLOSED_ELSEWHERE }, 'errore', CLOSED_ELSEWHERE, ['c-chiudi']],
  ];
  for (const [report, phase, message, buttons] of casi) {
    await inAttesa(page, 2, Q);
    await fineGiro(page, Object.assign({ tempo: 2, risposte: typed }, report));
    const caso = JSON.stringify(report);
    assert.strictEqual(await fase(page), phase, caso);
    assert.strictEqual(await pannello(page), 'Complete the connector Pump\n' + message + '\n' + answers +
                       buttons.map((b) => ({ 'c-chiudi-giro': 'Close the round', 'c-chiudi': 'Close' })[b]).join('\n'), caso);
    assert.deepStrictEqual(await bottoni(page), buttons, caso);
  }
  // In Italian, the same words of the page.
  const it = await carta('cards.it', 'csc', 'Pump');
  await inAttesa(it.page, 2, Q);
  await fineGiro(it.page, { tempo: 2, codice: 2, errore: 'x', risposte: typed });
  assert.strictEqual(await it.page.$eval('#scheda-completa > .cc-nota', (e) => e.textContent),
                     'Le tue risposte non sono arrivate al giro: sono qui sotto, da copiare se ti servono.');
  // Taken by the round, the answers are not shown again: stored after a failed second call,
  // handed back by the tool, or back in their fields after a stop.
  for (const report of [{ codice: 4, errore: 'vorn refine: no answer within 120 s' },
                        { codice: 1, uscita: giro('copia_risposte') },
                        { codice: 130, fermato: true }]) {
    await inAttesa(page, 2, Q);
    await fineGiro(page, Object.assign({ tempo: 2, risposte: typed }, report));
    assert.doesNotMatch(await pannello(page), /did not reach the round/, JSON.stringify(report));
  }
  assert.deepStrictEqual(errori, []);
});

test('the work that could not be written is shown to copy; a retry leaves the panel as it was', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  const m = JSON.stringify(modelloFixture('cards.en'));
  const esito = (completa) => JSON.stringify({ ok: false, testo: 'vorn refine: Pump.csc changed', annulla: '', completa });
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('prime_proposte') });
  await disegna(page, m, '10:30:00', esito({ stato: 'riprova' }));
  assert.strictEqual(await fase(page), 'proposte');
  await disegna(page, m, '10:30:01', esito({ stato: 'copia', uscita: giro('copia_accetta') }));
  assert.strictEqual(await fase(page), 'copia');
  assert.strictEqual(await pannello(page), 'Complete the connector Pump\nRound model: Fast\n' +
    'The file was changed by another program after this round read it: nothing was written and the round is closed. Below are your answers and the accepted lines, to copy if you need them.\n' +
    'YOUR ANSWERS\nWhen the tank is <b>empty</b>, what must the pump do?\n→ stop at once\nWho reads the noise log?\n→ nobody & everyone\n' +
    'ACCEPTED LINE P1\nGUARANTEE g6 STATUS HYPOTHESIS: VERBAL "the pump stops when the tank is empty"\n' +
    '                                VERIFY BY INSPECTION "the level log"\n' +
    'ACCEPTED INTERFACE LINE I1\nEVENT OUT emptied\n' +
    'ACCEPTED LINE TO CHANGE S1\nThe line g2 becomes: “it stays below 40 dB at night”, which is checked by looking at something: “the noise log”.\nClose');
  await page.evaluate(() => { Completa.completa.fase = 'proposte'; });
  await disegna(page, m, '10:30:02', esito({ stato: 'copia', uscita: giro('copia_dialogo') }));
  assert.strictEqual(await page.$eval('#scheda-completa .cc-msg', (e) => e.textContent),
                     'The lines are in the file, but I could not write the dialogue with your answers. They are below, to copy if you need them.');
  // A write cut short, then the file changed: the lines may be in it; the answers come back.
  await page.evaluate(() => { Completa.completa.fase = 'proposte'; });
  await disegna(page, m, '10:30:03', esito({ stato: 'copia', uscita: giro('interrotta_chiudi') }));
  assert.strictEqual(await pannello(page), 'Complete the connector Pump\nRound model: Fast\n' +
    'A write of this round was cut short and the file changed afterwards: the accepted lines below may already be in it. ' +
    'Check the file before copying them. I could not save your answers in the dialogue: they are below too, to copy if you need them. ' +
    'The round is closed.\n' +
    'YOUR ANSWERS\nWhen the tank is <b>empty</b>, what must the pump do?\n→ stop at once\nWho reads the noise log?\n→ nobody & everyone\n' +
    'ACCEPTED LINE P1\nGUARANTEE g6 STATUS HYPOTHESIS: VERBAL "the pump stops when the tank is empty"\n' +
    '                                VERIFY BY INSPECTION "the level log"\n' +
    'ACCEPTED INTERFACE LINE I1\nEVENT OUT emptied\n' +
    'ACCEPTED LINE TO CHANGE S1\nThe line g2 becomes: “it stays below 40 dB at night”, which is checked by looking at something: “the noise log”.\nClose');
  await clic(page, 'c-chiudi');
  assert.strictEqual(await fase(page), null);
});

test('a write refused because the round was closed elsewhere hands back its answers and the accepted lines', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('prime_proposte') });
  await clic(page, 'c-acc-p1');
  await clic(page, 'c-acc-i1');
  await clic(page, 'c-acc-s1');
  await clic(page, 'c-scrivi');
  await disegna(page, JSON.stringify(modelloFixture('cards.en')), '10:35:00', JSON.stringify({
    ok: false, annulla: '',
    testo: 'the Complete round on Pump that you started in this window was closed elsewhere (Pump.csc.giro is gone, or holds another round): I am writing nothing',
    completa: { stato: 'chiuso_altrove', risposte: [{ domanda: 'How fast?', risposta: '2 s' }] } }));
  assert.strictEqual(await fase(page), 'copia');
  assert.strictEqual(await pannello(page), 'Complete the connector Pump\nRound model: Fast\n' +
    'The Complete round you started in this window was closed elsewhere (its round file is gone, or holds another round): ' +
    'nothing was written. Below are your answers and the accepted lines, to copy if you need them.\n' +
    'YOUR ANSWERS\nHow fast?\n→ 2 s\n' +
    'ACCEPTED LINE P1\nGUARANTEE g6 STATUS HYPOTHESIS: VERBAL "the pump stops when the tank is empty"\n' +
    '                                VERIFY BY INSPECTION "the level log"\n' +
    'ACCEPTED LINE S1\nGUARANTEE g1: VERBAL "the tank is never run dry"\n              VERIFY BY JUDGEMENT "the plant engineer"\n' +
    'ACCEPTED INTERFACE LINE I1\nEVENT OUT emptied\nClose');
  await clic(page, 'c-chiudi');
  assert.strictEqual(await fase(page), null);
});

test('a round the window finds closed elsewhere between two steps is said at once, the panel kept for its next step', async () => {
  const { page, errori } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('domande') });
  await clic(page, 'c-scelta-1-2');
  await clic(page, 'c-salta-2');
  const nota = () => page.evaluate(() => { const n = document.querySelector('#scheda-completa > .cc-nota'); return n ? n.textContent : ''; });
  // Another block's round is not the one the panel shows.
  await page.evaluate((t) => vornCompleta(t), JSON.stringify({ nome: 'Tank', chiuso_altrove: 'x' }));
  assert.strictEqual(await nota(), '');
  await page.evaluate((t) => vornCompleta(t), JSON.stringify({ nome: 'Pump', chiuso_altrove: CLOSED_ELSEWHERE }));
  assert.strictEqual(await fase(page), 'domande');
  assert.strictEqual(await nota(), CLOSED_ELSEWHERE);
  assert.strictEqual(await page.$eval('#c-scelta-1-2', (b) => b.className), 'cc-scelta on');
  assert.deepStrictEqual(await bottoni(page), ['c-avanti', 'c-lascia']);
  // Its next step hands back what it carries, under the step's own words.
  await clic(page, 'c-avanti');
  await fineGiro(page, { tempo: 1, codice: 1, errore: CLOSED_ELSEWHERE, risposte: [{ n: 1, scelta: 2 }] });
  assert.strictEqual(await fase(page), 'errore');
  assert.strictEqual(await nota(), 'Your answers did not reach the round: they are below, to copy if you need them.');
  assert.match(await pannello(page), /^Complete the connector Pump\nRound model: Fast\nthe Complete round on Pump that you started in this window was closed elsewhere/);
  assert.deepStrictEqual((await inviati(page)).slice(1),
                         [{ azione: 'completa_risposte', tipo: 'csc', nome: 'Pump', risposte: [{ n: 1, scelta: 2 }] }]);
  assert.deepStrictEqual(errori, []);
});

test('an unfinished round is resumed or closed; a failed second request keeps the answers', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 1, uscita: giro('giro_aperto'), errore: 'vorn refine: a round is already open on Pump.csc' });
  await clic(page, 'c-riprendi');
  assert.strictEqual(await pannello(page), 'Complete the connector Pump\nResuming the unfinished round…');
  await fineGiro(page, { tempo: 0, codice: 2, uscita: giro('fase_risposte_fallite') });
  await clic(page, 'c-scrivi');
  await clic(page, 'c-lascia');
  await page.evaluate(() => { Completa.completa.fase = 'aperto'; Ciclo.ridisegna(); });
  await clic(page, 'c-chiudi-giro');
  assert.deepStrictEqual((await inviati(page)).slice(1), [
    { azione: 'completa_riprendi', tipo: 'csc', nome: 'Pump' },
    { azione: 'completa_scrivi', tipo: 'csc', nome: 'Pump', accettate: [] },
    { azione: 'completa_chiudi', tipo: 'csc', nome: 'Pump' },
    { azione: 'completa_chiudi', tipo: 'csc', nome: 'Pump' },
  ]);
});

test('a close refused because another window runs the round leaves the round to it', async () => {
  const { page } = await carta('cards.it', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 1, uscita: giro('giro_aperto') });
  await clic(page, 'c-chiudi-giro');
  await disegna(page, JSON.stringify(modelloFixture('cards.it')), '10:40:00',
                JSON.stringify({ ok: false, testo: HELD, annulla: '', completa: { stato: 'altrove' } }));
  assert.strictEqual(await fase(page), 'altrove');
  assert.strictEqual(await pannello(page), 'Completa il connettore Pump\n' +
    'Un giro di Completa su Pump è aperto in un\'altra finestra ancora aperta (tua o di un collega): finiscilo lì. ' +
    'Quando quella finestra sarà chiusa, qui potrai riprenderlo o chiuderlo.\nChiudi');
  await clic(page, 'c-chiudi');
  assert.strictEqual(await fase(page), null);
  assert.deepStrictEqual((await inviati(page)).slice(1), [{ azione: 'completa_chiudi', tipo: 'csc', nome: 'Pump' }]);
});

test('a waiting round survives a change of selection, hidden; its answer then drops it', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-completa');
  await scegli(page, 'csc', 'Tank');
  assert.strictEqual(await fase(page), 'attesa');
  assert.strictEqual(await pannello(page), null);
  assert.strictEqual(await page.$eval('#b-completa', (b) => b.disabled), true);
  await scegli(page, 'csc', 'Pump');
  assert.match(await pannello(page), /Asking the language model \(Fast\)…/);
  await scegli(page, 'csc', 'Tank');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('domande') });
  assert.strictEqual(await fase(page), null);
  assert.strictEqual(await page.$eval('#l-it', (b) => b.disabled), false);
});

test('every recorded answer, under every report, ends in a phase without a fault', async () => {
  const { page, errori } = await carta('cards.en', 'csc', 'Pump');
  const nomi = fs.readdirSync(path.join(__dirname, 'giri')).filter((n) => n.endsWith('.json')).map((n) => n.slice(0, -5));
  assert.ok(nomi.length >= 16);
  for (const nome of nomi) {
    for (const tempo of [0, 1, 2]) {
      for (const codice of [0, 1, 2, 4]) {
        await inAttesa(page, tempo);
        await fineGiro(page, { tempo, codice, uscita: giro(nome) });
        const caso = [nome, tempo, codice].join(' ');
        const f = await fase(page);
        assert.ok(f === null || ['domande', 'proposte', 'precisa', 'aperto', 'fallita', 'copia', 'errore', 'finita'].includes(f), caso);
        const t = (await pannello(page)) || '';
        assert.ok(!/undefined|null|\{\d\}|\[object/.test(t), caso + ': ' + t);
      }
    }
  }
  assert.deepStrictEqual(errori, []);
});
