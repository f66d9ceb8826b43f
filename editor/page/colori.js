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
    var listing = State.M && Array.isArray(State.M.riservate) ? State.M.riservate : null;
    if (listing !== reservedSource) {
      reservedSource = listing;
      reservedSet = new Set(listing || []);
    }
    return reservedSet;
  }

  // ASCII only: a character outside it ends a word and is plain.
  function inizioParola(c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c === '_';
  }

  function dentroParola(c) {
    return inizioParola(c) || (c >= '0' && c <= '9');
  }

  function isDigit(c) {
    return c >= '0' && c <= '9';
  }

  /** Adds a token to the line; a token of the same class as the last one joins it. */
  function emetti(segments, text, cls) {
    if (text === '') return;
    var last = segments[segments.length - 1];
    if (last && last[1] === cls) last[0] += text;
    else segments.push([text, cls]);
  }

  /** The end (exclusive) of a number starting at p, with its time unit when one follows. */
  function numberEnd(line, p) {
    var q = p;
    while (q < line.length && isDigit(line[q])) q++;
    if (line[q] === '.' && isDigit(line[q + 1] || '')) {
      q++;
      while (q < line.length && isDigit(line[q])) q++;
    }
    var u = q;
    while (line[u] === ' ') u++;
    var v = u;
    while (v < line.length && line[v] >= 'a' && line[v] <= 'z') v++;
    var unit = line.slice(u, v);
    if ((unit === 's' || unit === 'ms') && !(v < line.length && dentroParola(line[v]))) return v;
    return q;
  }

  /** One line's segments; `openString` says whether a string runs on from the line before.
   *  Answers the segments and whether a string runs on to the next line. */
  function colourLine(line, openString) {
    var s = [];
    var p = 0;
    var closeString = function (da) {
      var z = line.indexOf('"', da);
      if (z < 0) {
        emetti(s, line.slice(p), 'stringa');
        p = line.length;
        return true;
      }
      emetti(s, line.slice(p, z + 1), 'stringa');
      p = z + 1;
      return false;
    };
    if (line === '') return { segmenti: [['', '']], aperta: openString };
    if (openString) openString = closeString(0);
    while (p < line.length) {
      var c = line[p];
      var d = line[p + 1] || '';
      if (c === '"') {
        emetti(s, '"', 'stringa');
        p++;
        if (p === line.length) { openString = true; break; }
        openString = closeString(p);
      } else if (c === '-' && d === '-') {
        emetti(s, line.slice(p), 'commento');
        p = line.length;
      } else if (inizioParola(c)) {
        var q = p + 1;
        while (q < line.length && (dentroParola(line[q]) || (line[q] === '-' && dentroParola(line[q + 1] || '')))) q++;
        var word = line.slice(p, q);
        emetti(s, word, RETIRED_WORDS.has(word) ? 'ritirata' : reservedWords().has(word) ? 'chiave' : '');
        p = q;
      } else if (isDigit(c)) {
        var f = numberEnd(line, p);
        emetti(s, line.slice(p, f), 'numero');
        p = f;
      } else if ((c === '<' && (d === '=' || d === '>')) || (c === '>' && d === '=') || (c === '-' && d === '>')) {
        emetti(s, c + d, 'segno');
        p += 2;
      } else {
        emetti(s, c, '<>-+*/;^'.indexOf(c) >= 0 ? 'segno' : '');
        p++;
      }
    }
    return { segmenti: s.length ? s : [['', '']], aperta: openString };
  }

  /** The text's lines (split at line feeds), each as its list of segments [text, class]. */
  function coloraTesto(text) {
    var openString = false;
    return String(text).split('\n').map(function (line) {
      var r = colourLine(line, openString);
      openString = r.aperta;
      return r.segmenti;
    });
  }

  /** Writes segments into the element: a span of class "hl-" + class, or plain text. */
  function spanSegmenti(element, segments) {
    segments.forEach(function (sg) {
      if (sg[1]) element.appendChild(make('span', 'hl-' + sg[1], sg[0]));
      else element.appendChild(document.createTextNode(String(sg[0])));
    });
  }

  /** One block element per line of the text, coloured; an empty line holds a single blank. */
  function colouredLines(container, text, lineClass) {
    coloraTesto(text).forEach(function (segments) {
      var r = make('div', lineClass || null);
      if (segments.length === 1 && segments[0][0] === '') r.textContent = ' ';
      else spanSegmenti(r, segments);
      container.appendChild(r);
    });
  }

  var CONTINUATION_WORDS = ['THEN', 'WITHIN', 'AND', 'OR', 'IMPLIES', 'NOT', 'IN'];
  var CONTINUATION_SIGNS = [':=', '->', '<=', '>=', '<>', ':', ',', '=', '<', '>', '+', '-', '*', '/', '^', ';'];

  /** The word or sign that makes the text's last line ask for a continuation, the bracket left
   *  open last when the text opens more than it closes, or ''. */
  function chiedeSeguito(text) {
    var lines = coloraTesto(text);
    // Brackets of any kind close one another: only their number decides, the one named is the
    // innermost still open.
    var open = [];
    var unmatched = 0;
    lines.forEach(function (segments) {
      segments.forEach(function (sg) {
        if (sg[1] === 'stringa' || sg[1] === 'commento') return;
        for (var i = 0; i < sg[0].length; i++) {
          if ('([{'.indexOf(sg[0][i]) >= 0) open.push(sg[0][i]);
          else if (')]}'.indexOf(sg[0][i]) < 0) continue;
          else if (open.length > 0) open.pop();
          else unmatched++;
        }
      });
    });
    for (var i = lines.length - 1; i >= 0; i--) {
      var without = lines[i].filter(function (sg) { return sg[1] !== 'commento'; });
      var lineText = without.map(function (sg) { return sg[0]; }).join('').replace(/\s+$/, '');
      if (lineText === '') continue;
      var last = without.filter(function (sg) { return sg[0].trim() !== ''; }).pop();
      if (last && last[1] === 'stringa') break;
      var letters = /[A-Za-z]+$/.exec(lineText);
      if (letters && CONTINUATION_WORDS.indexOf(letters[0]) >= 0) return letters[0];
      for (var k = 0; k < CONTINUATION_SIGNS.length; k++) {
        if (lineText.slice(-CONTINUATION_SIGNS[k].length) === CONTINUATION_SIGNS[k]) return CONTINUATION_SIGNS[k];
      }
      break;
    }
    return open.length > unmatched ? open[open.length - 1] : '';
  }

  /** The sign is a bracket left open, not the end of the last line. */
  function isBracket(sign) {
    return sign.length === 1 && '([{'.indexOf(sign) >= 0;
  }

  return {
    chiedeSeguito: chiedeSeguito,
    isBracket: isBracket,
    coloraTesto: coloraTesto,
    colouredLines: colouredLines,
    spanSegmenti: spanSegmenti
  };
})();
