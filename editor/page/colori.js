// The page's own colouring of text that the person types or the language model proposes: the
// same line scanner as the window's, without its two rules that need the whole folder
// (context words of a profile's VERIFY clause, imported extension names). Segments are pairs
// [text, class], class '' for plain text, as in the model's "seg".

var PAROLE_RITIRATE = new Set(['REFINED', 'REFINES', 'FACE', 'LINK', 'MAP', 'REFINEMENT', 'VIEW']);

var fonteRiservate = null;           // the model's list the set below was made from
var insiemeRiservate = new Set();

/** The model's reserved words as a set, remade only when the model's list changes. */
function riservate() {
  var lista = M && Array.isArray(M.riservate) ? M.riservate : null;
  if (lista !== fonteRiservate) {
    fonteRiservate = lista;
    insiemeRiservate = new Set(lista || []);
  }
  return insiemeRiservate;
}

// ASCII only: a character outside it ends a word and is plain.
function inizioParola(c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c === '_';
}

function dentroParola(c) {
  return inizioParola(c) || (c >= '0' && c <= '9');
}

function cifra(c) {
  return c >= '0' && c <= '9';
}

/** Adds a token to the line; a token of the same class as the last one joins it. */
function emetti(segmenti, testo, classe) {
  if (testo === '') return;
  var ultimo = segmenti[segmenti.length - 1];
  if (ultimo && ultimo[1] === classe) ultimo[0] += testo;
  else segmenti.push([testo, classe]);
}

/** The end (exclusive) of a number starting at p, with its time unit when one follows. */
function fineNumero(riga, p) {
  var q = p;
  while (q < riga.length && cifra(riga[q])) q++;
  if (riga[q] === '.' && cifra(riga[q + 1] || '')) {
    q++;
    while (q < riga.length && cifra(riga[q])) q++;
  }
  var u = q;
  while (riga[u] === ' ') u++;
  var v = u;
  while (v < riga.length && riga[v] >= 'a' && riga[v] <= 'z') v++;
  var unita = riga.slice(u, v);
  if ((unita === 's' || unita === 'ms') && !(v < riga.length && dentroParola(riga[v]))) return v;
  return q;
}

/** One line's segments; `aperta` says whether a string runs on from the line before.
 *  Answers the segments and whether a string runs on to the next line. */
function coloraRiga(riga, aperta) {
  var s = [];
  var p = 0;
  var chiudiStringa = function (da) {
    var z = riga.indexOf('"', da);
    if (z < 0) {
      emetti(s, riga.slice(p), 'stringa');
      p = riga.length;
      return true;
    }
    emetti(s, riga.slice(p, z + 1), 'stringa');
    p = z + 1;
    return false;
  };
  if (riga === '') return { segmenti: [['', '']], aperta: aperta };
  if (aperta) aperta = chiudiStringa(0);
  while (p < riga.length) {
    var c = riga[p];
    var d = riga[p + 1] || '';
    if (c === '"') {
      emetti(s, '"', 'stringa');
      p++;
      if (p === riga.length) { aperta = true; break; }
      aperta = chiudiStringa(p);
    } else if (c === '-' && d === '-') {
      emetti(s, riga.slice(p), 'commento');
      p = riga.length;
    } else if (inizioParola(c)) {
      var q = p + 1;
      while (q < riga.length && (dentroParola(riga[q]) || (riga[q] === '-' && dentroParola(riga[q + 1] || '')))) q++;
      var parola = riga.slice(p, q);
      emetti(s, parola, PAROLE_RITIRATE.has(parola) ? 'ritirata' : riservate().has(parola) ? 'chiave' : '');
      p = q;
    } else if (cifra(c)) {
      var f = fineNumero(riga, p);
      emetti(s, riga.slice(p, f), 'numero');
      p = f;
    } else if ((c === '<' && (d === '=' || d === '>')) || (c === '>' && d === '=') || (c === '-' && d === '>')) {
      emetti(s, c + d, 'segno');
      p += 2;
    } else {
      emetti(s, c, '<>-+*/;^'.indexOf(c) >= 0 ? 'segno' : '');
      p++;
    }
  }
  return { segmenti: s.length ? s : [['', '']], aperta: aperta };
}

/** The text's lines (split at line feeds), each as its list of segments [text, class]. */
function coloraTesto(testo) {
  var aperta = false;
  return String(testo).split('\n').map(function (riga) {
    var r = coloraRiga(riga, aperta);
    aperta = r.aperta;
    return r.segmenti;
  });
}

/** Writes segments into the element: a span of class "hl-" + class, or plain text. */
function spanSegmenti(elemento, segmenti) {
  segmenti.forEach(function (sg) {
    if (sg[1]) elemento.appendChild(crea('span', 'hl-' + sg[1], sg[0]));
    else elemento.appendChild(document.createTextNode(String(sg[0])));
  });
}

/** One block element per line of the text, coloured; an empty line holds a single blank. */
function righeColorate(contenitore, testo, classeRiga) {
  coloraTesto(testo).forEach(function (segmenti) {
    var r = crea('div', classeRiga || null);
    if (segmenti.length === 1 && segmenti[0][0] === '') r.textContent = ' ';
    else spanSegmenti(r, segmenti);
    contenitore.appendChild(r);
  });
}

var SEGUITO_PAROLE = ['THEN', 'WITHIN', 'AND', 'OR', 'IMPLIES', 'NOT', 'IN'];
var SEGUITO_SEGNI = [':=', '->', '<=', '>=', '<>', ':', ',', '=', '<', '>', '+', '-', '*', '/', '^', ';'];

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
    if (lettere && SEGUITO_PAROLE.indexOf(lettere[0]) >= 0) return lettere[0];
    for (var k = 0; k < SEGUITO_SEGNI.length; k++) {
      if (testoRiga.slice(-SEGUITO_SEGNI[k].length) === SEGUITO_SEGNI[k]) return SEGUITO_SEGNI[k];
    }
    break;
  }
  return aperte > 0 ? '(' : '';
}
