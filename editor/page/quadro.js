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
  function make(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  /** A new SVG element; every attribute value is set as text. */
  function makeSvg(tag, attributes) {
    var e = document.createElementNS(SVG_NS, tag);
    if (attributes) {
      Object.keys(attributes).forEach(function (k) {
        e.setAttribute(k, String(attributes[k]));
      });
    }
    return e;
  }

  /** A new SVG text element at (x, y) with plain text content, an optional class and anchor. */
  function svgText(x, y, text, cls, anchor) {
    var a = { x: x, y: y };
    if (cls) a['class'] = cls;
    if (anchor) a['text-anchor'] = anchor;
    var e = makeSvg('text', a);
    e.textContent = String(text);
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
  function T(key) {
    var table = has(TESTI, State.LINGUA) ? TESTI[State.LINGUA] : TESTI.en;
    var text = has(table, key) ? table[key] : has(TESTI.en, key) ? TESTI.en[key] : key;
    var args = arguments;
    return text.replace(/\{(\d+)\}/g, function (placeholder, n) {
      var i = Number(n);
      return i >= 1 && i < args.length ? String(args[i]) : placeholder;
    });
  }

  /** Writes the whole fixed interface in the page's language. */
  function applicaLingua() {
    document.documentElement.setAttribute('lang', State.LINGUA);
    var attributes = [['data-t', function (e, t) { e.textContent = t; }],
                     ['data-t-title', function (e, t) { e.title = t; }],
                     ['data-t-aria', function (e, t) { e.setAttribute('aria-label', t); }],
                     ['data-t-ph', function (e, t) { e.setAttribute('placeholder', t); }]];
    attributes.forEach(function (a) {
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
    var reason = languageLockReason();
    [['l-en', 'en'], ['l-it', 'it']].forEach(function (b) {
      var button = byId(b[0]);
      var current = b[1] === State.LINGUA;
      button.className = current ? 'tab on' : 'tab';
      button.setAttribute('aria-pressed', current ? 'true' : 'false');
      button.disabled = reason !== '' && !current;
      button.title = T(reason !== '' && !current ? reason : 'lingua_aiuto');
    });
  }

  // The page changes its language only when the host redraws with a model in the new one.
  function askLanguage(language) {
    if (language === State.LINGUA || languageLockReason() !== '') return;
    Ciclo.invia({ azione: 'lingua', lingua: language });
  }

  // Typing into a form or panel makes the page dirty until that form closes.
  var DIRTYING_AREAS = ['modulo', 'scheda-modulo', 'scheda-approva', 'scheda-completa'];

  function markDirty(event) {
    var t = event.target;
    var inside = DIRTYING_AREAS.some(function (id) {
      var area = byId(id);
      return area && t instanceof Node && area.contains(t);
    });
    if (!inside) return;
    State.setDirty(true);
    aggiornaLingua();
  }

  // ---- theme ----

  var THEME_KEY = 'vorn-tema';
  var night = true;

  /** Night (true) or day (false). */
  function applicaTema(isNight) {
    night = isNight;
    document.body.classList.remove('tema-notte', 'tema-giorno');
    document.body.classList.add(isNight ? 'tema-notte' : 'tema-giorno');
    byId('b-tema').setAttribute('aria-pressed', isNight ? 'false' : 'true');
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
  function withTitle(node) {
    var e = node instanceof Element ? node : node && node.parentElement;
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
    var text = tip.elemento && tip.elemento.isConnected ? tip.elemento.getAttribute('title') : '';
    if (!text) {
      hideTooltip();
      return;
    }
    s.textContent = text;
    s.hidden = false;
    var wide = s.offsetWidth;
    var high = s.offsetHeight;
    var W = document.documentElement.clientWidth;
    var H = document.documentElement.clientHeight;
    var x = Math.min(tip.x + 12, W - wide - 4);
    var y = tip.y + 18 + high <= H - 4 ? tip.y + 18 : tip.y - high - 8;
    s.style.left = Math.max(4, x) + 'px';
    s.style.top = Math.max(4, Math.min(y, H - high - 4)) + 'px';
  }

  function followPointer(event) {
    tip.x = event.clientX;
    tip.y = event.clientY;
    var e = withTitle(event.target);
    if (e === tip.elemento && (tip.timer || !byId('suggerimento').hidden)) return;
    var quick = !byId('suggerimento').hidden || Date.now() - tip.visto < TOOLTIP_DELAY;
    hideTooltip();
    tip.elemento = e;
    if (e) tip.timer = setTimeout(showTooltip, quick ? TOOLTIP_AGAIN_DELAY : TOOLTIP_DELAY);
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
    var away = function () {
      hideTooltip();
      tip.elemento = null;
    };
    ['mousedown', 'keydown', 'wheel', 'scroll'].forEach(function (t) { document.addEventListener(t, away, true); });
    document.addEventListener('mouseout', function (ev) { if (!ev.relatedTarget) away(); });
    window.addEventListener('blur', away);
  }

  // ---- width dividers ----

  var draggedDivider = null;  // the divider being dragged, or null

  function startDrag(event) {
    if (event.button !== 0) return;
    draggedDivider = event.currentTarget;
    draggedDivider.classList.add('trascina');
    event.preventDefault();
  }

  function moveDivider(event) {
    if (!draggedDivider) return;
    var columns = document.querySelector('.colonne');
    if (draggedDivider.id === 'divisore') {
      var bench = byId('banco').getBoundingClientRect();
      var total = bench.width + byId('scheda').getBoundingClientRect().width;
      if (total < 600) return;
      var width = Math.min(Math.max(event.clientX - bench.left, 300), total - 300);
      columns.style.setProperty('--quota-banco', String(Math.round(width)));
      columns.style.setProperty('--quota-scheda', String(Math.round(total - width)));
    } else {
      var max = columns.clientWidth - 640;
      if (max < 160) return;
      var left = byId('entita-pannello').getBoundingClientRect().left;
      var tree = Math.min(Math.max(event.clientX - left, 160), max);
      columns.style.setProperty('--larg-albero', Math.round(tree) + 'px');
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
