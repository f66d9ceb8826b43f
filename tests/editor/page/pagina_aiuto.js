// Shared by the page tests: the built page (document, page script, bridge script as written)
// served under the editor's own address in headless Chromium, with a recording stand-in for the
// window's bound functions, and small builders of models. PAGINA_DIR (the built page), CHROMIUM
// and NODE_PATH (where playwright-core is) come from ctest.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { before, after } = require('node:test');
const { chromium } = require('playwright-core');

const DIR = process.env.PAGINA_DIR;
const HTML = fs.readFileSync(path.join(DIR, 'index.html'), 'utf8');
const SCRIPT = fs.readFileSync(path.join(DIR, 'pagina.js'), 'utf8');
const PONTE = fs.readFileSync(path.join(DIR, 'ponte.js'), 'utf8');
const ORIGINE = 'https://vorn-editor.invalid/';

// Stands in for __kivPost, __kivPronta and __kivRisp: records every call.
const REGISTRO = `
window.__registro = [];
window.__kivPost = function (t) { window.__registro.push(['post', t]); return Promise.resolve(null); };
window.__kivPronta = function (t) { window.__registro.push(['pronta', t]); return Promise.resolve(null); };
window.__kivRisp = function (id, s, t) { window.__registro.push(['risp', id, s, t]); return Promise.resolve(null); };
`;

const stato = { browser: null };
before(async () => {
  stato.browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                    headless: true, args: ['--no-sandbox'] });
});
after(async () => { await stato.browser.close(); });

/** A page with the document's language marker filled with `lingua`, its script evaluated as
 *  the host does at the ready signal. `prima` runs in the document before anything else. */
async function apri({ lingua = 'en', contesto = null, prima = '' } = {}) {
  const ctx = contesto || await stato.browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await ctx.newPage();
  const errori = [];
  page.on('pageerror', (e) => errori.push(String(e)));
  await page.route(ORIGINE + '**', (r) => r.fulfill({ contentType: 'text/html; charset=utf-8',
                                                         body: HTML.replace('/*LINGUA*/', lingua) }));
  await page.addInitScript(prima + REGISTRO);
  await page.addInitScript(PONTE);
  await page.goto(ORIGINE);
  // As the window's host does: a script in the page's global scope, outside its security policy.
  const cdp = await ctx.newCDPSession(page);
  const r = await cdp.send('Runtime.evaluate', { expression: SCRIPT });
  if (r.exceptionDetails) throw new Error('page script: ' + JSON.stringify(r.exceptionDetails));
  await cdp.detach();
  return { page, ctx, errori };
}

const registro = (page) => page.evaluate(() => window.__registro);
const testo = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

function modello(campi = {}) {
  return JSON.stringify(Object.assign({ forma: 'vorn-editor-banco', versione: 1, cartella: '/home/anna/progetto/',
                                        lingua: 'en', riservate: [], profili: [], senza_connettore: [],
                                        entita: [], csc: [] }, campi));
}

function entita(nome, campi = {}) {
  return Object.assign({ nome, file: nome + '.csc', riga: 1, scopo: '', stato: 'non_scomposta', offre: [], usa: [],
                         parti: [], accoppiamenti: [], passaggi: [], liberi: [], messaggi: [], errori: [],
                         scheda: {} }, campi);
}

/** Draws the model `m` as the window does; `documenti` is the list of the folder's documents
 *  sent beside it (a JSON text; '' sends none). */
async function disegna(page, m, ora = '10:11:12', esito = '', scegli = '', documenti = '') {
  await page.evaluate((a) => vornDisegna(a[0], a[1], a[2], a[3], a[4]), [m, ora, esito, scegli, documenti]);
}

/** A new browsing context (its own local storage). */
const contesto = (opzioni) => stato.browser.newContext(opzioni);

/** The committed model of a fixture folder ("plant.en" and so on), as the window sends it. */
function fixture(nome) {
  return JSON.stringify(JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'expected', 'models', nome + '.json'), 'utf8')));
}

// Every message a test saw posted goes, once, into this process's file of PAGINA_MESSAGGI,
// where page.contract holds it to the window controller's own checks.
const FILE_MESSAGGI = process.env.PAGINA_MESSAGGI ? path.join(process.env.PAGINA_MESSAGGI, process.pid + '.txt') : null;
const giaScritti = new WeakMap();

/** The exact texts the page posted, in order. */
async function inviati(page) {
  const testi = (await registro(page)).filter((r) => r[0] === 'post').map((r) => r[1]);
  if (FILE_MESSAGGI) {
    const da = giaScritti.get(page) || 0;
    if (testi.length > da) fs.appendFileSync(FILE_MESSAGGI, testi.slice(da).map((t) => t + '\n').join(''));
    giaScritti.set(page, testi.length);
  }
  return testi;
}

/** The data-id of every element of the canvas that has one, in drawing order. */
const idTela = (page) => page.$$eval('#tela [data-id]', (d) => d.map((x) => x.getAttribute('data-id')));

/** Clicks a drawn element of the canvas (wires have no point of their own at their centre). */
async function clicTela(page, id) {
  await page.locator(`#tela [data-id="${id}"]`).first().dispatchEvent('click');
}

/** Puts an entity on the workbench in a view ('fuori' or 'dentro') and selects it. */
async function mostra(page, nome, vista) {
  await page.evaluate((a) => { State.setCurrent(a[0]); State.select({ tipo: 'entita', nome: a[0] }); State.setView(a[1]); Ciclo.ridisegna(); },
                      [nome, vista]);
}

module.exports = { apri, contesto, registro, testo, modello, entita, disegna, fixture, inviati, idTela, clicTela, mostra };
