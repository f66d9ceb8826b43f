// The card: header, tabs, coloured lines with their labels, report boxes, the card's actions,
// what a click on a line opens, the declaration forms, the text box and the new-version form,
// each sending exactly the window's message, with the window's byte limits checked first.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { apri, disegna } = require('./pagina_aiuto.js');
const { modelloFixture, inviati, testiInviati, scegli, clic, scrivi, testoDi, visibile } = require('./scheda_aiuto.js');

/** A page drawing the fixture model, with the card on one object. */
async function carta(fixture, tipo, nome, { tab = '', corrente = null, cambia = null } = {}) {
  const p = await apri({ lingua: fixture.endsWith('.it') ? 'it' : 'en' });
  const m = modelloFixture(fixture);
  if (cambia) cambia(m);
  await disegna(p.page, JSON.stringify(m), '10:11:12', '', corrente || '');
  await scegli(p.page, tipo, nome, tab);
  return p;
}

const classi = (page, id) => page.evaluate((i) => document.getElementById(i).className, id);
const spans = (page, id) => page.$$eval('#' + id + ' > span', (s) => s.map((x) => [x.className, x.textContent]));
const titoloModulo = (page) => page.evaluate(() => {
  const f = document.getElementById('scheda-modulo');
  return f.hidden ? null : f.querySelector('.titolo').textContent;
});

test('the card of a connector: header, coloured lines, labels and report boxes', async () => {
  const { page, errori } = await carta('cards.en', 'csc', 'Pump');
  assert.strictEqual(await testoDi(page, 'scheda-tipo'), 'CSC · connector');
  assert.strictEqual(await testoDi(page, 'scheda-nome'), 'Pump');
  assert.strictEqual(await testoDi(page, 'scheda-lati'), 'provided by no entity · used by no entity');
  assert.strictEqual(await visibile(page, 'scheda-vers'), false);
  assert.deepStrictEqual(await spans(page, 'r-1'), [['hl-chiave', 'CSC'], ['hl-chiave', 'VERSION'], ['hl-numero', '0.1']]);
  assert.strictEqual(await testoDi(page, 'r-1'), 'CSC Pump VERSION 0.1');
  assert.strictEqual(await classi(page, 'r-12'), 'ipo riga-cl');
  assert.strictEqual(await classi(page, 'r-5'), 'riga-cl');
  assert.strictEqual(await classi(page, 'r-22'), '');
  assert.deepStrictEqual((await spans(page, 'r-16'))[0], ['et grado', 'formal']);
  assert.strictEqual(await testoDi(page, 'rq-giudicare'),
                     'To be judged (1)line 17: GUARANTEE g4 DETAILS g1: consistency between the line and the line that details it, one of the two in words');
  assert.strictEqual(await testoDi(page, 'rq-non-eseguiti'),
                     'Checks that vorn does not execute (1)consistency of assumptions and guarantees: line 16');
  await page.locator('#rq-giudicare .riq-clic').click();
  assert.deepStrictEqual(await page.$$eval('.evidenza', (e) => e.map((x) => x.id)), ['r-17']);
  assert.deepStrictEqual(errori, []);
});

test('labels of approval, repetition, citation and unrecognised lines; the new-version badge', async () => {
  const { page } = await carta('workbench.en', 'csc', 'Sprinkler');
  assert.strictEqual(await visibile(page, 'scheda-vers'), true);
  assert.strictEqual(await testoDi(page, 'scheda-vers'), 'new version pending approval');
  assert.deepStrictEqual((await spans(page, 'r-16')).slice(0, 2), [['et', 'approved (D-3)'], ['et grado', 'verbal']]);
  assert.deepStrictEqual((await spans(page, 'r-29'))[0], ['et rip', 'from here the steps repeat 1 to 3 times, every 5 s']);
  assert.strictEqual(await classi(page, 'r-30'), 'ipo riga-cl ripetuto');
  assert.deepStrictEqual((await spans(page, 'r-4'))[0], ['et cita', 'found in Timing.csc, pending approval']);
  assert.deepStrictEqual((await spans(page, 'r-5'))[0], ['et cita', 'found in Units.csc, approved']);
  assert.deepStrictEqual((await spans(page, 'r-6'))[0], ['et cita manca', 'not found: profile Missing']);
  assert.strictEqual(await classi(page, 'r-33'), 'riga-cl nonric');
  assert.strictEqual(await page.$eval('#r-33 .nonric-nota', (e) => e.textContent), 'unrecognised line');
  assert.strictEqual(await classi(page, 'r-34'), 'rosso riga-cl');
});

test('the tabs of a connector show its bound blocks and fall back when a block goes', async () => {
  const { page } = await carta('workbench.en', 'csc', 'Sprinkler');
  assert.deepStrictEqual(await page.$$eval('#scheda-linguette button', (b) => b.map((x) => [x.id, x.textContent, x.className])),
                         [['lg-c', 'Connector', 'tab on'], ['lg-b0', 'Concrete forms · “board”', 'tab'],
                          ['lg-b1', 'Concrete forms', 'tab'], ['lg-b2', 'Verification plan', 'tab']]);
  await clic(page, 'lg-b0');
  assert.strictEqual(await testoDi(page, 'scheda-nome'), 'Concrete forms “board” of Sprinkler');
  assert.strictEqual(await testoDi(page, 'scheda-tipo'), 'Concrete forms');
  assert.strictEqual(await testoDi(page, 'scheda-lati'), 'of the connector Sprinkler · approved');
  assert.strictEqual(await testoDi(page, 'rq-forme'), 'Elements without a concrete form: EVENT OUT done, STATE gap, CAPABILITY Spray');
  assert.deepStrictEqual((await spans(page, 'r-2'))[0], ['et cita', 'found in Sprinkler.csc']);
  await clic(page, 'lg-b2');
  assert.strictEqual(await testoDi(page, 'rq-copertura'), 'scope observes: g5, g4, g1Not executed: none');
  await clic(page, 'cp-g4');
  assert.strictEqual(await page.evaluate(() => State.ling), '');
  assert.deepStrictEqual(await page.$$eval('.evidenza', (e) => e.map((x) => x.id)), ['r-34']);
  await clic(page, 'lg-b1');
  const m = modelloFixture('workbench.en');
  m.csc.find((c) => c.nome === 'Sprinkler').blocchi.splice(1);
  await disegna(page, JSON.stringify(m));
  assert.strictEqual(await page.evaluate(() => State.ling), '');
  assert.strictEqual(await classi(page, 'lg-c'), 'tab on');
  assert.strictEqual(await testoDi(page, 'scheda-nome'), 'Sprinkler');
});

test('the card of an entity and of a profile, in both languages', async () => {
  let { page } = await carta('workbench.en', 'entita', 'Garden', { corrente: 'Garden' });
  assert.strictEqual(await testoDi(page, 'scheda-tipo'), 'Entity · black box');
  assert.strictEqual(await testoDi(page, 'scheda-lati'), 'exposes Sprinkler (provides) and Meter (uses)');
  assert.deepStrictEqual((await spans(page, 'r-23'))[0], ['et cita manca', 'not found: Shed']);
  assert.deepStrictEqual(await page.$$eval('#scheda-azioni button', (b) => b.map((x) => x.id)),
                         ['b-completa', 'm-veloce', 'm-accurato', 'b-scopo', 'b-promessa', 'b-metti', 'b-togli-entita']);
  await scegli(page, 'entita', 'Tap');
  assert.strictEqual(await testoDi(page, 'scheda-tipo'), 'Entity · part');
  ({ page } = await carta('workbench.it', 'profilo', 'Timing'));
  assert.strictEqual(await testoDi(page, 'scheda-tipo'), 'Profilo · versione 1');
  assert.strictEqual(await testoDi(page, 'scheda-lati'), 'Timing patterns for pumps · da approvare · 1 estensione');
  assert.strictEqual(await page.$eval('#rq-estensioni .riq-titolo', (e) => e.textContent), 'Estensioni (1)');
  assert.strictEqual(await page.$eval('#rq-estensioni .riq-ext > div', (e) => e.textContent),
                     'settles · tipo: PATTERN · livello di estensione: CSC · ha una forma estesa');
  assert.strictEqual(await page.$$eval('#rq-estensioni .codice > div', (d) => d.length), 8);
  ({ page } = await carta('cards.it', 'csc', 'Pump'));
  assert.strictEqual(await testoDi(page, 'scheda-tipo'), 'CSC · connettore');
  assert.strictEqual(await testoDi(page, 'b-completa'), 'Completa (chiede al modello linguistico)');
});

test('the card\'s actions of a connector, the model choice, and everything off during a round', async () => {
  const { page } = await carta('cards.en', 'csc', 'Valve');
  const bottoni = () => page.$$eval('#scheda-azioni button', (b) => b.map((x) => [x.id, x.disabled, x.title]));
  assert.deepStrictEqual(await bottoni(), [
    ['b-completa', false, ''], ['m-veloce', false, ''], ['m-accurato', false, ''], ['b-scopo', false, ''],
    ['b-promessa', false, ''], ['b-ipotesi', false, ''], ['b-evento', false, ''], ['b-stato', false, ''],
    ['b-forme-nuove', false, ''], ['b-piano-nuovo', false, ''], ['b-approva-intero', true, 'The header is already approved'],
    ['b-versione', false, 'An approved item cannot be changed: a new version is prepared in the same file'],
    ['b-togli-csc', false, 'Valve has approved lines: it cannot be removed.']]);
  await clic(page, 'm-accurato');
  assert.strictEqual(await classi(page, 'm-accurato'), 'scelta on');
  assert.strictEqual(await page.evaluate(() => Scheda.modelloScelto), 'accurato');
  await page.evaluate(() => { Completa.startRound('csc', 'Valve').fase = 'precisa'; Ciclo.ridisegna(); });
  assert.ok((await bottoni()).every((b) => b[1] === true));
  // The remove button's tooltip names the file that goes, or says what the window would answer:
  // only a file that is the connector alone goes, and a shared file comes before approval.
  const casi = [
    ['cards.en', 'Pump', 'Pump.csc', 1, 'No entity uses Pump: the file Pump.csc is removed'],
    ['cards.en', 'Pump', 'Other.csc', 1, 'No entity uses Pump: the file Other.csc is removed'],
    ['cards.it', 'Pump', 'Other.csc', 1, 'Nessuna entità usa Pump: il file Other.csc viene tolto'],
    ['cards.en', 'Pump', 'Faults.csc', 3, 'Faults.csc contains something else too: I am not removing it.'],
    ['cards.it', 'Valve', 'Faults.csc', 2, 'Faults.csc contiene anche altro: non lo tolgo.'],
    ['cards.it', 'Valve', 'Valve.csc', 1, 'Valve ha righe approvate: non si toglie.'],
  ];
  for (const [fixture, nome, file, blocchi, atteso] of casi) {
    // The model's language is the page's: one page draws them all.
    const m = modelloFixture(fixture);
    m.csc.find((c) => c.nome === nome).file = file;
    await disegna(page, JSON.stringify(m), '10:11:12', '', '', JSON.stringify([{ file, blocchi }]));
    await scegli(page, 'csc', nome);
    assert.strictEqual(await page.getAttribute('#b-togli-csc', 'title'), atteso, fixture + ' ' + nome + ' ' + file);
  }
});

test('a click on a line opens its form, its text box, or says why it cannot be changed here', async () => {
  const casi = [
    { f: 'cards.en', tipo: 'csc', nome: 'Pump', riga: 3, titolo: 'Purpose of Pump' },
    { f: 'cards.en', tipo: 'csc', nome: 'Pump', riga: 13, titolo: 'Guarantee g1 of Pump', classe: 'modulo dich' },
    { f: 'cards.en', tipo: 'csc', nome: 'Pump', riga: 4, titolo: 'Event start of Pump' },
    { f: 'cards.en', tipo: 'csc', nome: 'Pump', riga: 10, titolo: 'State pause of Pump' },
    { f: 'cards.en', tipo: 'csc', nome: 'Pump', riga: 16, titolo: 'Line 16 of Pump' },
    { f: 'cards.en', tipo: 'csc', nome: 'Pump', riga: 18, titolo: 'Lines 17-18 of Pump' },
    { f: 'cards.en', tipo: 'csc', nome: 'Tank', riga: 5, nota: 'This line is already approved (it is a contract): to change it use New version.' },
    { f: 'cards.en', tipo: 'csc', nome: 'Valve', riga: 2, nota: 'This line is already approved (it is a contract): to change it use New version.' },
    { f: 'workbench.en', tipo: 'entita', nome: 'Garden', riga: 19, nota: 'This line is changed from the Workbench, with the public connectors.' },
    { f: 'workbench.en', tipo: 'csc', nome: 'Sprinkler', riga: 33, titolo: 'Line 33 of Sprinkler' },
    { f: 'workbench.en', tipo: 'csc', nome: 'Sprinkler', riga: 33, nota: '', cambia: (m) => {
      m.csc.find((c) => c.nome === 'Sprinkler').scheda.righe.find((r) => r.n === 33).nota = '';
    } },
    { f: 'workbench.en', tipo: 'csc', nome: 'Sprinkler', tab: 'b0', riga: 4, nota: 'This line is already approved (it is a contract): to change it use New version.' },
    { f: 'workbench.en', tipo: 'csc', nome: 'Sprinkler', tab: 'b1', riga: 10, titolo: 'Concrete form of start' },
    { f: 'workbench.en', tipo: 'csc', nome: 'Sprinkler', tab: 'b1', riga: 9, titolo: 'Line 9 of Concrete forms of Sprinkler' },
    { f: 'workbench.en', tipo: 'csc', nome: 'Sprinkler', tab: 'b2', riga: 18, titolo: 'Recording instrument scope' },
    { f: 'workbench.en', tipo: 'profilo', nome: 'Timing', riga: 11, titolo: 'Line 11 of Timing' },
  ];
  const { page } = await apri();
  for (const c of casi) {
    const m = modelloFixture(c.f);
    if (c.cambia) c.cambia(m);
    await disegna(page, JSON.stringify(m));
    await scegli(page, c.tipo, c.nome, c.tab || '');
    // A form open before the click shows what closes it.
    await page.evaluate(() => { Moduli.chiudiScheda(); if (Quadro.byId('b-scopo')) Quadro.byId('b-scopo').click(); });
    await clic(page, 'r-' + c.riga);
    const caso = JSON.stringify(c);
    assert.strictEqual(await titoloModulo(page), c.titolo || null, caso);
    assert.strictEqual(await testoDi(page, 'scheda-nota'), c.nota || '', caso);
    if (c.classe) assert.strictEqual(await classi(page, 'scheda-modulo'), c.classe, caso);
  }
  assert.deepStrictEqual(await inviati(page), []);
});

test('a block whose name the tool took, in any letters and 100 of them: its purpose, approval and Complete are sent', async () => {
  for (const nome of ['Unità', 'è'.repeat(100)]) {
    const { page, errori } = await carta('cards.en', 'csc', nome, { cambia: (m) => {
      const i = m.csc.findIndex((c) => c.nome === 'Pump');
      m.csc[i] = JSON.parse(JSON.stringify(m.csc[i]).replaceAll('Pump', nome));
    } });
    // The header's name read whole: unchanged, no warning.
    await clic(page, 'r-1');
    await scrivi(page, 'f-testo', `CSC ${nome} VERSION 0.1`);
    assert.strictEqual(await testoDi(page, 'e-f-testo'), '');
    await scrivi(page, 'f-testo', `CSC ${nome}x VERSION 0.1`);
    assert.strictEqual(await testoDi(page, 'e-f-testo'), `The file is still called ${nome}.csc: if you change the name, the check reports an error.`);
    await page.evaluate(() => Moduli.chiudiScheda());
    await clic(page, 'b-scopo');
    await scrivi(page, 'f-frase', 'Moves water');
    await clic(page, 'f-ok');
    await clic(page, 'b-approva-intero');
    await scrivi(page, 'a-num', 'D-7');
    await clic(page, 'a-ok');
    await clic(page, 'b-completa');
    assert.deepStrictEqual(await inviati(page), [
      { azione: 'scheda_scopo', tipo: 'csc', nome, frase: 'Moves water' },
      { azione: 'approva_intero', tipo: 'csc', nome, decisione: 'D-7' },
      { azione: 'completa_avvia', tipo: 'csc', nome, modello: 'veloce' }]);
    assert.deepStrictEqual(errori, []);
  }
});

test('the declaration forms send exactly the window\'s messages', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-scopo');
  assert.strictEqual(await page.inputValue('#f-frase'), 'Moves water from the tank');
  await scrivi(page, 'f-frase', '  Moves water out of the tank  ');
  await clic(page, 'f-ok');
  assert.strictEqual(await visibile(page, 'scheda-modulo'), false);

  await clic(page, 'b-promessa');
  assert.strictEqual(await titoloModulo(page), 'New guarantee of Pump');
  await scrivi(page, 'f-frase', 'it starts within a second');
  await page.selectOption('#f-come', 'INSPECTION');
  await scrivi(page, 'f-chi', ' the start log ');
  await clic(page, 'f-ok');

  await clic(page, 'b-ipotesi');
  await page.selectOption('#f-come', 'FORMULA');
  assert.strictEqual(await visibile(page, 'f-frase'), false);
  await scrivi(page, 'f-formula', '\n\nALWAYS running\n  OR NOT running\n');
  await clic(page, 'f-ok');

  await clic(page, 'r-4');
  await scrivi(page, 'f-nome-d', 'begin');
  await page.selectOption('#f-verso', 'OUT');
  await clic(page, 'f-ok');

  await clic(page, 'b-stato');
  await scrivi(page, 'f-nome-d', 'delay');
  await page.selectOption('#f-tipo-d', 'Duration');
  await scrivi(page, 'f-valore', '2.5');
  await page.selectOption('#f-unita', 'ms');
  await clic(page, 'f-ok');

  await clic(page, 'r-6');
  assert.strictEqual(await page.inputValue('#f-valore-b'), 'false');
  await page.selectOption('#f-valore-b', 'true');
  await clic(page, 'f-ok');

  await clic(page, 'r-7');
  await clic(page, 'f-togli');
  assert.strictEqual(await titoloModulo(page),
                     'Remove the state level from Pump? Its lines are removed from the file; you can bring them back with “Undo the last action”.');
  await clic(page, 'f-ok');

  const vuoti = { frase: '', come: '', chi: '', nomeD: '', verso: '', tipoD: '', valore: '', unita: '' };
  const base = { tipo: 'csc', nome: 'Pump' };
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'scheda_scopo', tipo: 'csc', nome: 'Pump', frase: 'Moves water out of the tank' },
    Object.assign({ azione: 'scheda_aggiungi' }, base, { genere: 'promessa', riga: '', vecchio: '' }, vuoti,
                  { frase: 'it starts within a second', come: 'INSPECTION', chi: 'the start log' }),
    Object.assign({ azione: 'scheda_aggiungi' }, base, { genere: 'ipotesi', riga: '', vecchio: '' }, vuoti,
                  { frase: 'ALWAYS running\n  OR NOT running', come: 'FORMULA' }),
    Object.assign({ azione: 'scheda_cambia' }, base, { genere: 'evento', riga: '4', vecchio: 'start' }, vuoti,
                  { nomeD: 'begin', verso: 'OUT' }),
    Object.assign({ azione: 'scheda_aggiungi' }, base, { genere: 'stato', riga: '', vecchio: '' }, vuoti,
                  { nomeD: 'delay', tipoD: 'Duration', valore: '2.5', unita: 'ms' }),
    Object.assign({ azione: 'scheda_cambia' }, base, { genere: 'stato', riga: '6', vecchio: 'running' }, vuoti,
                  { nomeD: 'running', tipoD: 'Boolean', valore: 'true' }),
    { azione: 'scheda_togli', tipo: 'csc', nome: 'Pump', genere: 'stato', riga: '7', vecchio: 'level' },
  ]);
  // The fields travel in the window's order.
  assert.strictEqual((await testiInviati(page))[1],
                     '{"azione":"scheda_aggiungi","tipo":"csc","nome":"Pump","genere":"promessa","riga":"","vecchio":"",' +
                     '"frase":"it starts within a second","come":"INSPECTION","chi":"the start log","nomeD":"","verso":"",' +
                     '"tipoD":"","valore":"","unita":""}');
});

test('a declaration named as the tool took it: left as it is, its edit is sent; a name the form changes keeps its rule', async () => {
  const lungo = 'è'.repeat(100);
  // Pump's event start (line 4) or state level (line 7) drawn with another name.
  const rinomina = (riga, vecchio, nome) => (m) => {
    const scheda = m.csc.find((c) => c.nome === 'Pump').scheda;
    scheda.dich.find((d) => d.da === riga).id = nome;
    const r = scheda.righe.find((x) => x.n === riga);
    r.testo = r.testo.replace(vecchio, nome);
    r.seg = r.seg.map(([t, c]) => [t.replace(vecchio, nome), c]);
  };
  const regola = (n) => `The name “${n}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.`;
  const stato = (nome, nomeD, valore) => ({ genere: 'stato', riga: '7', vecchio: nome, nomeD, tipoD: 'Integer', valore });
  const vuoti = { frase: '', come: '', chi: '', nomeD: '', verso: '', tipoD: '', valore: '', unita: '' };
  // [line, name drawn, fields typed, message sent or the name field's refusal]
  const casi = [
    [7, 'ταχύτητα', [['f-valore', '3']], stato('ταχύτητα', 'ταχύτητα', '3')],
    [7, lungo, [['f-valore', '3']], stato(lungo, lungo, '3')],
    [7, '_level', [['f-valore', '3']], stato('_level', '_level', '3')],
    [7, 's', [['f-valore', '3']], stato('s', 's', '3')],
    [4, 'ώρα', [['f-verso', 'OUT']], { genere: 'evento', riga: '4', vecchio: 'ώρα', nomeD: 'ώρα', verso: 'OUT' }],
    // A name the form changes: the form's rule, the new name ASCII or not.
    [7, 'ταχύτητα', [['f-nome-d', 'speed'], ['f-valore', '3']], stato('ταχύτητα', 'speed', '3')],
    [7, 'ταχύτητα', [['f-nome-d', 'ταχύτητα2'], ['f-valore', '3']], regola('ταχύτητα2')],
    [7, 'level', [['f-nome-d', 'λ'], ['f-valore', '3']], regola('λ')],
    [7, 's', [['f-nome-d', 'ms']], '“ms” is a unit of time.'],
    [4, 'ώρα', [['f-nome-d', 'ώρα_'], ['f-verso', 'OUT']], regola('ώρα_')],
    // Left as it is, it still has to be its own.
    [7, 'running', [['f-valore', '3']], 'This name is already used by an event or a state.'],
  ];
  const { page, errori } = await apri();
  let attesi = [];
  for (const [riga, nome, campi, atteso] of casi) {
    const caso = JSON.stringify([riga, nome.slice(0, 12), campi]);
    const m = modelloFixture('cards.en');
    rinomina(riga, riga === 4 ? 'start' : 'level', nome)(m);
    await disegna(page, JSON.stringify(m));
    await scegli(page, 'csc', 'Pump');
    await clic(page, 'r-' + riga);
    assert.strictEqual(await page.inputValue('#f-nome-d'), nome, caso);
    for (const [id, valore] of campi) {
      if (id === 'f-verso') await page.selectOption('#' + id, valore);
      else await scrivi(page, id, valore);
    }
    await clic(page, 'f-ok');
    if (typeof atteso === 'string') {
      assert.strictEqual(await testoDi(page, 'e-f-nome-d'), atteso, caso);
      assert.strictEqual(await visibile(page, 'scheda-modulo'), true, caso);
      await page.evaluate(() => Moduli.chiudiScheda());
    } else {
      assert.strictEqual(await visibile(page, 'scheda-modulo'), false, caso);
      attesi.push(Object.assign({ azione: 'scheda_cambia', tipo: 'csc', nome: 'Pump' }, { genere: '', riga: '', vecchio: '' },
                                vuoti, atteso));
    }
    assert.deepStrictEqual(await inviati(page), attesi, caso);
  }
  assert.deepStrictEqual(errori, []);
});

test('field checks refuse in the page what the window would drop or refuse, counting its bytes', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  const emoji = '\u{1F600}';
  const casi = [
    { apri: 'b-scopo', campo: 'f-frase', valore: 'a'.repeat(200), errore: '' },
    { apri: 'b-scopo', campo: 'f-frase', valore: 'a'.repeat(201), errore: 'It is too long: at most 200 characters.' },
    { apri: 'b-scopo', campo: 'f-frase', valore: 'è'.repeat(101), errore: 'It is too long: at most 200 characters.' },
    { apri: 'b-scopo', campo: 'f-frase', valore: emoji.repeat(50), errore: '' },
    { apri: 'b-scopo', campo: 'f-frase', valore: emoji.repeat(51), errore: 'It is too long: at most 200 characters.' },
    { apri: 'b-scopo', campo: 'f-frase', valore: 'say "yes"', errore: 'It cannot contain quotation marks ("): use the apostrophe.' },
    { apri: 'b-scopo', campo: 'f-frase', valore: '   ', errore: 'Write a sentence.' },
    { apri: 'b-promessa', campo: 'f-frase', valore: 'é'.repeat(201), errore: 'It is too long: at most 400 characters.' },
    { apri: 'b-promessa', campo: 'f-chi', valore: 'x'.repeat(400), errore: '' },
    { apri: 'b-promessa', come: 'FORMULA', campo: 'f-formula', valore: 'a\n\nb', errore: 'No empty lines inside the formula.' },
    { apri: 'b-promessa', come: 'FORMULA', campo: 'f-formula', valore: '\na\nb\n\n', errore: '' },
    { apri: 'b-promessa', come: 'FORMULA', campo: 'f-formula', valore: 'a\tb', errore: 'It contains a character that cannot be written to the file.' },
    { apri: 'b-promessa', come: 'FORMULA', campo: 'f-formula', valore: 'ü'.repeat(201), errore: 'It is too long: at most 400 characters.' },
    { apri: 'b-evento', campo: 'f-nome-d', valore: 'ms', errore: '“ms” is a unit of time.' },
    { apri: 'b-evento', campo: 'f-nome-d', valore: 'running', errore: 'This name is already used by an event or a state.' },
    { apri: 'b-evento', campo: 'f-nome-d', valore: 'ALWAYS', errore: '“ALWAYS” is a keyword of the language.' },
    { apri: 'r-4', campo: 'f-nome-d', valore: 'start', errore: '' },
    { apri: 'b-stato', tipo: 'Integer', campo: 'f-valore', valore: '-' + '9'.repeat(18), errore: '' },
    { apri: 'b-stato', tipo: 'Integer', campo: 'f-valore', valore: '9'.repeat(19), errore: 'Write a whole number, for example 3 or -3.' },
    { apri: 'b-stato', tipo: 'Duration', campo: 'f-valore', valore: '-5', errore: 'Write a number, for example 60.' },
    { apri: 'b-stato', tipo: 'Real', campo: 'f-valore', valore: '1.' + '0'.repeat(23), errore: 'Write a number, for example 0.5 or -20.0 (with a decimal point, not a comma).' },
    { apri: 'b-stato', tipo: 'String', campo: 'f-valore', valore: 'ü'.repeat(201), errore: 'It is too long: at most 400 characters.' },
  ];
  for (const c of casi) {
    await clic(page, c.apri);
    if (c.come) await page.selectOption('#f-come', c.come);
    if (c.tipo) await page.selectOption('#f-tipo-d', c.tipo);
    await scrivi(page, c.campo, c.valore);
    await clic(page, 'f-ok');
    const caso = JSON.stringify(c).slice(0, 120);
    if (c.errore) {
      assert.strictEqual(await testoDi(page, 'e-' + c.campo), c.errore, caso);
      assert.strictEqual(await visibile(page, 'scheda-modulo'), true, caso);
    } else {
      // Accepted: the field's own check says nothing (other fields may still refuse).
      assert.ok((await testoDi(page, 'e-' + c.campo)) === '' || (await testoDi(page, 'e-' + c.campo)) === null, caso);
    }
    await page.evaluate(() => Moduli.chiudiScheda());
  }
  // Every message that was sent fits the window's limits.
  for (const m of await inviati(page)) {
    for (const k of ['frase', 'chi', 'valore']) {
      if (m[k] !== undefined) assert.ok(Buffer.byteLength(m[k]) <= (m.azione === 'scheda_scopo' ? 200 : 400), JSON.stringify(m));
    }
  }
});

test('the continuation note names the bracket left open, or the sign the last line ends with', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'r-16');
  const rows = [
    ['  TYPE Zone := {North, South, East', 'The bracket “{” is still open: the text continues on the next line.'],
    ['  CONSTANT levels := [1, 2', 'The bracket “[” is still open: the text continues on the next line.'],
    ['  GUARANTEE g3: ALWAYS (running', 'The bracket “(” is still open: the text continues on the next line.'],
    ['  TYPE Zone := {North,', 'The last line ends with “,”: it continues on the next line.'],
    ['  TYPE Zone := {North}', ''],
  ];
  for (const [text, note] of rows) {
    await scrivi(page, 'f-testo', text);
    assert.strictEqual(await testoDi(page, 'f-seguito'), note, text);
  }
});

test('the text box writes changed lines, asks before removing them, and refuses what the window would drop', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'r-17');
  const prima = '  GUARANTEE g4 DETAILS g1: VERBAL "the level is read before starting"\n' +
                '                VERIFY BY INSPECTION "the start-up trace"';
  assert.strictEqual(await page.inputValue('#f-testo'), prima);
  assert.strictEqual(await page.$eval('#f-testo', (t) => t.rows), 3);
  await clic(page, 'f-ok');
  assert.strictEqual(await testoDi(page, 'scheda-nota'), 'The text has not changed: nothing was written.');
  assert.strictEqual(await visibile(page, 'scheda-modulo'), false);

  await clic(page, 'r-16');
  await scrivi(page, 'f-testo', '  GUARANTEE g3: ALWAYS running AND');
  assert.strictEqual(await testoDi(page, 'f-seguito'), 'The last line ends with “AND”: it continues on the next line.');
  assert.deepStrictEqual(await page.$$eval('#f-anteprima span', (s) => s.map((x) => x.className)),
                         ['hl-chiave', 'hl-chiave', 'hl-chiave']);
  await scrivi(page, 'f-testo', '  GUARANTEE g3: ALWAYS running AND\n    NOT stopped');
  assert.strictEqual(await testoDi(page, 'f-seguito'), '');
  await clic(page, 'f-ok');

  await clic(page, 'r-16');
  await scrivi(page, 'f-testo', '  \n ');
  await clic(page, 'f-ok');
  assert.strictEqual(await titoloModulo(page),
                     'Remove line 16 from Pump? It is removed from the file; you can undo it with “Undo the last action”.');
  await clic(page, 'f-ok');

  await clic(page, 'r-1');
  await scrivi(page, 'f-testo', 'CSC Pomp VERSION 0.1');
  assert.strictEqual(await testoDi(page, 'e-f-testo'), 'The file is still called Pump.csc: if you change the name, the check reports an error.');
  await scrivi(page, 'f-testo', 'a'.repeat(8001));
  assert.strictEqual(await testoDi(page, 'e-f-testo'), 'It is too long: at most 8000 characters.');
  await clic(page, 'f-ok');
  await scrivi(page, 'f-testo', '€'.repeat(2667));
  assert.strictEqual(await testoDi(page, 'e-f-testo'), 'It is too long: at most 8000 characters.');
  await clic(page, 'f-ok');
  assert.strictEqual(await visibile(page, 'scheda-modulo'), true);

  assert.deepStrictEqual(await inviati(page), [
    { azione: 'casella_scrivi', tipo: 'csc', nome: 'Pump', da: '16', a: '16', prima: '  GUARANTEE g3: ALWAYS running OR NOT running',
      testo: '  GUARANTEE g3: ALWAYS running AND\n    NOT stopped' },
    { azione: 'casella_scrivi', tipo: 'csc', nome: 'Pump', da: '16', a: '16', prima: '  GUARANTEE g3: ALWAYS running OR NOT running',
      testo: '  \n ' },
  ]);
});

test('the text box of a block writes the block, and a refused edit opens the text box again', async () => {
  const { page } = await carta('workbench.en', 'profilo', 'Timing');
  await clic(page, 'r-7');
  await scrivi(page, 'f-testo', '    LEVEL ENTITY');
  await clic(page, 'f-ok');
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'blocco_scrivi', file: 'Timing.csc', da: '7', a: '7', prima: '    LEVEL CSC', testo: '    LEVEL ENTITY' }]);
  const esito = JSON.stringify({ ok: false, testo: 'the check refuses it', annulla: '',
                                 casella: { tipo: 'csc', nome: 'Pump', da: 17, a: 18 } });
  await disegna(page, JSON.stringify(modelloFixture('cards.en')), '10:12:00', esito);
  assert.strictEqual(await titoloModulo(page), 'Lines 17-18 of Pump');
  assert.deepStrictEqual(await page.evaluate(() => State.sel), { tipo: 'csc', nome: 'Pump' });
  // Lines that the card does not have open nothing.
  await page.evaluate(() => { Moduli.chiudiScheda(); Casella.apriCasella(State.cscOf('Pump'), 21, 23); });
  assert.strictEqual(await titoloModulo(page), null);
});

test('a refused text box opens again with what was typed and the refusal; a success does not', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  const modello = JSON.stringify(modelloFixture('cards.en'));
  const rifiuto = (testo) => JSON.stringify({ ok: false, testo, annulla: '' });
  const scritto = '  GUARANTEE g3: ALWAYS running AND\n    NOT stopped';
  await clic(page, 'r-16');
  await scrivi(page, 'f-testo', scritto);
  await clic(page, 'f-ok');
  assert.strictEqual(await visibile(page, 'scheda-modulo'), false);
  // Another card was chosen meanwhile: the box opens again on its own card.
  await page.evaluate(() => { State.select({ tipo: 'csc', nome: 'Valve' }); Ciclo.ridisegna(); });
  await disegna(page, modello, '10:12:00', rifiuto('the lines 16-16 changed meanwhile'));
  assert.deepStrictEqual(await page.evaluate(() => State.sel), { tipo: 'csc', nome: 'Pump' });
  assert.strictEqual(await titoloModulo(page), 'Line 16 of Pump');
  assert.strictEqual(await page.inputValue('#f-testo'), scritto);
  assert.strictEqual(await testoDi(page, 'e-f-testo'), 'the lines 16-16 changed meanwhile');
  // Nothing typed is lost to a change of language either.
  assert.strictEqual(await page.isDisabled('#l-it'), true);
  // Written again, and this time it succeeds: the box stays closed.
  await clic(page, 'f-ok');
  await disegna(page, modello, '10:13:00', JSON.stringify({ ok: true, testo: 'Written Pump.csc.', annulla: 'Text of Pump' }));
  assert.strictEqual(await titoloModulo(page), null);
  // A removal confirmed and refused opens the box with its blank text; lines that are gone are
  // taken as far as the card still reaches.
  await clic(page, 'r-17');
  await scrivi(page, 'f-testo', ' ');
  await clic(page, 'f-ok');
  await clic(page, 'f-ok');
  const corto = modelloFixture('cards.en');
  const pump = corto.csc.find((c) => c.nome === 'Pump');
  pump.scheda.righe = pump.scheda.righe.filter((r) => r.n <= 17);
  await disegna(page, JSON.stringify(corto), '10:14:00', rifiuto('the lines 17-18 are no longer in the file'));
  assert.strictEqual(await titoloModulo(page), 'Line 17 of Pump');
  assert.strictEqual(await page.inputValue('#f-testo'), ' ');
  // An outcome of another kind (the language, a plain redraw) reopens nothing.
  await page.evaluate(() => Moduli.chiudiScheda());
  await disegna(page, modello, '10:15:00', rifiuto('not this one'));
  assert.strictEqual(await titoloModulo(page), null);
  assert.strictEqual((await inviati(page)).length, 3);
});

test('a refused declaration form opens again on its card with what was typed', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-promessa');
  await scrivi(page, 'f-frase', 'it starts within a second');
  await page.selectOption('#f-come', 'INSPECTION');
  await scrivi(page, 'f-chi', 'the start log');
  await clic(page, 'f-ok');
  await page.evaluate(() => { State.select({ tipo: 'csc', nome: 'Valve' }); Ciclo.ridisegna(); });
  await disegna(page, JSON.stringify(modelloFixture('cards.en')), '10:12:00',
                JSON.stringify({ ok: false, testo: 'Pump.csc changed since it was read', annulla: '' }));
  assert.deepStrictEqual(await page.evaluate(() => State.sel), { tipo: 'csc', nome: 'Pump' });
  assert.strictEqual(await titoloModulo(page), 'New guarantee of Pump');
  assert.deepStrictEqual(await page.evaluate(() => ['f-frase', 'f-come', 'f-chi'].map((i) => Quadro.byId(i).value)),
                         ['it starts within a second', 'INSPECTION', 'the start log']);
  assert.strictEqual(await testoDi(page, 'scheda-nota'), 'Pump.csc changed since it was read');
  await clic(page, 'f-ok');
  assert.strictEqual((await inviati(page)).length, 2);
});

test('the new-version form puts the chosen approved lines back to pending approval', async () => {
  const { page } = await carta('cards.en', 'csc', 'Valve');
  await clic(page, 'b-versione');
  assert.strictEqual(await titoloModulo(page), 'New version of Valve');
  assert.match(await page.$eval('#scheda-modulo .muto', (e) => e.textContent), /^The new version is written in the same file\. The header and/);
  assert.strictEqual(await page.inputValue('#f-versione'), '1.10');
  assert.deepStrictEqual(await page.$$eval('#scheda-modulo .ap-voce', (l) => l.map((x) => x.textContent)),
                         ['Guarantee v2: «it closes in a second»', 'Guarantee v3']);
  await scrivi(page, 'f-versione', '1.9');
  await clic(page, 'f-ok');
  assert.strictEqual(await testoDi(page, 'e-f-versione'), 'It is the current number (1.9): write a different one.');
  assert.strictEqual(await testoDi(page, 'e-f-frase'), 'Write what changes, in one sentence.');
  await scrivi(page, 'f-versione', '1.9.1234567');
  assert.strictEqual(await testoDi(page, 'e-f-versione'), 'The version number is written with digits and points, for example 0.2.');
  await scrivi(page, 'f-versione', ' 2.0 ');
  await scrivi(page, 'f-frase', ' the valve gets a "soft" close ');
  await page.check('#v-sel-v3');
  await clic(page, 'f-ok');
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'nuova_versione', tipo: 'csc', nome: 'Valve', versione: '2.0', frase: 'the valve gets a "soft" close', righe: ['v3'] }]);
});

test('no text of the model ever becomes markup in the card', async () => {
  const trappola = '<img src=x onerror="window.__preso=1"><b>x</b>';
  const { page, errori } = await carta('cards.en', 'csc', 'Pump', {
    cambia: (m) => {
      const c = m.csc.find((x) => x.nome === 'Pump');
      c.scopo = trappola;
      c.offerta_da = [trappola];
      c.scheda.righe[2].testo = trappola;
      delete c.scheda.righe[2].seg;
      c.scheda.righe[3].seg = [[trappola, 'stringa']];
      c.scheda.righe[4].cita = { trovata: false, tipo: 'PART', nome: trappola, motivo: '' };
      c.scheda.righe[5].nonric = trappola;
      c.scheda.da_giudicare[0].voce = trappola;
      c.scheda.da_approvare[0].frase = trappola;
      c.scheda.dich[0].frase = trappola;
    },
  });
  await clic(page, 'r-5');
  await page.evaluate(() => Dichiara.apriModuloScheda('scopo', State.cscOf('Pump').scheda.dich[0]));
  assert.strictEqual(await page.$$eval('#scheda img, #scheda b:not(.riq-ext b)', (x) => x.length), 0);
  assert.strictEqual(await page.evaluate(() => window.__preso), undefined);
  assert.ok((await testoDi(page, 'r-3')).includes(trappola));
  assert.ok((await testoDi(page, 'scheda-lati')).includes(trappola));
  assert.deepStrictEqual(errori, []);
});
