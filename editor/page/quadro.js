// The page frame: small DOM helpers, the catalogue lookup, the language, the theme, the width
// dividers and the button that hides the tree. The catalogue TESTI comes first in the script.

// ---- helpers shared by every region ----

var SVG_NS = 'http://www.w3.org/2000/svg';

/** The element with that id. */
function trova(id) {
  return document.getElementById(id);
}

/** A new element with an optional class and plain text content. */
function crea(tag, classe, testo) {
  var e = document.createElement(tag);
  if (classe) e.className = classe;
  if (testo !== undefined && testo !== null) e.textContent = String(testo);
  return e;
}

/** A new SVG element; every attribute value is set as text. */
function creaSvg(tag, attributi) {
  var e = document.createElementNS(SVG_NS, tag);
  if (attributi) {
    Object.keys(attributi).forEach(function (k) {
      e.setAttribute(k, String(attributi[k]));
    });
  }
  return e;
}

/** A new SVG text element at (x, y) with plain text content, an optional class and anchor. */
function testoSvg(x, y, testo, classe, ancora) {
  var a = { x: x, y: y };
  if (classe) a['class'] = classe;
  if (ancora) a['text-anchor'] = ancora;
  var e = creaSvg('text', a);
  e.textContent = String(testo);
  return e;
}

/** Removes every child of the element. */
function svuota(e) {
  while (e.firstChild) e.removeChild(e.firstChild);
}

// ---- catalogue and language ----

/** The page's language: "it" only when the document was filled with exactly "it". */
var LINGUA = document.documentElement.getAttribute('lang') === 'it' ? 'it' : 'en';

/** A field of a form, the text box, the Approve or Complete panel was typed into, not sent. */
var sporco = false;

function haChiave(tabella, chiave) {
  return Object.prototype.hasOwnProperty.call(tabella, chiave);
}

/** The text of a key in the page's language, {1}..{n} filled with the arguments after the key;
 *  English when the language lacks it, the key itself when English lacks it too. */
function T(chiave) {
  var tabella = haChiave(TESTI, LINGUA) ? TESTI[LINGUA] : TESTI.en;
  var testo = haChiave(tabella, chiave) ? tabella[chiave] : haChiave(TESTI.en, chiave) ? TESTI.en[chiave] : chiave;
  var argomenti = arguments;
  return testo.replace(/\{(\d+)\}/g, function (segnaposto, n) {
    var i = Number(n);
    return i >= 1 && i < argomenti.length ? String(argomenti[i]) : segnaposto;
  });
}

/** Writes the whole fixed interface in the page's language. */
function applicaLingua() {
  document.documentElement.setAttribute('lang', LINGUA);
  var attributi = [['data-t', function (e, t) { e.textContent = t; }],
                   ['data-t-title', function (e, t) { e.title = t; }],
                   ['data-t-aria', function (e, t) { e.setAttribute('aria-label', t); }],
                   ['data-t-ph', function (e, t) { e.setAttribute('placeholder', t); }]];
  attributi.forEach(function (a) {
    document.querySelectorAll('[' + a[0] + ']').forEach(function (e) {
      a[1](e, T(e.getAttribute(a[0])));
    });
  });
  applicaAlbero();
  aggiornaLingua();
  aggiornaSuggerimento();
}

/** Why the language cannot change now (a catalogue key), or '' when it can. */
function motivoLinguaBloccata() {
  if (completa) return 'lingua_no_giro';
  if (sporco) return 'lingua_no_modifiche';
  return '';
}

/** Refreshes the two language buttons: marked, enabled, tooltip. */
function aggiornaLingua() {
  var motivo = motivoLinguaBloccata();
  [['l-en', 'en'], ['l-it', 'it']].forEach(function (b) {
    var bottone = trova(b[0]);
    var corrente = b[1] === LINGUA;
    bottone.className = corrente ? 'tab on' : 'tab';
    bottone.setAttribute('aria-pressed', corrente ? 'true' : 'false');
    bottone.disabled = motivo !== '' && !corrente;
    bottone.title = T(motivo !== '' && !corrente ? motivo : 'lingua_aiuto');
  });
}

// The page changes its language only when the host redraws with a model in the new one.
function chiediLingua(lingua) {
  if (lingua === LINGUA || motivoLinguaBloccata() !== '') return;
  invia({ azione: 'lingua', lingua: lingua });
}

// Typing into a form or panel makes the page dirty until that form closes.
var ZONE_SPORCHE = ['modulo', 'scheda-modulo', 'scheda-approva', 'scheda-completa'];

function segnaSporco(evento) {
  var t = evento.target;
  var dentro = ZONE_SPORCHE.some(function (id) {
    var zona = trova(id);
    return zona && t instanceof Node && zona.contains(t);
  });
  if (!dentro) return;
  sporco = true;
  aggiornaLingua();
}

// ---- theme ----

var CHIAVE_TEMA = 'vorn-tema';
var temaNotte = true;

/** Night (true) or day (false). */
function applicaTema(notte) {
  temaNotte = notte;
  document.body.classList.remove('tema-notte', 'tema-giorno');
  document.body.classList.add(notte ? 'tema-notte' : 'tema-giorno');
  trova('b-tema').setAttribute('aria-pressed', notte ? 'false' : 'true');
}

/** Switches to the other theme and remembers it where the document may. */
function cambiaTema() {
  applicaTema(!temaNotte);
  try {
    window.localStorage.setItem(CHIAVE_TEMA, temaNotte ? 'notte' : 'giorno');
  } catch (e) {
    // Storage refused or missing: the choice holds for this window only.
  }
}

/** The stored theme: only "giorno" means day. */
function temaRicordato() {
  try {
    return window.localStorage.getItem(CHIAVE_TEMA) !== 'giorno';
  } catch (e) {
    return true;
  }
}

// ---- the entities panel shown or hidden ----

var alberoChiuso = false;

function applicaAlbero() {
  trova('entita-pannello').hidden = alberoChiuso;
  trova('divisore-e').hidden = alberoChiuso;
  var b = trova('b-albero');
  b.textContent = T(alberoChiuso ? 'entita_btn_chiuso' : 'entita_btn_aperto');
  b.title = T(alberoChiuso ? 'mostra_entita' : 'nascondi_entita');
  b.setAttribute('aria-expanded', alberoChiuso ? 'false' : 'true');
}

// ---- tooltips ----
// The page draws the tooltips of its titles itself. A tooltip of the window's toolkit keeps the
// text of the last pointer move (a language switch under a resting pointer left it in the old
// language) and is placed by the screen, not by the window; this one reads the title when it
// shows, follows every redraw and stays inside the window.

var ATTESA_SUGGERIMENTO = 500;   // ms of rest before a tooltip shows
var RIPRESA_SUGGERIMENTO = 60;   // ms, when another tooltip was shown a moment ago
var sugg = { elemento: null, x: 0, y: 0, timer: 0, visto: 0 };

/** The element whose title the pointer is on, or null. */
function conTitolo(nodo) {
  var e = nodo instanceof Element ? nodo : nodo && nodo.parentElement;
  while (e && !(e.getAttribute('title'))) e = e.parentElement;
  return e;
}

function nascondiSuggerimento() {
  clearTimeout(sugg.timer);
  sugg.timer = 0;
  var s = trova('suggerimento');
  if (s.hidden) return;
  s.hidden = true;
  sugg.visto = Date.now();
}

/** Shows the title of the element under the pointer, inside the window. */
function mostraSuggerimento() {
  sugg.timer = 0;
  var s = trova('suggerimento');
  var testo = sugg.elemento && sugg.elemento.isConnected ? sugg.elemento.getAttribute('title') : '';
  if (!testo) {
    nascondiSuggerimento();
    return;
  }
  s.textContent = testo;
  s.hidden = false;
  var largo = s.offsetWidth;
  var alto = s.offsetHeight;
  var W = document.documentElement.clientWidth;
  var H = document.documentElement.clientHeight;
  var x = Math.min(sugg.x + 12, W - largo - 4);
  var y = sugg.y + 18 + alto <= H - 4 ? sugg.y + 18 : sugg.y - alto - 8;
  s.style.left = Math.max(4, x) + 'px';
  s.style.top = Math.max(4, Math.min(y, H - alto - 4)) + 'px';
}

function muoviSuggerimento(evento) {
  sugg.x = evento.clientX;
  sugg.y = evento.clientY;
  var e = conTitolo(evento.target);
  if (e === sugg.elemento && (sugg.timer || !trova('suggerimento').hidden)) return;
  var veloce = !trova('suggerimento').hidden || Date.now() - sugg.visto < ATTESA_SUGGERIMENTO;
  nascondiSuggerimento();
  sugg.elemento = e;
  if (e) sugg.timer = setTimeout(mostraSuggerimento, veloce ? RIPRESA_SUGGERIMENTO : ATTESA_SUGGERIMENTO);
}

/** After a redraw: the tooltip under the pointer takes the title there now (in the page's
 *  language), or goes when nothing there has one. */
function aggiornaSuggerimento() {
  if (!sugg.elemento) return;
  if (!sugg.elemento.isConnected) sugg.elemento = conTitolo(document.elementFromPoint(sugg.x, sugg.y));
  if (!trova('suggerimento').hidden) mostraSuggerimento();
}

function collegaSuggerimenti() {
  var s = crea('div', 'suggerimento');
  s.id = 'suggerimento';
  s.setAttribute('role', 'tooltip');
  s.hidden = true;
  document.body.appendChild(s);
  document.addEventListener('mousemove', muoviSuggerimento, true);
  var via = function () {
    nascondiSuggerimento();
    sugg.elemento = null;
  };
  ['mousedown', 'keydown', 'wheel', 'scroll'].forEach(function (t) { document.addEventListener(t, via, true); });
  document.addEventListener('mouseout', function (ev) { if (!ev.relatedTarget) via(); });
  window.addEventListener('blur', via);
}

// ---- width dividers ----

var trascinaDivisore = null;  // the divider being dragged, or null

function iniziaTrascina(evento) {
  if (evento.button !== 0) return;
  trascinaDivisore = evento.currentTarget;
  trascinaDivisore.classList.add('trascina');
  evento.preventDefault();
}

function muoviDivisore(evento) {
  if (!trascinaDivisore) return;
  var colonne = document.querySelector('.colonne');
  if (trascinaDivisore.id === 'divisore') {
    var banco = trova('banco').getBoundingClientRect();
    var totale = banco.width + trova('scheda').getBoundingClientRect().width;
    if (totale < 600) return;
    var larghezza = Math.min(Math.max(evento.clientX - banco.left, 300), totale - 300);
    colonne.style.setProperty('--quota-banco', String(Math.round(larghezza)));
    colonne.style.setProperty('--quota-scheda', String(Math.round(totale - larghezza)));
  } else {
    var massimo = colonne.clientWidth - 640;
    if (massimo < 160) return;
    var sinistra = trova('entita-pannello').getBoundingClientRect().left;
    var albero = Math.min(Math.max(evento.clientX - sinistra, 160), massimo);
    colonne.style.setProperty('--larg-albero', Math.round(albero) + 'px');
  }
}

function fineTrascina() {
  if (!trascinaDivisore) return;
  trascinaDivisore.classList.remove('trascina');
  trascinaDivisore = null;
}

/** Wires the frame's own controls: theme, language, dirty flag, dividers, tree button. */
function collegaQuadro() {
  collegaSuggerimenti();
  trova('b-tema').addEventListener('click', cambiaTema);
  trova('l-en').addEventListener('click', function () { chiediLingua('en'); });
  trova('l-it').addEventListener('click', function () { chiediLingua('it'); });
  document.addEventListener('input', segnaSporco, true);
  trova('divisore').addEventListener('mousedown', iniziaTrascina);
  trova('divisore-e').addEventListener('mousedown', iniziaTrascina);
  document.addEventListener('mousemove', muoviDivisore);
  document.addEventListener('mouseup', fineTrascina);
  trova('b-albero').addEventListener('click', function () {
    alberoChiuso = !alberoChiuso;
    applicaAlbero();
  });
}
