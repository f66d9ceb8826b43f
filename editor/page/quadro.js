// The page frame: small DOM helpers, the catalogue lookup, the language, the theme, the width
// dividers and the button that hides the tree. The catalogue TESTI comes first in the script.
var Quadro = (function () {
  'use strict';
  // Uses: Ciclo, Completa, State.

  // ---- helpers shared by every region ----

  var SVG_NS = 'http://www.w3.org/2000/svg';

  /** The element with that id. */
  function byId(id) {
    return document.getElementById(id);
  }

  /** A new element with an optional class and plain text content. */
  function make(tag, classe, testo) {
    var e = document.createElement(tag);
    if (classe) e.className = classe;
    if (testo !== undefined && testo !== null) e.textContent = String(testo);
    return e;
  }

  /** A new SVG element; every attribute value is set as text. */
  function makeSvg(tag, attributi) {
    var e = document.createElementNS(SVG_NS, tag);
    if (attributi) {
      Object.keys(attributi).forEach(function (k) {
        e.setAttribute(k, String(attributi[k]));
      });
    }
    return e;
  }

  /** A new SVG text element at (x, y) with plain text content, an optional class and anchor. */
  function svgText(x, y, testo, classe, ancora) {
    var a = { x: x, y: y };
    if (classe) a['class'] = classe;
    if (ancora) a['text-anchor'] = ancora;
    var e = makeSvg('text', a);
    e.textContent = String(testo);
    return e;
  }

  /** Removes every child of the element. */
  function empty(e) {
    while (e.firstChild) e.removeChild(e.firstChild);
  }

  function has(table, key) {
    return Object.prototype.hasOwnProperty.call(table, key);
  }

  /** The value when it is a list, else an empty list. */
  function list(x) {
    return Array.isArray(x) ? x : [];
  }

  /** The list without repeats, first appearance kept. */
  function unique(items) {
    return items.filter(function (x, i) { return items.indexOf(x) === i; });
  }

  // ---- catalogue and language (the page's language is State.LINGUA) ----

  /** The text of a key in the page's language, {1}..{n} filled with the arguments after the key;
   *  English when the language lacks it, the key itself when English lacks it too. */
  function T(chiave) {
    var tabella = has(TESTI, State.LINGUA) ? TESTI[State.LINGUA] : TESTI.en;
    var testo = has(tabella, chiave) ? tabella[chiave] : has(TESTI.en, chiave) ? TESTI.en[chiave] : chiave;
    var argomenti = arguments;
    return testo.replace(/\{(\d+)\}/g, function (segnaposto, n) {
      var i = Number(n);
      return i >= 1 && i < argomenti.length ? String(argomenti[i]) : segnaposto;
    });
  }

  /** Writes the whole fixed interface in the page's language. */
  function applicaLingua() {
    document.documentElement.setAttribute('lang', State.LINGUA);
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
    refreshTooltip();
  }

  /** Why the language cannot change now (a catalogue key), or '' when it can. */
  function languageLockReason() {
    if (Completa.completa) return 'lingua_no_giro';
    if (State.sporco) return 'lingua_no_modifiche';
    return '';
  }

  /** Refreshes the two language buttons: marked, enabled, tooltip. */
  function aggiornaLingua() {
    var motivo = languageLockReason();
    [['l-en', 'en'], ['l-it', 'it']].forEach(function (b) {
      var bottone = byId(b[0]);
      var corrente = b[1] === State.LINGUA;
      bottone.className = corrente ? 'tab on' : 'tab';
      bottone.setAttribute('aria-pressed', corrente ? 'true' : 'false');
      bottone.disabled = motivo !== '' && !corrente;
      bottone.title = T(motivo !== '' && !corrente ? motivo : 'lingua_aiuto');
    });
  }

  // The page changes its language only when the host redraws with a model in the new one.
  function askLanguage(lingua) {
    if (lingua === State.LINGUA || languageLockReason() !== '') return;
    Ciclo.invia({ azione: 'lingua', lingua: lingua });
  }

  // Typing into a form or panel makes the page dirty until that form closes.
  var DIRTYING_AREAS = ['modulo', 'scheda-modulo', 'scheda-approva', 'scheda-completa'];

  function markDirty(evento) {
    var t = evento.target;
    var dentro = DIRTYING_AREAS.some(function (id) {
      var zona = byId(id);
      return zona && t instanceof Node && zona.contains(t);
    });
    if (!dentro) return;
    State.setDirty(true);
    aggiornaLingua();
  }

  // ---- theme ----

  var THEME_KEY = 'vorn-tema';
  var night = true;

  /** Night (true) or day (false). */
  function applicaTema(notte) {
    night = notte;
    document.body.classList.remove('tema-notte', 'tema-giorno');
    document.body.classList.add(notte ? 'tema-notte' : 'tema-giorno');
    byId('b-tema').setAttribute('aria-pressed', notte ? 'false' : 'true');
  }

  /** Switches to the other theme and remembers it where the document may. */
  function cambiaTema() {
    applicaTema(!night);
    try {
      window.localStorage.setItem(THEME_KEY, night ? 'notte' : 'giorno');
    } catch (e) {
      // Storage refused or missing: the choice holds for this window only.
    }
  }

  /** The stored theme: only "giorno" means day. */
  function rememberedTheme() {
    try {
      return window.localStorage.getItem(THEME_KEY) !== 'giorno';
    } catch (e) {
      return true;
    }
  }

  // ---- the entities panel shown or hidden ----

  var alberoChiuso = false;

  function applicaAlbero() {
    byId('entita-pannello').hidden = alberoChiuso;
    byId('divisore-e').hidden = alberoChiuso;
    var b = byId('b-albero');
    b.textContent = T(alberoChiuso ? 'entita_btn_chiuso' : 'entita_btn_aperto');
    b.title = T(alberoChiuso ? 'mostra_entita' : 'nascondi_entita');
    b.setAttribute('aria-expanded', alberoChiuso ? 'false' : 'true');
  }

  // ---- tooltips ----
  // The page draws the tooltips of its titles itself. A tooltip of the window's toolkit keeps the
  // text of the last pointer move (a language switch under a resting pointer left it in the old
  // language) and is placed by the screen, not by the window; this one reads the title when it
  // shows, follows every redraw and stays inside the window.

  var TOOLTIP_DELAY = 500;   // ms of rest before a tooltip shows
  var TOOLTIP_AGAIN_DELAY = 60;   // ms, when another tooltip was shown a moment ago
  var tip = { elemento: null, x: 0, y: 0, timer: 0, visto: 0 };

  /** The element whose title the pointer is on, or null. */
  function withTitle(nodo) {
    var e = nodo instanceof Element ? nodo : nodo && nodo.parentElement;
    while (e && !(e.getAttribute('title'))) e = e.parentElement;
    return e;
  }

  function hideTooltip() {
    clearTimeout(tip.timer);
    tip.timer = 0;
    var s = byId('suggerimento');
    if (s.hidden) return;
    s.hidden = true;
    tip.visto = Date.now();
  }

  /** Shows the title of the element under the pointer, inside the window. */
  function showTooltip() {
    tip.timer = 0;
    var s = byId('suggerimento');
    var testo = tip.elemento && tip.elemento.isConnected ? tip.elemento.getAttribute('title') : '';
    if (!testo) {
      hideTooltip();
      return;
    }
    s.textContent = testo;
    s.hidden = false;
    var largo = s.offsetWidth;
    var alto = s.offsetHeight;
    var W = document.documentElement.clientWidth;
    var H = document.documentElement.clientHeight;
    var x = Math.min(tip.x + 12, W - largo - 4);
    var y = tip.y + 18 + alto <= H - 4 ? tip.y + 18 : tip.y - alto - 8;
    s.style.left = Math.max(4, x) + 'px';
    s.style.top = Math.max(4, Math.min(y, H - alto - 4)) + 'px';
  }

  function followPointer(evento) {
    tip.x = evento.clientX;
    tip.y = evento.clientY;
    var e = withTitle(evento.target);
    if (e === tip.elemento && (tip.timer || !byId('suggerimento').hidden)) return;
    var veloce = !byId('suggerimento').hidden || Date.now() - tip.visto < TOOLTIP_DELAY;
    hideTooltip();
    tip.elemento = e;
    if (e) tip.timer = setTimeout(showTooltip, veloce ? TOOLTIP_AGAIN_DELAY : TOOLTIP_DELAY);
  }

  /** After a redraw: the tooltip under the pointer takes the title there now (in the page's
   *  language), or goes when nothing there has one. */
  function refreshTooltip() {
    if (!tip.elemento) return;
    if (!tip.elemento.isConnected) tip.elemento = withTitle(document.elementFromPoint(tip.x, tip.y));
    if (!byId('suggerimento').hidden) showTooltip();
  }

  function wireTooltips() {
    var s = make('div', 'suggerimento');
    s.id = 'suggerimento';
    s.setAttribute('role', 'tooltip');
    s.hidden = true;
    document.body.appendChild(s);
    document.addEventListener('mousemove', followPointer, true);
    var via = function () {
      hideTooltip();
      tip.elemento = null;
    };
    ['mousedown', 'keydown', 'wheel', 'scroll'].forEach(function (t) { document.addEventListener(t, via, true); });
    document.addEventListener('mouseout', function (ev) { if (!ev.relatedTarget) via(); });
    window.addEventListener('blur', via);
  }

  // ---- width dividers ----

  var draggedDivider = null;  // the divider being dragged, or null

  function startDrag(evento) {
    if (evento.button !== 0) return;
    draggedDivider = evento.currentTarget;
    draggedDivider.classList.add('trascina');
    evento.preventDefault();
  }

  function moveDivider(evento) {
    if (!draggedDivider) return;
    var colonne = document.querySelector('.colonne');
    if (draggedDivider.id === 'divisore') {
      var banco = byId('banco').getBoundingClientRect();
      var totale = banco.width + byId('scheda').getBoundingClientRect().width;
      if (totale < 600) return;
      var larghezza = Math.min(Math.max(evento.clientX - banco.left, 300), totale - 300);
      colonne.style.setProperty('--quota-banco', String(Math.round(larghezza)));
      colonne.style.setProperty('--quota-scheda', String(Math.round(totale - larghezza)));
    } else {
      var massimo = colonne.clientWidth - 640;
      if (massimo < 160) return;
      var sinistra = byId('entita-pannello').getBoundingClientRect().left;
      var albero = Math.min(Math.max(evento.clientX - sinistra, 160), massimo);
      colonne.style.setProperty('--larg-albero', Math.round(albero) + 'px');
    }
  }

  function endDrag() {
    if (!draggedDivider) return;
    draggedDivider.classList.remove('trascina');
    draggedDivider = null;
  }

  /** Wires the frame's own controls: theme, language, dirty flag, dividers, tree button. */
  function wireFrame() {
    wireTooltips();
    byId('b-tema').addEventListener('click', cambiaTema);
    byId('l-en').addEventListener('click', function () { askLanguage('en'); });
    byId('l-it').addEventListener('click', function () { askLanguage('it'); });
    document.addEventListener('input', markDirty, true);
    byId('divisore').addEventListener('mousedown', startDrag);
    byId('divisore-e').addEventListener('mousedown', startDrag);
    document.addEventListener('mousemove', moveDivider);
    document.addEventListener('mouseup', endDrag);
    byId('b-albero').addEventListener('click', function () {
      alberoChiuso = !alberoChiuso;
      applicaAlbero();
    });
  }

  return {
    aggiornaLingua: aggiornaLingua,
    applicaAlbero: applicaAlbero,
    applicaLingua: applicaLingua,
    applicaTema: applicaTema,
    byId: byId,
    empty: empty,
    has: has,
    list: list,
    make: make,
    makeSvg: makeSvg,
    refreshTooltip: refreshTooltip,
    rememberedTheme: rememberedTheme,
    svgText: svgText,
    T: T,
    unique: unique,
    wireFrame: wireFrame
  };
})();
