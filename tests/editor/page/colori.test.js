// The page's own colouring: the scanner case table shared with the window's scanner, the rule
// that says when a text asks for a continuation, and coloured text that stays text.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { apri, disegna } = require('./pagina_aiuto.js');
const { modelloFixture } = require('./scheda_aiuto.js');

const CASI = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'scanner_cases.json'), 'utf8')).cases;

async function pagina() {
  const p = await apri();
  // The reserved words come with the model.
  await disegna(p.page, JSON.stringify(modelloFixture('empty.en')));
  return p;
}

test('the shared scanner cases give the same segments in the page', async () => {
  const { page, errori } = await pagina();
  // Cases that need the whole folder (VERIFY spans, imported extensions) are the window's own.
  const casi = CASI.filter((c) => !c.spans && !c.visible);
  assert.ok(casi.length > 30);
  const avuti = await page.evaluate((cs) => cs.map((c) => Colori.coloraTesto(c.lines.join('\n'))), casi);
  casi.forEach((c, i) => assert.deepStrictEqual(avuti[i], c.segments, c.name));
  assert.deepStrictEqual(errori, []);
});

test('without a model no word is a keyword, and the withdrawn words still are', async () => {
  const { page } = await apri();
  assert.deepStrictEqual(await page.evaluate(() => Colori.coloraTesto('CSC REFINED x')),
                         [[['CSC ', ''], ['REFINED', 'ritirata'], [' x', '']]]);
});

test('a text asks for a continuation after a word, a sign or an open bracket', async () => {
  const { page } = await pagina();
  const righe = [
    { testo: 'ALWAYS a AND', atteso: 'AND' },
    { testo: 'x := 5 ms -- a comment', atteso: '' },
    { testo: 'x ->', atteso: '->' },
    { testo: 'f(a,', atteso: ',' },
    { testo: 'f(a', atteso: '(' },
    { testo: 'f(a\n  AND', atteso: 'AND' },
    { testo: 'VERBAL "a AND', atteso: '' },
    { testo: 'VERBAL "a AND"', atteso: '' },
    { testo: 'x BAND', atteso: '' },
    { testo: 'a OR -- more to come\n   \n', atteso: 'OR' },
    { testo: 'x :=', atteso: ':=' },
    { testo: 'x =', atteso: '=' },
    { testo: 'x <>', atteso: '<>' },
    { testo: 'IF a THEN', atteso: 'THEN' },
    { testo: '"(" x', atteso: '' },
    { testo: 'g(h(x) -- (', atteso: '(' },
    { testo: 'TYPE Zone := {North, South, East', atteso: '{' },
    { testo: 'x := [1, 2', atteso: '[' },
    { testo: 'f([a], {b', atteso: '{' },
    { testo: 'f({a}\n  ', atteso: '(' },
    { testo: 'x) {', atteso: '' },
    { testo: '', atteso: '' },
  ];
  const avuti = await page.evaluate((rs) => rs.map((r) => Colori.chiedeSeguito(r.testo)), righe);
  righe.forEach((r, i) => assert.strictEqual(avuti[i], r.atteso, JSON.stringify(r.testo)));
});

test('coloured text is written as text, never as markup', async () => {
  const { page } = await pagina();
  const html = await page.evaluate(() => {
    const d = document.createElement('div');
    Colori.colouredLines(d, 'GUARANTEE g1: VERBAL "<img src=x onerror=alert(1)>" -- <b>x</b>\n\nAND &amp;');
    return { righe: d.children.length, img: d.querySelectorAll('img, b').length, testo: d.textContent,
             spans: Array.from(d.querySelectorAll('span')).map((s) => s.className) };
  });
  assert.strictEqual(html.righe, 3);
  assert.strictEqual(html.img, 0);
  assert.strictEqual(html.testo, 'GUARANTEE g1: VERBAL "<img src=x onerror=alert(1)>" -- <b>x</b> AND &amp;');
  assert.deepStrictEqual(html.spans, ['hl-chiave', 'hl-chiave', 'hl-stringa', 'hl-commento', 'hl-chiave', 'hl-segno']);
});
