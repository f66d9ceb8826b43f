// The page's own colouring of text that the person types or the language model proposes: the
// same line scanner as the window's, without its two rules that need the whole folder
// (context words of a profile's VERIFY clause, imported extension names). Segments are pairs
// [text, class], class '' for plain text, as in the model's "seg".
var Colori = (function () {
  'use strict';
  // Uses: Quadro, State.
  var make = Quadro.make;

  var RETIRED_WORDS = new Set(['REFINED', 'REFINES', 'FACE', 'LINK', 'MAP', 'REFINEMENT', 'VIEW']);

  var reservedSource = null;           // the model's list the set below was made from
  var reservedSet = new Set();

  /** The model's reserved words as a set, remade only when the model's list changes. */
  function reservedWords() {
    var lista = State.M && Array.isArray(State.M.riservate) ? State.M.riservate : null;
    if (lista !== reservedSource) {
      reservedSource = lista;
      reservedSet = new Set(lista || []);
    }
    return reservedSet;
  }

  // ASCII only: a character outside it ends a word and is plain.
  function startsWord(c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c === '_';
  }

  function insideWord(c) {
    return startsWord(c) || (c >= '0' && c <= '9');
  }

  function isDigit(c) {
    return c >= '0' && c <= '9';
  }

  /** Adds a token to the line; a token of the same class as the last one joins it. */
  function pushToken(segmenti, testo, classe) {
    if (testo === '') return;
    var ultimo = segmenti[segmenti.length - 1];
    if (ultimo && ultimo[1] === classe) ultimo[0] += testo;
    else segmenti.push([testo, classe]);
  }

  /** The end (exclusive) of a number starting at p, with its time unit when one follows. */
  function numberEnd(riga, p) {
    var q = p;
    while (q < riga.length && isDigit(riga[q])) q++;
    if (riga[q] === '.' && isDigit(riga[q + 1] || '')) {
      q++;
      while (q < riga.length && isDigit(riga[q])) q++;
    }
    var u = q;
    while (riga[u] === ' ') u++;
    var v = u;
    while (v < riga.length && riga[v] >= 'a' && riga[v] <= 'z') v++;
    var unita = riga.slice(u, v);
    if ((unita === 's' || unita === 'ms') && !(v < riga.length && insideWord(riga[v]))) return v;
    return q;
  }

  /** One line's segments; `aperta` says whether a string runs on from the line before.
   *  Answers the segments and whether a string runs on to the next line. */
  function colourLine(riga, aperta) {
    var s = [];
    var p = 0;
    var chiudiStringa = function (da) {
      var z = riga.indexOf('"', da);
      if (z < 0) {
        pushToken(s, riga.slice(p), 'stringa');
        p = riga.length;
        return true;
      }
      pushToken(s, riga.slice(p, z + 1), 'stringa');
      p = z + 1;
      return false;
    };
    if (riga === '') return { segmenti: [['', '']], aperta: aperta };
    if (aperta) aperta = chiudiStringa(0);
    while (p < riga.length) {
      var c = riga[p];
      var d = riga[p + 1] || '';
      if (c === '"') {
        pushToken(s, '"', 'stringa');
        p++;
        if (p === riga.length) { aperta = true; break; }
        aperta = chiudiStringa(p);
      } else if (c === '-' && d === '-') {
        pushToken(s, riga.slice(p), 'commento');
        p = riga.length;
      } else if (startsWord(c)) {
        var q = p + 1;
        while (q < riga.length && (insideWord(riga[q]) || (riga[q] === '-' && insideWord(riga[q + 1] || '')))) q++;
        var parola = riga.slice(p, q);
        pushToken(s, parola, RETIRED_WORDS.has(parola) ? 'ritirata' : reservedWords().has(parola) ? 'chiave' : '');
        p = q;
      } else if (isDigit(c)) {
        var f = numberEnd(riga, p);
        pushToken(s, riga.slice(p, f), 'numero');
        p = f;
      } else if ((c === '<' && (d === '=' || d === '>')) || (c === '>' && d === '=') || (c === '-' && d === '>')) {
        pushToken(s, c + d, 'segno');
        p += 2;
      } else {
        pushToken(s, c, '<>-+*/;^'.indexOf(c) >= 0 ? 'segno' : '');
        p++;
      }
    }
    return { segmenti: s.length ? s : [['', '']], aperta: aperta };
  }

  /** The text's lines (split at line feeds), each as its list of segments [text, class]. */
  function coloraTesto(testo) {
    var aperta = false;
    return String(testo).split('\n').map(function (riga) {
      var r = colourLine(riga, aperta);
      aperta = r.aperta;
      return r.segmenti;
    });
  }

  /** Writes segments into the element: a span of class "hl-" + class, or plain text. */
  function spanSegmenti(elemento, segmenti) {
    segmenti.forEach(function (sg) {
      if (sg[1]) elemento.appendChild(make('span', 'hl-' + sg[1], sg[0]));
      else elemento.appendChild(document.createTextNode(String(sg[0])));
    });
  }

  /** One block element per line of the text, coloured; an empty line holds a single blank. */
  function colouredLines(contenitore, testo, classeRiga) {
    coloraTesto(testo).forEach(function (segmenti) {
      var r = make('div', classeRiga || null);
      if (segmenti.length === 1 && segmenti[0][0] === '') r.textContent = ' ';
      else spanSegmenti(r, segmenti);
      contenitore.appendChild(r);
    });
  }

  var CONTINUATION_WORDS = ['THEN', 'WITHIN', 'AND', 'OR', 'IMPLIES', 'NOT', 'IN'];
  var CONTINUATION_SIGNS = [':=', '->', '<=', '>=', '<>', ':', ',', '=', '<', '>', '+', '-', '*', '/', '^', ';'];

  /** The word or sign that makes the text's last line ask for a continuation, '(' for brackets
   *  left open, or ''. */
  function chiedeSeguito(testo) {
    var righe = coloraTesto(testo);
    var aperte = 0;
    righe.forEach(function (segmenti) {
      segmenti.forEach(function (sg) {
        if (sg[1] === 'stringa' || sg[1] === 'commento') return;
        for (var i = 0; i < sg[0].length; i++) {
          if ('([{'.indexOf(sg[0][i]) >= 0) aperte++;
          else if (')]}'.indexOf(sg[0][i]) >= 0) aperte--;
        }
      });
    });
    for (var i = righe.length - 1; i >= 0; i--) {
      var senza = righe[i].filter(function (sg) { return sg[1] !== 'commento'; });
      var testoRiga = senza.map(function (sg) { return sg[0]; }).join('').replace(/\s+$/, '');
      if (testoRiga === '') continue;
      var ultimo = senza.filter(function (sg) { return sg[0].trim() !== ''; }).pop();
      if (ultimo && ultimo[1] === 'stringa') break;
      var lettere = /[A-Za-z]+$/.exec(testoRiga);
      if (lettere && CONTINUATION_WORDS.indexOf(lettere[0]) >= 0) return lettere[0];
      for (var k = 0; k < CONTINUATION_SIGNS.length; k++) {
        if (testoRiga.slice(-CONTINUATION_SIGNS[k].length) === CONTINUATION_SIGNS[k]) return CONTINUATION_SIGNS[k];
      }
      break;
    }
    return aperte > 0 ? '(' : '';
  }

  return {
    chiedeSeguito: chiedeSeguito,
    coloraTesto: coloraTesto,
    colouredLines: colouredLines,
    spanSegmenti: spanSegmenti
  };
})();
