// Shared by the tests of the card and its panels: the committed models of the fixture folders,
// the recorded "vorn-giro" answers of tests/editor/page/giri, the messages the page posted, and
// small steps (choose an object, click, type, end a refine run).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const aiuto = require('./pagina_aiuto.js');

/** The committed model of a fixture folder ("cards.en" and so on), parsed. */
function modelloFixture(nome) {
  return JSON.parse(aiuto.fixture(nome));
}

/** A recorded "vorn-giro" answer, parsed. */
function giro(nome) {
  return JSON.parse(fs.readFileSync(path.join(__dirname, 'giri', nome + '.json'), 'utf8'));
}

/** The messages the page posted, parsed, in order (their texts go to the window's own checks). */
async function inviati(page) {
  return (await aiuto.inviati(page)).map((t) => JSON.parse(t));
}

/** The exact texts the page posted. */
const testiInviati = aiuto.inviati;

/** Chooses what the card shows, as a click in the tree does. */
async function scegli(page, tipo, nome, tab = '') {
  await page.evaluate((a) => { State.setTab(a[2]); State.select({ tipo: a[0], nome: a[1] }); Ciclo.ridisegna(); }, [tipo, nome, tab]);
}

async function clic(page, id) {
  await page.locator('#' + id).click();
}

/** Types into a field as a person does (every input event fires). */
async function scrivi(page, id, testo) {
  await page.locator('#' + id).fill(testo);
}

/** The end of an asynchronous refine step, as the window reports it. The members the window
 *  sends only at times ("altrove", "segnato", "propria", "risposte") go when given. */
async function fineGiro(page, { tempo, codice = 0, errore = '', fermato = false, uscita = null, ...others }) {
  // JSON leaves out a member that is undefined: one not given is not sent.
  const r = JSON.stringify(Object.assign({ tempo, codice, errore, fermato, uscita }, others));
  await page.evaluate((t) => vornCompleta(t), r);
}

const testoDi = (page, id) => page.evaluate((i) => { const e = document.getElementById(i); return e ? e.textContent : null; }, id);
const visibile = (page, id) => page.evaluate((i) => { const e = document.getElementById(i); return !!e && !e.hidden && e.offsetParent !== null; }, id);
const esiste = (page, id) => page.evaluate((i) => !!document.getElementById(i), id);

module.exports = { modelloFixture, giro, inviati, testiInviati, scegli, clic, scrivi, fineGiro, testoDi, visibile, esiste };
