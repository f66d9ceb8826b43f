// The workbench canvas: an SVG picture in real pixels, measured on the texts it holds. With no
// entity on the workbench, the folder's entities as a grid of boxes; the outside view, a black
// box with the public connectors on its sides; the inside view, a dashed frame holding the
// parts in columns and rows, with right-angled wires through corridors between the columns and
// channels between the rows.
var Tela = (function () {
  'use strict';
  // Uses: Albero, Azioni, Ciclo, Moduli, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, makeSvg = Quadro.makeSvg,
      svgText = Quadro.svgText, empty = Quadro.empty, list = Quadro.list;

  var PAD = 16;    // drawing margin
  var SR = 7;      // socket radius
  var RIGA = 22;   // socket row of a part
  var TESTA = 44;  // a part's head

  var memoMisure = new Map();  // text class + '|' + text → measured width
  var measuringSvg = null;        // the picture being drawn: texts are measured inside it

  function clearMeasures() {
    memoMisure = new Map();
  }

  // ---- texts ----

  /** The width of a text in a class, as the browser lays it out (7 px a character before the
   *  area is laid out, not remembered). */
  function measure(text, cls) {
    var k = cls + '|' + text;
    if (memoMisure.has(k)) return memoMisure.get(k);
    var t = svgText(0, 0, text, cls);
    measuringSvg.appendChild(t);
    var l = t.getComputedTextLength();
    measuringSvg.removeChild(t);
    if (!(l > 0)) return 7 * Moduli.codePoints(text);
    memoMisure.set(k, l);
    return l;
  }

  function widest(texts, cls) {
    return texts.reduce(function (m, t) { return Math.max(m, measure(t, cls)); }, 0);
  }

  /** The text cut with "…" to fit the width. */
  function cut(text, width, cls) {
    text = String(text);
    if (measure(text, cls) <= width) return text;
    var points = Array.from(text);
    var low = 0;
    var high = points.length;
    while (low < high) {
      var middle = Math.ceil((low + high) / 2);
      if (measure(points.slice(0, middle).join('') + '…', cls) <= width) low = middle;
      else high = middle - 1;
    }
    return points.slice(0, low).join('') + '…';
  }

  /** The text wrapped into at most n lines of the width. */
  function wrap(text, width, n, cls) {
    var words = String(text).split(/\s+/).filter(function (p) { return p !== ''; });
    var lines = [];
    var line = '';
    words.forEach(function (p) {
      var attempt = line ? line + ' ' + p : p;
      if (line && measure(attempt, cls) > width) {
        lines.push(line);
        line = p;
      } else {
        line = attempt;
      }
    });
    if (line) lines.push(line);
    if (lines.length > n) {
      lines = lines.slice(0, n);
      lines[n - 1] = cut(lines[n - 1] + '…', width, cls);
    }
    return lines.map(function (r) { return cut(r, width, cls); });
  }

  // ---- shapes ----

  /** A route through the points with rounded corners. */
  function roundedPath(points, radius) {
    var p = points.filter(function (q, i) {
      return i === 0 || q[0] !== points[i - 1][0] || q[1] !== points[i - 1][1];
    });
    var d = 'M' + p[0][0] + ' ' + p[0][1];
    for (var i = 1; i < p.length - 1; i++) {
      var a = p[i - 1], b = p[i], c = p[i + 1];
      var lab = Math.abs(b[0] - a[0]) + Math.abs(b[1] - a[1]);
      var lbc = Math.abs(c[0] - b[0]) + Math.abs(c[1] - b[1]);
      var r = Math.min(radius, lab / 2, lbc / 2);
      var fits = [b[0] + (a[0] - b[0]) / lab * r, b[1] + (a[1] - b[1]) / lab * r];
      var esce = [b[0] + (c[0] - b[0]) / lbc * r, b[1] + (c[1] - b[1]) / lbc * r];
      d += ' L' + fits[0] + ' ' + fits[1] + ' Q' + b[0] + ' ' + b[1] + ' ' + esce[0] + ' ' + esce[1];
    }
    var u = p[p.length - 1];
    if (p.length > 1) d += ' L' + u[0] + ' ' + u[1];
    return d;
  }

  /** Item i of n spread around a centre with a step. */
  function spread(i, n, centre, step) {
    return centre + (i - (n - 1) / 2) * step;
  }

  /** A socket: a full circle provides, a half circle open to the left uses; red when the
   *  connector has no connection. */
  function socket(x, y, side, red) {
    var cls = 'presa ' + (side === 'OFFERS' ? 'offre' : 'usa') + (red ? ' rossa' : '');
    if (side === 'OFFERS') return makeSvg('circle', { cx: x, cy: y, r: SR, 'class': cls });
    return makeSvg('path', { d: 'M' + x + ' ' + (y - SR) + ' A' + SR + ' ' + SR + ' 0 0 1 ' + x + ' ' + (y + SR),
                             'class': cls });
  }

  /** A clickable group holding a socket, its hit zone and, when selected, its ring. */
  function socketGroup(id, x, y, side, red, ring, click) {
    var g = makeSvg('g', { 'class': 'cliccabile', 'data-id': id });
    if (ring) g.appendChild(makeSvg('circle', { cx: x, cy: y, r: 13, 'class': 'sel-anello' }));
    g.appendChild(makeSvg('circle', { cx: x, cy: y, r: 13, 'class': 'zona' }));
    g.appendChild(socket(x, y, side, red));
    g.addEventListener('click', click);
    return g;
  }

  function clickable(element, id, click) {
    element.setAttribute('data-id', id);
    element.classList.add('cliccabile');
    element.addEventListener('click', click);
    return element;
  }

  function isSelected(kind, name) {
    return !!State.sel && State.sel.tipo === kind && State.sel.nome === name;
  }

  // ---- clicks on the picture ----

  function chooseCsc(csc) {
    State.select({ tipo: 'csc', nome: csc });
    Ciclo.ridisegna();
  }

  function pointAndSelect(p, s) {
    State.point(p);
    State.select(s);
    Ciclo.ridisegna();
  }

  function onPublicClick(csc, side) {
    return function () { pointAndSelect({ tipo: 'pubblico', csc: csc, lato: side }, { tipo: 'csc', nome: csc }); };
  }

  // ---- the folder grid ----

  function drawFolder(svg, W, H) {
    var entity = list(State.M.entita);
    if (entity.length === 0) {
      var lines = wrap(T('cartella_vuota_tela'), W - 32, 3, 'nota');
      lines.forEach(function (r, i) {
        svg.appendChild(svgText(W / 2, spread(i, lines.length, H / 2, 18), r, 'nota', 'middle'));
      });
      return { w: W, h: H };
    }
    var gap = 12;
    var alt = 84;
    var width = Math.max(130, Math.min(Math.max(170, widest(entity.map(function (e) { return String(e.nome); }), 'cartella-n') + 32),
                                       210, W - 32));
    var columns = Math.max(1, Math.min(entity.length, Math.floor((W - 32 + gap) / (width + gap))));
    var rowCount = Math.ceil(entity.length / columns);
    var gridWidth = columns * width + (columns - 1) * gap;
    var gridHeight = rowCount * alt + (rowCount - 1) * gap;
    var x0 = (W - gridWidth) / 2;
    var y0 = Math.max(16, (H - gridHeight) / 2 - 20);
    entity.forEach(function (e, i) {
      var x = x0 + (i % columns) * (width + gap);
      var y = y0 + Math.floor(i / columns) * (alt + gap);
      var g = makeSvg('g');
      g.appendChild(makeSvg('rect', { x: x, y: y, width: width, height: alt, rx: 12, 'class': 'bordo scatola-r' }));
      g.appendChild(svgText(x + width / 2, y + 20, T('stato_' + e.stato).toUpperCase(), 'scatola-e', 'middle'));
      g.appendChild(svgText(x + width / 2, y + 40, cut(e.nome, width - 24, 'cartella-n'), 'cartella-n', 'middle'));
      wrap(e.scopo || '', width - 24, 2, 'scatola-s').forEach(function (r, k) {
        g.appendChild(svgText(x + width / 2, y + 58 + 13 * k, r, 'scatola-s', 'middle'));
      });
      svg.appendChild(clickable(g, 'x-' + e.nome, function () {
        State.setTreeRow(null);
        State.setCurrent(e.nome);
        State.setView('fuori');
        State.point(null);
        State.select({ tipo: 'entita', nome: e.nome });
        Azioni.chiudiModulo();
        Ciclo.ridisegna();
      }));
    });
    return { w: W, h: y0 + gridHeight + 16 };
  }

  // ---- the outside view ----

  /** The other entities on the far side of a public connector. */
  function onOtherSide(E, csc, side) {
    var names = [];
    list(State.M.entita).forEach(function (x) {
      if (x.nome === E.nome) return;
      if (list(side === 'USES' ? x.offre : x.usa).indexOf(csc) >= 0 && names.indexOf(x.nome) < 0) names.push(x.nome);
    });
    return names;
  }

  function drawOutside(svg, E, W, H) {
    var limit = Math.max(70, Math.floor(0.22 * W));
    function side(names, l) {
      return names.map(function (c) {
        var others = onOtherSide(E, c, l);
        return { csc: c, lato: l, et: cut(c, limit, 'conn'),
                 nota: others.length ? cut(T('con_elenco', others.join(', ')), limit, 'nota') : '' };
      });
    }
    var left = side(list(E.usa), 'USES');
    var right = side(list(E.offre), 'OFFERS');
    function sideWidth(v) {
      if (v.length === 0) return 7 + 6;
      return v.reduce(function (m, c) { return Math.max(m, measure(c.et, 'conn'), c.nota ? measure(c.nota, 'nota') : 0); }, 0) + 7 + 14;
    }
    var lsx = sideWidth(left);
    var ldx = sideWidth(right);
    var lb = Math.max(140, Math.min(Math.max(190, measure(E.nome, 'scatola') + 44), W - 32 - lsx - ldx));
    var xb = Math.max(16, (W - (lsx + lb + ldx)) / 2) + lsx;
    var purpose = wrap(E.scopo || '', lb - 40, 3, 'scatola-s');
    var ab = Math.max(104, 78 + 15 * purpose.length, 36 * Math.max(left.length, right.length) + 28);
    var yb = Math.max(16, (H - ab) / 2 - 16);
    var cx = xb + lb / 2;

    var g = makeSvg('g');
    if (isSelected('entita', E.nome))
      g.appendChild(makeSvg('rect', { x: xb - 6, y: yb - 6, width: lb + 12, height: ab + 12, rx: 17, 'class': 'sel-anello' }));
    g.appendChild(makeSvg('rect', { x: xb, y: yb, width: lb, height: ab, rx: 12, 'class': 'bordo scatola-r' }));
    g.appendChild(svgText(cx, yb + 24, T('scatola_entita'), 'scatola-e', 'middle'));
    g.appendChild(svgText(cx, yb + 52, cut(E.nome, lb - 32, 'scatola'), 'scatola', 'middle'));
    purpose.forEach(function (r, i) { g.appendChild(svgText(cx, yb + 72 + 15 * i, r, 'scatola-s', 'middle')); });
    svg.appendChild(clickable(g, 'x-' + E.nome, function () {
      State.select({ tipo: 'entita', nome: E.nome });
      Ciclo.ridisegna();
    }));

    var middle = yb + ab / 2;
    [[left, xb, -1], [right, xb + lb, 1]].forEach(function (v) {
      v[0].forEach(function (c, i) {
        var y = spread(i, v[0].length, middle, 36);
        var click = onPublicClick(c.csc, c.lato);
        svg.appendChild(socketGroup('c-' + c.csc, v[1], y, c.lato, false, isSelected('csc', c.csc), click));
        var anchor = v[2] < 0 ? 'end' : 'start';
        svg.appendChild(clickable(svgText(v[1] + 17 * v[2], y + 4, c.et, 'conn', anchor), 'l-' + c.csc, click));
        if (c.nota) {
          var n = svgText(v[1] + 17 * v[2], y + 20, c.nota, 'nota', anchor);
          n.setAttribute('data-id', 'n-' + c.csc);
          svg.appendChild(n);
        }
      });
    });
    var bottom = yb + ab + 16;
    if (left.length + right.length === 0) {
      svg.appendChild(svgText(cx, yb + ab + 30, T('nessun_pubblico'), 'nota', 'middle'));
      bottom += 30;
    }
    return { w: W, h: bottom };
  }

  // ---- the inside view ----

  /** The wires that can be drawn: couplings between existing parts on their own connectors,
   *  then pass-throughs of the entity's public connectors to existing parts. */
  function wiresOf(E, parts) {
    var partIndex = function (place) {
      for (var i = 0; i < parts.length; i++) if (parts[i].parte === place) return i;
      return -1;
    };
    var wires = [];
    list(E.accoppiamenti).forEach(function (a) {
      var da = partIndex(a.da);
      var ad = partIndex(a.a);
      if (da < 0 || ad < 0) return;
      var pa = list(parts[da].offre).indexOf(a.csc);
      var pb = list(parts[ad].usa).indexOf(a.csc);
      if (pa < 0 || pb < 0) return;
      wires.push({ tipo: 'acc', csc: a.csc, da: da, a: ad, presaDa: pa, presaA: pb, voce: a,
                  etLarg: measure(a.csc, 'filo-et') });
    });
    list(E.passaggi).forEach(function (p) {
      var i = partIndex(p.parte);
      if (i < 0) return;
      var offers = p.lato === 'OFFERS';
      var presaP = list(offers ? parts[i].offre : parts[i].usa).indexOf(p.csc);
      var pub = list(offers ? E.offre : E.usa).indexOf(p.csc);
      if (presaP < 0 || pub < 0) return;
      wires.push({ tipo: 'pas', csc: p.csc, lato: p.lato, parte: i, presaP: presaP, pub: pub, voce: p });
    });
    return wires;
  }

  /** A part's sizes with socket names cut to the limit. */
  function measureParts(parts, limit) {
    return parts.map(function (p) {
      var uses = list(p.usa).map(function (c) { return cut(c, limit, 'dentro-s'); });
      var offers = list(p.offre).map(function (c) { return cut(c, limit, 'dentro-s'); });
      var et = T('parte_et', p.parte) + (p.molteplicita ? ' [' + p.molteplicita + ']' : '');
      var head = Math.max(measure(String(p.entita), 'parte-n'), measure(et, 'parte-et')) + 28;
      var sockets = widest(uses, 'dentro-s') + widest(offers, 'dentro-s') + 2 * 15 + 16;
      return { w: Math.min(260, Math.max(120, head, sockets)), h: Math.max(76, 58 + RIGA * Math.max(uses.length, offers.length)),
               usa: uses, offre: offers, et: et };
    });
  }

  /** The layout with C columns: column widths, corridor widths and each wire's corridors,
   *  slots, shape and channel. */
  function layoutColumns(C, sizes, wires) {
    var n = sizes.length;
    var R = Math.ceil(n / C);
    var columns = [];
    for (var c = 0; c < C; c++) columns.push(0);
    sizes.forEach(function (m, i) { columns[i % C] = Math.max(columns[i % C], m.w); });
    var corridors = [];
    for (c = 0; c <= C; c++) corridors.push(c === 0 || c === C ? 44 : 64);
    var places = corridors.map(function () { return 0; });
    var routes = wires.map(function (f) {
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
      t.postoInizio = places[t.inizio]++;
      t.postoFine = t.fine !== t.inizio ? places[t.fine]++ : t.postoInizio;
      if (f.tipo === 'acc' && t.forma !== 'canale') corridors[t.inizio] = Math.max(corridors[t.inizio], f.etLarg + 34);
      return t;
    });
    corridors = corridors.map(function (w, i) { return Math.max(w, 26 + 9 * places[i]); });
    var total = columns.reduce(function (s, w) { return s + w; }, 0) + corridors.reduce(function (s, w) { return s + w; }, 0);
    return { C: C, R: R, colonne: columns, corridoi: corridors, tratti: routes, totale: total };
  }

  /** The first layout, from n columns down, that fits the space; one column in any case. */
  function findLayout(sizes, wires, space) {
    for (var C = sizes.length; C > 1; C--) {
      var l = layoutColumns(C, sizes, wires);
      if (l.totale <= space) return l;
    }
    return layoutColumns(1, sizes, wires);
  }

  // The inside view in three steps: measureInside reads the widths of its texts from the page,
  // layoutInside places everything from those widths alone, and the draw functions after it put
  // what was placed on the picture.

  /** The texts of the inside view, cut and measured: the public connectors' labels and the
   *  margins they take, the wires, and the parts' sizes with socket names cut to 110 px (and
   *  to 64 px as well when at 110 the parts would stand in one column). */
  function measureInside(E, W) {
    var uses = list(E.usa);
    var offers = list(E.offre);
    var limit = Math.max(60, Math.floor(0.16 * W));
    var usesLabels = uses.map(function (c) { return cut(c, limit, 'conn'); });
    var offersLabels = offers.map(function (c) { return cut(c, limit, 'conn'); });
    var parts = list(E.parti);
    var m = {
      usa: uses, offre: offers, usesLabels: usesLabels, offersLabels: offersLabels, parts: parts,
      left: uses.length ? widest(usesLabels, 'conn') + 7 + 12 : 7 + 6,
      right: offers.length ? widest(offersLabels, 'conn') + 7 + 12 : 7 + 6,
      wires: wiresOf(E, parts),
      sizes: measureParts(parts, 110),
      narrowSizes: null
    };
    var space = (W - PAD - m.right) - (PAD + m.left);
    if (parts.length > 1 && findLayout(m.sizes, m.wires, space).C === 1) m.narrowSizes = measureParts(parts, 64);
    return m;
  }

  /** The column layout that fits the space, with the part sizes it was made for: the narrow
   *  sizes only when they give more than one column. */
  function chooseColumns(m, space) {
    if (m.parts.length === 0)
      return { lay: { C: 0, R: 0, colonne: [], corridoi: [space], tratti: [], totale: space }, sizes: m.sizes };
    var lay = findLayout(m.sizes, m.wires, space);
    if (lay.C === 1 && m.narrowSizes) {
      var narrow = findLayout(m.narrowSizes, m.wires, space);
      if (narrow.C > 1) return { lay: narrow, sizes: m.narrowSizes };
      lay = layoutColumns(1, m.sizes, m.wires);
    }
    return { lay: lay, sizes: m.sizes };
  }

  /** Columns and corridors across, the space left over shared by the corridors; a layout wider
   *  than the space widens the frame and the picture. */
  function columnsAcross(lay, x0, x1, W, right) {
    var width = W;
    if (lay.totale > x1 - x0) {
      x1 = x0 + lay.totale;
      width = Math.max(W, x1 + right + PAD);
    }
    var spare = Math.max(0, (x1 - x0) - lay.totale) / (lay.C + 1);
    var corridors = [];
    var columns = [];
    var x = x0;
    for (var c = 0; c <= lay.C; c++) {
      corridors.push(x);
      x += lay.corridoi[c] + spare;
      if (c < lay.C) {
        columns.push(x);
        x += lay.colonne[c];
      }
    }
    return { x1: x1, width: width, corridors: corridors, columns: columns };
  }

  /** The lanes of the channel wires, given in order of where their spans begin: each channel's
   *  lanes (the right end of the last span in each) and each wire's lane. */
  function channelLanes(lay, wires, wireX) {
    var lanes = [];
    for (var k = 0; k <= lay.R; k++) lanes.push([]);
    var laneOf = wires.map(function () { return 0; });
    var spans = wires.map(function (f, i) {
      var t = lay.tratti[i];
      if (t.forma !== 'canale') return null;
      var a = wireX(t.inizio, t.postoInizio);
      var b = wireX(t.fine, t.postoFine);
      var left = Math.min(a, b);
      var right = Math.max(a, b);
      if (f.tipo === 'acc' && right - left < f.etLarg + 12) {
        var middle = (left + right) / 2;
        left = middle - (f.etLarg + 12) / 2;
        right = middle + (f.etLarg + 12) / 2;
      }
      return { i: i, left: left, right: right };
    }).filter(function (s) { return s !== null; });
    spans.sort(function (p, q) { return p.left - q.left || p.i - q.i; });
    spans.forEach(function (s) {
      var channel = lanes[lay.tratti[s.i].canale];
      for (var l = 0; l < channel.length; l++) {
        if (channel[l] <= s.left - 10) break;
      }
      laneOf[s.i] = l;
      channel[l] = s.right;
    });
    return { lanes: lanes, laneOf: laneOf };
  }

  function sum(total, h) {
    return total + h;
  }

  /** Channels and rows downwards: the frame's top and height, and where each channel and row
   *  begins. */
  function rowsDown(lay, sizes, lanes, publicRows, H) {
    var channelH = lanes.map(function (lane, k) { return (k === 0 ? 40 : 30) + (lane.length ? 18 * lane.length + 6 : 0); });
    var rowH = [];
    for (var r = 0; r < lay.R; r++) rowH.push(0);
    sizes.forEach(function (s, i) { if (lay.C) rowH[Math.floor(i / lay.C)] = Math.max(rowH[Math.floor(i / lay.C)], s.h); });
    var least = sizes.length === 0 ? Math.max(180, 40 * publicRows + 70) : 40 * publicRows + 70;
    var height = channelH.reduce(sum, 0) + rowH.reduce(sum, 0);
    if (height < least) {
      channelH[lay.R] += least - height;
      height = least;
    }
    var y0 = PAD + 0.85 * Math.max(0, (H - height - 32) / 2);
    var channels = [];
    var rows = [];
    var y = y0;
    for (var k = 0; k <= lay.R; k++) {
      channels.push(y);
      y += channelH[k];
      if (k < lay.R) {
        rows.push(y);
        y += rowH[k];
      }
    }
    return { y0: y0, height: height, channels: channels, rows: rows };
  }

  /** Each wire's route (its points) and, for a coupling, where its label goes. */
  function wireRoutes(wires, lay, at) {
    return wires.map(function (f, i) {
      var t = lay.tratti[i];
      var xs = at.wireX(t.inizio, t.postoInizio);
      var xe = at.wireX(t.fine, t.postoFine);
      var from, to;
      if (f.tipo === 'acc') {
        from = at.partSocket(f.da, 'OFFERS', f.presaDa);
        to = at.partSocket(f.a, 'USES', f.presaA);
      } else if (f.lato === 'USES') {
        from = [at.x0, at.publicY('USES', f.pub)];
        to = at.partSocket(f.parte, 'USES', f.presaP);
      } else {
        from = at.partSocket(f.parte, 'OFFERS', f.presaP);
        to = [at.x1, at.publicY('OFFERS', f.pub)];
      }
      var laneY = t.forma === 'canale' ? at.laneY(t.canale, at.laneOf[i]) : 0;
      var points = t.forma === 'canale'
        ? [from, [xs, from[1]], [xs, laneY], [xe, laneY], [xe, to[1]], to]
        : [from, [xs, from[1]], [xs, to[1]], to];
      var label = null;
      if (f.tipo === 'acc' && t.forma === 'canale') label = { x: (xs + xe) / 2, y: laneY - 6, anchor: 'middle' };
      else if (f.tipo === 'acc' && t.forma === 'diretto') label = { x: (xs + to[0]) / 2 + 4, y: Math.min(from[1], to[1]) - 7, anchor: 'middle' };
      else if (f.tipo === 'acc') label = { x: xs + 7, y: (from[1] + to[1]) / 2 + 4, anchor: null };
      return { points: points, label: label };
    });
  }

  /** Where everything of the inside view goes, from the measured texts and the space W x H:
   *  the frame, each part's box and sockets, the public sockets, each wire's route and label.
   *  Reads nothing from the page. */
  function layoutInside(m, W, H) {
    var x0 = PAD + m.left;
    var fit = chooseColumns(m, (W - PAD - m.right) - x0);
    var lay = fit.lay;
    var across = columnsAcross(lay, x0, W - PAD - m.right, W, m.right);
    var wireX = function (corridor, slot) { return across.corridors[corridor] + 13 + 9 * slot; };
    var lanes = channelLanes(lay, m.wires, wireX);
    var down = rowsDown(lay, fit.sizes, lanes.lanes, Math.max(m.usa.length, m.offre.length), H);
    var boxes = fit.sizes.map(function (s, i) {
      var col = i % lay.C;
      return { x: across.columns[col] + (lay.colonne[col] - s.w) / 2, y: down.rows[Math.floor(i / lay.C)], w: s.w, h: s.h };
    });
    var middle = down.y0 + down.height / 2;
    var L = {
      x0: x0, x1: across.x1, y0: down.y0, height: down.height, width: across.width, middle: middle,
      sizes: fit.sizes, boxes: boxes,
      partSocket: function (i, side, k) {
        var b = boxes[i];
        return [side === 'OFFERS' ? b.x + b.w : b.x, b.y + 58 + RIGA * k];
      },
      publicY: function (side, k) {
        return spread(k, side === 'OFFERS' ? m.offre.length : m.usa.length, middle, 40);
      }
    };
    L.wires = wireRoutes(m.wires, lay, {
      x0: L.x0, x1: L.x1, wireX: wireX, partSocket: L.partSocket, publicY: L.publicY, laneOf: lanes.laneOf,
      laneY: function (channel, lane) { return down.channels[channel] + (channel === 0 ? 34 : 12) + 18 * lane + 6; }
    });
    return L;
  }

  /** The frame and its title. */
  function drawFrame(svg, E, L) {
    svg.appendChild(makeSvg('rect', { x: L.x0, y: L.y0, width: L.x1 - L.x0, height: L.height, rx: 12, 'class': 'cornice' }));
    var title = svgText(L.x0 + 14, L.y0 + 24, T('vista_da_dentro_titolo', E.nome), 'nota');
    svg.appendChild(clickable(title, 'x-' + E.nome, function () {
      State.select({ tipo: 'entita', nome: E.nome });
      Ciclo.ridisegna();
    }));
  }

  function drawParts(svg, E, parts, L) {
    parts.forEach(function (p, i) {
      var q = L.boxes[i];
      var s = L.sizes[i];
      var g = makeSvg('g');
      if (isSelected('entita', p.entita))
        g.appendChild(makeSvg('rect', { x: q.x - 5, y: q.y - 5, width: q.w + 10, height: q.h + 10, rx: 15, 'class': 'sel-anello' }));
      g.appendChild(makeSvg('rect', { x: q.x, y: q.y, width: q.w, height: q.h, rx: 10,
                                      'class': 'bordo parte-r' + (p.trovata === true ? '' : ' non-trovata') }));
      g.appendChild(svgText(q.x + q.w / 2, q.y + 19, cut(s.et, q.w - 16, 'parte-et'), 'parte-et', 'middle'));
      g.appendChild(svgText(q.x + q.w / 2, q.y + 38, cut(String(p.entita), q.w - 16, 'parte-n'), 'parte-n', 'middle'));
      s.usa.forEach(function (t, j) { g.appendChild(svgText(q.x + 15, q.y + 58 + RIGA * j + 4, t, 'dentro-s')); });
      s.offre.forEach(function (t, j) { g.appendChild(svgText(q.x + q.w - 15, q.y + 58 + RIGA * j + 4, t, 'dentro-s', 'end')); });
      svg.appendChild(clickable(g, 'p-' + p.parte, function () {
        pointAndSelect({ tipo: 'parte', parte: p.parte }, { tipo: 'entita', nome: State.entityOf(p.entita) ? p.entita : E.nome });
      }));
      g.addEventListener('dblclick', function () {
        if (Albero.partsOf(State.corrente).some(function (x) { return x.parte === p.parte; })) Albero.apriNodo(Albero.nodoDelPosto(p.parte));
      });
    });
  }

  function drawWires(svg, wires, L) {
    wires.forEach(function (f, i) {
      var w = L.wires[i];
      var d = roundedPath(w.points, 7);
      var g = makeSvg('g');
      g.appendChild(makeSvg('path', { d: d, 'class': f.tipo === 'acc' ? 'filo' : 'filo pas' }));
      g.appendChild(makeSvg('path', { d: d, 'class': 'filo-zona' }));
      if (f.tipo === 'acc') {
        var click = function () {
          pointAndSelect({ tipo: 'accoppiamento', csc: f.csc, offre: f.voce.da, usa: f.voce.a }, { tipo: 'csc', nome: f.csc });
        };
        svg.appendChild(clickable(g, 'acc-' + f.csc, click));
        svg.appendChild(clickable(svgText(w.label.x, w.label.y, f.csc, 'filo-et', w.label.anchor), 'l-' + f.csc, click));
      } else {
        svg.appendChild(clickable(g, 'pas-' + f.csc + '-' + f.voce.parte, function () {
          pointAndSelect({ tipo: 'passaggio', csc: f.csc, lato: f.lato, parte: f.voce.parte }, { tipo: 'csc', nome: f.csc });
        }));
      }
    });
  }

  /** The parts' sockets: red when the connector is left without a connection. */
  function drawPartSockets(svg, E, parts, L) {
    parts.forEach(function (p, i) {
      [['USES', list(p.usa)], ['OFFERS', list(p.offre)]].forEach(function (v) {
        v[1].forEach(function (csc, j) {
          var red = list(E.liberi).some(function (l) {
            return l.parte === p.parte && l.lato === v[0] && l.csc === csc && l.pubblico === false;
          });
          var xy = L.partSocket(i, v[0], j);
          svg.appendChild(socketGroup('cp-' + p.parte + '-' + csc, xy[0], xy[1], v[0], red, false, function () { chooseCsc(csc); }));
        });
      });
    });
  }

  /** The public sockets on the frame: red when no part takes them. */
  function drawPublicSockets(svg, E, m, L) {
    [['USES', m.usa, m.usesLabels, L.x0, -1], ['OFFERS', m.offre, m.offersLabels, L.x1, 1]].forEach(function (v) {
      v[1].forEach(function (csc, j) {
        var y = L.publicY(v[0], j);
        var red = !list(E.passaggi).some(function (p) { return p.csc === csc && p.lato === v[0]; });
        var click = onPublicClick(csc, v[0]);
        svg.appendChild(socketGroup('c-' + csc, v[3], y, v[0], red, isSelected('csc', csc), click));
        svg.appendChild(clickable(svgText(v[3] + 17 * v[4], y + 4, v[2][j], 'conn', v[4] < 0 ? 'end' : 'start'), 'l-' + csc, click));
      });
    });
  }

  function drawInside(svg, E, W, H) {
    var m = measureInside(E, W);
    var L = layoutInside(m, W, H);
    drawFrame(svg, E, L);
    drawParts(svg, E, m.parts, L);
    drawWires(svg, m.wires, L);
    drawPartSockets(svg, E, m.parts, L);
    drawPublicSockets(svg, E, m, L);
    if (m.parts.length === 0) {
      var lines = wrap(T('nessuna_parte'), Math.max(120, L.x1 - L.x0 - 40), 2, 'nota');
      lines.forEach(function (r, i) {
        svg.appendChild(svgText((L.x0 + L.x1) / 2, spread(i, lines.length, L.middle, 18), r, 'nota', 'middle'));
      });
    }
    return { w: L.width, h: L.y0 + L.height + PAD };
  }

  // ---- the legend and the redraw ----

  function legendSymbol(disegno) {
    var s = makeSvg('svg', { width: 28, height: 16, viewBox: '0 0 28 16' });
    disegno.forEach(function (e) { s.appendChild(e); });
    return s;
  }

  function redrawLegend() {
    var l = byId('legenda-tela');
    empty(l);
    l.hidden = !State.corrente;
    if (!State.corrente) return;
    var items = [
      [[makeSvg('circle', { cx: 14, cy: 8, r: 5.5, 'class': 'presa offre' })], 'leg_offre'],
      [[makeSvg('path', { d: 'M12 1 A7 7 0 0 1 12 15', 'class': 'presa usa' })], 'leg_usa']
    ];
    if (State.vista === 'dentro') {
      items.push([[makeSvg('line', { x1: 2, y1: 8, x2: 26, y2: 8, 'class': 'filo' })], 'leg_filo']);
      items.push([[makeSvg('line', { x1: 2, y1: 8, x2: 26, y2: 8, 'class': 'filo pas' })], 'leg_pas']);
      items.push([[makeSvg('circle', { cx: 14, cy: 8, r: 5.5, 'class': 'presa offre rossa' })], 'leg_rosso']);
    }
    items.forEach(function (v) {
      var s = make('span', 'leg-voce');
      s.appendChild(legendSymbol(v[0]));
      s.appendChild(make('span', null, T(v[1])));
      l.appendChild(s);
    });
  }

  /** Draws the picture at a width into a new SVG; answers the drawing's size. */
  function drawCanvasAt(canvas, W, H) {
    empty(canvas);
    var svg = makeSvg('svg', { width: W, height: H });
    canvas.appendChild(svg);
    measuringSvg = svg;
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    var d = !E ? drawFolder(svg, W, H) : State.vista === 'dentro' ? drawInside(svg, E, W, H) : drawOutside(svg, E, W, H);
    svg.setAttribute('width', String(Math.max(W, d.w)));
    svg.setAttribute('height', String(Math.max(H, d.h)));
    return d;
  }

  function ridisegnaTela() {
    var canvas = byId('tela');
    empty(canvas);
    if (!State.M) return;
    redrawLegend();
    var area = byId('tela-scroll');
    var W = area.offsetWidth - 2;
    var H = area.offsetHeight - 2;
    if (W < 200 || H < 100) return;
    if (memoMisure.size > 3000) clearMeasures();
    var d = drawCanvasAt(canvas, W, H);
    // A taller drawing gets a vertical scroll bar, which must not cover it.
    if (d.h > H) drawCanvasAt(canvas, W - 12, H);
  }

  function wireCanvas() {
    if (typeof ResizeObserver !== 'function') return;
    var last = '';
    new ResizeObserver(function () {
      var a = byId('tela-scroll');
      var sizes = a.offsetWidth + 'x' + a.offsetHeight;
      if (!State.M || sizes === last) return;
      last = sizes;
      ridisegnaTela();
    }).observe(byId('tela-scroll'));
  }

  return {
    clearMeasures: clearMeasures,
    layoutColumns: layoutColumns,
    ridisegnaTela: ridisegnaTela,
    wireCanvas: wireCanvas
  };
})();
