// The entities panel in headless Chromium: the tree of the committed fixture models, its marks,
// groups, search, keyboard, choosing and opening rows, dragging, and the header path.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { apri, testo, modello, entita, disegna, fixture, inviati } = require('./pagina_aiuto.js');

/** Every row of the tree: id without "alb:", label, class, tooltip. */
const righe = (page) => page.$$eval('#albero .nodo', (d) => d.map((x) => ({
  id: x.id.slice(4), et: x.querySelector('.etichetta').textContent, classe: x.className, titolo: x.title })));

const parte = (p, e, campi = {}) => Object.assign({ parte: p, entita: e, riga: 1, trovata: true, molteplicita: '',
                                                   offre: [], usa: [], colonna: 0 }, campi);

test('the tree of the plant folder: roots in name order, places, multiplicities, marks', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  const r = await righe(page);
  assert.deepEqual(r.map((x) => [x.id, x.et]), [
    ['Chain', 'Chain'], ['Chain/b', 'b — Relay'], ['Chain/a', 'a — Relay'],
    ['Held', 'Held'], ['Held/pump', 'Pump'], ['Held/tank', 'Tank'], ['Held/mains', 'Mains'],
    ['Kit', 'Kit'], ['Kit/pump', 'Pump'], ['Kit/mains', 'Mains'], ['Kit/cell', 'cell — Battery [1 .. 2]'],
    ['Lame', 'Lame'], ['Lame/pump', 'Pump'], ['Spare', 'Spare'], ['Spare/mains', 'Mains'],
    ['Station', 'Station'], ['Station/pump', 'Pump [1 .. 3]'], ['Station/mains', 'Mains']]);
  assert.equal(await testo(page, 'albero-conto'), '10 entities');
  const per = Object.fromEntries(r.map((x) => [x.id, x]));
  // A part whose entity is nowhere: dashed dot, its own line, its tooltip.
  assert.equal(per['Held/tank'].classe, 'nodo mancante');
  assert.equal(await testo(page, 'alb:Held/tank'), 'Tankmissing part');
  assert.equal(per['Held/tank'].titolo, 'Tank (missing part: there is no entity Tank in the folder)');
  // The same entity in other places: grouped by container, this row's own container in full.
  assert.equal(per['Held/pump'].titolo, 'Pump (also in: Lame, Station, Kit)');
  assert.equal(per['Chain/b'].titolo, 'b — Relay (also in: Chain (a))');
  assert.equal(await page.getAttribute('[id="alb:Chain/a"] .segno', 'title'), 'also in: Chain (b)');
  assert.deepEqual(await page.$$eval('#albero .pallino', (d) => d.slice(0, 4).map((x) => [x.className, x.title])), [
    ['pallino chiusa', 'Closed'], ['pallino non_scomposta', 'Without parts'], ['pallino non_scomposta', 'Without parts'],
    ['pallino sospesa', 'Missing part']]);
  assert.equal(await page.getAttribute('[id="alb:Held/tank"] .pallino', 'class'), 'pallino mancante');
  assert.equal(await page.getAttribute('[id="alb:Chain"]', 'aria-level'), '1');
  assert.equal(await page.getAttribute('[id="alb:Chain/b"]', 'aria-level'), '2');
  assert.equal(await page.getAttribute('[id="alb:Chain"]', 'aria-expanded'), 'true');
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('every fixture model draws its tree and groups; an empty folder says so', async () => {
  const attese = {
    'garden.en': ['Garden', 'Garden/bed', 'Garden/lost', 'Garden/tap', 'Garden/shelf', 'Porch', 'Porch/swing', '@csc'],
    'workbench.en': ['Garden', 'Garden/lawn', 'Garden/lost', 'Garden/tap', '@pro', '@sc', '@csc'],
    'heading.it': ['Bare', 'Purposed', 'Statused', 'Twins', '@pro', '@csc'],
    'cards.en': ['@csc'],
    'endings.en': ['Bom', 'Bom/gone', 'Crlf', 'Crlf/gone', 'Lf', 'Lf/gone', 'LoneCr', 'LoneCr/gone', 'Open', 'Open/gone'],
    'empty.en': []
  };
  const { page, ctx, errori } = await apri();
  for (const [nome, ids] of Object.entries(attese)) {
    await disegna(page, fixture(nome));
    assert.deepEqual((await righe(page)).map((x) => x.id), ids, nome);
  }
  assert.equal(await testo(page, 'albero'), 'The folder has no entities.');
  await disegna(page, fixture('workbench.en'));
  assert.equal(await testo(page, 'alb:@pro'), '▸Profiles (2)');
  assert.equal(await testo(page, 'alb:@sc'), '▸Missing connector (1)');
  assert.equal(await testo(page, 'alb:@csc'), '▸Unused connectors (1)');
  // Groups start closed; a click opens one; its items choose the card's object.
  await page.click('[id="alb:@pro"]');
  await page.click('[id="alb:@sc"]');
  await page.click('[id="alb:@csc"]');
  assert.deepEqual((await righe(page)).slice(4).map((x) => [x.id, x.et, x.titolo]), [
    ['@pro', 'Profiles (2)', 'Profiles of extensions in the folder'],
    ['@pro/Timing', 'Timing', 'Timing version 1'], ['@pro/Units', 'Units', 'Units version 2'],
    ['@sc', 'Missing connector (1)', 'Concrete forms and verification plans whose connector is not in the folder'],
    ['@sc/Boards.csc:13', 'Concrete forms of Nowhere', 'the CSC Nowhere is not in the folder'],
    ['@csc', 'Unused connectors (1)', 'Connectors in the folder that no entity provides or uses'],
    ['@csc/Old', 'Old', 'Old (connector, no entity uses it)']]);
  await page.click('[id="alb:@sc/Boards.csc:13"]');
  assert.deepEqual(await page.evaluate(() => State.sel), { tipo: 'blocco', nome: 'Boards.csc:13' });
  assert.equal(await page.getAttribute('[id="alb:@sc/Boards.csc:13"]', 'class'), 'nodo voce on');
  await page.click('[id="alb:@csc/Old"]');
  assert.deepEqual(await page.evaluate(() => State.sel), { tipo: 'csc', nome: 'Old' });
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('entities inside each other show once, the circle marked and closed', async () => {
  const { page, ctx } = await apri();
  const A = entita('A', { parti: [parte('b', 'B')] });
  const B = entita('B', { parti: [parte('a', 'A')] });
  await disegna(page, modello({ entita: [B, A] }));
  await page.click('[id="tri:A/b"]');
  const r = await righe(page);
  assert.deepEqual(r.map((x) => [x.id, x.titolo]), [['A', 'A'], ['A/b', 'B'], ['A/b/a', 'A (circular)']]);
  assert.equal(await page.getAttribute('[id="alb:A/b/a"] .segno', 'title'),
               'A is inside itself, even if only indirectly: the branch does not open any further');
  assert.equal(await page.getAttribute('[id="alb:A/b/a"]', 'aria-expanded'), null);
  await ctx.close();
});

test('search: a deep match opens its chain, Enter chooses it; no match says so; Escape clears', async () => {
  const { page, ctx } = await apri();
  const m = modello({ entita: [entita('Root', { parti: [parte('mid', 'Mid')] }), entita('Mid', { parti: [parte('low', 'Low')] }),
                               entita('Low', { parti: [parte('Tab', 'Leaf')] }), entita('Leaf'), entita('Other')] });
  await disegna(page, m);
  assert.deepEqual((await righe(page)).map((x) => x.id), ['Other', 'Root', 'Root/mid']);
  await page.fill('#albero-cerca', ' AB ');
  const r = await righe(page);
  assert.deepEqual(r.map((x) => x.id), ['Root', 'Root/mid', 'Root/mid/low', 'Root/mid/low/Tab']);
  assert.equal(await page.innerHTML('[id="alb:Root/mid/low/Tab"] .etichetta'), 'T<mark>ab</mark> — Leaf');
  await page.press('#albero-cerca', 'Enter');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista, State.albSel, State.sel.nome, State.puntato]),
                   ['Low', 'dentro', 'Root/mid/low/Tab', 'Leaf', { tipo: 'parte', parte: 'Tab' }]);
  assert.equal(await testo(page, 'percorso'), 'progetto / Root / Mid / Low');
  await page.fill('#albero-cerca', 'zz<b>');
  assert.equal(await testo(page, 'albero'), 'No entity or place matches “zz<b>”.');
  await page.press('#albero-cerca', 'Escape');
  assert.equal(await page.inputValue('#albero-cerca'), '');
  assert.equal((await righe(page)).length, 3);
  await ctx.close();
});

test('choosing and opening rows; the header path leads back; keyboard', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await page.click('[id="alb:Station/pump"]');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista, State.sel, State.puntato]),
                   ['Station', 'dentro', { tipo: 'entita', nome: 'Pump' }, { tipo: 'parte', parte: 'pump' }]);
  assert.equal(await page.getAttribute('[id="alb:Station/pump"]', 'class'), 'nodo on');
  // A missing part selects its container.
  await page.click('[id="alb:Held/tank"]');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.sel.nome]), ['Held', 'Held']);
  await page.dblclick('[id="alb:Held/tank"]');
  assert.equal(await page.evaluate(() => State.corrente), 'Held');
  // Double click on a place puts its entity on the workbench; the path leads back.
  await page.dblclick('[id="alb:Kit/cell"]');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista, State.albSel]), ['Battery', 'fuori', 'Kit/cell']);
  assert.equal(await testo(page, 'percorso'), 'plant / Kit / Battery');
  assert.equal(await page.getAttribute('#percorso', 'title'), 'plant / Battery');
  assert.equal(await page.getAttribute('[id="pc:0"]', 'title'), 'Back to Kit');
  await page.click('[id="pc:0"]');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista]), ['Kit', 'dentro']);

  // Keyboard: Down moves, Left closes, Right opens, Enter chooses or opens.
  await page.focus('[id="alb:Kit"]');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.isVisible('[id="alb:Kit/pump"]'), false);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'alb:Kit/pump');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista]), ['Pump', 'fuori']);
  await page.focus('[id="alb:Chain"]');
  await page.keyboard.press(' ');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista]), ['Chain', 'fuori']);
  await ctx.close();
});

test('dragging: onto an entity puts it inside, onto "Outside all" moves to top level; cycles refused', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  // A root onto one of its own places' entities: refused (no mark, nothing opens).
  await page.dragAndDrop('[id="alb:Chain"]', '[id="alb:Chain/b"]');
  assert.equal(await page.isHidden('#scheda-modulo'), true);
  // A place onto its own container: refused.
  await page.dragAndDrop('[id="alb:Kit/cell"]', '[id="alb:Kit"]');
  assert.equal(await page.isHidden('#scheda-modulo'), true);

  await page.dragAndDrop('[id="alb:Lame"]', '[id="alb:Spare"]');
  assert.equal(await testo(page, 'scheda-modulo').then((t) => t.startsWith('Put inside: Lame')), true);
  assert.equal(await page.isVisible('#f-cerca'), false);
  assert.equal(await page.inputValue('#f-posto'), 'lame');
  await page.click('#f-ok');
  await page.dragAndDrop('[id="alb:Kit/cell"]', '[id="alb:Station"]');
  assert.equal(await testo(page, 'f-frase'), 'Move the place cell (Battery) from Kit to Station, as the place:');
  await page.click('#f-ok');
  // The band shows only once the drag has started.
  const da = await page.locator('[id="alb:Spare/mains"]').boundingBox();
  await page.mouse.move(da.x + 20, da.y + 5);
  await page.mouse.down();
  await page.mouse.move(da.x + 30, da.y + 40, { steps: 4 });
  assert.equal(await page.isVisible('#fascia-fuori'), true);
  const fascia = await page.locator('#fascia-fuori').boundingBox();
  await page.mouse.move(fascia.x + 20, fascia.y + 5, { steps: 4 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => [State.corrente, State.albSel].join()), 'Spare,Spare/mains');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), [
    '{"azione":"metti_dentro","entita":"Lame","dentro":"Spare","posto":"lame"}',
    '{"azione":"sposta","da":"Kit","posto":"cell","a":"Station","nuovo":"cell"}',
    '{"azione":"porta_fuori","entita":"Spare","parte":"mains"}']);
  assert.equal(await page.isHidden('#fascia-fuori'), true);
  assert.deepEqual(errori, []);
  await ctx.close();
});
