// The workbench canvas: an SVG picture in real pixels, measured on the texts it holds. With no
// entity on the workbench, the folder's entities as a grid of boxes; the outside view, a black
// box with the public connectors on its sides; the inside view, a dashed frame holding the
// parts in columns and rows, with right-angled wires through corridors between the columns and
// channels between the rows.

var PAD = 16;    // drawing margin
var SR = 7;      // socket radius
var RIGA = 22;   // socket row of a part
var TESTA = 44;  // a part's head

var memoMisure = new Map();  // text class + '|' + text → measured width
var svgMisura = null;        // the picture being drawn: texts are measured inside it

function svuotaMisure() {
  memoMisure = new Map();
}

// ---- texts ----

/** The width of a text in a class, as the browser lays it out (7 px a character before the
 *  area is laid out, not remembered). */
function misura(testo, classe) {
  var k = classe + '|' + testo;
  if (memoMisure.has(k)) return memoMisure.get(k);
  var t = testoSvg(0, 0, testo, classe);
  svgMisura.appendChild(t);
  var l = t.getComputedTextLength();
  svgMisura.removeChild(t);
  if (!(l > 0)) return 7 * puntiCodice(testo);
  memoMisure.set(k, l);
  return l;
}

function piuLargo(testi, classe) {
  return testi.reduce(function (m, t) { return Math.max(m, misura(t, classe)); }, 0);
}

/** The text cut with "…" to fit the width. */
function taglia(testo, larg, classe) {
  testo = String(testo);
  if (misura(testo, classe) <= larg) return testo;
  var punti = Array.from(testo);
  var basso = 0;
  var alto = punti.length;
  while (basso < alto) {
    var mezzo = Math.ceil((basso + alto) / 2);
    if (misura(punti.slice(0, mezzo).join('') + '…', classe) <= larg) basso = mezzo;
    else alto = mezzo - 1;
  }
  return punti.slice(0, basso).join('') + '…';
}

/** The text wrapped into at most n lines of the width. */
function avvolgi(testo, larg, n, classe) {
  var parole = String(testo).split(/\s+/).filter(function (p) { return p !== ''; });
  var righe = [];
  var riga = '';
  parole.forEach(function (p) {
    var prova = riga ? riga + ' ' + p : p;
    if (riga && misura(prova, classe) > larg) {
      righe.push(riga);
      riga = p;
    } else {
      riga = prova;
    }
  });
  if (riga) righe.push(riga);
  if (righe.length > n) {
    righe = righe.slice(0, n);
    righe[n - 1] = taglia(righe[n - 1] + '…', larg, classe);
  }
  return righe.map(function (r) { return taglia(r, larg, classe); });
}

// ---- shapes ----

/** A route through the points with rounded corners. */
function tracciato(punti, raggio) {
  var p = punti.filter(function (q, i) {
    return i === 0 || q[0] !== punti[i - 1][0] || q[1] !== punti[i - 1][1];
  });
  var d = 'M' + p[0][0] + ' ' + p[0][1];
  for (var i = 1; i < p.length - 1; i++) {
    var a = p[i - 1], b = p[i], c = p[i + 1];
    var lab = Math.abs(b[0] - a[0]) + Math.abs(b[1] - a[1]);
    var lbc = Math.abs(c[0] - b[0]) + Math.abs(c[1] - b[1]);
    var r = Math.min(raggio, lab / 2, lbc / 2);
    var entra = [b[0] + (a[0] - b[0]) / lab * r, b[1] + (a[1] - b[1]) / lab * r];
    var esce = [b[0] + (c[0] - b[0]) / lbc * r, b[1] + (c[1] - b[1]) / lbc * r];
    d += ' L' + entra[0] + ' ' + entra[1] + ' Q' + b[0] + ' ' + b[1] + ' ' + esce[0] + ' ' + esce[1];
  }
  var u = p[p.length - 1];
  if (p.length > 1) d += ' L' + u[0] + ' ' + u[1];
  return d;
}

/** Item i of n spread around a centre with a step. */
function sparso(i, n, centro, passo) {
  return centro + (i - (n - 1) / 2) * passo;
}

/** A socket: a full circle provides, a half circle open to the left uses; red when the
 *  connector has no connection. */
function presa(x, y, lato, rossa) {
  var classe = 'presa ' + (lato === 'OFFERS' ? 'offre' : 'usa') + (rossa ? ' rossa' : '');
  if (lato === 'OFFERS') return creaSvg('circle', { cx: x, cy: y, r: SR, 'class': classe });
  return creaSvg('path', { d: 'M' + x + ' ' + (y - SR) + ' A' + SR + ' ' + SR + ' 0 0 1 ' + x + ' ' + (y + SR),
                           'class': classe });
}

/** A clickable group holding a socket, its hit zone and, when selected, its ring. */
function gruppoPresa(id, x, y, lato, rossa, anello, clic) {
  var g = creaSvg('g', { 'class': 'cliccabile', 'data-id': id });
  if (anello) g.appendChild(creaSvg('circle', { cx: x, cy: y, r: 13, 'class': 'sel-anello' }));
  g.appendChild(creaSvg('circle', { cx: x, cy: y, r: 13, 'class': 'zona' }));
  g.appendChild(presa(x, y, lato, rossa));
  g.addEventListener('click', clic);
  return g;
}

function cliccabile(elemento, id, clic) {
  elemento.setAttribute('data-id', id);
  elemento.classList.add('cliccabile');
  elemento.addEventListener('click', clic);
  return elemento;
}

function selezionato(tipo, nome) {
  return !!sel && sel.tipo === tipo && sel.nome === nome;
}

// ---- clicks on the picture ----

function scegliCsc(csc) {
  sel = { tipo: 'csc', nome: csc };
  ridisegna();
}

function puntaESceglie(p, s) {
  puntato = p;
  sel = s;
  ridisegna();
}

function cliccaPubblico(csc, lato) {
  return function () { puntaESceglie({ tipo: 'pubblico', csc: csc, lato: lato }, { tipo: 'csc', nome: csc }); };
}

// ---- the folder grid ----

function disegnaCartella(svg, W, H) {
  var entita = elenco(M.entita);
  if (entita.length === 0) {
    var righe = avvolgi(T('cartella_vuota_tela'), W - 32, 3, 'nota');
    righe.forEach(function (r, i) {
      svg.appendChild(testoSvg(W / 2, sparso(i, righe.length, H / 2, 18), r, 'nota', 'middle'));
    });
    return { w: W, h: H };
  }
  var gap = 12;
  var alt = 84;
  var larg = Math.max(130, Math.min(Math.max(170, piuLargo(entita.map(function (e) { return String(e.nome); }), 'cartella-n') + 32),
                                     210, W - 32));
  var colonne = Math.max(1, Math.min(entita.length, Math.floor((W - 32 + gap) / (larg + gap))));
  var righeN = Math.ceil(entita.length / colonne);
  var largGriglia = colonne * larg + (colonne - 1) * gap;
  var altGriglia = righeN * alt + (righeN - 1) * gap;
  var x0 = (W - largGriglia) / 2;
  var y0 = Math.max(16, (H - altGriglia) / 2 - 20);
  entita.forEach(function (e, i) {
    var x = x0 + (i % colonne) * (larg + gap);
    var y = y0 + Math.floor(i / colonne) * (alt + gap);
    var g = creaSvg('g');
    g.appendChild(creaSvg('rect', { x: x, y: y, width: larg, height: alt, rx: 12, 'class': 'bordo scatola-r' }));
    g.appendChild(testoSvg(x + larg / 2, y + 20, T('stato_' + e.stato).toUpperCase(), 'scatola-e', 'middle'));
    g.appendChild(testoSvg(x + larg / 2, y + 40, taglia(e.nome, larg - 24, 'cartella-n'), 'cartella-n', 'middle'));
    avvolgi(e.scopo || '', larg - 24, 2, 'scatola-s').forEach(function (r, k) {
      g.appendChild(testoSvg(x + larg / 2, y + 58 + 13 * k, r, 'scatola-s', 'middle'));
    });
    svg.appendChild(cliccabile(g, 'x-' + e.nome, function () {
      albSel = null;
      corrente = e.nome;
      vista = 'fuori';
      puntato = null;
      sel = { tipo: 'entita', nome: e.nome };
      chiudiModulo();
      ridisegna();
    }));
  });
  return { w: W, h: y0 + altGriglia + 16 };
}

// ---- the outside view ----

/** The other entities on the far side of a public connector. */
function dallAltraParte(E, csc, lato) {
  var nomi = [];
  elenco(M.entita).forEach(function (x) {
    if (x.nome === E.nome) return;
    if (elenco(lato === 'USES' ? x.offre : x.usa).indexOf(csc) >= 0 && nomi.indexOf(x.nome) < 0) nomi.push(x.nome);
  });
  return nomi;
}

function disegnaFuori(svg, E, W, H) {
  var limite = Math.max(70, Math.floor(0.22 * W));
  function lato(nomi, l) {
    return nomi.map(function (c) {
      var altri = dallAltraParte(E, c, l);
      return { csc: c, lato: l, et: taglia(c, limite, 'conn'),
               nota: altri.length ? taglia(T('con_elenco', altri.join(', ')), limite, 'nota') : '' };
    });
  }
  var sx = lato(elenco(E.usa), 'USES');
  var dx = lato(elenco(E.offre), 'OFFERS');
  function largLato(v) {
    if (v.length === 0) return 7 + 6;
    return v.reduce(function (m, c) { return Math.max(m, misura(c.et, 'conn'), c.nota ? misura(c.nota, 'nota') : 0); }, 0) + 7 + 14;
  }
  var lsx = largLato(sx);
  var ldx = largLato(dx);
  var lb = Math.max(140, Math.min(Math.max(190, misura(E.nome, 'scatola') + 44), W - 32 - lsx - ldx));
  var xb = Math.max(16, (W - (lsx + lb + ldx)) / 2) + lsx;
  var scopo = avvolgi(E.scopo || '', lb - 40, 3, 'scatola-s');
  var ab = Math.max(104, 78 + 15 * scopo.length, 36 * Math.max(sx.length, dx.length) + 28);
  var yb = Math.max(16, (H - ab) / 2 - 16);
  var cx = xb + lb / 2;

  var g = creaSvg('g');
  if (selezionato('entita', E.nome))
    g.appendChild(creaSvg('rect', { x: xb - 6, y: yb - 6, width: lb + 12, height: ab + 12, rx: 17, 'class': 'sel-anello' }));
  g.appendChild(creaSvg('rect', { x: xb, y: yb, width: lb, height: ab, rx: 12, 'class': 'bordo scatola-r' }));
  g.appendChild(testoSvg(cx, yb + 24, T('scatola_entita'), 'scatola-e', 'middle'));
  g.appendChild(testoSvg(cx, yb + 52, taglia(E.nome, lb - 32, 'scatola'), 'scatola', 'middle'));
  scopo.forEach(function (r, i) { g.appendChild(testoSvg(cx, yb + 72 + 15 * i, r, 'scatola-s', 'middle')); });
  svg.appendChild(cliccabile(g, 'x-' + E.nome, function () {
    sel = { tipo: 'entita', nome: E.nome };
    ridisegna();
  }));

  var mezzo = yb + ab / 2;
  [[sx, xb, -1], [dx, xb + lb, 1]].forEach(function (v) {
    v[0].forEach(function (c, i) {
      var y = sparso(i, v[0].length, mezzo, 36);
      var clic = cliccaPubblico(c.csc, c.lato);
      svg.appendChild(gruppoPresa('c-' + c.csc, v[1], y, c.lato, false, selezionato('csc', c.csc), clic));
      var ancora = v[2] < 0 ? 'end' : 'start';
      svg.appendChild(cliccabile(testoSvg(v[1] + 17 * v[2], y + 4, c.et, 'conn', ancora), 'l-' + c.csc, clic));
      if (c.nota) {
        var n = testoSvg(v[1] + 17 * v[2], y + 20, c.nota, 'nota', ancora);
        n.setAttribute('data-id', 'n-' + c.csc);
        svg.appendChild(n);
      }
    });
  });
  var fondo = yb + ab + 16;
  if (sx.length + dx.length === 0) {
    svg.appendChild(testoSvg(cx, yb + ab + 30, T('nessun_pubblico'), 'nota', 'middle'));
    fondo += 30;
  }
  return { w: W, h: fondo };
}

// ---- the inside view ----

/** The wires that can be drawn: couplings between existing parts on their own connectors,
 *  then pass-throughs of the entity's public connectors to existing parts. */
function filiDi(E, parti) {
  var indice = function (posto) {
    for (var i = 0; i < parti.length; i++) if (parti[i].parte === posto) return i;
    return -1;
  };
  var fili = [];
  elenco(E.accoppiamenti).forEach(function (a) {
    var da = indice(a.da);
    var ad = indice(a.a);
    if (da < 0 || ad < 0) return;
    var pa = elenco(parti[da].offre).indexOf(a.csc);
    var pb = elenco(parti[ad].usa).indexOf(a.csc);
    if (pa < 0 || pb < 0) return;
    fili.push({ tipo: 'acc', csc: a.csc, da: da, a: ad, presaDa: pa, presaA: pb, voce: a,
                etLarg: misura(a.csc, 'filo-et') });
  });
  elenco(E.passaggi).forEach(function (p) {
    var i = indice(p.parte);
    if (i < 0) return;
    var offre = p.lato === 'OFFERS';
    var presaP = elenco(offre ? parti[i].offre : parti[i].usa).indexOf(p.csc);
    var pub = elenco(offre ? E.offre : E.usa).indexOf(p.csc);
    if (presaP < 0 || pub < 0) return;
    fili.push({ tipo: 'pas', csc: p.csc, lato: p.lato, parte: i, presaP: presaP, pub: pub, voce: p });
  });
  return fili;
}

/** A part's sizes with socket names cut to the limit. */
function misuraParti(parti, limite) {
  return parti.map(function (p) {
    var usa = elenco(p.usa).map(function (c) { return taglia(c, limite, 'dentro-s'); });
    var offre = elenco(p.offre).map(function (c) { return taglia(c, limite, 'dentro-s'); });
    var et = T('parte_et', p.parte) + (p.molteplicita ? ' [' + p.molteplicita + ']' : '');
    var testa = Math.max(misura(String(p.entita), 'parte-n'), misura(et, 'parte-et')) + 28;
    var prese = piuLargo(usa, 'dentro-s') + piuLargo(offre, 'dentro-s') + 2 * 15 + 16;
    return { w: Math.min(260, Math.max(120, testa, prese)), h: Math.max(76, 58 + RIGA * Math.max(usa.length, offre.length)),
             usa: usa, offre: offre, et: et };
  });
}

/** The layout with C columns: column widths, corridor widths and each wire's corridors,
 *  slots, shape and channel. */
function impagina(C, misure, fili) {
  var n = misure.length;
  var R = Math.ceil(n / C);
  var colonne = [];
  for (var c = 0; c < C; c++) colonne.push(0);
  misure.forEach(function (m, i) { colonne[i % C] = Math.max(colonne[i % C], m.w); });
  var corridoi = [];
  for (c = 0; c <= C; c++) corridoi.push(c === 0 || c === C ? 44 : 64);
  var posti = corridoi.map(function () { return 0; });
  var tratti = fili.map(function (f) {
    var t = {};
    if (f.tipo === 'acc') {
      var cA = f.da % C, rA = Math.floor(f.da / C), cB = f.a % C, rB = Math.floor(f.a / C);
      t.inizio = cA + 1;
      t.fine = cB;
      if (rA === rB && cB === cA + 1) t.forma = 'diretto';
      else if (t.inizio === t.fine) t.forma = 'verticale';
      else {
        t.forma = 'canale';
        t.canale = rB > rA ? rA + 1 : rB < rA ? rA : cB > cA + 1 ? rA : rA + 1;
      }
    } else {
      var cP = f.parte % C, rP = Math.floor(f.parte / C);
      if (f.lato === 'USES') {
        t.inizio = 0;
        t.fine = cP;
        t.canale = rP;
      } else {
        t.inizio = cP + 1;
        t.fine = C;
        t.canale = rP + 1;
      }
      t.forma = t.inizio === t.fine ? 'verticale' : 'canale';
    }
    t.postoInizio = posti[t.inizio]++;
    t.postoFine = t.fine !== t.inizio ? posti[t.fine]++ : t.postoInizio;
    if (f.tipo === 'acc' && t.forma !== 'canale') corridoi[t.inizio] = Math.max(corridoi[t.inizio], f.etLarg + 34);
    return t;
  });
  corridoi = corridoi.map(function (w, i) { return Math.max(w, 26 + 9 * posti[i]); });
  var totale = colonne.reduce(function (s, w) { return s + w; }, 0) + corridoi.reduce(function (s, w) { return s + w; }, 0);
  return { C: C, R: R, colonne: colonne, corridoi: corridoi, tratti: tratti, totale: totale };
}

/** The first layout, from n columns down, that fits the space; one column in any case. */
function cercaImpaginazione(misure, fili, spazio) {
  for (var C = misure.length; C > 1; C--) {
    var l = impagina(C, misure, fili);
    if (l.totale <= spazio) return l;
  }
  return impagina(1, misure, fili);
}

function disegnaDentro(svg, E, W, H) {
  var usa = elenco(E.usa);
  var offre = elenco(E.offre);
  var limite = Math.max(60, Math.floor(0.16 * W));
  var etUsa = usa.map(function (c) { return taglia(c, limite, 'conn'); });
  var etOffre = offre.map(function (c) { return taglia(c, limite, 'conn'); });
  var mSx = usa.length ? piuLargo(etUsa, 'conn') + 7 + 12 : 7 + 6;
  var mDx = offre.length ? piuLargo(etOffre, 'conn') + 7 + 12 : 7 + 6;
  var x0 = PAD + mSx;
  var x1 = W - PAD - mDx;
  var larghezza = W;
  var parti = elenco(E.parti);
  var n = parti.length;
  var fili = filiDi(E, parti);

  var misure = misuraParti(parti, 110);
  var lay = null;
  if (n > 0) {
    lay = cercaImpaginazione(misure, fili, x1 - x0);
    if (lay.C === 1 && n > 1) {
      var misure64 = misuraParti(parti, 64);
      var stretta = cercaImpaginazione(misure64, fili, x1 - x0);
      if (stretta.C > 1) {
        lay = stretta;
        misure = misure64;
      } else {
        lay = impagina(1, misure, fili);
      }
    }
  } else {
    lay = { C: 0, R: 0, colonne: [], corridoi: [x1 - x0], tratti: [], totale: x1 - x0 };
  }

  // Columns and corridors across, the space left over shared by the corridors.
  if (lay.totale > x1 - x0) {
    x1 = x0 + lay.totale;
    larghezza = Math.max(W, x1 + mDx + PAD);
  }
  var avanzo = Math.max(0, (x1 - x0) - lay.totale) / (lay.C + 1);
  var xCorr = [];
  var xCol = [];
  var x = x0;
  for (var c = 0; c <= lay.C; c++) {
    xCorr.push(x);
    x += lay.corridoi[c] + avanzo;
    if (c < lay.C) {
      xCol.push(x);
      x += lay.colonne[c];
    }
  }
  function xFilo(corr, posto) { return xCorr[corr] + 13 + 9 * posto; }

  // Lanes of the channel wires, in order of where their spans begin.
  var corsie = [];
  for (var k = 0; k <= lay.R; k++) corsie.push([]);
  var canali = fili.map(function (f, i) {
    var t = lay.tratti[i];
    if (t.forma !== 'canale') return null;
    var a = xFilo(t.inizio, t.postoInizio);
    var b = xFilo(t.fine, t.postoFine);
    var sx = Math.min(a, b);
    var dx = Math.max(a, b);
    if (f.tipo === 'acc' && dx - sx < f.etLarg + 12) {
      var m = (sx + dx) / 2;
      sx = m - (f.etLarg + 12) / 2;
      dx = m + (f.etLarg + 12) / 2;
    }
    return { i: i, sx: sx, dx: dx };
  }).filter(function (s) { return s !== null; });
  canali.sort(function (p, q) { return p.sx - q.sx || p.i - q.i; });
  canali.forEach(function (s) {
    var t = lay.tratti[s.i];
    var lista = corsie[t.canale];
    for (var l = 0; l < lista.length; l++) {
      if (lista[l] <= s.sx - 10) break;
    }
    t.corsia = l;
    lista[l] = s.dx;
  });

  // Heights: channels and rows downwards from the frame's top.
  var hCanali = corsie.map(function (lista, k) { return (k === 0 ? 40 : 30) + (lista.length ? 18 * lista.length + 6 : 0); });
  var hRighe = [];
  for (var r = 0; r < lay.R; r++) hRighe.push(0);
  misure.forEach(function (m, i) { if (lay.C) hRighe[Math.floor(i / lay.C)] = Math.max(hRighe[Math.floor(i / lay.C)], m.h); });
  var righePub = Math.max(usa.length, offre.length);
  var minimo = n === 0 ? Math.max(180, 40 * righePub + 70) : 40 * righePub + 70;
  var totale = hCanali.reduce(function (s, h) { return s + h; }, 0) + hRighe.reduce(function (s, h) { return s + h; }, 0);
  if (totale < minimo) {
    hCanali[lay.R] += minimo - totale;
    totale = minimo;
  }
  var y0 = PAD + 0.85 * Math.max(0, (H - totale - 32) / 2);
  var yCanale = [];
  var yRiga = [];
  var y = y0;
  for (k = 0; k <= lay.R; k++) {
    yCanale.push(y);
    y += hCanali[k];
    if (k < lay.R) {
      yRiga.push(y);
      y += hRighe[k];
    }
  }
  function yCorsia(t) { return yCanale[t.canale] + (t.canale === 0 ? 34 : 12) + 18 * t.corsia + 6; }

  // Where each part sits and where its sockets are.
  var posizioni = misure.map(function (m, i) {
    var col = i % lay.C;
    return { x: xCol[col] + (lay.colonne[col] - m.w) / 2, y: yRiga[Math.floor(i / lay.C)], w: m.w, h: m.h };
  });
  function presaParte(i, lato, indice) {
    var p = posizioni[i];
    return [lato === 'OFFERS' ? p.x + p.w : p.x, p.y + 58 + RIGA * indice];
  }
  var mezzo = y0 + totale / 2;
  function yPub(lato, indice) {
    return sparso(indice, lato === 'OFFERS' ? offre.length : usa.length, mezzo, 40);
  }

  // The frame and its title.
  svg.appendChild(creaSvg('rect', { x: x0, y: y0, width: x1 - x0, height: totale, rx: 12, 'class': 'cornice' }));
  var titolo = testoSvg(x0 + 14, y0 + 24, T('vista_da_dentro_titolo', E.nome), 'nota');
  svg.appendChild(cliccabile(titolo, 'x-' + E.nome, function () {
    sel = { tipo: 'entita', nome: E.nome };
    ridisegna();
  }));

  // The parts.
  parti.forEach(function (p, i) {
    var q = posizioni[i];
    var m = misure[i];
    var g = creaSvg('g');
    if (selezionato('entita', p.entita))
      g.appendChild(creaSvg('rect', { x: q.x - 5, y: q.y - 5, width: q.w + 10, height: q.h + 10, rx: 15, 'class': 'sel-anello' }));
    g.appendChild(creaSvg('rect', { x: q.x, y: q.y, width: q.w, height: q.h, rx: 10,
                                    'class': 'bordo parte-r' + (p.trovata === true ? '' : ' non-trovata') }));
    g.appendChild(testoSvg(q.x + q.w / 2, q.y + 19, taglia(m.et, q.w - 16, 'parte-et'), 'parte-et', 'middle'));
    g.appendChild(testoSvg(q.x + q.w / 2, q.y + 38, taglia(String(p.entita), q.w - 16, 'parte-n'), 'parte-n', 'middle'));
    m.usa.forEach(function (t, j) { g.appendChild(testoSvg(q.x + 15, q.y + 58 + RIGA * j + 4, t, 'dentro-s')); });
    m.offre.forEach(function (t, j) { g.appendChild(testoSvg(q.x + q.w - 15, q.y + 58 + RIGA * j + 4, t, 'dentro-s', 'end')); });
    svg.appendChild(cliccabile(g, 'p-' + p.parte, function () {
      puntaESceglie({ tipo: 'parte', parte: p.parte }, { tipo: 'entita', nome: entitaDi(p.entita) ? p.entita : E.nome });
    }));
    g.addEventListener('dblclick', function () {
      if (partiDi(corrente).some(function (x) { return x.parte === p.parte; })) apriNodo(nodoDelPosto(p.parte));
    });
  });

  // The wires.
  fili.forEach(function (f, i) {
    var t = lay.tratti[i];
    var xs = xFilo(t.inizio, t.postoInizio);
    var xe = xFilo(t.fine, t.postoFine);
    var da, a;
    if (f.tipo === 'acc') {
      da = presaParte(f.da, 'OFFERS', f.presaDa);
      a = presaParte(f.a, 'USES', f.presaA);
    } else if (f.lato === 'USES') {
      da = [x0, yPub('USES', f.pub)];
      a = presaParte(f.parte, 'USES', f.presaP);
    } else {
      da = presaParte(f.parte, 'OFFERS', f.presaP);
      a = [x1, yPub('OFFERS', f.pub)];
    }
    var punti = t.forma === 'canale'
      ? [da, [xs, da[1]], [xs, yCorsia(t)], [xe, yCorsia(t)], [xe, a[1]], a]
      : [da, [xs, da[1]], [xs, a[1]], a];
    var d = tracciato(punti, 7);
    var g = creaSvg('g');
    g.appendChild(creaSvg('path', { d: d, 'class': f.tipo === 'acc' ? 'filo' : 'filo pas' }));
    g.appendChild(creaSvg('path', { d: d, 'class': 'filo-zona' }));
    if (f.tipo === 'acc') {
      var clic = function () {
        puntaESceglie({ tipo: 'accoppiamento', csc: f.csc, offre: f.voce.da, usa: f.voce.a }, { tipo: 'csc', nome: f.csc });
      };
      svg.appendChild(cliccabile(g, 'acc-' + f.csc, clic));
      var et;
      if (t.forma === 'canale') et = testoSvg((xs + xe) / 2, yCorsia(t) - 6, f.csc, 'filo-et', 'middle');
      else if (t.forma === 'diretto') et = testoSvg((xs + a[0]) / 2 + 4, Math.min(da[1], a[1]) - 7, f.csc, 'filo-et', 'middle');
      else et = testoSvg(xs + 7, (da[1] + a[1]) / 2 + 4, f.csc, 'filo-et');
      svg.appendChild(cliccabile(et, 'l-' + f.csc, clic));
    } else {
      svg.appendChild(cliccabile(g, 'pas-' + f.csc + '-' + f.voce.parte, function () {
        puntaESceglie({ tipo: 'passaggio', csc: f.csc, lato: f.lato, parte: f.voce.parte }, { tipo: 'csc', nome: f.csc });
      }));
    }
  });

  // The parts' sockets: red when the connector is left without a connection.
  parti.forEach(function (p, i) {
    [['USES', elenco(p.usa)], ['OFFERS', elenco(p.offre)]].forEach(function (v) {
      v[1].forEach(function (csc, j) {
        var rossa = elenco(E.liberi).some(function (l) {
          return l.parte === p.parte && l.lato === v[0] && l.csc === csc && l.pubblico === false;
        });
        var xy = presaParte(i, v[0], j);
        svg.appendChild(gruppoPresa('cp-' + p.parte + '-' + csc, xy[0], xy[1], v[0], rossa, false, function () { scegliCsc(csc); }));
      });
    });
  });

  // The public sockets on the frame: red when no part takes them.
  [['USES', usa, etUsa, x0, -1], ['OFFERS', offre, etOffre, x1, 1]].forEach(function (v) {
    v[1].forEach(function (csc, j) {
      var yy = yPub(v[0], j);
      var rossa = !elenco(E.passaggi).some(function (p) { return p.csc === csc && p.lato === v[0]; });
      var clic = cliccaPubblico(csc, v[0]);
      svg.appendChild(gruppoPresa('c-' + csc, v[3], yy, v[0], rossa, selezionato('csc', csc), clic));
      svg.appendChild(cliccabile(testoSvg(v[3] + 17 * v[4], yy + 4, v[2][j], 'conn', v[4] < 0 ? 'end' : 'start'), 'l-' + csc, clic));
    });
  });

  if (n === 0) {
    var righe = avvolgi(T('nessuna_parte'), Math.max(120, x1 - x0 - 40), 2, 'nota');
    righe.forEach(function (r, i) {
      svg.appendChild(testoSvg((x0 + x1) / 2, sparso(i, righe.length, mezzo, 18), r, 'nota', 'middle'));
    });
  }
  return { w: larghezza, h: y0 + totale + PAD };
}

// ---- the legend and the redraw ----

function simbolo(disegno) {
  var s = creaSvg('svg', { width: 28, height: 16, viewBox: '0 0 28 16' });
  disegno.forEach(function (e) { s.appendChild(e); });
  return s;
}

function ridisegnaLegenda() {
  var l = trova('legenda-tela');
  svuota(l);
  l.hidden = !corrente;
  if (!corrente) return;
  var voci = [
    [[creaSvg('circle', { cx: 14, cy: 8, r: 5.5, 'class': 'presa offre' })], 'leg_offre'],
    [[creaSvg('path', { d: 'M12 1 A7 7 0 0 1 12 15', 'class': 'presa usa' })], 'leg_usa']
  ];
  if (vista === 'dentro') {
    voci.push([[creaSvg('line', { x1: 2, y1: 8, x2: 26, y2: 8, 'class': 'filo' })], 'leg_filo']);
    voci.push([[creaSvg('line', { x1: 2, y1: 8, x2: 26, y2: 8, 'class': 'filo pas' })], 'leg_pas']);
    voci.push([[creaSvg('circle', { cx: 14, cy: 8, r: 5.5, 'class': 'presa offre rossa' })], 'leg_rosso']);
  }
  voci.forEach(function (v) {
    var s = crea('span', 'leg-voce');
    s.appendChild(simbolo(v[0]));
    s.appendChild(crea('span', null, T(v[1])));
    l.appendChild(s);
  });
}

/** Draws the picture at a width into a new SVG; answers the drawing's size. */
function disegnaTelaA(tela, W, H) {
  svuota(tela);
  var svg = creaSvg('svg', { width: W, height: H });
  tela.appendChild(svg);
  svgMisura = svg;
  var E = corrente ? entitaDi(corrente) : null;
  var d = !E ? disegnaCartella(svg, W, H) : vista === 'dentro' ? disegnaDentro(svg, E, W, H) : disegnaFuori(svg, E, W, H);
  svg.setAttribute('width', String(Math.max(W, d.w)));
  svg.setAttribute('height', String(Math.max(H, d.h)));
  return d;
}

function ridisegnaTela() {
  var tela = trova('tela');
  svuota(tela);
  if (!M) return;
  ridisegnaLegenda();
  var area = trova('tela-scroll');
  var W = area.offsetWidth - 2;
  var H = area.offsetHeight - 2;
  if (W < 200 || H < 100) return;
  if (memoMisure.size > 3000) svuotaMisure();
  var d = disegnaTelaA(tela, W, H);
  // A taller drawing gets a vertical scroll bar, which must not cover it.
  if (d.h > H) disegnaTelaA(tela, W - 12, H);
}

function collegaTela() {
  if (typeof ResizeObserver !== 'function') return;
  var ultima = '';
  new ResizeObserver(function () {
    var a = trova('tela-scroll');
    var misure = a.offsetWidth + 'x' + a.offsetHeight;
    if (!M || misure === ultima) return;
    ultima = misure;
    ridisegnaTela();
  }).observe(trova('tela-scroll'));
}
