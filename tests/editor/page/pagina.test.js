// The page frame in headless Chromium: bridge, catalogue, language, theme, redraw cycle, status
// bar, tooltips, section titles, dividers.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { apri, contesto, registro, testo, modello, entita, disegna, fixture } = require('./pagina_aiuto.js');

test('the bridge script as written reports ready and posts the exact JSON text', async () => {
  const { page, ctx, errori } = await apri({ lingua: 'en' });
  await page.click('#l-en');  // the current language: nothing is sent
  await page.click('#l-it');
  assert.deepEqual(await registro(page), [['pronta', ''], ['post', '{"azione":"lingua","lingua":"it"}']]);
  await page.evaluate(() => Ciclo.invia({ azione: 'nuova_entita', nome: 'Motore', scopo: 'gira è “x” \u2028' }));
  assert.deepEqual((await registro(page))[2], ['post', '{"azione":"nuova_entita","nome":"Motore","scopo":"gira è “x” \u2028"}']);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('the language marker decides the starting language', async () => {
  for (const [lingua, attesa] of [['it', 'it'], ['en', 'en'], ['', 'en'], ['/*LINGUA*/', 'en'], ['IT', 'en']]) {
    const { page, ctx } = await apri({ lingua });
    assert.equal(await page.evaluate(() => State.LINGUA), attesa, lingua);
    assert.equal(await page.evaluate(() => document.documentElement.lang), attesa);
    assert.equal(await testo(page, 't-fuori'), attesa === 'it' ? 'Vista da fuori' : 'Outside view');
    assert.equal(await page.getAttribute('#albero-cerca', 'placeholder'),
                 attesa === 'it' ? "Cerca un'entità o un posto" : 'Search for an entity or a place');
    assert.equal(await page.getAttribute('#l-' + attesa, 'class'), 'tab on');
    await ctx.close();
  }
});

test('catalogue: both languages hold the same keys in the same order; lookups fall back', async () => {
  const { page, ctx } = await apri({ lingua: 'it' });
  const r = await page.evaluate(() => {
    const it = Object.keys(TESTI.it);
    delete TESTI.it.si;
    return { stessi: JSON.stringify(it) === JSON.stringify(Object.keys(TESTI.en)), n: it.length,
             pieno: Quadro.T('csc_riga_n_msg', 'A', 3, 'x'), manca: Quadro.T('csc_riga_n_msg', 'A'),
             ignota: Quadro.T('chiave_che_non_esiste'), inglese: Quadro.T('si'), nessun_ripasso: Quadro.T('riga_n_msg', '{2}', 'b'),
             costruttore: Quadro.T('constructor') };
  });
  assert.deepEqual(r, { stessi: true, n: 543, pieno: 'A, riga 3: x', manca: 'A, riga {2}: {3}',
                        ignota: 'chiave_che_non_esiste', inglese: 'Yes', nessun_ripasso: 'riga {2}: b',
                        costruttore: 'constructor' });
  await ctx.close();
});

test('theme: night by default, day kept in vorn-tema, other stored values leave night', async () => {
  const ctx = await contesto();
  let { page, errori } = await apri({ contesto: ctx });
  assert.equal(await page.getAttribute('body', 'class'), 'tema-notte');
  await page.click('#b-tema');
  assert.equal(await page.getAttribute('body', 'class'), 'tema-giorno');
  assert.equal(await page.getAttribute('#b-tema', 'aria-pressed'), 'true');
  assert.equal(await page.evaluate(() => localStorage.getItem('vorn-tema')), 'giorno');
  await page.close();
  ({ page } = await apri({ contesto: ctx }));
  assert.equal(await page.getAttribute('body', 'class'), 'tema-giorno');
  for (const valore of ['notte', '', 'GIORNO']) {
    await page.evaluate((v) => localStorage.setItem('vorn-tema', v), valore);
    await page.close();
    ({ page } = await apri({ contesto: ctx }));
    assert.equal(await page.getAttribute('body', 'class'), 'tema-notte', valore);
  }
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('theme: a document without storage starts at night and switches without an error', async () => {
  const senza = "Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('no', 'SecurityError'); } });";
  const { page, ctx, errori } = await apri({ prima: senza });
  assert.equal(await page.getAttribute('body', 'class'), 'tema-notte');
  await page.click('#b-tema');
  assert.equal(await page.getAttribute('body', 'class'), 'tema-giorno');
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('drawing: no model draws nothing; the status bar follows the model and the outcome', async () => {
  const { page, ctx, errori } = await apri();
  assert.equal(await testo(page, 'stato-msg'), '');
  await disegna(page, modello());
  assert.equal(await testo(page, 'stato-chip'), 'No entity chosen');
  assert.equal(await testo(page, 'stato-msg'), 'The folder has no entities.');
  assert.equal(await testo(page, 'letto'), 'read at 10:11:12');
  assert.equal(await testo(page, 'percorso'), 'progetto');
  assert.equal(await page.isHidden('#esito'), true);
  assert.equal(await page.isDisabled('#t-fuori'), true);

  await disegna(page, modello({ entita: [entita('A'), entita('B')] }), '10:11:13',
                JSON.stringify({ ok: false, testo: '<b>x</b>', annulla: '' }));
  assert.equal(await testo(page, 'stato-msg'), '2 entities in the folder: choose one.');
  assert.equal(await testo(page, 'esito'), 'Failed: <b>x</b>');
  assert.equal(await page.getAttribute('#esito', 'class'), 'esito no');
  assert.equal(await page.evaluate(() => State.corrente), null);

  // One entity is chosen by itself; its closed state reads green.
  await disegna(page, modello({ entita: [entita('Motore', { stato: 'chiusa', offre: ['Coppia'] })] }), '10:11:14',
                JSON.stringify({ ok: true, testo: 'Done.', annulla: 'x' }));
  assert.equal(await page.evaluate(() => State.corrente), 'Motore');
  assert.equal(await testo(page, 'stato-chip'), 'Closed');
  assert.equal(await page.getAttribute('#stato-chip', 'class'), 'chip chiusa');
  assert.match(await testo(page, 'stato-msg'), /^Everything adds up: .* of Motore\.$/);
  assert.equal(await page.getAttribute('#esito', 'class'), 'esito');
  assert.equal(await testo(page, 'esito'), 'Done.');
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('status bar: a hand-divided entity without parts is not closed; errors and messages listed', async () => {
  const { page, ctx } = await apri();
  await page.evaluate(() => State.divideByHand('Motore'));
  const e = entita('Motore', { offre: ['Coppia'], usa: ['Corrente'], messaggi: ['una nota'],
                               errori: [{ riga: 3, codice: 'E1', messaggio: 'guasto' }] });
  await disegna(page, modello({ entita: [e] }));
  assert.equal(await testo(page, 'stato-chip'), 'Not closed');
  assert.equal(await page.getAttribute('#stato-chip', 'class'), 'chip zoppa');
  assert.match(await testo(page, 'stato-msg'), /^Something does not add up/);
  assert.deepEqual(await page.$$eval('#stato-problemi > div', (d) => d.map((x) => x.textContent)), [
    '● the public connector Coppia (provided) of Motore is not assigned to any part',
    '● the public connector Corrente (used) of Motore is not assigned to any part',
    '● una nota', '● line 3: guasto']);
  await ctx.close();
  // Not divided by hand (a page of its own: nothing undoes a division): seen from outside,
  // with its public connectors counted.
  const altra = await apri();
  await disegna(altra.page, modello({ entita: [entita('Motore', { offre: ['Coppia'] })] }));
  assert.equal(await testo(altra.page, 'stato-chip'), 'Without parts');
  assert.equal(await altra.page.getAttribute('#stato-chip', 'class'), 'chip');
  assert.equal(await testo(altra.page, 'stato-msg'), 'Motore seen from outside: 1 public connector. To build it, divide it into parts.');
  await altra.ctx.close();
});

test('warning band, checked time and views across redraws', async () => {
  const { page, ctx } = await apri();
  const conParti = entita('A', { stato: 'zoppa', parti: [{ parte: 'p', entita: 'B' }] });
  await disegna(page, modello({ entita: [conParti, entita('B')] }), '09:00:00',
                JSON.stringify({ ok: true, testo: '', annulla: '', dentro: true }), 'A');
  assert.equal(await page.evaluate(() => State.vista), 'dentro');
  assert.equal(await page.getAttribute('#t-dentro', 'class'), 'tab on');
  await page.click('#t-fuori');
  assert.equal(await page.evaluate(() => State.vista), 'fuori');

  await page.evaluate(() => { vornAvviso('folder <i>gone</i>'); vornControllato('09:01:00'); });
  assert.equal(await page.isVisible('#avviso'), true);
  assert.equal(await testo(page, 'avviso'), 'folder <i>gone</i>');
  assert.equal(await testo(page, 'controllato'), '· checked at 09:01:00: no change');
  await disegna(page, modello({ entita: [conParti, entita('B')] }), '09:02:00', '', 'B');
  assert.equal(await page.isHidden('#avviso'), true);
  assert.equal(await testo(page, 'controllato'), '');
  assert.equal(await testo(page, 'letto'), 'read at 09:02:00');
  assert.equal(await page.evaluate(() => [State.corrente, State.vista]).then(JSON.stringify), '["B","fuori"]');
  assert.equal(await page.isDisabled('#t-dentro'), true);
  await ctx.close();
});

test('a model in the other language switches the page; the switch is refused while dirty', async () => {
  const { page, ctx } = await apri({ lingua: 'en' });
  await disegna(page, modello({ lingua: 'it' }));
  assert.equal(await page.evaluate(() => State.LINGUA), 'it');
  assert.equal(await testo(page, 't-dentro'), 'Vista da dentro');
  assert.equal(await testo(page, 'stato-msg'), 'La cartella non ha entità.');

  // Typing into a form blocks the other language; closing the form frees it.
  await page.evaluate(() => { const m = Quadro.byId('modulo'); m.hidden = false; m.appendChild(Quadro.make('input')); });
  await page.type('#modulo input', 'x');
  assert.equal(await page.isDisabled('#l-en'), true);
  assert.equal(await page.getAttribute('#l-en', 'title'),
               'Non si può cambiare lingua con modifiche non salvate: salvale o annullale prima.');
  await page.evaluate(() => Azioni.chiudiModulo());
  assert.equal(await page.isDisabled('#l-en'), false);
  await page.evaluate(() => { Completa.startRound('entita', 'A'); Quadro.aggiornaLingua(); });
  assert.equal(await page.getAttribute('#l-en', 'title'),
               'Non si può cambiare lingua mentre un giro di Completa è aperto: chiudilo prima.');
  await page.click('#l-en', { force: true });
  assert.deepEqual((await registro(page)).filter((r) => r[0] === 'post'), []);
  await ctx.close();
});

test('tooltips: drawn by the page after a rest, inside the window, in the language of every redraw', async () => {
  const ctx = await contesto({ viewport: { width: 800, height: 600 } });
  const { page, errori } = await apri({ contesto: ctx });
  await disegna(page, fixture('plant.en'), '10:00:00', JSON.stringify({ ok: true, testo: '', annulla: 'New part pump' }), 'Lame');
  const suggerimento = () => page.evaluate(() => {
    const s = Quadro.byId('suggerimento');
    const r = s.getBoundingClientRect();
    return s.hidden ? null : { testo: s.textContent, dentro: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight };
  });
  const sopra = async (id) => {
    const b = await page.locator('#' + id).boundingBox();
    await page.mouse.move(b.x + b.width - 2, b.y + b.height - 2);
    // Shown after a rest, which a busy machine makes longer.
    await page.waitForFunction(() => !Quadro.byId('suggerimento').hidden, null, { timeout: 30000 });
  };
  // The theme switch sits at the window's right edge: its tooltip is pulled back inside.
  await sopra('b-tema');
  assert.deepEqual(await suggerimento(), { testo: 'Switch between day and night theme', dentro: true });
  // The language changes under the resting pointer: the tooltip shown follows it.
  await disegna(page, fixture('plant.it'), '10:01:00', JSON.stringify({ ok: true, testo: '', annulla: '' }));
  assert.deepEqual(await suggerimento(), { testo: 'Cambia tema giorno/notte', dentro: true });
  // A click or a key hides it; every title of the page is Italian now, none left in English.
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await suggerimento(), null);
  const inglesi = await page.evaluate(() => {
    const modelli = Object.keys(TESTI.en).filter((k) => TESTI.en[k] !== TESTI.it[k] && TESTI.en[k].replace(/\{\d\}/g, '').length > 6)
      .map((k) => new RegExp('^' + TESTI.en[k].replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\\?\{\d\\?\}/g, '.*') + '$', 's'));
    return Array.from(document.querySelectorAll('[title]')).map((e) => e.getAttribute('title'))
      .filter((t) => modelli.some((m) => m.test(t)));
  });
  assert.deepEqual(inglesi, []);
  // A disabled button shows its tooltip too (why it is disabled); a long one wraps inside.
  await page.evaluate(() => { Completa.startRound('entita', 'Lame'); Quadro.aggiornaLingua(); });
  await sopra('l-en');
  assert.deepEqual(await suggerimento(), { testo: 'Non si può cambiare lingua mentre un giro di Completa è aperto: chiudilo prima.',
                                           dentro: true });
  await page.keyboard.press('Shift');
  assert.equal(await suggerimento(), null);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('section titles never shrink or break, the status bar\'s at 800 px too', async () => {
  const ctx = await contesto({ viewport: { width: 800, height: 600 } });
  const { page } = await apri({ contesto: ctx });
  await disegna(page, fixture('plant.en'), '10:00:00', JSON.stringify({ ok: false, testo: 'x'.repeat(400), annulla: '' }), 'Lame');
  const titoli = () => page.$$eval('.sez-titolo', (tt) => tt.map((t) => {
    const r = document.createRange();
    r.selectNodeContents(t);
    return [t.textContent, r.getClientRects().length, t.scrollWidth <= Math.ceil(t.getBoundingClientRect().width)];
  }));
  const attesi = (nomi) => nomi.map((n) => [n, 1, true]);
  assert.deepEqual(await titoli(), attesi(['Entities', 'Workbench', 'Card', 'Status']));
  await page.setViewportSize({ width: 640, height: 480 });
  assert.deepEqual(await titoli(), attesi(['Entities', 'Workbench', 'Card', 'Status']));
  await ctx.close();
});

test('dividers and the tree button', async () => {
  const { page, ctx } = await apri();
  const box = await page.locator('#divisore').boundingBox();
  await page.mouse.move(box.x + 3, box.y + 20);
  await page.mouse.down();
  await page.mouse.move(5, box.y + 20);
  assert.equal(await page.getAttribute('#divisore', 'class'), 'divisore trascina');
  await page.mouse.up();
  assert.equal(await page.evaluate(() => document.querySelector('.colonne').style.getPropertyValue('--quota-banco')), '300');
  const tree = await page.locator('#divisore-e').boundingBox();
  await page.mouse.move(tree.x + 3, tree.y + 20);
  await page.mouse.down();
  await page.mouse.move(1, tree.y + 20);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => document.querySelector('.colonne').style.getPropertyValue('--larg-albero')), '160px');

  await page.click('#b-albero');
  assert.equal(await page.isHidden('#entita-pannello'), true);
  assert.equal(await page.isHidden('#divisore-e'), true);
  assert.equal(await testo(page, 'b-albero'), '› Entities');
  assert.equal(await page.getAttribute('#b-albero', 'aria-expanded'), 'false');
  await page.setViewportSize({ width: 800, height: 700 });
  await page.click('#b-albero');
  assert.equal(await page.isVisible('#entita-pannello'), true);
  assert.equal(await page.isVisible('#divisore'), false);
  await ctx.close();
});

test('the frame as drawn (screenshot for a look)', async () => {
  const { page, ctx } = await apri({ lingua: 'it' });
  await disegna(page, modello({ lingua: 'it', entita: [entita('Motore', { stato: 'chiusa' })] }), '10:11:12',
                JSON.stringify({ ok: true, testo: 'Fatto.', annulla: '' }));
  if (process.env.PAGINA_FOTO) await page.screenshot({ path: process.env.PAGINA_FOTO });
  assert.equal(await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight), true);
  await ctx.close();
});
