// The entities panel: the folder's composition as a tree (entities that no entity holds, and
// under each its places down to any depth), the groups of profiles, of blocks without their
// connector and of unused connectors, the search, the keyboard, dragging entities into one
// another, and the header path down to the entity on the workbench.
var Albero = (function () {
  'use strict';
  // Uses: Azioni, Ciclo, Moduli, Posti, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty, has = Quadro.has,
      list = Quadro.list, unique = Quadro.unique;

  var aperti = {};           // branch or group key → opened (true) or closed (false) by hand
  var filtro = '';           // the search text, trimmed, in lower case
  var trascinato = null;     // the node being dragged
  var nodiAlbero = {};       // key → node of the last tree redraw
  var primoTrovato = null;   // the first row that matches the search
  var firstNode = {};        // entity name → the first node made for it in the last redraw

  // ---- the composition read from the model ----

  function partsOf(name) {
    var e = State.entityOf(name);
    return e ? list(e.parti) : [];
  }

  /** The entity names of the model, each once, in model order. */
  function entityNames() {
    return unique(list(State.M && State.M.entita).map(function (e) { return e.nome; }));
  }

  /** Every entity reached from `name` through parts, at any depth (not `name` itself unless a
   *  circle leads back to it). */
  function reachedFrom(name) {
    var seen = {};
    var stack = partsOf(name).map(function (p) { return p.entita; });
    while (stack.length > 0) {
      var n = stack.pop();
      if (has(seen, n)) continue;
      seen[n] = true;
      partsOf(n).forEach(function (p) { stack.push(p.entita); });
    }
    return seen;
  }

  /** '' when the entity may be put inside the container, else why not. */
  function erroreDentro(entity, container) {
    if (entity === container) return T('non_dentro_se_stessa', entity);
    if (has(reachedFrom(entity), container)) return T('gia_dentro_giro', container, entity);
    var C = State.entityOf(container);
    var where = C ? State.citedElsewhere('entita', entity, C.file) : '';
    return where ? T('citazione_non_trovata', C.file, entity, where) : '';
  }

  /** Every place the entity fills: pairs {contenitore, posto}, entities in model order. */
  function postiDi(name) {
    var places = [];
    list(State.M && State.M.entita).forEach(function (e) {
      list(e.parti).forEach(function (p) {
        if (p.entita === name) places.push({ contenitore: e.nome, posto: p.parte });
      });
    });
    return places;
  }

  /** The place's label: the entity alone when the place is named like it, else both. */
  function etichettaPosto(place, entity) {
    return place.toLowerCase() === entity.toLowerCase() ? entity : place + ' — ' + entity;
  }

  // ---- the tree's nodes ----

  /** The root names: entities that no part names, in name order, then whatever is left
   *  unreached (a set of entities inside one another), under its first name. */
  function treeRoots() {
    var names = entityNames();
    var inside = {};
    names.forEach(function (n) { partsOf(n).forEach(function (p) { inside[p.entita] = true; }); });
    var roots = names.filter(function (n) { return !has(inside, n); }).sort(Moduli.cmpNome);
    var marked = {};
    function mark(n) {
      marked[n] = true;
      Object.keys(reachedFrom(n)).forEach(function (r) { marked[r] = true; });
    }
    roots.forEach(mark);
    names.slice().sort(Moduli.cmpNome).forEach(function (n) {
      if (has(marked, n)) return;
      roots.push(n);
      mark(n);
    });
    return roots;
  }

  function newNode(key, depth, entity, place, container, ancestors) {
    var n = { chiave: key, profondita: depth, tipo: depth === 0 ? 'entita' : 'posto',
              entita: entity, posto: place, contenitore: container, mancante: !State.entityOf(entity),
              giro: ancestors.indexOf(entity) >= 0, figli: [] };
    nodiAlbero[key] = n;
    if (!has(firstNode, entity)) firstNode[entity] = n;
    if (!n.mancante && !n.giro) {
      var below = ancestors.concat([entity]);
      n.figli = partsOf(entity).map(function (p) {
        return newNode(key + '/' + p.parte, depth + 1, p.entita, p.parte, entity, below);
      });
    }
    return n;
  }

  /** With a search: marks what matches, what shows and what opens by force. */
  function markSearch(n) {
    n.trovato = n.entita.toLowerCase().indexOf(filtro) >= 0 ||
                (n.posto !== null && n.posto.toLowerCase().indexOf(filtro) >= 0);
    var below = false;
    n.figli.forEach(function (f) { if (markSearch(f)) below = true; });
    n.forzato = below;
    n.visibile = n.trovato || below;
    return n.visibile;
  }

  function isOpen(n) {
    if (filtro) return n.forzato;
    return has(aperti, n.chiave) ? aperti[n.chiave] : n.profondita === 0;
  }

  /** The row text of a node. */
  function nodeLabel(n) {
    if (n.profondita === 0) return n.entita;
    var t = etichettaPosto(n.posto, n.entita);
    var part = partsOf(n.contenitore).filter(function (p) { return p.parte === n.posto; })[0];
    if (part && part.molteplicita) t += ' [' + part.molteplicita + ']';
    return t;
  }

  /** The other places of the node's entity, grouped by container in order of appearance. */
  function alsoIn(n) {
    var groups = [];
    postiDi(n.entita).forEach(function (x) {
      if (x.contenitore === n.contenitore && x.posto === n.posto) return;
      var g = groups.filter(function (y) { return y.contenitore === x.contenitore; })[0];
      if (!g) groups.push(g = { contenitore: x.contenitore, posti: [] });
      g.posti.push(x.posto);
    });
    return groups.map(function (g) {
      if (g.contenitore === n.contenitore || g.posti.length > 1)
        return g.contenitore + ' (' + g.posti.join(', ') + ')';
      return g.contenitore;
    }).join(', ');
  }

  /** The label with the first occurrence of the search text highlighted. */
  function labelWithSearch(text) {
    var e = make('span', 'etichetta');
    var low = text.toLowerCase();
    var i = filtro ? low.indexOf(filtro) : -1;
    if (i < 0 || low.length !== text.length) {
      e.textContent = text;
      return e;
    }
    e.appendChild(document.createTextNode(text.slice(0, i)));
    e.appendChild(make('mark', null, text.slice(i, i + filtro.length)));
    e.appendChild(document.createTextNode(text.slice(i + filtro.length)));
    return e;
  }

  function branchToggle(key, open, openHelp, closeHelp, action) {
    var b = make('button', 'tri', open ? '▾' : '▸');
    b.type = 'button';
    b.tabIndex = -1;
    b.id = 'tri:' + key;
    b.setAttribute('aria-label', T(open ? closeHelp : openHelp));
    b.title = b.getAttribute('aria-label');
    b.addEventListener('click', function (ev) {
      ev.stopPropagation();
      action();
    });
    return b;
  }

  // ---- the tree redraw ----

  function ridisegnaAlbero() {
    // Read before the rows change: reading a style after each change would recompute the
    // styles of the whole page once per row.
    var indent = treeIndent();
    var tree = byId('albero');
    var focused = document.activeElement && tree.contains(document.activeElement) ? document.activeElement.id : '';
    empty(tree);
    nodiAlbero = {};
    firstNode = {};
    primoTrovato = null;
    if (!State.M) return;
    var n = list(State.M.entita).length;
    byId('albero-conto').textContent = n === 1 ? T('n_entita_una') : T('n_entita', n);

    var roots = treeRoots().map(function (name) { return newNode(name, 0, name, null, '', []); });
    if (filtro) roots.forEach(markSearch);
    var marked = State.albSel !== null && has(nodiAlbero, State.albSel) ? State.albSel : firstKeyOf(roots, State.corrente);

    var lines = 0;
    function emit(node) {
      if (filtro && !node.visibile) return;
      if (filtro && node.trovato && !primoTrovato) primoTrovato = node;
      tree.appendChild(nodeRow(node, node.chiave === marked, indent));
      lines++;
      if (node.figli.length > 0 && isOpen(node)) node.figli.forEach(emit);
    }
    roots.forEach(emit);
    treeGroups().forEach(function (g) { lines += drawGroup(tree, g); });

    if (lines === 0) {
      tree.appendChild(make('div', 'vuoto', n === 0 ? T('cartella_senza_entita')
                                                     : T('nessuna_entita_con', byId('albero-cerca').value.trim())));
    }
    // Keyboard work on a row goes on after the redraw.
    var back = focused ? document.getElementById(focused) : null;
    if (back) back.focus();
  }

  /** The key of the first node, depth first in display order, that shows the entity. */
  function firstKeyOf(roots, name) {
    if (!name) return null;
    var found = null;
    function search(n) {
      if (found) return;
      if (n.entita === name) { found = n.chiave; return; }
      n.figli.forEach(search);
    }
    roots.forEach(search);
    return found;
  }

  function nodeRow(n, marked, indent) {
    var r = make('div', 'nodo' + (n.mancante ? ' mancante' : '') + (marked ? ' on' : ''));
    r.id = 'alb:' + n.chiave;
    r.setAttribute('role', 'treeitem');
    r.setAttribute('aria-level', String(n.profondita + 1));
    if (n.figli.length > 0) r.setAttribute('aria-expanded', isOpen(n) ? 'true' : 'false');
    r.setAttribute('aria-selected', marked ? 'true' : 'false');
    r.tabIndex = marked ? 0 : -1;
    r.draggable = true;
    r.style.paddingLeft = (n.profondita * indent + 2) + 'px';

    if (n.figli.length > 0) {
      r.appendChild(branchToggle(n.chiave, isOpen(n), 'apri_ramo', 'chiudi_ramo', function () {
        if (filtro) return;
        aperti[n.chiave] = !isOpen(n);
        ridisegnaAlbero();
      }));
    } else {
      r.appendChild(make('span', 'tri'));
    }
    var e = State.entityOf(n.entita);
    var dot = make('span', 'pallino ' + (e ? String(e.stato) : 'mancante'));
    dot.title = e ? T('stato_' + e.stato) : T('parte_mancante');
    r.appendChild(dot);
    var text = nodeLabel(n);
    r.appendChild(labelWithSearch(text));
    var title = text;
    if (n.mancante) {
      r.appendChild(make('div', 'manca-riga', T('parte_mancante')));
      title += T('parte_mancante_titolo', n.entita);
    }
    if (n.giro) {
      var g = make('span', 'segno', '↻');
      g.title = T('giro_titolo', n.entita);
      r.appendChild(g);
      title += T('giro_sigla');
    }
    if (n.tipo === 'posto') {
      var others = alsoIn(n);
      if (others) {
        var a = make('span', 'segno', '≡');
        a.title = T('anche_in', others);
        r.appendChild(a);
        title += T('anche_in_titolo', others);
      }
    }
    r.title = title;

    r.addEventListener('click', function () { scegliNodo(n); });
    r.addEventListener('dblclick', function (ev) {
      if (ev.target.classList.contains('tri') || n.tipo !== 'posto') return;
      apriNodo(n);
    });
    r.addEventListener('keydown', function (ev) { onNodeKey(ev, n); });
    wireDrag(r, n);
    return r;
  }

  function treeIndent() {
    var v = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--ind-albero'));
    return v > 0 ? v : 10;
  }

  // ---- the groups under the entities ----

  /** The three groups, each with its items: key, label, tooltip, selection. */
  function treeGroups() {
    var profiles = list(State.M.profili).map(function (p) {
      return { chiave: '@pro/' + p.nome, etichetta: String(p.nome), titolo: T('profilo_versione', p.nome, p.versione),
               sel: { tipo: 'profilo', nome: p.nome } };
    });
    var blocks = list(State.M.senza_connettore).map(function (b) {
      return { chiave: '@sc/' + State.blockKey(b), etichetta: b.tipo === 'BINDING' ? T('forme_di', b.nome) : T('piano_di', b.nome),
               titolo: b.trovata === false ? T('csc_non_in_cartella', b.nome) : '',
               sel: { tipo: 'blocco', nome: State.blockKey(b) } };
    });
    var unused = unique(list(State.M.csc).filter(function (c) {
      return list(c.offerta_da).length === 0 && list(c.usata_da).length === 0;
    }).map(function (c) { return c.nome; })).sort(Moduli.cmpNome).map(function (name) {
      return { chiave: '@csc/' + name, etichetta: name, titolo: T('connettore_non_usato_titolo', name),
               sel: { tipo: 'csc', nome: name } };
    });
    return [
      { chiave: '@pro', titolo: T('gruppo_profili') + ' (' + profiles.length + ')', aiuto: T('gruppo_profili_aiuto'), voci: profiles },
      { chiave: '@sc', titolo: T('gruppo_senza_connettore') + ' (' + blocks.length + ')',
        aiuto: T('gruppo_senza_connettore_aiuto'), voci: blocks },
      { chiave: '@csc', titolo: T('connettori_non_usati', unused.length), aiuto: T('connettori_non_usati_aiuto'), voci: unused }
    ];
  }

  /** Draws a group and, when open, its items; answers the number of rows drawn. */
  function drawGroup(tree, g) {
    var items = filtro ? g.voci.filter(function (v) { return v.etichetta.toLowerCase().indexOf(filtro) >= 0; }) : g.voci;
    if (items.length === 0) return 0;
    var open = filtro ? true : aperti[g.chiave] === true;
    var r = make('div', 'nodo gruppo');
    r.id = 'alb:' + g.chiave;
    r.setAttribute('role', 'treeitem');
    r.setAttribute('aria-level', '1');
    r.setAttribute('aria-expanded', open ? 'true' : 'false');
    r.tabIndex = -1;
    r.title = g.aiuto;
    function flip() {
      if (filtro) return;
      aperti[g.chiave] = !open;
      ridisegnaAlbero();
    }
    r.appendChild(branchToggle(g.chiave, open, 'apri_gruppo', 'chiudi_gruppo', flip));
    r.appendChild(make('span', 'etichetta', g.titolo));
    r.addEventListener('click', flip);
    r.addEventListener('keydown', function (ev) {
      if (ev.key !== 'Enter' && ev.key !== ' ') return;
      ev.preventDefault();
      flip();
    });
    tree.appendChild(r);
    if (!open) return 1;
    items.forEach(function (v) {
      if (filtro && !primoTrovato) primoTrovato = { tipo: 'voce', voce: v };
      var x = make('div', 'nodo voce' + (State.sel && State.sel.tipo === v.sel.tipo && State.sel.nome === v.sel.nome ? ' on' : ''));
      x.id = 'alb:' + v.chiave;
      x.setAttribute('role', 'treeitem');
      x.setAttribute('aria-level', '2');
      x.tabIndex = -1;
      if (v.titolo) x.title = v.titolo;
      x.appendChild(labelWithSearch(v.etichetta));
      var node = { tipo: 'voce', voce: v };
      x.addEventListener('click', function () { scegliNodo(node); });
      x.addEventListener('keydown', function (ev) { onNodeKey(ev, node); });
      tree.appendChild(x);
    });
    return 1 + items.length;
  }

  // ---- choosing and opening ----

  /** What a click on a row does. */
  function scegliNodo(n) {
    if (n.tipo === 'voce') {
      Azioni.chiudiModulo();
      var s = n.voce.sel;
      if (s.tipo === 'csc' && !State.cscOf(s.nome)) return Ciclo.ridisegna();
      if (s.tipo !== 'csc') State.setTab('');
      State.select({ tipo: s.tipo, nome: s.nome });
      return Ciclo.ridisegna();
    }
    if (n.tipo === 'entita') {
      State.setTreeRow(n.chiave);
      State.setCurrent(n.entita);
      State.setView('fuori');
      State.point(null);
      State.select({ tipo: 'entita', nome: n.entita });
      Azioni.chiudiModulo();
      return Ciclo.ridisegna();
    }
    if (!State.entityOf(n.contenitore)) return;
    State.setTreeRow(n.chiave);
    State.setCurrent(n.contenitore);
    State.setView('dentro');
    Azioni.chiudiModulo();
    State.point({ tipo: 'parte', parte: n.posto });
    State.select({ tipo: 'entita', nome: State.entityOf(n.entita) ? n.entita : n.contenitore });
    Ciclo.ridisegna();
  }

  /** Puts the node's entity on the workbench: inside when it has an inside view. */
  function apriNodo(n) {
    if (!n || n.tipo === 'voce' || n.mancante || !State.entityOf(n.entita)) return;
    Azioni.chiudiModulo();
    State.setTreeRow(n.chiave);
    State.setCurrent(n.entita);
    State.point(null);
    State.select({ tipo: 'entita', nome: n.entita });
    State.setView(State.hasInside(n.entita) ? 'dentro' : 'fuori');
    Ciclo.ridisegna();
  }

  /** The tree key of the entity on the workbench, or null. */
  function chiaveCorrente() {
    if (!State.corrente) return null;
    var chosen = State.albSel !== null && has(nodiAlbero, State.albSel) ? nodiAlbero[State.albSel] : null;
    if (chosen && chosen.entita === State.corrente) return chosen.chiave;
    if (chosen && chosen.profondita > 0) {
      var up = chosen.chiave.slice(0, chosen.chiave.lastIndexOf('/'));
      if (has(nodiAlbero, up) && nodiAlbero[up].entita === State.corrente) return up;
    }
    if (has(nodiAlbero, State.corrente) && nodiAlbero[State.corrente].profondita === 0) return State.corrente;
    if (has(firstNode, State.corrente)) return firstNode[State.corrente].chiave;
    return null;
  }

  /** The tree node of a place of the workbench's entity (a stand-alone one when not drawn). */
  function nodoDelPosto(place) {
    var base = chiaveCorrente();
    if (base !== null && has(nodiAlbero, base + '/' + place)) return nodiAlbero[base + '/' + place];
    var part = partsOf(State.corrente).filter(function (p) { return p.parte === place; })[0];
    var entity = part ? part.entita : '';
    return { chiave: null, profondita: 1, tipo: 'posto', entita: entity, posto: place, contenitore: State.corrente,
             mancante: !State.entityOf(entity), giro: false, figli: [] };
  }

  // ---- keyboard ----

  function onNodeKey(ev, n) {
    var line = ev.currentTarget;
    var pressed = ev.key;
    if (pressed === 'ArrowDown' || pressed === 'ArrowUp') {
      var lines = Array.prototype.slice.call(byId('albero').querySelectorAll('.nodo'));
      var other = lines[lines.indexOf(line) + (pressed === 'ArrowDown' ? 1 : -1)];
      if (other) {
        lines.forEach(function (x) { x.tabIndex = -1; });
        other.tabIndex = 0;
        other.focus();
      }
    } else if ((pressed === 'ArrowRight' || pressed === 'ArrowLeft') && n.tipo !== 'voce') {
      if (!filtro && n.figli.length > 0 && isOpen(n) === (pressed === 'ArrowLeft')) {
        aperti[n.chiave] = pressed === 'ArrowRight';
        ridisegnaAlbero();
      }
    } else if (pressed === 'Enter' && n.tipo === 'posto' && !n.mancante) {
      apriNodo(n);
    } else if (pressed === 'Enter' || pressed === ' ') {
      scegliNodo(n);
    } else {
      return;
    }
    ev.preventDefault();
  }

  function onSearchKey(ev) {
    if (ev.key === 'Enter') {
      if (filtro && primoTrovato) scegliNodo(primoTrovato);
    } else if (ev.key === 'Escape') {
      byId('albero-cerca').value = '';
      filtro = '';
      ridisegnaAlbero();
    } else {
      return;
    }
    ev.preventDefault();
  }

  // ---- drag and drop ----

  function acceptsDrop(n) {
    if (!State.M || !trascinato || !State.entityOf(n.entita)) return false;
    if (trascinato.tipo === 'entita') return erroreDentro(trascinato.entita, n.entita) === '';
    return n.entita !== trascinato.contenitore && erroreDentro(trascinato.entita, n.entita) === '';
  }

  function clearTargets() {
    Array.prototype.forEach.call(document.querySelectorAll('.bersaglio'), function (x) {
      x.classList.remove('bersaglio');
    });
  }

  function endTreeDrag() {
    byId('fascia-fuori').hidden = true;
    clearTargets();
    trascinato = null;
  }

  function wireDrag(r, n) {
    r.addEventListener('dragstart', function (ev) {
      trascinato = n;
      try {
        ev.dataTransfer.setData('text/plain', n.chiave);
        ev.dataTransfer.effectAllowed = 'move';
      } catch (e) {
        // Some hosts refuse the data: the drag still works inside the page.
      }
      if (n.tipo === 'posto') showOutsideBand();
    });
    r.addEventListener('dragover', function (ev) {
      if (!acceptsDrop(n)) return;
      ev.preventDefault();
      try { ev.dataTransfer.dropEffect = 'move'; } catch (e) { /* ignored */ }
      if (!r.classList.contains('bersaglio')) {
        clearTargets();
        r.classList.add('bersaglio');
      }
    });
    r.addEventListener('dragleave', function () { r.classList.remove('bersaglio'); });
    r.addEventListener('drop', function (ev) {
      if (!acceptsDrop(n)) return;
      ev.preventDefault();
      var t = trascinato;
      endTreeDrag();
      scegliNodo(t);
      if (t.tipo === 'entita') Posti.apriMettiDentro(t.entita, n.entita);
      else Posti.apriSposta(t.contenitore, t.posto, n.entita);
    });
  }

  /** Lays the band "Outside all" over the search field. */
  function showOutsideBand() {
    var f = byId('fascia-fuori');
    var search = byId('albero-cerca');
    f.style.top = search.offsetTop + 'px';
    f.hidden = false;
  }

  function wireTree() {
    var search = byId('albero-cerca');
    search.addEventListener('input', function () {
      filtro = search.value.trim().toLowerCase();
      ridisegnaAlbero();
    });
    search.addEventListener('keydown', onSearchKey);
    var band = byId('fascia-fuori');
    band.addEventListener('dragover', function (ev) {
      if (!trascinato || trascinato.tipo !== 'posto') return;
      ev.preventDefault();
      band.classList.add('bersaglio');
    });
    band.addEventListener('dragleave', function () { band.classList.remove('bersaglio'); });
    band.addEventListener('drop', function (ev) {
      if (!trascinato || trascinato.tipo !== 'posto') return;
      ev.preventDefault();
      var t = trascinato;
      endTreeDrag();
      scegliNodo(t);
      Posti.apriPortaFuori(t.contenitore, t.posto);
    });
    // The dragged row may be redrawn away before its drag ends.
    document.addEventListener('dragend', endTreeDrag);
    document.addEventListener('drop', function () { byId('fascia-fuori').hidden = true; });
  }

  // ---- the header path ----

  function ridisegnaPercorso(short) {
    var p = byId('percorso');
    empty(p);
    p.title = String(State.M.cartella) + (State.corrente ? ' / ' + State.corrente : '');
    p.appendChild(document.createTextNode(short));
    if (!State.corrente) return;
    var key = chiaveCorrente() || State.corrente;
    var pieces = key.split('/');
    pieces.forEach(function (x, i) {
      var prefix = pieces.slice(0, i + 1).join('/');
      var node = has(nodiAlbero, prefix) ? nodiAlbero[prefix] : null;
      var name = node ? node.entita : State.corrente;
      p.appendChild(make('span', 'sep', ' / '));
      if (i === pieces.length - 1) {
        p.appendChild(make('span', 'pc-ora', name));
        return;
      }
      var b = make('button', 'pc', name);
      b.type = 'button';
      b.id = 'pc:' + i;
      b.title = T('torna_a', name);
      b.addEventListener('click', function () { if (node) apriNodo(node); });
      p.appendChild(b);
    });
  }

  return {
    apriNodo: apriNodo,
    entityNames: entityNames,
    erroreDentro: erroreDentro,
    nodoDelPosto: nodoDelPosto,
    partsOf: partsOf,
    postiDi: postiDi,
    ridisegnaAlbero: ridisegnaAlbero,
    ridisegnaPercorso: ridisegnaPercorso,
    wireTree: wireTree
  };
})();
