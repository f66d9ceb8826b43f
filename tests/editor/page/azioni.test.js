// The workbench's action bar and floating forms in headless Chromium: which buttons show and
// when they are disabled, fitting the bar into "More…", removing what a click pointed at, undo,
// and every form's checks and the exact message it posts.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { apri, testo, modello, entita, disegna, fixture, inviati, clicTela, mostra } = require('./pagina_aiuto.js');

/** The bar's buttons in order, each with its disabled flag. */
const barra = (page) => page.evaluate(() => Azioni.azOrdine.map((b) => b.id + (b.disabled ? ' (off)' : '')));

/** Opens a bar button's form, wherever fitting put the button. */
const apriForm = (page, id) => page.evaluate((i) => Quadro.byId(i).click(), id);

const errore = (page) => testo(page, 'f-err');

/** Puts an entity on the workbench in a view, opens a bar form, fills its fields ([id, value]:
 *  a choice or a text) and presses OK. */
async function compila(page, nome, vista, bottone, campi) {
  await mostra(page, nome, vista);
  await apriForm(page, bottone);
  for (const [id, valore] of campi) {
    if (await page.$eval('#' + id, (x) => x.tagName) === 'SELECT') await page.selectOption('#' + id, valore);
    else await page.fill('#' + id, valore);
  }
  await page.click('#f-ok');
}

test('the bar follows the workbench: no entity, outside and inside views, disabled buttons', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  assert.deepEqual(await barra(page), ['b-nuova', 'b-annulla (off)']);
  await mostra(page, 'Station', 'fuori');
  assert.deepEqual(await barra(page), ['b-nuova', 'b-pubblico', 'b-collega', 'b-scomponi', 'b-annulla (off)']);
  assert.equal(await page.getAttribute('#b-pubblico', 'title'), 'a connector that the entity shows to the outside');
  // Every public connector of Station is assigned already.
  await mostra(page, 'Station', 'dentro');
  assert.deepEqual(await barra(page), ['b-nuova', 'b-pubblico', 'b-parte', 'b-passa (off)', 'b-connettore', 'b-annulla (off)']);
  // One part: no connector between two parts; Signal still to assign.
  await mostra(page, 'Lame', 'dentro');
  assert.deepEqual(await barra(page), ['b-nuova', 'b-pubblico', 'b-parte', 'b-passa', 'b-connettore (off)', 'b-annulla (off)']);
  // One entity in the folder: nothing to connect to.
  await disegna(page, modello({ entita: [entita('Solo')] }));
  await mostra(page, 'Solo', 'fuori');
  assert.deepEqual(await barra(page), ['b-nuova', 'b-pubblico', 'b-collega (off)', 'b-scomponi', 'b-annulla (off)']);
  // Dividing by hand: the inside view with no parts.
  await page.click('#b-scomponi');
  assert.deepEqual(await page.evaluate(() => [State.vista, State.isDividedByHand('Solo')]), ['dentro', true]);
  assert.deepEqual(await barra(page), ['b-nuova', 'b-pubblico', 'b-parte', 'b-passa (off)', 'b-connettore (off)', 'b-annulla (off)']);
  // While Complete waits for the tool, everything is disabled.
  await page.evaluate(() => { Completa.startRound('entita', 'Solo'); Ciclo.ridisegna(); });
  assert.deepEqual(await barra(page), ['b-nuova (off)', 'b-pubblico (off)', 'b-parte (off)', 'b-passa (off)',
                                       'b-connettore (off)', 'b-annulla (off)']);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('undo: enabled by the outcome, confirmed, then sent alone', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'), '10:00:00', JSON.stringify({ ok: true, testo: 'Done.', annulla: 'New part pump' }));
  assert.equal(await page.isDisabled('#b-annulla'), false);
  assert.equal(await page.getAttribute('#b-annulla', 'class'), 'btn neutro dx');
  // The tooltip names what would be undone.
  assert.equal(await page.getAttribute('#b-annulla', 'title'), 'New part pump');
  await page.click('#b-annulla');
  assert.equal(await testo(page, 'modulo'), 'Undo “New part pump”? The files are rewritten as they were before.YesNo');
  await page.click('#f-annulla');
  assert.equal(await page.isHidden('#modulo'), true);
  await page.click('#b-annulla');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"annulla"}']);
  // Nothing to undo: no tooltip to promise anything.
  await disegna(page, fixture('plant.en'), '10:01:00', JSON.stringify({ ok: true, testo: 'Undone.', annulla: '' }));
  assert.equal(await page.isDisabled('#b-annulla'), true);
  assert.equal(await page.getAttribute('#b-annulla', 'title'), '');
  await ctx.close();
});

test('fitting: what does not fit goes into "More…" in order of preference; New entity stays', async () => {
  const { page, ctx } = await apri({});
  await disegna(page, fixture('plant.en'), '10:00:00', JSON.stringify({ ok: true, testo: '', annulla: 'x' }));
  await mostra(page, 'Lame', 'dentro');
  await clicTela(page, 'p-pump');
  const giro = async (larghezza) => page.evaluate((w) => {
    Quadro.byId('azioni').style.width = w + 'px';
    Azioni.adattaAzioni();
    const menu = Quadro.byId('menu-altro');
    return { menu: menu ? Array.from(menu.children).map((b) => b.id) : [],
             barra: Array.from(Quadro.byId('azioni').children).filter((b) => b.tagName === 'BUTTON').map((b) => b.id) };
  }, larghezza);
  const tutti = await giro(3000);
  assert.deepEqual(tutti, { menu: [], barra: ['b-nuova', 'b-pubblico', 'b-parte', 'b-passa', 'b-connettore', 'b-togli', 'b-annulla'] });
  const larghe = await page.evaluate(() => Azioni.azOrdine.map((b) => b.offsetWidth));
  const somma = (n) => larghe.slice(0, n).reduce((s, w) => s + w, 0) + 8 * (n - 1);
  // Just too narrow: b-passa leaves first, then b-togli, then b-annulla.
  let r = await giro(somma(7) - 1);
  assert.deepEqual(r.menu, ['b-passa']);
  assert.deepEqual(r.barra.slice(-1), ['b-altro']);
  r = await giro(somma(7) - larghe[3]);
  assert.deepEqual(r.menu, ['b-passa', 'b-togli']);
  r = await giro(somma(7) - larghe[3] - larghe[5]);
  assert.deepEqual(r.menu, ['b-passa', 'b-togli', 'b-annulla']);
  r = await giro(60);
  assert.deepEqual(r.barra, ['b-nuova', 'b-altro']);
  assert.deepEqual(r.menu, ['b-pubblico', 'b-parte', 'b-passa', 'b-connettore', 'b-togli', 'b-annulla']);
  // The menu opens on a click, closes on Escape; its buttons keep their handlers.
  assert.equal(await page.isHidden('#menu-altro'), true);
  await page.click('#b-altro');
  assert.equal(await page.isVisible('#menu-altro'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#menu-altro'), true);
  await page.click('#b-altro');
  await page.evaluate(() => Quadro.byId('b-togli').click());
  assert.equal(await testo(page, 'modulo').then((t) => t.startsWith('Remove the part pump (Pump) from Lame?')), true);
  // Choosing an item hides the menu: it never covers the form or confirmation it opened. (The
  // narrowed bar puts the menu over the tree, so the items are clicked from the page.)
  assert.equal(await page.isHidden('#menu-altro'), true);
  await page.click('#f-annulla');
  await page.click('#b-altro');
  await page.evaluate(() => Quadro.byId('b-annulla').click());
  assert.equal(await page.isHidden('#menu-altro'), true);
  assert.equal(await testo(page, 'modulo'), 'Undo “x”? The files are rewritten as they were before.YesNo');
  await page.click('#f-annulla');
  await page.click('#b-altro');
  await page.evaluate(() => Quadro.byId('b-parte').click());
  assert.equal(await page.isHidden('#menu-altro'), true);
  assert.equal(await page.isVisible('#f-parte'), true);
  await ctx.close();
});

test('removing what was pointed at: part, public connector, pass-through, coupling', async () => {
  const { page, ctx } = await apri();
  await page.setViewportSize({ width: 2600, height: 900 });
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Kit', 'dentro');
  const togli = async () => {
    await page.click('#b-togli');
    const frase = await page.$eval('#modulo .titolo', (t) => t.textContent);
    await page.click('#f-ok');
    return frase;
  };
  await page.click('[data-id="p-cell"]');
  assert.equal(await testo(page, 'b-togli'), 'Remove the part cell');
  assert.equal(await togli(), 'Remove the part cell (Battery) from Kit? The file Battery.csc stays.');
  assert.equal(await page.evaluate(() => State.puntato), null);
  await page.click('[data-id="c-Flow"]');
  assert.equal(await testo(page, 'b-togli'), 'Remove Flow (provides)');
  // A public connector is valid in both views; a part only inside. (The view tabs themselves
  // drop what was pointed at.)
  const inVista = (v) => page.evaluate((x) => { State.setView(x); Ciclo.ridisegna(); }, v);
  await inVista('fuori');
  assert.equal(await testo(page, 'b-togli'), 'Remove Flow (provides)');
  await inVista('dentro');
  assert.equal(await togli(), 'Remove the connector Flow (provided) from Kit? The file Flow.csc stays.');
  await page.click('[data-id="p-cell"]');
  await inVista('fuori');
  assert.equal(await page.$('#b-togli'), null);
  await page.click('#t-dentro');
  assert.equal(await page.evaluate(() => State.puntato), null);
  await clicTela(page, 'pas-Flow-pump');
  assert.equal(await testo(page, 'b-togli'), 'Disconnect Flow from pump');
  assert.equal(await togli(), 'Disconnect Flow from pump: remove Flow (provided) from the file Pump.csc, and so from every place where Pump is used. Confirm?');
  await clicTela(page, 'acc-Power');
  assert.equal(await testo(page, 'b-togli'), 'Disconnect Power');
  assert.equal(await togli(), 'Disconnect Power between mains and pump: remove Power (provided) from the file Mains.csc and Power (used) from the file Pump.csc, and so from every place where Mains and Pump are used. Confirm?');
  // Two parts of one type: the sentence names that file once.
  await mostra(page, 'Chain', 'dentro');
  await clicTela(page, 'acc-Signal');
  assert.equal(await togli(), 'Disconnect Signal between b and a: remove Signal (provided) and Signal (used) from Relay, in the file Relay.csc, and so from every place where Relay is used. Confirm?');
  assert.deepEqual(await inviati(page), [
    '{"azione":"togli_parte","entita":"Kit","parte":"cell"}',
    '{"azione":"togli_pubblico","entita":"Kit","csc":"Flow","lato":"OFFERS"}',
    '{"azione":"scollega_passaggio","entita":"Kit","csc":"Flow","lato":"OFFERS","parte":"pump"}',
    '{"azione":"scollega_accoppiamento","entita":"Kit","csc":"Power","offre":"mains","usa":"pump"}',
    '{"azione":"scollega_accoppiamento","entita":"Chain","csc":"Signal","offre":"b","usa":"a"}']);
  await ctx.close();
});

test('new entity: the name rule, the purpose rule, the window\'s byte limit with accented letters', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await page.click('#b-nuova');
  assert.equal(await page.$eval('#modulo .titolo', (t) => t.textContent), 'New entity');
  const prova = async (nome, scopo) => {
    await page.fill('#f-nome', nome);
    await page.fill('#f-scopo', scopo);
    await page.click('#f-ok');
    return (await page.isVisible('#modulo')) ? errore(page) : 'sent';
  };
  const lungo = 'A'.repeat(65);
  assert.equal(await prova('2a', 'x'), 'The name “2a” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.');
  assert.equal(await prova(lungo, 'x'), `The name “${lungo}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.`);
  assert.equal(await prova('', 'x'), 'The name “” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.');
  assert.equal(await prova('Pozzo', 'dice "no"'), 'The purpose is needed, in one sentence, without quotation marks.');
  assert.equal(await prova('Pozzo', '   '), 'The purpose is needed, in one sentence, without quotation marks.');
  // 101 accented letters are 202 bytes: the window would drop them.
  assert.equal(await prova('Pozzo', 'è'.repeat(101)), 'It is too long: at most 200 characters.');
  // The error follows the typing once shown.
  await page.fill('#f-scopo', 'è'.repeat(100));
  assert.equal(await errore(page), '');
  assert.equal(await prova('A'.repeat(64), ' ' + 'è'.repeat(100) + ' '), 'sent');
  assert.deepEqual(await inviati(page), [`{"azione":"nuova_entita","nome":"${'A'.repeat(64)}","scopo":"${'è'.repeat(100)}"}`]);
  await ctx.close();
});

test('public connector: the folder\'s connectors to choose from, the side proposed', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Battery', 'fuori');
  await apriForm(page, 'b-pubblico');
  assert.equal(await page.$eval('#modulo .titolo', (t) => t.textContent), 'Public connector of Battery');
  assert.deepEqual(await page.$$eval('#f-elenco button', (d) => d.map((b) => [b.id, b.textContent])), [
    ['f-el-Flow', 'Flow: provided by Lame, Held, Pump, Station, Kit, nobody uses it'],
    ['f-el-Power', 'Power: provided by Battery, Mains, used by Pump'],
    ['f-el-Signal', 'Signal: provided by Relay, used by Lame, Relay']]);
  await page.click('#f-el-Flow');
  assert.deepEqual([await page.inputValue('#f-csc'), await page.inputValue('#f-lato')], ['Flow', 'USES']);
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"pubblico","entita":"Battery","csc":"Flow","lato":"USES"}']);
  await disegna(page, modello({ entita: [entita('Solo')] }));
  await mostra(page, 'Solo', 'fuori');
  await apriForm(page, 'b-pubblico');
  assert.equal(await testo(page, 'f-elenco'), 'The folder has no connectors yet: write a new name.');
  await ctx.close();
});

test('new part: of a new entity with its purpose, or of an existing one with an empty purpose', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Lame', 'dentro');
  await apriForm(page, 'b-parte');
  assert.equal(await page.$eval('#modulo .titolo', (t) => t.textContent), 'New part of Lame');
  const opzioni = await page.$$eval('#f-tipo option', (d) => d.map((o) => o.value));
  // Chain and Kit are written inside Station.csc: a place line in Lame.csc would not find them.
  assert.deepEqual(opzioni, ['', 'Battery', 'Held', 'Spare', 'Mains', 'Pump', 'Relay', 'Station']);
  await page.fill('#f-parte', 'tank');
  await page.fill('#f-nuova', 'Tank');
  await page.click('#f-ok');
  assert.equal(await errore(page), 'The purpose is needed, in one sentence, without quotation marks.');
  await page.selectOption('#f-tipo', 'Mains');
  assert.equal(await page.isHidden('#f-nuova'), true);
  assert.equal(await page.isHidden('#f-scopo'), true);
  await page.click('#f-ok');
  await apriForm(page, 'b-parte');
  await page.fill('#f-parte', ' store ');
  await page.fill('#f-nuova', ' Tank ');
  await page.fill('#f-scopo', ' Holds water ');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"parte","entita":"Lame","parte":"tank","tipo":"Mains","scopo":""}',
                                         '{"azione":"parte","entita":"Lame","parte":"store","tipo":"Tank","scopo":"Holds water"}']);
  await ctx.close();
});

test('assigning a public connector and a connector between two parts', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Lame', 'dentro');
  await apriForm(page, 'b-passa');
  assert.deepEqual(await page.$$eval('#f-passa option', (d) => d.map((o) => o.textContent)), ['Signal (used)']);
  assert.deepEqual(await page.$$eval('#f-parte option', (d) => d.map((o) => o.textContent)), ['pump : Pump']);
  await page.click('#f-ok');
  await mostra(page, 'Held', 'dentro');
  await apriForm(page, 'b-connettore');
  assert.equal(await page.inputValue('#f-usa'), 'tank');
  await page.fill('#f-csc', 'Level');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"passa","entita":"Lame","csc":"Signal","lato":"USES","parte":"pump"}',
                                         '{"azione":"connettore","entita":"Held","csc":"Level","offre":"pump","usa":"tank"}']);
  await ctx.close();
});

test('connect to another entity: the connection rule, the confirmation, a new connector\'s file', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Pump', 'fuori');
  await apriForm(page, 'b-collega');
  assert.equal(await page.$eval('#modulo .titolo', (t) => t.textContent), 'Connect Pump to another entity');
  await page.selectOption('#f-altra', 'Mains');
  assert.deepEqual(await page.$$eval('#f-conn option', (d) => d.map((o) => [o.value, o.textContent])), [
    ['a:OFFERS:Flow', 'Flow (Pump provides)'], ['a:USES:Power', 'Power (Pump uses)'],
    ['b:OFFERS:Power', 'Power (Mains provides)'], ['', 'a new connector']]);
  assert.equal(await page.isHidden('#f-csc'), true);
  // Power as used by Pump: Mains provides it and Pump uses it already.
  await page.selectOption('#f-conn', 'a:USES:Power');
  await page.click('#f-ok');
  assert.equal(await errore(page), 'Mains and Pump are already connected on Power: nothing is written.');
  // Flow as provided by Pump, with Lame, which provides Flow too.
  await page.selectOption('#f-altra', 'Lame');
  await page.selectOption('#f-conn', 'a:OFFERS:Flow');
  await page.click('#f-ok');
  assert.equal(await errore(page), 'Lame already provides Flow: two entities that provide it cannot be connected. One of them must use it.');
  // A new connector that the folder does not have yet.
  await page.selectOption('#f-conn', '');
  assert.equal(await page.isVisible('#f-csc'), true);
  await page.fill('#f-csc', 'Pressure');
  await page.selectOption('#f-chi', 'Lame');
  await page.click('#f-ok');
  assert.equal(await page.$eval('#modulo .titolo', (t) => t.textContent),
               'Connect Pump and Lame with the connector Pressure: Lame provides it, Pump uses it? The file Pressure.csc does not exist: it is created.');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"collega","entita":"Pump","altra":"Lame","csc":"Pressure","offre":"Lame"}']);
  await ctx.close();
});

test('a refused form opens again with what was typed and the refusal; a success does not', async () => {
  const { page, ctx } = await apri();
  const rifiuto = (testo) => JSON.stringify({ ok: false, testo, annulla: '' });
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Lame', 'dentro');
  await apriForm(page, 'b-parte');
  await page.fill('#f-parte', 'tank');
  await page.fill('#f-nuova', 'Cistern');
  await page.fill('#f-scopo', 'Holds the water');
  await page.click('#f-ok');
  assert.equal(await page.isHidden('#modulo'), true);
  await disegna(page, fixture('plant.en'), '10:01:00', rifiuto('Lame.csc changed since it was read'));
  const campi = (ids) => page.evaluate((i) => i.map((x) => Quadro.byId(x).value), ids);
  assert.deepEqual(await campi(['f-parte', 'f-tipo', 'f-nuova', 'f-scopo']), ['tank', '', 'Cistern', 'Holds the water']);
  assert.equal(await testo(page, 'f-err'), 'Lame.csc changed since it was read');
  assert.equal(await page.isDisabled('#l-it'), true);
  // Sent again, and written: nothing opens.
  await page.click('#f-ok');
  await disegna(page, fixture('plant.en'), '10:02:00', JSON.stringify({ ok: true, testo: 'Done.', annulla: 'x' }));
  assert.equal(await page.isHidden('#modulo'), true);
  // A connection confirmed and refused comes back with the other entity and the new connector:
  // each choice is made again in order, so the lists it fills are there for the next.
  await mostra(page, 'Lame', 'fuori');
  await apriForm(page, 'b-collega');
  await page.selectOption('#f-altra', 'Station');
  await page.selectOption('#f-conn', '');
  await page.fill('#f-csc', 'Feed');
  await page.selectOption('#f-chi', 'Station');
  await page.click('#f-ok');
  await page.click('#f-ok');
  await disegna(page, fixture('plant.en'), '10:03:00', rifiuto('the tool refused'));
  assert.deepEqual(await campi(['f-altra', 'f-conn', 'f-csc', 'f-chi']), ['Station', '', 'Feed', 'Station']);
  assert.equal(await page.isVisible('#f-csc'), true);
  // A refusal of something else, sent without a form, opens nothing.
  await page.click('#f-annulla');
  await page.evaluate(() => Ciclo.invia({ azione: 'annulla' }));
  await disegna(page, fixture('plant.en'), '10:04:00', rifiuto('nothing to undo'));
  assert.equal(await page.isHidden('#modulo'), true);
  assert.deepEqual((await inviati(page)).map((t) => JSON.parse(t).azione), ['parte', 'parte', 'collega', 'annulla']);
  await ctx.close();
});

test('forms close on a tree choice and a view switch, never on a redraw with an entity shown', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostra(page, 'Pump', 'fuori');
  await apriForm(page, 'b-pubblico');
  await page.fill('#f-csc', 'x');
  assert.equal(await page.isDisabled('#l-it'), true);
  await disegna(page, fixture('plant.en'));
  assert.equal(await page.evaluate(() => Azioni.moduloAperto), 'pubblico');
  await page.click('[id="alb:Chain"]');
  assert.deepEqual(await page.evaluate(() => [Azioni.moduloAperto, State.sporco]), [null, false]);
  assert.equal(await page.isDisabled('#l-it'), false);
  // No entity on the workbench: only the new-entity form survives a redraw.
  await page.click('#b-nuova');
  await page.evaluate(() => { State.setCurrent(null); Ciclo.ridisegna(); });
  assert.equal(await page.evaluate(() => Azioni.moduloAperto), 'nuova');
  await ctx.close();
});

test('names that would break the folder: every form refuses a word of the language and a device name', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  const parola = (n) => `“${n}” is a keyword of the language.`;
  const windows = (n) => `The name “${n}” cannot be used: Windows reserves it (reserved names: CON, PRN, AUX, NUL, COM1-9, LPT1-9). Choose another name.`;
  // [entity on the workbench, view, the form's button, the fields in the order they are set, refusal]
  const righe = [
    ['Lame', 'fuori', 'b-nuova', [['f-nome', 'END'], ['f-scopo', 'x']], parola('END')],
    ['Lame', 'fuori', 'b-nuova', [['f-nome', 'Aux'], ['f-scopo', 'x']], windows('Aux')],
    ['Lame', 'fuori', 'b-nuova', [['f-nome', 'com7'], ['f-scopo', 'x']], windows('com7')],
    ['Lame', 'fuori', 'b-pubblico', [['f-csc', 'STATUS']], parola('STATUS')],
    ['Lame', 'fuori', 'b-pubblico', [['f-csc', 'Lpt1']], windows('Lpt1')],
    ['Lame', 'dentro', 'b-parte', [['f-parte', 'END'], ['f-tipo', 'Mains']], parola('END')],
    ['Lame', 'dentro', 'b-parte', [['f-parte', 'tank'], ['f-nuova', 'CSC'], ['f-scopo', 'x']], parola('CSC')],
    ['Lame', 'dentro', 'b-parte', [['f-parte', 'tank'], ['f-nuova', 'Nul'], ['f-scopo', 'x']], windows('Nul')],
    ['Held', 'dentro', 'b-connettore', [['f-csc', 'VERSION']], parola('VERSION')],
    ['Held', 'dentro', 'b-connettore', [['f-csc', 'prn']], windows('prn')],
    ['Pump', 'fuori', 'b-collega', [['f-altra', 'Mains'], ['f-conn', ''], ['f-csc', 'ENTITY']], parola('ENTITY')],
    ['Pump', 'fuori', 'b-collega', [['f-altra', 'Mains'], ['f-conn', ''], ['f-csc', 'CON']], windows('CON')],
  ];
  for (const [nome, vista, bottone, campi, attesa] of righe) {
    await compila(page, nome, vista, bottone, campi);
    assert.equal(await errore(page), attesa, bottone + ' ' + JSON.stringify(campi));
    await page.click('#f-annulla');
  }
  assert.deepEqual(await inviati(page), []);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('names the tool took: every form on what was drawn sends; only a name the form makes keeps its rule', async () => {
  const { page, ctx, errori } = await apri();
  const parte = (p, e) => ({ parte: p, entita: e, riga: 1, trovata: true, molteplicita: '', offre: [], usa: [] });
  const csc = (nome) => ({ nome, file: nome + '.csc', riga: 1, offerta_da: [], usata_da: [], approvata: false, blocchi: [] });
  const lungo = 'è'.repeat(100);
  // Unità holds città : Città and a 100-letter entity, and offers Pressione_aria; _serbatoio is the long one's.
  await disegna(page, modello({
    entita: [entita('Unità', { offre: ['Pressione_aria'], parti: [parte('città', 'Città'), parte('_l', lungo)] }),
             entita('Città'), entita(lungo, { offre: ['_serbatoio'] })],
    csc: [csc('Pressione_aria'), csc('_serbatoio')] }));
  const invia = async (nome, vista, bottone, campi) => {
    await compila(page, nome, vista, bottone, campi);
    // A connection asks first.
    if (bottone === 'b-collega') await page.click('#f-ok');
    // Sent: the form closed without a refusal.
    assert.equal(await page.isHidden('#modulo') ? '' : await errore(page), '', bottone);
  };
  await invia('Città', 'fuori', 'b-pubblico', [['f-csc', 'Pressione_aria'], ['f-lato', 'USES']]);
  await invia('Unità', 'dentro', 'b-parte', [['f-parte', 'extra'], ['f-tipo', 'Città']]);
  await invia('Unità', 'dentro', 'b-passa', [['f-parte', 'città']]);
  await invia('Unità', 'dentro', 'b-connettore', [['f-csc', '_serbatoio'], ['f-offre', '_l'], ['f-usa', 'città']]);
  await invia('Città', 'fuori', 'b-collega', [['f-altra', lungo], ['f-conn', 'b:OFFERS:_serbatoio']]);
  assert.deepEqual((await inviati(page)).map((t) => JSON.parse(t)), [
    { azione: 'pubblico', entita: 'Città', csc: 'Pressione_aria', lato: 'USES' },
    { azione: 'parte', entita: 'Unità', parte: 'extra', tipo: 'Città', scopo: '' },
    { azione: 'passa', entita: 'Unità', csc: 'Pressione_aria', lato: 'OFFERS', parte: 'città' },
    { azione: 'connettore', entita: 'Unità', csc: '_serbatoio', offre: '_l', usa: 'città' },
    { azione: 'collega', entita: 'Città', altra: lungo, csc: '_serbatoio', offre: lungo }]);
  // A name the form makes: a new connector, a new place, a new entity.
  const rule = (n) => `The name “${n}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.`;
  const nuovi = [
    ['Città', 'fuori', 'b-pubblico', [['f-csc', 'Umidità']], 'Umidità'],
    ['Unità', 'dentro', 'b-parte', [['f-parte', 'città2'], ['f-tipo', 'Città']], 'città2'],
    ['Unità', 'dentro', 'b-parte', [['f-parte', 'p'], ['f-nuova', 'Valvolà'], ['f-scopo', 'x']], 'Valvolà'],
  ];
  for (const [nome, vista, bottone, campi, rifiutato] of nuovi) {
    await compila(page, nome, vista, bottone, campi);
    assert.equal(await errore(page), rule(rifiutato));
    await page.click('#f-annulla');
  }
  assert.equal((await inviati(page)).length, 5);
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('what a form offers and accepts is what the written document can cite: itself or NAME.csc', async () => {
  const { page, ctx } = await apri();
  const parte = (p, e) => ({ parte: p, entita: e, riga: 1, trovata: true, molteplicita: '', offre: [], usa: [] });
  const csc = (nome, file) => ({ nome, file, riga: 1, offerta_da: [], usata_da: [], approvata: false, blocchi: [] });
  // Motor is written inside Garden.csc, Box and the connector Valve inside Faults.csc.
  await disegna(page, modello({
    entita: [entita('Tank'), entita('Garden', { parti: [parte('motor', 'Motor'), parte('pump', 'Pump')] }),
             entita('Motor', { file: 'Garden.csc', offre: ['Valve'] }), entita('Pump'),
             entita('Box', { file: 'Faults.csc', offre: ['Valve'], parti: [parte('pump', 'Pump')] })],
    csc: [csc('Valve', 'Faults.csc'), csc('Flow', 'Flow.csc')] }));
  const opzioni = (id) => page.$$eval(`#${id} option`, (d) => d.map((o) => o.value));
  const elenco = () => page.$$eval('#f-elenco button', (d) => d.map((b) => b.id));
  const valve = (da) => `${da} cannot cite Valve: Valve is in Faults.csc, and a document finds what it cites only in itself or in Valve.csc.`;
  // "+ Part": Tank.csc finds Garden and Pump in their own files; Garden.csc finds Motor in itself.
  await page.evaluate(() => State.divideByHand('Tank'));
  await mostra(page, 'Tank', 'dentro');
  await apriForm(page, 'b-parte');
  assert.deepEqual(await opzioni('f-tipo'), ['', 'Garden', 'Pump']);
  await page.click('#f-annulla');
  await mostra(page, 'Garden', 'dentro');
  await apriForm(page, 'b-parte');
  assert.deepEqual(await opzioni('f-tipo'), ['', 'Tank', 'Motor', 'Pump']);
  await page.click('#f-annulla');
  // "+ Public connector": Valve is offered to Box, in its own document, and not to Tank; typed, it is refused.
  await mostra(page, 'Box', 'fuori');
  await apriForm(page, 'b-pubblico');
  assert.deepEqual(await elenco(), ['f-el-Valve', 'f-el-Flow']);
  await page.click('#f-annulla');
  await mostra(page, 'Tank', 'fuori');
  await apriForm(page, 'b-pubblico');
  assert.deepEqual(await elenco(), ['f-el-Flow']);
  await page.fill('#f-csc', 'Valve');
  await page.click('#f-ok');
  assert.equal(await errore(page), valve('Tank.csc'));
  await page.click('#f-annulla');
  // A connection: Motor's and Box's Valve would be cited by Tank.csc.
  await apriForm(page, 'b-collega');
  for (const altra of ['Motor', 'Box']) {
    await page.selectOption('#f-altra', altra);
    assert.deepEqual(await opzioni('f-conn'), [''], altra);
  }
  await page.fill('#f-csc', 'Valve');
  await page.selectOption('#f-chi', 'Box');
  await page.click('#f-ok');
  assert.equal(await errore(page), valve('Tank.csc'));
  await page.click('#f-annulla');
  // Between two parts, and a public connector handed to a part.
  await mostra(page, 'Garden', 'dentro');
  await apriForm(page, 'b-connettore');
  await page.fill('#f-csc', 'Valve');
  await page.click('#f-ok');
  assert.equal(await errore(page), valve('Garden.csc'));
  await page.click('#f-annulla');
  await mostra(page, 'Box', 'dentro');
  await apriForm(page, 'b-passa');
  await page.click('#f-ok');
  assert.equal(await errore(page), valve('Pump.csc'));
  await page.click('#f-annulla');
  // No connector of the folder that Tank.csc could cite: the list says so, not that there is none.
  await disegna(page, modello({ entita: [entita('Tank')], csc: [csc('Valve', 'Faults.csc')] }));
  await mostra(page, 'Tank', 'fuori');
  await apriForm(page, 'b-pubblico');
  assert.equal(await testo(page, 'f-elenco'), 'No connector of the folder can be cited from Tank.csc: write a new name.');
  assert.deepEqual(await inviati(page), []);
  await ctx.close();
});

test('"+ Part" offers no entity that already holds the workbench entity, at any depth', async () => {
  const { page, ctx, errori } = await apri();
  const parte = (p, e) => ({ parte: p, entita: e, riga: 1, trovata: true, molteplicita: '', offre: [], usa: [] });
  // Tank holds Garden; Drain holds Box, which holds Bin; Loop and Ring hold each other, by hand.
  await disegna(page, modello({
    entita: [entita('Tank', { parti: [parte('gdn', 'Garden')] }), entita('Garden'),
             entita('Drain', { parti: [parte('box', 'Box')] }), entita('Box', { parti: [parte('bin', 'Bin')] }),
             entita('Bin'), entita('Loop', { parti: [parte('ring', 'Ring')] }), entita('Ring', { parti: [parte('loop', 'Loop')] })] }));
  const casi = [
    ['Garden', ['', 'Drain', 'Box', 'Bin', 'Loop', 'Ring']],
    ['Bin', ['', 'Tank', 'Garden', 'Loop', 'Ring']],
    ['Box', ['', 'Tank', 'Garden', 'Bin', 'Loop', 'Ring']],
    ['Loop', ['', 'Tank', 'Garden', 'Drain', 'Box', 'Bin']],
  ];
  for (const [nome, attese] of casi) {
    await page.evaluate((n) => State.divideByHand(n), nome);
    await mostra(page, nome, 'dentro');
    await apriForm(page, 'b-parte');
    assert.deepEqual(await page.$$eval('#f-tipo option', (d) => d.map((o) => o.value)), attese, nome);
    await page.click('#f-annulla');
  }
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('"Connect to…" refuses a new connector named like a document of the folder; only a missing file is promised', async () => {
  // Tank.csc holds the entity Tank, no connector Tank; Notes.csc (a line of plain text),
  // Empty.csc and Remarks.csc (comments only) hold no block: only the list beside the model
  // names them.
  const documenti = JSON.stringify([['Box.csc', 1], ['Drain.csc', 1], ['Empty.csc', 0], ['Notes.csc', 0], ['Remarks.csc', 0],
                                    ['Tank.csc', 1]].map(([file, blocchi]) => ({ file, blocchi })));
  for (const lingua of ['en', 'it']) {
    const { page, ctx, errori } = await apri({ lingua });
    await disegna(page, modello({ lingua, entita: [entita('Drain'), entita('Box'), entita('Tank')] }), '10:11:12', '', '', documenti);
    for (const csc of ['Tank', 'Notes', 'Empty', 'Remarks', 'Pressure']) {
      await mostra(page, 'Drain', 'fuori');
      await apriForm(page, 'b-collega');
      await page.selectOption('#f-altra', 'Box');
      await page.fill('#f-csc', csc);
      await page.click('#f-ok');
      const titolo = await page.$eval('#modulo .titolo', (t) => t.textContent);
      if (csc === 'Pressure') {
        assert.match(titolo, lingua === 'en' ? / The file Pressure\.csc does not exist: it is created\.$/
                                             : / Il file Pressure\.csc non esiste: viene creato\.$/);
      } else {
        assert.equal(await errore(page), lingua === 'en' ? `${csc}.csc already exists and does not contain the CSC ${csc}.`
                                                         : `${csc}.csc esiste già e non contiene la CSC ${csc}.`);
        assert.equal(titolo, lingua === 'en' ? 'Connect Drain to another entity' : 'Collega Drain a un\'altra entità');
      }
      await page.click('#f-annulla');
    }
    assert.deepEqual(await inviati(page), []);
    assert.deepEqual(errori, []);
    await ctx.close();
  }
  // A document is known by any of its blocks: an entity, a connector, a profile, a bound block.
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('workbench.en'));
  const frase = (c) => `Connect Garden and Tap with the connector ${c}: Garden provides it, Tap uses it?`;
  const casi = [
    ['Timing', { errore: 'Timing.csc already exists and does not contain the CSC Timing.' }],
    ['Boards', { errore: 'Boards.csc already exists and does not contain the CSC Boards.' }],
    ['Sprinkler', { titolo: frase('Sprinkler') }],
    ['Pressure', { titolo: frase('Pressure') + ' The file Pressure.csc does not exist: it is created.' }],
  ];
  for (const [csc, atteso] of casi) {
    await mostra(page, 'Garden', 'fuori');
    await apriForm(page, 'b-collega');
    await page.selectOption('#f-altra', 'Tap');
    if (csc === 'Sprinkler') {
      await page.selectOption('#f-conn', 'a:OFFERS:Sprinkler');
    } else {
      await page.selectOption('#f-conn', '');
      await page.fill('#f-csc', csc);
      await page.selectOption('#f-chi', 'Garden');
    }
    await page.click('#f-ok');
    if (atteso.errore) assert.equal(await errore(page), atteso.errore, csc);
    else assert.equal(await page.$eval('#modulo .titolo', (t) => t.textContent), atteso.titolo, csc);
    await page.click('#f-annulla');
  }
  assert.deepEqual(await inviati(page), []);
  assert.deepEqual(errori, []);
  await ctx.close();
});
