// The workbench canvas in headless Chromium: the folder grid, the outside and inside views of
// the committed fixture models, red sockets and borders, the wire layout, clicks, the legend.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { apri, testo, modello, entita, disegna, fixture, idTela, clicTela, mostra } = require('./pagina_aiuto.js');

const classi = (page, sel) => page.$$eval(sel, (d) => d.map((x) => x.getAttribute('class')));

test('folder grid: boxes side by side with state, name and purpose; a click puts one on the workbench', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, modello());
  assert.equal(await testo(page, 'tela'), 'The folder has no entities. Create the first one with “+ New entity”.');
  assert.equal(await page.isHidden('#legenda-tela'), true);
  await disegna(page, modello({ entita: [entita('Pump', { scopo: 'Pushes water' }), entita('Tank', { stato: 'chiusa' })] }));
  assert.deepEqual(await idTela(page), ['x-Pump', 'x-Tank']);
  assert.equal(await testo(page, 'tela'), 'WITHOUT PARTSPumpPushes waterCLOSEDTank');
  const [a, b] = await Promise.all(['x-Pump', 'x-Tank'].map((id) => page.locator(`[data-id="${id}"]`).boundingBox()));
  assert.equal(a.y, b.y);
  assert.ok(b.x > a.x + a.width);
  await page.click('[data-id="x-Tank"]');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista, State.sel.nome, State.albSel]), ['Tank', 'fuori', 'Tank', null]);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('outside view: used connectors left, provided right, notes of who is on the far side', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Pump', 'fuori');
  // Nobody uses Flow: no note under it.
  assert.deepEqual(await idTela(page), ['x-Pump', 'c-Power', 'l-Power', 'n-Power', 'c-Flow', 'l-Flow']);
  assert.equal(await testo(page, 'tela'), 'ENTITY · BLACK BOXPumpPushes water whenpoweredPowerwith Battery, MainsFlow');
  assert.deepEqual(await classi(page, '#tela .presa'), ['presa usa', 'presa offre']);
  assert.deepEqual(await classi(page, '[data-id="x-Pump"] rect'), ['sel-anello', 'bordo scatola-r']);
  const box = await page.locator('[data-id="x-Pump"] .scatola-r').boundingBox();
  const sx = await page.locator('[data-id="c-Power"] .presa').boundingBox();
  const dx = await page.locator('[data-id="c-Flow"] .presa').boundingBox();
  assert.ok(Math.abs(sx.x + 7 - box.x) < 1.5 && Math.abs(dx.x + dx.width - 7 - (box.x + box.width)) < 1.5);
  assert.deepEqual(await page.$$eval('#legenda-tela .leg-voce', (d) => d.map((x) => x.textContent)), ['provides', 'uses']);

  // A click on a public socket selects the connector and points at it.
  await page.click('[data-id="c-Flow"]');
  assert.deepEqual(await page.evaluate(() => [State.sel, State.puntato]),
                   [{ tipo: 'csc', nome: 'Flow' }, { tipo: 'pubblico', csc: 'Flow', lato: 'OFFERS' }]);
  assert.deepEqual(await classi(page, '[data-id="c-Flow"] circle'), ['sel-anello', 'zona', 'presa offre']);
  // Without public connectors the box says so.
  await disegna(page, modello({ entita: [entita('Solo'), entita('Altro')] }));
  await mostra(page, 'Solo', 'fuori');
  assert.match(await testo(page, 'tela'), /no public connector: add one$/);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('inside view of closed and lame entities: parts, wires, pass-throughs, red sockets and borders', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Station', 'dentro');
  assert.deepEqual(await idTela(page), ['x-Station', 'p-pump', 'p-mains', 'acc-Power', 'l-Power', 'pas-Flow-pump',
                                        'cp-pump-Power', 'cp-pump-Flow', 'cp-mains-Power', 'c-Flow', 'l-Flow']);
  assert.match(await testo(page, 'tela'), /^Station · inside viewPART · pump \[1 \.\. 3\]PumpPowerFlowPART · mainsMainsPower/);
  assert.deepEqual(await classi(page, '#tela .rossa'), []);
  assert.deepEqual(await classi(page, '#tela path.filo'), ['filo', 'filo pas']);
  assert.equal((await page.$$('#legenda-tela .leg-voce')).length, 5);

  // Lame: its part uses Power that nobody provides, its public Signal goes to no part.
  await mostra(page, 'Lame', 'dentro');
  assert.deepEqual(await page.$$eval('#tela .rossa', (d) => d.map((x) => x.parentNode.getAttribute('data-id'))),
                   ['cp-pump-Power', 'c-Signal']);
  // Garden: two places whose entity is nowhere have red borders.
  await disegna(page, fixture('garden.en'));
  await mostra(page, 'Garden', 'dentro');
  assert.deepEqual(await page.$$eval('#tela .parte-r', (d) => d.map((x) => [x.parentNode.getAttribute('data-id'), x.getAttribute('class')])), [
    ['p-bed', 'bordo parte-r'], ['p-lost', 'bordo parte-r non-trovata'], ['p-tap', 'bordo parte-r'],
    ['p-shelf', 'bordo parte-r non-trovata']]);
  assert.deepEqual((await idTela(page)).filter((id) => /^(acc|pas)-/.test(id)), ['acc-Water', 'pas-Water-bed']);
  // An entity divided by hand without parts.
  await page.evaluate(() => State.divideByHand('Tap'));
  await mostra(page, 'Tap', 'dentro');
  assert.match(await testo(page, 'tela'), /^Tap · inside viewWaterno part: add one with “\+ Part”$/);
  assert.deepEqual(await classi(page, '#tela .presa'), ['presa offre rossa']);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('clicks on parts, wires and part sockets; a double click opens the part', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Kit', 'dentro');
  await page.click('[data-id="p-cell"]');
  assert.deepEqual(await page.evaluate(() => [State.sel, State.puntato]), [{ tipo: 'entita', nome: 'Battery' }, { tipo: 'parte', parte: 'cell' }]);
  assert.deepEqual(await classi(page, '[data-id="p-cell"] rect'), ['sel-anello', 'bordo parte-r']);
  await clicTela(page, 'acc-Power');
  assert.deepEqual(await page.evaluate(() => [State.sel, State.puntato]),
                   [{ tipo: 'csc', nome: 'Power' }, { tipo: 'accoppiamento', csc: 'Power', offre: 'mains', usa: 'pump' }]);
  await clicTela(page, 'pas-Flow-pump');
  assert.deepEqual(await page.evaluate(() => State.puntato), { tipo: 'passaggio', csc: 'Flow', lato: 'OFFERS', parte: 'pump' });
  await page.click('[data-id="cp-cell-Power"]');
  assert.deepEqual(await page.evaluate(() => [State.sel, State.puntato.tipo]), [{ tipo: 'csc', nome: 'Power' }, 'passaggio']);
  await page.dblclick('[data-id="p-cell"]');
  assert.deepEqual(await page.evaluate(() => [State.corrente, State.vista, State.albSel]), ['Battery', 'fuori', 'Kit/cell']);
  await ctx.close();
});

test('wire layout: direct, vertical and channel shapes, corridors, slots and widths', async () => {
  const { page, ctx } = await apri();
  const r = await page.evaluate(() => {
    const parte = { w: 120, h: 76 };
    const acc = (da, a) => ({ tipo: 'acc', da, a, etLarg: 40 });
    const fili = [acc(0, 1), acc(0, 3), acc(1, 2), acc(3, 2), acc(2, 1),
                  { tipo: 'pas', lato: 'USES', parte: 3 }, { tipo: 'pas', lato: 'OFFERS', parte: 0 }];
    const l = Tela.layoutColumns(2, [parte, parte, parte, parte], fili);
    return { tratti: l.tratti.map((t) => [t.forma, t.inizio, t.fine, t.forma === 'canale' ? t.canale : null, t.postoInizio, t.postoFine]),
             corridoi: l.corridoi, totale: l.totale, R: l.R };
  });
  assert.deepEqual(r.tratti, [
    ['diretto', 1, 1, null, 0, 0],    // same row, next column
    ['verticale', 1, 1, null, 1, 1],  // next column, row below: one corridor
    ['canale', 2, 0, 1, 0, 0],        // to the row below, going left: the channel under its row
    ['canale', 2, 0, 2, 1, 1],        // same row, going left: the channel below
    ['verticale', 1, 1, null, 2, 2],
    ['canale', 0, 1, 1, 2, 3],        // a used public connector comes in from the left
    ['canale', 1, 2, 1, 4, 2]]);      // a provided one goes out to the right
  assert.deepEqual(r.corridoi, [53, 74, 53]);
  assert.equal(r.totale, 420);
  assert.equal(r.R, 2);
  await ctx.close();
});

test('overlapping channel wires take two lanes; a part of a missing coupling is not drawn', async () => {
  const { page, ctx } = await apri();
  const p = (parte, offre, usa) => ({ parte, entita: 'E' + parte, riga: 1, trovata: true, molteplicita: '', offre, usa, colonna: 0 });
  const E = entita('Box', { stato: 'chiusa', parti: [p('a', ['X', 'Y'], []), p('b', [], []), p('c', [], ['X', 'Y'])],
                            accoppiamenti: [{ csc: 'X', da: 'a', a: 'c' }, { csc: 'Y', da: 'a', a: 'c' },
                                            { csc: 'Z', da: 'a', a: 'c' }, { csc: 'X', da: 'a', a: 'nowhere' }] });
  await disegna(page, modello({ entita: [E] }));
  await mostra(page, 'Box', 'dentro');
  assert.deepEqual((await idTela(page)).filter((id) => id.startsWith('acc-')), ['acc-X', 'acc-Y']);
  const y = await page.$$eval('#tela text.filo-et', (d) => d.map((x) => Number(x.getAttribute('y'))));
  assert.equal(Math.abs(y[1] - y[0]), 18);
  // An area too small draws nothing.
  await page.evaluate(() => { Quadro.byId('tela-scroll').style.width = '150px'; Tela.ridisegnaTela(); });
  assert.equal(await page.$('#tela svg'), null);
  await ctx.close();
});

test('narrow area: six wide parts fall into one column and the picture scrolls sideways when needed', async () => {
  const { page, ctx } = await apri();
  const lungo = 'ConnettoreDalNomeMoltoLungoDavvero';
  const parti = [0, 1, 2, 3, 4, 5].map((i) => ({ parte: 'p' + i, entita: 'Componente' + i, riga: i, trovata: true,
                                                  molteplicita: '', offre: [lungo + i], usa: [lungo + 'U' + i], colonna: i }));
  await disegna(page, modello({ entita: [entita('Box', { stato: 'zoppa', parti })] }));
  await mostra(page, 'Box', 'dentro');
  await page.evaluate(() => { Quadro.byId('tela-scroll').style.width = '320px'; Tela.ridisegnaTela(); });
  const xs = await page.$$eval('#tela .parte-r', (d) => d.map((x) => Number(x.getAttribute('x'))));
  assert.equal(new Set(xs).size, 1);
  const nomi = await page.$$eval('#tela text.dentro-s', (d) => d.map((x) => x.textContent));
  assert.ok(nomi.every((t) => t.endsWith('…')), nomi.join());
  // A wide area takes them in several columns, names whole.
  await page.evaluate(() => { Quadro.byId('tela-scroll').style.width = '1800px'; Tela.ridisegnaTela(); });
  assert.ok(new Set(await page.$$eval('#tela .parte-r', (d) => d.map((x) => x.getAttribute('x')))).size > 1);
  await ctx.close();
});

test('document text never becomes markup: names and purposes holding <b> show as text', async () => {
  const { page, ctx, errori } = await apri();
  const nome = 'A<b>x';
  const E = entita(nome, { scopo: '<i>scopo</i>', offre: ['<b>C</b>'],
                           parti: [{ parte: 'p<b>', entita: '<b>B', riga: 1, trovata: false, molteplicita: '<u>1</u>', offre: [], usa: [] }] });
  await disegna(page, modello({ cartella: '/x/<b>c', entita: [E, entita('Z')] }));
  await mostra(page, nome, 'fuori');
  assert.match(await testo(page, 'tela'), /A<b>x<i>scopo<\/i><b>C<\/b>/);
  await mostra(page, nome, 'dentro');
  assert.match(await testo(page, 'tela'), /PART · p<b> \[<u>1<\/u>\]<b>B/);
  assert.match(await testo(page, 'albero'), /A<b>xp<b> — <b>B \[<u>1<\/u>\]/);
  assert.equal(await testo(page, 'percorso'), '<b>c / A<b>x');
  assert.equal(await page.$$eval('#app b, #app i, #app u', (d) => d.length), 0);
  assert.deepEqual(errori, []);
  await ctx.close();
});
