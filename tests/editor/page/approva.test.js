// The Approve panel: the pending lines of a card, one line from its form, the whole connector,
// a profile or concrete forms; the decision reference typed by hand; what Complete has just
// written chosen at the next draw.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { apri, disegna } = require('./pagina_aiuto.js');
const { modelloFixture, giro, inviati, scegli, clic, scrivi, fineGiro, testoDi } = require('./scheda_aiuto.js');

async function carta(fixture, tipo, nome, { tab = '', cambia = null } = {}) {
  const p = await apri({ lingua: fixture.endsWith('.it') ? 'it' : 'en' });
  const m = modelloFixture(fixture);
  if (cambia) cambia(m);
  await disegna(p.page, JSON.stringify(m));
  await scegli(p.page, tipo, nome, tab);
  return p;
}

const pannello = (page) => page.evaluate(() => {
  const p = document.getElementById('scheda-approva');
  return p.hidden ? null : p.innerText;
});
const caselle = (page) => page.$$eval('#scheda-approva input[type=checkbox]', (c) => c.map((x) => [x.id, x.checked]));
const okSpento = (page) => page.$eval('#a-ok', (b) => b.disabled);

test('the pending lines: choose some, type the decision, approve them in the card\'s order', async () => {
  const { page, errori } = await carta('cards.en', 'csc', 'Pump');
  assert.strictEqual(await pannello(page), 'Pending approval\nGuarantee g1: «the tank is never emptied»\n' +
    'Guarantee g2: «it stays quiet at night»\nGuarantee g3\nGuarantee g4: «the level is read before starting»\n' +
    'Assumption a1: «the mains are on»\nGuarantee g5: «one line" VERIFY BY JUDGEMENT "a person»\n' +
    'Decision reference (for example D-12)\nApprove the chosen lines');
  assert.ok((await caselle(page)).every((c) => c[1] === false));
  assert.strictEqual(await okSpento(page), true);
  await page.check('#a-sel-a1');
  await page.check('#a-sel-g2');
  assert.strictEqual(await okSpento(page), true);
  await scrivi(page, 'a-num', 'D12');
  assert.strictEqual(await testoDi(page, 'a-num-err'), 'Write it like this: D-12 (the letter D, a hyphen, the digits).');
  assert.strictEqual(await okSpento(page), true);
  await page.locator('#a-num').fill('');
  await page.locator('#a-num').pressSequentially('D-1234567');
  assert.strictEqual(await page.inputValue('#a-num'), 'D-123456');
  await scrivi(page, 'a-num', ' D-12');
  assert.strictEqual(await testoDi(page, 'a-num-err'), '');
  assert.strictEqual(await okSpento(page), false);
  // A redraw keeps the choice and the typed reference.
  await page.evaluate(() => Ciclo.ridisegna());
  assert.deepStrictEqual((await caselle(page)).filter((c) => c[1]).map((c) => c[0]), ['a-sel-g2', 'a-sel-a1']);
  assert.strictEqual(await page.inputValue('#a-num'), ' D-12');
  await clic(page, 'a-ok');
  assert.strictEqual(await okSpento(page), true);
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'approva_righe', tipo: 'csc', nome: 'Pump', decisione: 'D-12', righe: ['g2', 'a1'] }]);
  assert.deepStrictEqual(errori, []);
});

test('a file with errors shows only its errors; a connector without pending lines no panel', async () => {
  let { page } = await carta('workbench.en', 'csc', 'Sprinkler');
  assert.strictEqual(await pannello(page), 'Pending approval\nCorrect the errors first: a file with errors cannot be approved.\n' +
    '● line 34: inconsistent type: Boolean needed, Integer found\n● line 35: name already used at line 14: g1\n' +
    '● line 33: unrecognised line: this line is not recognised');
  await clic(page, 'b-approva-intero');
  assert.match(await pannello(page), /^Approve the whole connector: Sprinkler\nCorrect the errors first.*\nClose$/s);
  await clic(page, 'a-annulla');
  assert.match(await pannello(page), /^Pending approval\n/);
  ({ page } = await carta('cards.en', 'csc', 'Valve'));
  assert.strictEqual(await pannello(page), null);
});

test('the whole connector: what becomes contract, what stays pending', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-approva-intero');
  assert.strictEqual(await pannello(page), 'Approve the whole connector: Pump\nThese will be approved:\n' +
    '● The header of the connector Pump\n● Event start\n● Event stopped\n● State running\n● State level\n● State ratio\n' +
    '● State label\n● State pause\n● State wait\n● Guarantee g1: «the tank is never emptied»\n● Guarantee g3\n' +
    '● Assumption a1: «the mains are on»\n● Guarantee g5: «one line" VERIFY BY JUDGEMENT "a person»\n' +
    'These remain pending approval (to be approved one by one):\n● Guarantee g2: «it stays quiet at night»\n' +
    '● Guarantee g4: «the level is read before starting»\nDecision reference (for example D-12)\nApprove\nCancel');
  await scrivi(page, 'a-num', 'D-7');
  await clic(page, 'a-ok');
  await clic(page, 'b-approva-intero');
  // Approved meanwhile: the preview goes, and the panel with it.
  const m = modelloFixture('cards.en');
  m.csc.find((c) => c.nome === 'Pump').scheda.intero = null;
  await disegna(page, JSON.stringify(m));
  assert.match(await pannello(page), /^Pending approval\n/);
  assert.strictEqual(await page.evaluate(() => Approva.appr.modo), 'elenco');
  assert.deepStrictEqual(await inviati(page), [{ azione: 'approva_intero', tipo: 'csc', nome: 'Pump', decisione: 'D-7' }]);
});

test('one line from its form; the panel closes by itself once the line is approved elsewhere', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'r-19');
  await clic(page, 'f-approva');
  assert.strictEqual(await page.$eval('#scheda-modulo', (f) => f.hidden), true);
  assert.strictEqual(await pannello(page), 'Approve the assumption a1 of Pump\n«the mains are on»\n' +
                     'Decision reference (for example D-12)\nApprove\nCancel');
  await scrivi(page, 'a-num', 'D-3');
  const m = modelloFixture('cards.en');
  const s = m.csc.find((c) => c.nome === 'Pump').scheda;
  s.da_approvare = s.da_approvare.filter((v) => v.id !== 'a1');
  await disegna(page, JSON.stringify(m));
  assert.match(await pannello(page), /^Pending approval\n/);
  await clic(page, 'r-12');
  await clic(page, 'f-approva');
  await scrivi(page, 'a-num', 'D-3');
  await clic(page, 'a-ok');
  assert.deepStrictEqual(await inviati(page), [{ azione: 'approva_righe', tipo: 'csc', nome: 'Pump', decisione: 'D-3', righe: ['g1'] }]);
});

test('a refused approval keeps its decision reference and its choices; a success clears them', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  const modello = JSON.stringify(modelloFixture('cards.en'));
  await page.check('#a-sel-g1');
  await page.check('#a-sel-a1');
  await scrivi(page, 'a-num', 'D-7');
  await clic(page, 'a-ok');
  await disegna(page, modello, '10:12:00', JSON.stringify({ ok: false, testo: 'Pump.csc changed since it was read', annulla: '' }));
  assert.deepStrictEqual((await caselle(page)).filter((c) => c[1]).map((c) => c[0]), ['a-sel-g1', 'a-sel-a1']);
  assert.strictEqual(await page.inputValue('#a-num'), 'D-7');
  assert.strictEqual(await okSpento(page), false);
  assert.strictEqual(await page.isDisabled('#l-it'), true);
  await clic(page, 'a-ok');
  await disegna(page, modello, '10:13:00', JSON.stringify({ ok: true, testo: 'Approved 2 lines.', annulla: 'Approval' }));
  assert.ok((await caselle(page)).every((c) => c[1] === false));
  assert.strictEqual(await page.inputValue('#a-num'), '');
  // One line from its form, refused: the same mode comes back.
  await clic(page, 'r-19');
  await clic(page, 'f-approva');
  await scrivi(page, 'a-num', 'D-8');
  await clic(page, 'a-ok');
  await disegna(page, modello, '10:14:00', JSON.stringify({ ok: false, testo: 'errors first', annulla: '' }));
  assert.strictEqual(await pannello(page), 'Approve the assumption a1 of Pump\n«the mains are on»\n' +
                     'Decision reference (for example D-12)\nApprove\nCancel');
  assert.strictEqual(await page.inputValue('#a-num'), 'D-8');
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'approva_righe', tipo: 'csc', nome: 'Pump', decisione: 'D-7', righe: ['g1', 'a1'] },
    { azione: 'approva_righe', tipo: 'csc', nome: 'Pump', decisione: 'D-7', righe: ['g1', 'a1'] },
    { azione: 'approva_righe', tipo: 'csc', nome: 'Pump', decisione: 'D-8', righe: ['a1'] }]);
});

test('a profile and concrete forms are approved as blocks', async () => {
  let { page } = await carta('workbench.en', 'profilo', 'Timing');
  assert.strictEqual(await pannello(page), null);
  await clic(page, 'b-approva-profilo');
  assert.strictEqual(await pannello(page), 'Approve the profile Timing\nThese will be approved:\n● The profile Timing (version 1)\n' +
                     '● The extension settles\nDecision reference (for example D-12)\nApprove the profile\nCancel');
  assert.strictEqual(await okSpento(page), true);
  await scrivi(page, 'a-num', 'D-9');
  await clic(page, 'a-ok');
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'approva_blocco', file: 'Timing.csc', csc: 'Timing', modo: 'profilo', decisione: 'D-9' }]);
  ({ page } = await carta('plant.en', 'csc', 'Flow', { tab: 'b0' }));
  await clic(page, 'b-approva-forme');
  assert.strictEqual(await pannello(page), 'Approve the concrete forms of Flow\n' +
    'Correct the errors first: a file with errors cannot be approved.\n' +
    '● line 8: unrecognised line: MEANS probe OBSERVES volts RESOLUTION 1 V\nClose');
  const m = modelloFixture('plant.en');
  m.csc.find((c) => c.nome === 'Flow').blocchi[0].scheda.blocca = [];
  await disegna(page, JSON.stringify(m));
  assert.match(await pannello(page), /^Approve the concrete forms of Flow\nThese will be approved:\n● The concrete forms of Flow\n● The concrete form of /);
  await scrivi(page, 'a-num', 'D-10');
  // Choosing another card drops the typed reference.
  await clic(page, 'lg-c');
  await clic(page, 'lg-b0');
  await clic(page, 'b-approva-forme');
  assert.strictEqual(await page.inputValue('#a-num'), '');
  await scrivi(page, 'a-num', 'D-10');
  await clic(page, 'a-ok');
  assert.deepStrictEqual(await inviati(page), [
    { azione: 'approva_blocco', file: 'Checks.csc', csc: 'Flow', modo: 'forme', decisione: 'D-10' }]);
});

test('after Complete writes, the lines it wrote or changed are chosen; not after a failure', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump');
  await clic(page, 'b-completa');
  assert.strictEqual(await pannello(page), null);
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('prime_proposte') });
  await clic(page, 'c-acc-s1');
  await clic(page, 'c-acc-p1');
  await clic(page, 'c-acc-p5');
  await clic(page, 'c-scrivi');
  const m = modelloFixture('cards.en');
  const s = m.csc.find((c) => c.nome === 'Pump').scheda;
  s.da_approvare.push({ id: 'g6', genere: 'promessa', riga: 22, frase: 'the pump stops when the tank is empty', suo: false },
                      { id: 'a3', genere: 'presupposto', riga: 24, frase: 'the tank is filled by someone else', suo: false });
  const chiuso = (ok) => JSON.stringify({ ok, testo: ok ? 'lines: 3 lines written' : 'vorn refine: refused', annulla: '',
                                          completa: { stato: 'chiuso' } });
  await disegna(page, JSON.stringify(m), '11:00:00', chiuso(true));
  assert.deepStrictEqual((await caselle(page)).filter((c) => c[1]).map((c) => c[0]), ['a-sel-g1', 'a-sel-g6', 'a-sel-a3']);
  assert.strictEqual(await page.inputValue('#a-num'), '');
  // The same write refused: nothing is chosen.
  await page.evaluate(() => { Approva.drop(); });
  await clic(page, 'b-completa');
  await fineGiro(page, { tempo: 1, codice: 0, uscita: giro('prime_proposte') });
  await clic(page, 'c-acc-p1');
  await clic(page, 'c-scrivi');
  await disegna(page, JSON.stringify(m), '11:01:00', chiuso(false));
  assert.deepStrictEqual((await caselle(page)).filter((c) => c[1]), []);
});

test('the panel speaks Italian and waits while Complete runs', async () => {
  const { page } = await carta('cards.it', 'csc', 'Pump');
  await scrivi(page, 'a-num', 'D-x');
  assert.strictEqual(await testoDi(page, 'a-num-err'), 'Scrivilo così: D-12 (la lettera D, un trattino, le cifre).');
  await clic(page, 'b-completa');
  assert.strictEqual(await pannello(page), null);
});

test('more lines than one approval takes are not sent', async () => {
  const { page } = await carta('cards.en', 'csc', 'Pump', { cambia: (m) => {
    const s = m.csc.find((c) => c.nome === 'Pump').scheda;
    s.da_approvare = Array.from({ length: 61 }, (_, i) => ({ id: 'g' + (i + 10), genere: 'promessa', riga: 12, frase: '', suo: true }));
  } });
  await page.evaluate(() => document.querySelectorAll('#scheda-approva input[type=checkbox]').forEach((c) => c.click()));
  await scrivi(page, 'a-num', 'D-1');
  assert.strictEqual(await okSpento(page), true);
  await page.uncheck('#a-sel-g70');
  assert.strictEqual(await okSpento(page), false);
  await clic(page, 'a-ok');
  assert.strictEqual((await inviati(page))[0].righe.length, 60);
});
