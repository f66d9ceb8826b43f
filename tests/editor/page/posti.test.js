// The card forms of placement, removal and blocks in headless Chromium: putting inside, moving,
// moving out, removing entities and connectors, creating a proposed connector, the
// actions and forms of concrete forms, verification plans and profiles, the new profile.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { apri, testo, modello, entita, disegna, fixture, inviati } = require('./pagina_aiuto.js');

const titolo = (page) => page.$eval('#scheda-modulo .titolo', (t) => t.textContent);
const forma = (page) => testo(page, 'scheda-modulo');
const chiuso = (page) => page.isHidden('#scheda-modulo');
const parte = (p, e) => ({ parte: p, entita: e, riga: 1, trovata: true, molteplicita: '', offre: [], usa: [] });

/** Shows a block: a connector's bound block, a profile, or a block without its connector. */
async function mostraBlocco(page, tipo, nome, linguetta = '') {
  await page.evaluate((a) => { State.select({ tipo: a[0], nome: a[1] }); State.setTab(a[2]); Ciclo.ridisegna(); }, [tipo, nome, linguetta]);
}

test('put inside: the chooser, the sentence, the place name rule, the exact message', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  await page.evaluate(() => Posti.apriMettiDentro('Pump'));
  assert.equal(await titolo(page), 'Put inside: Pump');
  // Every entity Pump may go into, by name; Pump itself is not among them.
  assert.deepEqual(await page.$$eval('#f-elenco button', (d) => d.map((b) => b.id)), [
    'f-dove-Battery', 'f-dove-Chain', 'f-dove-Held', 'f-dove-Kit', 'f-dove-Lame', 'f-dove-Mains', 'f-dove-Relay',
    'f-dove-Spare', 'f-dove-Station']);
  assert.equal(await testo(page, 'f-frase'), 'Choose which entity to put it inside.');
  assert.equal(await page.isDisabled('#f-ok'), true);
  await page.fill('#f-cerca', 'zz');
  assert.equal(await testo(page, 'f-elenco'), 'No entity with this name.');
  await page.fill('#f-cerca', 'TA');
  await page.click('#f-dove-Station');
  assert.equal(await page.getAttribute('#f-dove-Station', 'class'), 'btn neutro voce-csc scelto');
  assert.equal(await testo(page, 'f-frase'), 'Put Pump inside Station, as the place:');
  // Station has a place called pump already.
  assert.equal(await page.inputValue('#f-posto'), 'pump');
  assert.equal(await testo(page, 'e-f-posto'), 'Station already has a place called pump.');
  assert.equal(await page.isDisabled('#f-ok'), true);
  for (const [nome, messaggio] of [['', 'Write the name of the place.'], ['2p', 'The name “2p” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.'],
                                   ['END', '“END” is a keyword of the language.'], ['spare', '']]) {
    await page.fill('#f-posto', nome);
    assert.equal(await testo(page, 'e-f-posto'), messaggio, nome);
  }
  // Choosing another target checks the name again.
  await page.fill('#f-cerca', '');
  await page.fill('#f-posto', 'mains');
  await page.click('#f-dove-Spare');
  assert.equal(await testo(page, 'e-f-posto'), 'Spare already has a place called mains.');
  await page.click('#f-dove-Chain');
  assert.equal(await page.isDisabled('#f-ok'), false);
  await page.click('#f-ok');
  assert.equal(await chiuso(page), true);
  assert.deepEqual(await inviati(page), ['{"azione":"metti_dentro","entita":"Pump","dentro":"Chain","posto":"mains"}']);
  // An entity that holds every other one has nowhere to go.
  await page.evaluate(() => Posti.apriMettiDentro('Kit'));
  await disegna(page, modello({ entita: [entita('Top', { parti: [parte('a', 'Low')] }), entita('Low')] }));
  await page.evaluate(() => Posti.apriMettiDentro('Top'));
  assert.equal(await testo(page, 'f-elenco'), 'There is no entity to put it in.');
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('put inside and move to offer only the containers whose document can cite the entity', async () => {
  const { page, ctx } = await apri();
  // Motor is written inside Garden.csc: only Garden.csc itself finds it.
  await disegna(page, modello({ entita: [entita('Garden', { parti: [parte('motor', 'Motor')] }), entita('Motor', { file: 'Garden.csc' }),
                                         entita('Shed', { file: 'Garden.csc' }), entita('Tank'), entita('Pump')] }));
  const elenco = () => page.$$eval('#f-elenco button', (d) => d.map((b) => b.id));
  await page.evaluate(() => Posti.apriMettiDentro('Motor'));
  assert.deepEqual(await elenco(), ['f-dove-Garden', 'f-dove-Shed']);
  await page.evaluate(() => Posti.apriSposta('Garden', 'motor'));
  assert.deepEqual(await elenco(), ['f-dove-Shed']);
  // Pump has a file of its own: every container finds it.
  await page.evaluate(() => Posti.apriMettiDentro('Pump'));
  assert.deepEqual(await elenco(), ['f-dove-Garden', 'f-dove-Motor', 'f-dove-Shed', 'f-dove-Tank']);
  // A target that came with the opening (a drop in the tree) says why not.
  await page.evaluate(() => Posti.apriMettiDentro('Motor', 'Tank'));
  assert.equal(await testo(page, 'e-f-posto'),
               'Tank.csc cannot cite Motor: Motor is in Garden.csc, and a document finds what it cites only in itself or in Motor.csc.');
  assert.equal(await page.isDisabled('#f-ok'), true);
  assert.equal(await page.evaluate(() => Albero.erroreDentro('Motor', 'Shed')), '');
  assert.deepEqual(await inviati(page), []);
  await ctx.close();
});

test('move to: refused from an approved container; move out names where it stays', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await page.evaluate(() => Posti.apriSposta('Station', 'mains'));
  assert.equal(await forma(page), 'Move to: mainsStation has approved lines: the place mains cannot be removed.Close');
  await page.click('#f-annulla');
  assert.equal(await chiuso(page), true);
  await page.evaluate(() => Posti.apriSposta('Kit', 'cell'));
  assert.equal(await titolo(page), 'Move to: cell (Battery) of Kit');
  assert.equal(await page.$('#f-dove-Kit'), null);
  await page.click('#f-dove-Lame');
  await page.fill('#f-posto', 'spare');
  await page.click('#f-ok');
  await page.evaluate(() => Posti.apriPortaFuori('Kit', 'pump'));
  assert.equal(await forma(page), 'Move out: pumpMove Pump out of Kit, to the top level? The place pump is removed from Kit. ' +
                                  'The file Pump.csc stays. Pump stays in: Lame, Held, Station.YesNo');
  await page.click('#f-ok');
  await page.evaluate(() => Posti.apriPortaFuori('Station', 'pump'));
  assert.equal(await forma(page), 'Move out: pumpStation has approved lines: the place pump cannot be removed.Close');
  assert.deepEqual(await inviati(page), ['{"azione":"sposta","da":"Kit","posto":"cell","a":"Lame","nuovo":"spare"}',
                                         '{"azione":"porta_fuori","entita":"Kit","parte":"pump"}']);
  await ctx.close();
});

test('move to: a place keeps the name the tool took; a name the form changes keeps the form\'s rule', async () => {
  const { page, ctx, errori } = await apri();
  const lungo = 'è'.repeat(100);
  await disegna(page, modello({ entita: [
    entita('Unità', { parti: [parte('città', 'Pompa'), parte(lungo, 'Pompa'), parte('_l', 'Pompa')] }),
    entita('Pompa'), entita('Serbatoio', { parti: [parte('_l', 'Pompa')] })] }));
  const regola = (n) => `The name “${n}” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.`;
  // [the place moved, the name typed (null: left as drawn), the refusal]
  const casi = [
    ['città', null, ''],
    [lungo, null, ''],
    ['città', ' città ', ''],
    ['città', 'città2', regola('città2')],
    ['città', 'Città', regola('Città')],
    // Kept, it still has to be free in the container.
    ['_l', null, 'Serbatoio already has a place called _l.'],
    ['città', 'pump', ''],
  ];
  const attesi = [];
  for (const [posto, nome, rifiuto] of casi) {
    const caso = JSON.stringify([posto.slice(0, 8), nome]);
    await page.evaluate((p) => Posti.apriSposta('Unità', p), posto);
    await page.click('#f-dove-Serbatoio');
    assert.equal(await page.inputValue('#f-posto'), posto, caso);
    if (nome !== null) await page.fill('#f-posto', nome);
    assert.equal(await testo(page, 'e-f-posto'), rifiuto, caso);
    assert.equal(await page.isDisabled('#f-ok'), rifiuto !== '', caso);
    if (rifiuto === '') {
      await page.click('#f-ok');
      attesi.push({ azione: 'sposta', da: 'Unità', posto, a: 'Serbatoio', nuovo: nome === null ? posto : nome.trim() });
    } else {
      await page.click('#f-annulla');
    }
    assert.equal(await chiuso(page), true, caso);
    assert.deepEqual((await inviati(page)).map((t) => JSON.parse(t)), attesi, caso);
  }
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('removing an entity lists its places by container; approved lines refuse; connectors', async () => {
  const { page, ctx } = await apri();
  const m = modello({ entita: [entita('A', { parti: [parte('x', 'P'), parte('y', 'P')] }), entita('B', { parti: [parte('z', 'P')] }),
                               entita('P'), entita('Q', { approvata: true }), entita('R'), entita('S', { approvata: true, parti: [parte('r', 'R')] })],
                      csc: [{ nome: 'Old', file: 'Old.csc', offerta_da: [], usata_da: [], approvata: false, blocchi: [] },
                            { nome: 'Kept', file: 'Kept.csc', offerta_da: [], usata_da: [], approvata: true, blocchi: [] }] });
  await disegna(page, m);
  await page.evaluate(() => Posti.apriTogliEntita('P'));
  assert.equal(await forma(page), 'Remove the entity PP occupies 3 places: x and y in A, z in B. These places are removed too. ' +
                                  'The file P.csc is removed; its connectors stay. Confirm?YesNo');
  await page.click('#f-ok');
  await page.evaluate(() => Posti.apriTogliEntita('Q'));
  assert.equal(await forma(page), 'Remove the entity QQ has approved lines: it cannot be removed.Close');
  await page.evaluate(() => Posti.apriTogliEntita('R'));
  assert.equal(await forma(page), 'Remove the entity RS has approved lines: the place r cannot be removed, so R is not removed.Close');
  await page.evaluate(() => Posti.apriTogliEntita('B'));
  assert.equal(await forma(page), 'Remove the entity BRemove the entity B? The file B.csc is removed; its connectors stay.YesNo');
  await page.click('#f-ok');
  await page.evaluate(() => Posti.apriTogliCsc('Kept'));
  assert.equal(await forma(page), 'Remove the connector KeptKept has approved lines: it cannot be removed.Close');
  await page.evaluate(() => Posti.apriTogliCsc('Old'));
  assert.equal(await forma(page), 'Remove the connector OldRemove the connector Old? The file Old.csc is removed; no entity uses it.YesNo');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"togli_entita","entita":"P"}', '{"azione":"togli_entita","entita":"B"}',
                                         '{"azione":"togli_csc","nome":"Old"}']);
  await ctx.close();
});

test('a removal names the file that goes, and refuses a file that holds other blocks as the window would', async () => {
  // Lonely lives alone in Other.csc, Pump in Machines.csc; Valve shares Faults.csc, Controller
  // shares Garden.csc (the window removes only a file that is the block alone).
  const documenti = JSON.stringify([['Faults.csc', 3], ['Garden.csc', 2], ['Machines.csc', 1], ['Other.csc', 1], ['Station.csc', 1]]
    .map(([file, blocchi]) => ({ file, blocchi })));
  const casi = {
    en: [
      ['csc', 'Lonely', 'Remove the connector LonelyRemove the connector Lonely? The file Other.csc is removed; no entity uses it.YesNo'],
      ['csc', 'Valve', 'Remove the connector ValveFaults.csc contains something else too: I am not removing it.Close'],
      ['entita', 'Controller', 'Remove the entity ControllerGarden.csc contains something else too: I am not removing it.Close'],
      ['entita', 'Pump', 'Remove the entity PumpPump occupies one place: pump in Station. This place is removed too. ' +
                         'The file Machines.csc is removed; its connectors stay. Confirm?YesNo'],
      ['entita', 'Station', 'Remove the entity StationRemove the entity Station? The file Station.csc is removed; its connectors stay.YesNo'],
    ],
    it: [
      ['csc', 'Lonely', 'Togli il connettore LonelyTogliere il connettore Lonely? Il file Other.csc viene tolto; nessuna entità lo usa.SìNo'],
      ['csc', 'Valve', 'Togli il connettore ValveFaults.csc contiene anche altro: non lo tolgo.Chiudi'],
      ['entita', 'Controller', 'Togli l\'entità ControllerGarden.csc contiene anche altro: non lo tolgo.Chiudi'],
      ['entita', 'Pump', 'Togli l\'entità PumpPump occupa un posto: pump in Station. Togliendola, anche questo posto si toglie. ' +
                         'Il file Machines.csc viene tolto; i suoi connettori restano. Confermi?SìNo'],
      ['entita', 'Station', 'Togli l\'entità StationTogliere l\'entità Station? Il file Station.csc viene tolto; i suoi connettori restano.SìNo'],
    ],
  };
  for (const lingua of ['en', 'it']) {
    const { page, ctx, errori } = await apri({ lingua });
    await disegna(page, modello({ lingua, entita: [entita('Controller', { file: 'Garden.csc' }), entita('Garden'),
                                                   entita('Pump', { file: 'Machines.csc' }), entita('Station', { parti: [parte('pump', 'Pump')] })],
                                  csc: [{ nome: 'Lonely', file: 'Other.csc', offerta_da: [], usata_da: [], approvata: false, blocchi: [] },
                                        { nome: 'Valve', file: 'Faults.csc', offerta_da: [], usata_da: [], approvata: true, blocchi: [] }] }),
                  '10:11:12', '', '', documenti);
    for (const [tipo, nome, attesa] of casi[lingua]) {
      await page.evaluate((a) => (a[0] === 'csc' ? Posti.apriTogliCsc : Posti.apriTogliEntita)(a[1]), [tipo, nome]);
      assert.equal(await forma(page), attesa, lingua + ' ' + nome);
      if (await page.$('#f-ok')) await page.click('#f-ok');
    }
    assert.deepEqual(await inviati(page), ['{"azione":"togli_csc","nome":"Lonely"}', '{"azione":"togli_entita","entita":"Pump"}',
                                           '{"azione":"togli_entita","entita":"Station"}']);
    // A profile: its remove button says why not when its file holds another block, else asks,
    // naming the file that goes.
    const profili = {
      en: [['Shared.csc', 2, true, 'Shared.csc contains something else too: I am not removing it.'],
           ['Units.csc', 1, false, null]],
      it: [['Shared.csc', 2, true, 'Shared.csc contiene anche altro: non lo tolgo.'], ['Units.csc', 1, false, null]],
    };
    for (const [file, blocchi, spento, motivo] of profili[lingua]) {
      const m = JSON.parse(fixture('heading.' + lingua));
      Object.assign(m.profili[0], { file, importato_da: [] });
      await disegna(page, JSON.stringify(m), '10:11:12', '', '', JSON.stringify([{ file, blocchi }]));
      await mostraBlocco(page, 'profilo', 'Units');
      assert.deepEqual([await page.isDisabled('#b-togli-profilo'), await page.getAttribute('#b-togli-profilo', 'title')],
                       [spento, motivo], lingua + ' ' + file);
    }
    assert.deepEqual(errori, []);
    await ctx.close();
  }
});

// Every text that names a file: a placeholder with ".csc" after it, or "file" before it.
const NOMINA_FILE = /\{\d+\}\.csc|\bfile \{\d+\}/;
const NOME_FILE = /[A-Za-z_][A-Za-z0-9_]*\.csc\b/g;

/** The folder's documents `files` with their number of blocks, as the window sends them beside
 *  the model `m`: the blocks counted from the model (a document it draws nothing of has 0). */
function documentiDi(m, files) {
  const conto = {};
  const blocchi = [].concat(m.entita, m.csc, m.profili, m.senza_connettore, ...m.csc.map((c) => c.blocchi || []));
  for (const b of blocchi) conto[b.file] = (conto[b.file] || 0) + 1;
  return JSON.stringify(files.map((file) => ({ file, blocchi: conto[file] || 0 })));
}

/** What the page says of the model drawn wherever it may name a file: the removal of each thing
 *  that can be pointed at, each entity's and connector's removal, "Move out" of each
 *  place and "Put inside" (before and after each choice) from the card, "Connect to…" on each
 *  connector, a new name and each document's name, each block's removal, and the card's and the
 *  bar's tooltips; [where, text] for each text shown. `documenti`: the folder's files. */
function giro(page, documenti) {
  return page.evaluate((radici) => {
    const visti = [];
    const lista = (x) => (Array.isArray(x) ? x : []);
    const byId = (id) => document.getElementById(id);
    const leggi = (dove) => {
      for (const id of ['modulo', 'scheda-modulo', 'scheda-azioni', 'scheda-nota', 'azioni']) {
        const root = byId(id);
        if (!root || root.hidden) continue;
        for (const e of [root, ...root.querySelectorAll('*')]) {
          const proprio = Array.from(e.childNodes).filter((n) => n.nodeType === 3).map((n) => n.textContent).join('');
          if (proprio.trim()) visti.push([dove, proprio]);
          if (e.title) visti.push([dove + ' (tooltip)', e.title]);
        }
      }
    };
    const chiudi = () => { Azioni.chiudiModulo(); Moduli.chiudiScheda(); };
    const M = State.M;
    const nomi = M.entita.map((e) => e.nome);
    for (const E of M.entita) {
      State.setCurrent(E.nome);
      State.select({ tipo: 'entita', nome: E.nome });
      State.setView('dentro');
      const puntabili = [].concat(
        lista(E.parti).map((p) => ({ tipo: 'parte', parte: p.parte })),
        lista(E.offre).map((c) => ({ tipo: 'pubblico', csc: c, lato: 'OFFERS' })),
        lista(E.usa).map((c) => ({ tipo: 'pubblico', csc: c, lato: 'USES' })),
        lista(E.passaggi).map((p) => ({ tipo: 'passaggio', csc: p.csc, lato: p.lato, parte: p.parte })),
        lista(E.accoppiamenti).map((a) => ({ tipo: 'accoppiamento', csc: a.csc, offre: a.da, usa: a.a })));
      Ciclo.ridisegna();
      for (const p of puntabili) {
        State.point(p);
        Azioni.ridisegnaAzioni();
        byId('b-togli').click();
        leggi(E.nome + ' ' + JSON.stringify(p));
        chiudi();
      }
      State.point(null);
      Azioni.ridisegnaAzioni();
      leggi(E.nome + ' card');
      Posti.apriTogliEntita(E.nome);
      leggi(E.nome + ' remove');
      chiudi();
      for (const p of lista(E.parti)) {
        Posti.apriPortaFuori(E.nome, p.parte);
        leggi(E.nome + ' move out ' + p.parte);
        chiudi();
      }
      Posti.apriMettiDentro(E.nome);
      leggi(E.nome + ' put inside');
      for (const b of Array.from(document.querySelectorAll('#f-elenco button'))) {
        byId(b.id).click();
        leggi(E.nome + ' put inside ' + b.id);
      }
      chiudi();
      // Connect to another entity, on each connector, a new name and each document's name.
      const altra = nomi.find((n) => n !== E.nome);
      const connettori = [...new Set(M.csc.map((c) => c.nome).concat(['Drip'], radici))];
      State.setView('fuori');
      Ciclo.ridisegna();
      for (const csc of altra ? connettori : []) {
        byId('b-collega').click();
        byId('f-altra').value = altra;
        byId('f-altra').dispatchEvent(new Event('change', { bubbles: true }));
        byId('f-conn').value = '';
        byId('f-conn').dispatchEvent(new Event('change', { bubbles: true }));
        byId('f-csc').value = csc;
        byId('f-ok').click();
        leggi(E.nome + ' connect to ' + altra + ' on ' + csc);
        chiudi();
      }
    }
    State.setView('fuori');
    const blocco = (tipo, nome, linguetta, dove) => {
      State.select({ tipo, nome });
      State.setTab(linguetta);
      Ciclo.ridisegna();
      leggi(dove + ' card');
      for (const id of ['b-togli-csc', 'b-togli-blocco', 'b-togli-profilo']) {
        const b = byId(id);
        if (!b || b.disabled) continue;
        b.click();
        leggi(dove + ' ' + id);
        chiudi();
      }
    };
    for (const c of M.csc) {
      Posti.apriTogliCsc(c.nome);
      leggi(c.nome + ' remove');
      chiudi();
      blocco('csc', c.nome, '', c.nome);
      lista(c.blocchi).forEach((b, i) => blocco('csc', c.nome, 'b' + i, c.nome + ' b' + i));
    }
    for (const p of M.profili) blocco('profilo', p.nome, '', p.nome);
    for (const b of M.senza_connettore) blocco('blocco', State.blockKey(b), '', State.blockKey(b));
    return visti;
  }, documenti.map((d) => d.slice(0, -'.csc'.length)));
}

test('every sentence that names a file names the file its block lives in, once, on folders whose blocks share files', async () => {
  const cartelle = { examples: path.join(__dirname, '..', '..', '..', 'examples') };
  for (const f of ['plant', 'workbench', 'garden', 'heading']) cartelle[f] = path.join(__dirname, '..', 'fixtures', f);
  // Every folder in English; the examples in Italian too (the two catalogues hold the same keys).
  for (const [lingua, cartelleLingua] of [['en', Object.keys(cartelle)], ['it', ['examples']]]) {
    const { page, ctx, errori } = await apri({ lingua });
    const testi = await page.evaluate(() => TESTI);
    const nominano = Object.keys(testi.en).filter((k) => NOMINA_FILE.test(testi.en[k]) || NOMINA_FILE.test(testi.it[k]));
    // The catalogue's lookups, recorded: the walk must reach every text that names a file.
    await page.evaluate(() => {
      window.__lette = new Set();
      for (const l of ['en', 'it']) {
        TESTI[l] = new Proxy(TESTI[l], { get: (t, k) => { window.__lette.add(k); return t[k]; } });
      }
    });
    const t = testi[lingua];
    // Sentences that name a file by the rule of its name, not by a block: the file "Connect
    // to…" creates (it must be absent) and where a citation is looked for.
    const modello = (testo) => new RegExp(testo.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{\d+\}/g, '([A-Za-z_][A-Za-z0-9_]*)'));
    const crea = modello(t.collego_crea);
    const regola = modello(t.citazione_non_trovata.slice(t.citazione_non_trovata.indexOf('{3}') + 3));
    const detti = {};
    for (const cartella of cartelleLingua) {
      const dir = cartelle[cartella];
      const esistono = fs.readdirSync(dir).filter((n) => n.endsWith('.csc'));
      const m = JSON.parse(fixture(cartella + '.' + lingua));
      // Every profile of the fixtures is imported: one that no connector imports is removable.
      if (cartella === 'heading') m.profili.forEach((x) => { x.importato_da = []; });
      await disegna(page, JSON.stringify(m), '10:11:12', '', '', documentiDi(m, esistono));
      for (const [dove, testo] of await giro(page, esistono)) {
        let resto = testo;
        const creato = resto.match(crea);
        if (creato) {
          assert.ok(!esistono.includes(creato[1] + '.csc'), `${cartella} ${dove}: ${testo}`);
          resto = resto.replace(crea, '');
        }
        resto = resto.replace(regola, '');
        const nomi = resto.match(NOME_FILE) || [];
        assert.deepEqual(nomi.filter((n) => !esistono.includes(n)), [], `${cartella} ${dove}: ${testo}`);
        assert.equal(new Set(nomi).size, nomi.length, `${cartella} ${dove}: ${testo}`);
        detti[cartella + ' ' + dove] = (detti[cartella + ' ' + dove] || []).concat([testo]);
      }
    }
    const lette = await page.evaluate(() => [...window.__lette]);
    if (lingua === 'en') assert.deepEqual(nominano.filter((k) => !lette.includes(k)), []);
    // Disconnect inside Garden, whose file holds Controller and Motor too.
    const garden = (dove) => detti['examples Garden ' + dove] || [];
    assert.ok(garden('{"tipo":"accoppiamento","csc":"Pump","offre":"motor","usa":"controller"}').includes(lingua === 'en'
      ? 'Disconnect Pump between motor and controller: remove Pump (provided) from Motor and Pump (used) from Controller, ' +
        'in the file Garden.csc, and so from every place where Motor and Controller are used. Confirm?'
      : 'Scollegare Pump fra motor e controller: togliere Pump (offerto) da Motor e Pump (usato) da Controller, ' +
        'nel file Garden.csc, e quindi da ogni posto dove Motor e Controller sono usate. Confermi?'));
    assert.ok(garden('move out controller').includes(lingua === 'en'
      ? 'Move Controller out of Garden, to the top level? The place controller is removed from Garden. The file Garden.csc stays.'
      : 'Portare Controller al livello più alto, fuori da Garden? Il posto controller si toglie da Garden. Il file Garden.csc resta.'));
    assert.deepEqual(Object.values(detti).flat().filter((x) => /\b(Motor|Controller)\.csc\b/.test(x)), []);
    assert.deepEqual(errori, []);
    await ctx.close();
  }
});

test('a proposed connector starts from the first sentence of the reason; purposes counted in bytes', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await page.evaluate(() => Posti.apriCreaCsc('Pressure', 'Keeps the "head" steady.\tSecond sentence. Third.'));
  assert.equal(await titolo(page), 'Create the connector Pressure');
  assert.equal(await page.inputValue('#f-scopo'), "Keeps the 'head' steady");
  assert.equal(await testo(page, 'scheda-modulo').then((t) => t.includes('The language model\'s reason: Keeps the "head" steady.\tSecond')), true);
  await page.evaluate(() => Posti.apriCreaCsc('Long', 'x'.repeat(300)));
  assert.equal(await page.inputValue('#f-scopo'), 'x'.repeat(200));
  assert.equal(await testo(page, 'e-f-scopo'), '');
  // The window takes up to 1000 bytes here: 200 accented letters pass, 201 do not.
  await page.fill('#f-scopo', 'è'.repeat(201));
  assert.equal(await testo(page, 'e-f-scopo'), 'It is too long: at most 200 characters.');
  await page.click('#f-ok');
  assert.equal(await chiuso(page), false);
  await page.fill('#f-scopo', 'è'.repeat(200));
  await page.click('#f-ok');
  // A proposed name that the window would refuse is refused here.
  for (const [nome, rifiuto] of [
    ['bad-name', 'The name “bad-name” is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.'],
    ['END', '“END” is a keyword of the language.'],
    ['Com3', 'The name “Com3” cannot be used: Windows reserves it (reserved names: CON, PRN, AUX, NUL, COM1-9, LPT1-9). Choose another name.']]) {
    await page.evaluate((n) => Posti.apriCreaCsc(n, 'Fine.'), nome);
    assert.equal(await testo(page, 'f-err'), rifiuto, nome);
    assert.equal(await page.isDisabled('#f-ok'), true, nome);
  }
  assert.deepEqual(await inviati(page), [`{"azione":"csc_nuova","nome":"Long","scopo":"${'è'.repeat(200)}"}`]);
  await ctx.close();
});

test('concrete forms: actions by state, a new form after the last one, an edit in place, removal', async () => {
  const { page, ctx, errori } = await apri();
  await disegna(page, fixture('plant.en'));
  await mostraBlocco(page, 'csc', 'Flow', 'b0');
  assert.deepEqual(await page.$$eval('#scheda-azioni > *', (d) => d.map((b) => b.id + (b.disabled ? ' (off)' : ''))),
                   ['b-forma', 'b-approva-forme', 'b-togli-blocco']);
  await page.click('#b-forma');
  assert.equal(await titolo(page), 'New concrete form of Flow');
  assert.deepEqual(await page.$$eval('#f-elemento option', (d) => d.map((o) => o.textContent)),
                   ['running (without a form)', 'pumped', 'pumped.litres', 'pumped.at']);
  await page.click('#f-ok');
  assert.equal(await testo(page, 'e-f-frase'), 'Write a sentence.');
  await page.fill('#f-frase', ' the motor hums ');
  await page.click('#f-ok');
  await page.evaluate(() => Blocchi.apriFormaConcreta(State.cscOf('Flow').blocchi[0], State.cscOf('Flow').blocchi[0].righe_forma[0]));
  assert.equal(await titolo(page), 'Concrete form of pumped');
  assert.equal(await page.inputValue('#f-frase'), 'the meter ticks once per litre');
  await page.fill('#f-frase', 'a tick per litre');
  await page.click('#f-ok');
  await page.click('#b-togli-blocco');
  assert.equal(await titolo(page), 'Remove the concrete forms of Flow from the file Checks.csc? The lines are removed; you can bring them back with “Undo the last action”.');
  await page.click('#f-ok');
  // A line the window could not take back (over 8000 bytes with the new one) is not sent.
  await page.evaluate(() => {
    const b = State.cscOf('Flow').blocchi[0];
    b.scheda.righe[2].testo = '  BIND pumped : VERBAL "' + 'è'.repeat(3990) + '"';
    Blocchi.apriFormaConcreta(b, null);
  });
  await page.fill('#f-frase', 'x');
  await page.click('#f-ok');
  assert.equal(await testo(page, 'f-err'), 'It is too long: at most 8000 characters.');
  assert.equal(await chiuso(page), false);
  const riga4 = '  BIND pumped : VERBAL \\"the meter ticks once per litre\\"';
  assert.deepEqual(await inviati(page), [
    `{"azione":"blocco_scrivi","file":"Checks.csc","da":"4","a":"4","prima":"${riga4}","testo":"${riga4}\\n  BIND running: VERBAL \\"the motor hums\\""}`,
    `{"azione":"blocco_scrivi","file":"Checks.csc","da":"4","a":"4","prima":"${riga4}","testo":"  BIND pumped: VERBAL \\"a tick per litre\\""}`,
    `{"azione":"blocco_scrivi","file":"Checks.csc","da":"2","a":"5","prima":"BINDING Flow VERSION 1\\n  STATUS HYPOTHESIS\\n${riga4}\\nEND","testo":""}`]);

  // Approved concrete forms: nothing writes; an unnamed block among others must be named first.
  await disegna(page, fixture('workbench.en'));
  await mostraBlocco(page, 'csc', 'Sprinkler', 'b0');
  assert.deepEqual(await page.$$eval('#scheda-azioni > *', (d) => d.map((b) => [b.id + (b.disabled ? ' (off)' : ''), b.title])), [
    ['b-forma (off)', 'These concrete forms are approved: to change them a new version is needed'],
    ['b-approva-forme (off)', 'Already approved'], ['b-togli-blocco (off)', 'They have approved lines: they cannot be removed']]);
  await page.evaluate(() => { Casella.apriCasella = (...a) => { window.__casella = [a[0].riga].concat(a.slice(1)); }; });
  await mostraBlocco(page, 'csc', 'Sprinkler', 'b1');
  assert.deepEqual(await page.$$eval('#scheda-azioni > *', (d) => d.map((b) => [b.id + (b.disabled ? ' (off)' : ''), b.title])), [
    ['b-forma', ''], ['b-approva-forme (off)', "These concrete forms have no name and are in the connector's file: to approve them, give them a name"],
    ['b-nome', ''], ['nota-senza-nome', ''], ['b-togli-blocco', '']]);
  await page.click('#b-nome');
  assert.deepEqual(await page.evaluate(() => window.__casella), [8, 8, 8, 'BINDING Sprinkler VERSION 0.2 AS ',
    'Give a name to the concrete forms: write it at the end of the line, after AS']);
  // A block whose connector is nowhere has no elements to give a form to.
  await mostraBlocco(page, 'blocco', 'Boards.csc:13');
  await page.click('#b-forma');
  assert.equal(await forma(page), 'New concrete form of NowhereThe connector has no elements to give a concrete form to.Close');
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('recording instruments: name, observed elements, resolution, forms used', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('workbench.en'));
  await mostraBlocco(page, 'csc', 'Sprinkler', 'b2');
  assert.deepEqual(await page.$$eval('#scheda-azioni > *', (d) => d.map((b) => b.id + (b.disabled ? ' (off)' : ''))),
                   ['b-mezzo', 'nota-piano', 'b-togli-blocco']);
  await page.click('#b-mezzo');
  assert.equal(await titolo(page), 'New recording instrument of Sprinkler');
  await page.fill('#f-nome', 'scope');
  await page.fill('#f-risoluzione', '0');
  await page.click('#f-ok');
  assert.deepEqual(await Promise.all(['e-f-nome', 'e-f-osserva', 'e-f-risoluzione'].map((id) => testo(page, id))), [
    'A name like this already exists: choose another one.', 'Choose at least one element to observe.',
    'A number greater than zero, for example 40.']);
  await page.fill('#f-nome', 'gauge');
  await page.check('[id="f-oss-done.litres"]');
  await page.check('#f-oss-start');
  await page.fill('#f-risoluzione', '2.5');
  await page.selectOption('#f-unita-r', 'ms');
  await page.selectOption('#f-usando', 'board');
  await page.click('#f-ok');
  // Editing starts from the line as it is.
  await page.evaluate(() => { const b = State.cscOf('Sprinkler').blocchi[2]; Blocchi.apriMezzo(b, b.righe_forma[0]); });
  assert.equal(await titolo(page), 'Recording instrument scope');
  assert.deepEqual(await page.$$eval('#scheda-modulo input[type=checkbox]:checked', (d) => d.map((c) => c.id)), ['f-oss-start', 'f-oss-on']);
  assert.deepEqual([await page.inputValue('#f-risoluzione'), await page.inputValue('#f-unita-r'), await page.inputValue('#f-usando')],
                   ['10', 'ms', 'board']);
  await page.click('#f-ok');
  const riga18 = '  MEANS scope OBSERVES start, on RESOLUTION 10 ms USING board';
  assert.deepEqual(await inviati(page), [
    `{"azione":"blocco_scrivi","file":"Boards.csc","da":"18","a":"18","prima":"${riga18}","testo":"${riga18}\\n  MEANS gauge OBSERVES start, done.litres RESOLUTION 2.5 ms USING board"}`,
    `{"azione":"blocco_scrivi","file":"Boards.csc","da":"18","a":"18","prima":"${riga18}","testo":"${riga18}"}`]);
  // A plan with no instrument yet gets the line before its END; a unit written otherwise stays.
  await disegna(page, fixture('plant.en'));
  await page.evaluate(() => { const b = State.cscOf('Power').blocchi[0]; Blocchi.apriMezzo(b, b.righe_forma[0]); });
  assert.equal(await page.inputValue('#f-unita-r'), 'V');
  await ctx.close();
});

test('a recording instrument named as the tool took it: its name left as it is is written; a name the form changes keeps its rule', async () => {
  const { page, ctx, errori } = await apri();
  const riga = (nome) => `  MEANS ${nome} OBSERVES start, on RESOLUTION 10 ms USING board`;
  const invalido = 'The name is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.';
  // [the instrument's name, the name typed (null: left as drawn), the refusal]
  const casi = [
    ['ταχύμετρο', null, ''],
    ['è'.repeat(100), null, ''],
    ['ταχύμετρο', 'ταχύμετρο2', invalido],
    ['scope', 'σκοπός', invalido],
    ['ταχύμετρο', 'gauge', ''],
  ];
  const attesi = [];
  for (const [nome, scritto, rifiuto] of casi) {
    const m = JSON.parse(fixture('workbench.en'));
    const b = m.csc.find((c) => c.nome === 'Sprinkler').blocchi[2];
    b.righe_forma[0].nome = nome;
    b.scheda.righe.find((r) => r.n === 18).testo = riga(nome);
    await disegna(page, JSON.stringify(m));
    await mostraBlocco(page, 'csc', 'Sprinkler', 'b2');
    await page.evaluate(() => { const x = State.cscOf('Sprinkler').blocchi[2]; Blocchi.apriMezzo(x, x.righe_forma[0]); });
    assert.equal(await page.inputValue('#f-nome'), nome);
    if (scritto !== null) await page.fill('#f-nome', scritto);
    await page.fill('#f-risoluzione', '20');
    await page.click('#f-ok');
    if (rifiuto === '') {
      attesi.push({ azione: 'blocco_scrivi', file: 'Boards.csc', da: '18', a: '18', prima: riga(nome),
                    testo: riga(scritto || nome).replace('10 ms', '20 ms') });
    } else {
      assert.equal(await testo(page, 'e-f-nome'), rifiuto, scritto);
      await page.click('#f-annulla');
    }
    assert.equal(await chiuso(page), true, scritto || nome);
    assert.deepEqual((await inviati(page)).map((t) => JSON.parse(t)), attesi, scritto || nome);
  }
  assert.deepEqual(errori, []);
  await ctx.close();
});

test('profiles: actions by state and importers, a new extension\'s skeleton, the new profile form', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('workbench.en'));
  await page.evaluate(() => { Casella.apriCasella = (...a) => { window.__casella = [a[0].nome].concat(a.slice(1)); }; });
  await mostraBlocco(page, 'profilo', 'Timing');
  assert.deepEqual(await page.$$eval('#scheda-azioni > *', (d) => d.map((b) => [b.id + (b.disabled ? ' (off)' : ''), b.title])), [
    ['b-estensione', ''], ['b-approva-profilo', ''],
    ['b-togli-profilo (off)', 'It is imported by CSC Sprinkler: it cannot be removed']]);
  await page.click('#b-estensione');
  assert.deepEqual(await page.evaluate(() => window.__casella), ['Timing', 15, 15,
    '  EXTENSION NAME\n    KIND     FUNCTION\n    LEVEL    CSC\n    PARAMS   (x: Real) : Boolean\n    FORM     "NAME x"\n' +
    '    MEANING  "to be completed"\n    VERIFY   V1 C1\n    SOURCE   "to be completed"\n  END\nEND',
    'New extension of the profile Timing: replace NAME and complete the texts “to be completed”']);
  await mostraBlocco(page, 'profilo', 'Units');
  assert.deepEqual(await page.$$eval('#scheda-azioni > *', (d) => d.map((b) => b.id + (b.disabled ? ' (off)' : ''))),
                   ['b-estensione (off)', 'b-approva-profilo (off)', 'b-togli-profilo (off)']);
  // A profile nobody imports can be removed.
  await disegna(page, fixture('heading.en'));
  await page.evaluate(() => { State.M.profili[0].importato_da = []; });
  await mostraBlocco(page, 'profilo', 'Units');
  await page.click('#b-togli-profilo');
  assert.equal(await titolo(page), 'Remove the profile Units? The file Units.csc is removed; you can bring it back with “Undo the last action”.');
  await page.click('#f-ok');

  // New profile, from the entities panel.
  await page.click('#b-profilo');
  assert.equal(await titolo(page), 'New profile');
  for (const [nome, scopo, attese] of [
    ['Units', '', ['A name like this already exists: choose another one.', 'Write a sentence.']],
    ['CSC', 'è'.repeat(101), ['It is a word of the language: choose another one.', 'It is too long: at most 200 characters.']],
    ['aux', 'x', ['The name “aux” cannot be used: Windows reserves it (reserved names: CON, PRN, AUX, NUL, COM1-9, LPT1-9). Choose another name.', '']],
    ['t-1', 'a "b"', ['The name is not valid: use letters without accents (a-z, A-Z), digits and the underscore (_), start with a letter, at most 64 characters.',
                      'It cannot contain quotation marks ("): use the apostrophe.']]]) {
    await page.fill('#f-nome', nome);
    await page.fill('#f-frase', scopo);
    await page.click('#f-ok');
    assert.deepEqual([await testo(page, 'e-f-nome'), await testo(page, 'e-f-frase')], attese, nome);
  }
  await page.fill('#f-nome', ' Water ');
  await page.fill('#f-frase', 'è'.repeat(100));
  await page.click('#f-ok');
  // New concrete forms and a verification plan of a connector.
  await page.evaluate(() => Blocchi.apriNuoveForme('Tick'));
  assert.equal(await page.inputValue('#f-nome'), 'forms');
  await page.click('#f-ok');
  await page.evaluate(() => Blocchi.apriNuovoPiano('Tick'));
  assert.equal(await titolo(page), 'Add a verification plan at the end of the file of Tick?');
  await page.click('#f-ok');
  assert.deepEqual(await inviati(page), ['{"azione":"profilo_togli","nome":"Units"}',
    `{"azione":"profilo_crea","nome":"Water","scopo":"${'è'.repeat(100)}"}`,
    '{"azione":"blocco_crea","cosa":"forme","csc":"Tick","nome":"forms"}',
    '{"azione":"blocco_crea","cosa":"piano","csc":"Tick","nome":""}']);
  await ctx.close();
});

test('a card form closes when the card changes; the workbench form and the card form exclude each other', async () => {
  const { page, ctx } = await apri();
  await disegna(page, fixture('plant.en'));
  await page.click('#b-nuova');
  await page.evaluate(() => Posti.apriTogliEntita('Lame'));
  assert.deepEqual(await page.evaluate(() => [Azioni.moduloAperto, Quadro.byId('modulo').hidden]), [null, true]);
  await page.click('#b-nuova');
  assert.equal(await chiuso(page), true);
  await page.evaluate(() => { State.select({ tipo: 'entita', nome: 'Lame' }); Posti.apriTogliEntita('Lame'); });
  await page.click('[id="alb:Spare"]');
  assert.equal(await chiuso(page), true);
  await ctx.close();
});
