// Every form of the page, through the code that opens them: in sight when it opens, even from a
// line of a long card scrolled down; its first field focused; Enter in a one-line field sends it,
// Escape cancels it; the refusal it shows brought into sight. And a form sent while the folder
// cannot be read opens again with its text.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { apri, contesto, testo, disegna, fixture, inviati, mostra } = require('./pagina_aiuto.js');
const { modelloFixture, scegli } = require('./scheda_aiuto.js');

/** The cards fixture with the connector Pump made long: `extra` more lines, each its own text box. */
function lungo(extra) {
  const m = modelloFixture('cards.en');
  const pump = m.csc.find((c) => c.nome === 'Pump');
  const end = pump.scheda.righe.pop();
  for (let i = 0; i < extra; i++) {
    const n = pump.scheda.righe.length + 1;
    pump.scheda.righe.push({ n, testo: `  -- note ${n}`, colore: '', g: -1, nota: 'testo', ca: n, cb: n,
                             seg: [['  ', ''], [`-- note ${n}`, 'commento']] });
  }
  pump.scheda.righe.push(Object.assign(end, { n: pump.scheda.righe.length + 1 }));
  return JSON.stringify(m);
}

/** Where the element is on the screen, and whether it is inside the window and inside every
 *  ancestor that clips it. */
const posto = (page, sel) => page.$eval(sel, (e) => {
  const r = e.getBoundingClientRect();
  let inside = r.top >= 0 && r.top < window.innerHeight && r.bottom > 0;
  for (let a = e.parentElement; a; a = a.parentElement) {
    const s = getComputedStyle(a).overflowY;
    if (s !== 'auto' && s !== 'scroll' && s !== 'hidden') continue;
    const v = a.getBoundingClientRect();
    if (r.top < v.top || r.top >= v.bottom) inside = false;
  }
  return { top: Math.round(r.top), inside };
});

/** Scrolls the card (whichever element scrolls it at this size) to its bottom, or so that the
 *  line is at the fraction `at` of the height it is seen in. */
const scrollaScheda = (page, line, at) => page.evaluate((a) => {
  let e = document.getElementById('scheda-righe');
  while (e && !(getComputedStyle(e).overflowY === 'auto' && e.scrollHeight > e.clientHeight)) e = e.parentElement;
  if (a[1] === 'fondo') {
    e.scrollTop = e.scrollHeight;
    return;
  }
  const view = e.getBoundingClientRect();
  const top = Math.max(view.top, 0);
  const height = Math.min(view.bottom, window.innerHeight) - top;
  e.scrollTop += document.getElementById(a[0]).getBoundingClientRect().top - (top + a[1] * height);
}, [line, at]);

const focused = (page) => page.evaluate(() => document.activeElement && (document.activeElement.id || document.activeElement.tagName));

test('a line of a long card scrolled down opens its text box in sight, the line kept where it was when it can be', async () => {
  const sizes = [{ width: 800, height: 600 }, { width: 1200, height: 800 }];
  // Scrolled to the bottom the form cannot sit above the line: it comes into sight at the top.
  // With the line low enough in sight the form fits above it, and the line stays where it was.
  const rows = [
    { line: 'r-70', at: 'fondo', keeps: false },
    { line: 'r-5', at: 0.8, keeps: true },
  ];
  for (const viewport of sizes) {
    const ctx = await contesto({ viewport });
    const { page } = await apri({ contesto: ctx });
    await disegna(page, lungo(60));
    await scegli(page, 'csc', 'Pump');
    for (const r of rows) {
      const label = `${viewport.width}x${viewport.height} ${r.at} ${r.line}`;
      await page.evaluate(() => Moduli.chiudiScheda());
      await scrollaScheda(page, r.line, r.at);
      const before = await posto(page, '#' + r.line);
      assert.equal(before.inside, true, label);
      await page.click('#' + r.line);
      assert.equal(await page.isVisible('#f-testo'), true, label);
      assert.equal((await posto(page, '#scheda-modulo')).inside, true, label);
      assert.equal(await focused(page), 'f-testo', label);
      const after = await posto(page, '#' + r.line);
      // Scrolling moves by whole pixels.
      if (r.keeps) assert.ok(after.inside && Math.abs(after.top - before.top) <= 1, label + ' ' + JSON.stringify([before, after]));
    }
    await ctx.close();
  }
});

test('a form opens with the focus on its first field; Enter in a one-line field sends it, Escape cancels it', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Held', 'dentro');
  // The workbench's form: the first field, even after a list of buttons (public connector).
  const forms = [
    { button: 'b-nuova', first: 'f-nome' },
    { button: 'b-pubblico', first: 'f-csc' },
    { button: 'b-parte', first: 'f-parte' },
    { button: 'b-connettore', first: 'f-csc' },
  ];
  for (const f of forms) {
    await page.evaluate((i) => Quadro.byId(i).click(), f.button);
    assert.equal(await focused(page), f.first, f.button);
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#modulo'), true, f.button);
    assert.equal(await page.evaluate(() => State.sporco), false, f.button);
  }
  // Enter in the name sends the new entity, as OK does; with a refusal the form stays.
  await page.click('#b-nuova');
  await page.keyboard.type('Well');
  await page.keyboard.press('Enter');
  assert.equal(await testo(page, 'f-err'), 'The purpose is needed, in one sentence, without quotation marks.');
  await page.keyboard.press('Tab');
  await page.keyboard.type('Gives water');
  await page.keyboard.press('Enter');
  assert.equal(await page.isHidden('#modulo'), true);
  assert.deepEqual(await inviati(page), ['{"azione":"nuova_entita","nome":"Well","scopo":"Gives water"}']);
  // A confirmation has no field: the form takes the focus, Escape answers No, Enter nothing.
  await page.evaluate(() => { State.point({ tipo: 'parte', parte: 'pump' }); Ciclo.ridisegna(); });
  await page.evaluate(() => Quadro.byId('b-togli').click());
  assert.equal(await focused(page), 'modulo');
  await page.keyboard.press('Enter');
  assert.equal(await page.isVisible('#modulo'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#modulo'), true);
  // The card's forms: a one-line field sends on Enter; the text box keeps Enter for a new line.
  await scegli(page, 'entita', 'Held');
  await page.click('#b-scopo');
  assert.equal(await focused(page), 'f-frase');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#scheda-modulo'), true);
  await page.click('#r-11');
  assert.equal(await focused(page), 'f-testo');
  const before = await page.inputValue('#f-testo');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#f-testo'), before + '\n');
  assert.equal(await page.isVisible('#scheda-modulo'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#scheda-modulo'), true);
  assert.equal((await inviati(page)).length, 1);
  await ctx.close();
});

/** Whether the element is whole inside the window and inside every ancestor that clips it. */
const inSight = (page, sel) => page.$eval(sel, (e) => {
  const r = e.getBoundingClientRect();
  if (r.height === 0 || r.top < 0 || r.bottom > window.innerHeight) return false;
  for (let a = e.parentElement; a; a = a.parentElement) {
    const s = getComputedStyle(a).overflowY;
    if (s !== 'auto' && s !== 'scroll' && s !== 'hidden') continue;
    const v = a.getBoundingClientRect();
    if (r.top < v.top + a.clientTop || r.bottom > v.top + a.clientTop + a.clientHeight) return false;
  }
  return true;
});

test('a tall form at 800x600 brings its refusal into sight, the focus left where it is', async () => {
  const purpose = 'The purpose is needed, in one sentence, without quotation marks.';
  const changed = 'Lame.csc changed since it was read';
  // The page's own check refuses on Enter; the window refuses what was sent, and the form
  // opens again with the refusal and the focus on its first field.
  const rows = [
    { fields: { 'f-parte': 'tank', 'f-nuova': 'Cistern' }, enter: 'f-nuova', refusal: '', error: purpose, focus: 'f-nuova' },
    { fields: { 'f-parte': 'tank', 'f-nuova': 'Cistern', 'f-scopo': 'Holds the water' }, enter: 'f-scopo',
      refusal: changed, error: changed, focus: 'f-parte' },
  ];
  const ctx = await contesto({ viewport: { width: 800, height: 600 } });
  const { page } = await apri({ contesto: ctx });
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Lame', 'dentro');
  for (const r of rows) {
    await page.evaluate(() => Quadro.byId('b-parte').click());
    // The error line goes over the buttons, which start below the form's scroll area.
    assert.equal(await inSight(page, '#modulo .riga-btn'), false, r.error);
    for (const [id, value] of Object.entries(r.fields)) await page.fill('#' + id, value);
    await page.focus('#' + r.enter);
    await page.keyboard.press('Enter');
    if (r.refusal) {
      assert.equal(await page.isHidden('#modulo'), true, r.error);
      await disegna(page, fixture('plant.en'), '10:01:00', JSON.stringify({ ok: false, testo: r.refusal, annulla: '' }));
    }
    assert.equal(await testo(page, 'f-err'), r.error);
    assert.equal(await inSight(page, '#f-err'), true, r.error);
    assert.equal(await focused(page), r.focus, r.error);
    await page.click('#f-annulla');
  }
  await ctx.close();
});

test('a form sent while the folder cannot be read opens again with what was typed, under the warning', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Lame', 'dentro');
  const warning = 'Aux.csc: vorn check: Aux.csc is a device name (codice 2)';
  const refusal = JSON.stringify({ ok: false, testo: warning, annulla: '' });
  // The workbench's form.
  await page.evaluate(() => Quadro.byId('b-parte').click());
  await page.fill('#f-parte', 'tank');
  await page.fill('#f-nuova', 'Cistern');
  await page.fill('#f-scopo', 'Holds the water');
  await page.click('#f-ok');
  assert.equal(await page.isHidden('#modulo'), true);
  await page.evaluate((a) => vornAvviso(a[0], a[1]), [warning, refusal]);
  assert.equal(await testo(page, 'avviso'), warning);
  assert.equal(await page.isVisible('#avviso'), true);
  const campi = (ids) => page.evaluate((i) => i.map((x) => Quadro.byId(x).value), ids);
  assert.deepEqual(await campi(['f-parte', 'f-tipo', 'f-nuova', 'f-scopo']), ['tank', '', 'Cistern', 'Holds the water']);
  assert.equal(await testo(page, 'f-err'), warning);
  assert.equal(await page.evaluate(() => State.sporco), true);
  assert.equal(await testo(page, 'esito'), 'Failed: ' + warning);
  // The card's text box, with its text as it was sent.
  await page.click('#f-annulla');
  await scegli(page, 'entita', 'Lame');
  await page.click('#r-2');
  await page.fill('#f-testo', 'ENTITY Lame VERSION 0.2');
  await page.click('#f-ok');
  assert.equal(await page.isHidden('#scheda-modulo'), true);
  await page.evaluate((a) => vornAvviso(a[0], a[1]), [warning, refusal]);
  assert.equal(await page.inputValue('#f-testo'), 'ENTITY Lame VERSION 0.2');
  assert.equal(await focused(page), 'f-testo');
  // A warning without an outcome (a re-check on activation) opens nothing and keeps the band.
  await page.click('#f-annulla');
  await page.evaluate((w) => vornAvviso(w), warning);
  assert.equal(await page.isHidden('#scheda-modulo'), true);
  assert.equal(await page.isHidden('#modulo'), true);
  // The next draw hides the warning.
  await disegna(page, fixture('plant.en'), '10:20:00');
  assert.equal(await page.isHidden('#avviso'), true);
  await ctx.close();
});
