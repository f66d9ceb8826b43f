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

  function partsOf(nome) {
    var e = State.entityOf(nome);
    return e ? list(e.parti) : [];
  }

  /** The entity names of the model, each once, in model order. */
  function entityNames() {
    return unique(list(State.M && State.M.entita).map(function (e) { return e.nome; }));
  }

  /** Every entity reached from `nome` through parts, at any depth (not `nome` itself unless a
   *  circle leads back to it). */
  function reachedFrom(nome) {
    var viste = {};
    var pila = partsOf(nome).map(function (p) { return p.entita; });
    while (pila.length > 0) {
      var n = pila.pop();
      if (has(viste, n)) continue;
      viste[n] = true;
      partsOf(n).forEach(function (p) { pila.push(p.entita); });
    }
    return viste;
  }

  /** '' when the entity may be put inside the container, else why not. */
  function erroreDentro(entita, contenitore) {
    if (entita === contenitore) return T('non_dentro_se_stessa', entita);
    if (has(reachedFrom(entita), contenitore)) return T('gia_dentro_giro', contenitore, entita);
    return '';
  }

  /** Every place the entity fills: pairs {contenitore, posto}, entities in model order. */
  function postiDi(nome) {
    var posti = [];
    list(State.M && State.M.entita).forEach(function (e) {
      list(e.parti).forEach(function (p) {
        if (p.entita === nome) posti.push({ contenitore: e.nome, posto: p.parte });
      });
    });
    return posti;
  }

  /** The place's label: the entity alone when the place is named like it, else both. */
  function etichettaPosto(posto, entita) {
    return posto.toLowerCase() === entita.toLowerCase() ? entita : posto + ' — ' + entita;
  }

  // ---- the tree's nodes ----

  /** The root names: entities that no part names, in name order, then whatever is left
   *  unreached (a set of entities inside one another), under its first name. */
  function treeRoots() {
    var nomi = entityNames();
    var dentro = {};
    nomi.forEach(function (n) { partsOf(n).forEach(function (p) { dentro[p.entita] = true; }); });
    var radici = nomi.filter(function (n) { return !has(dentro, n); }).sort(Moduli.cmpNome);
    var segnate = {};
    function segna(n) {
      segnate[n] = true;
      Object.keys(reachedFrom(n)).forEach(function (r) { segnate[r] = true; });
    }
    radici.forEach(segna);
    nomi.slice().sort(Moduli.cmpNome).forEach(function (n) {
      if (has(segnate, n)) return;
      radici.push(n);
      segna(n);
    });
    return radici;
  }

  function newNode(chiave, profondita, entita, posto, contenitore, antenati) {
    var n = { chiave: chiave, profondita: profondita, tipo: profondita === 0 ? 'entita' : 'posto',
              entita: entita, posto: posto, contenitore: contenitore, mancante: !State.entityOf(entita),
              giro: antenati.indexOf(entita) >= 0, figli: [] };
    nodiAlbero[chiave] = n;
    if (!has(firstNode, entita)) firstNode[entita] = n;
    if (!n.mancante && !n.giro) {
      var sotto = antenati.concat([entita]);
      n.figli = partsOf(entita).map(function (p) {
        return newNode(chiave + '/' + p.parte, profondita + 1, p.entita, p.parte, entita, sotto);
      });
    }
    return n;
  }

  /** With a search: marks what matches, what shows and what opens by force. */
  function markSearch(n) {
    n.trovato = n.entita.toLowerCase().indexOf(filtro) >= 0 ||
                (n.posto !== null && n.posto.toLowerCase().indexOf(filtro) >= 0);
    var sotto = false;
    n.figli.forEach(function (f) { if (markSearch(f)) sotto = true; });
    n.forzato = sotto;
    n.visibile = n.trovato || sotto;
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
    var parte = partsOf(n.contenitore).filter(function (p) { return p.parte === n.posto; })[0];
    if (parte && parte.molteplicita) t += ' [' + parte.molteplicita + ']';
    return t;
  }

  /** The other places of the node's entity, grouped by container in order of appearance. */
  function alsoIn(n) {
    var gruppi = [];
    postiDi(n.entita).forEach(function (x) {
      if (x.contenitore === n.contenitore && x.posto === n.posto) return;
      var g = gruppi.filter(function (y) { return y.contenitore === x.contenitore; })[0];
      if (!g) gruppi.push(g = { contenitore: x.contenitore, posti: [] });
      g.posti.push(x.posto);
    });
    return gruppi.map(function (g) {
      if (g.contenitore === n.contenitore || g.posti.length > 1)
        return g.contenitore + ' (' + g.posti.join(', ') + ')';
      return g.contenitore;
    }).join(', ');
  }

  /** The label with the first occurrence of the search text highlighted. */
  function labelWithSearch(testo) {
    var e = make('span', 'etichetta');
    var basso = testo.toLowerCase();
    var i = filtro ? basso.indexOf(filtro) : -1;
    if (i < 0 || basso.length !== testo.length) {
      e.textContent = testo;
      return e;
    }
    e.appendChild(document.createTextNode(testo.slice(0, i)));
    e.appendChild(make('mark', null, testo.slice(i, i + filtro.length)));
    e.appendChild(document.createTextNode(testo.slice(i + filtro.length)));
    return e;
  }

  function branchToggle(chiave, apri, aiutoApri, aiutoChiudi, azione) {
    var b = make('button', 'tri', apri ? '▾' : '▸');
    b.type = 'button';
    b.tabIndex = -1;
    b.id = 'tri:' + chiave;
    b.setAttribute('aria-label', T(apri ? aiutoChiudi : aiutoApri));
    b.title = b.getAttribute('aria-label');
    b.addEventListener('click', function (ev) {
      ev.stopPropagation();
      azione();
    });
    return b;
  }

  // ---- the tree redraw ----

  function ridisegnaAlbero() {
    // Read before the rows change: reading a style after each change would recompute the
    // styles of the whole page once per row.
    var rientro = treeIndent();
    var albero = byId('albero');
    var fuoco = document.activeElement && albero.contains(document.activeElement) ? document.activeElement.id : '';
    empty(albero);
    nodiAlbero = {};
    firstNode = {};
    primoTrovato = null;
    if (!State.M) return;
    var n = list(State.M.entita).length;
    byId('albero-conto').textContent = n === 1 ? T('n_entita_una') : T('n_entita', n);

    var radici = treeRoots().map(function (nome) { return newNode(nome, 0, nome, null, '', []); });
    if (filtro) radici.forEach(markSearch);
    var segnata = State.albSel !== null && has(nodiAlbero, State.albSel) ? State.albSel : firstKeyOf(radici, State.corrente);

    var righe = 0;
    function emetti(nodo) {
      if (filtro && !nodo.visibile) return;
      if (filtro && nodo.trovato && !primoTrovato) primoTrovato = nodo;
      albero.appendChild(nodeRow(nodo, nodo.chiave === segnata, rientro));
      righe++;
      if (nodo.figli.length > 0 && isOpen(nodo)) nodo.figli.forEach(emetti);
    }
    radici.forEach(emetti);
    treeGroups().forEach(function (g) { righe += drawGroup(albero, g); });

    if (righe === 0) {
      albero.appendChild(make('div', 'vuoto', n === 0 ? T('cartella_senza_entita')
                                                     : T('nessuna_entita_con', byId('albero-cerca').value.trim())));
    }
    // Keyboard work on a row goes on after the redraw.
    var tornare = fuoco ? document.getElementById(fuoco) : null;
    if (tornare) tornare.focus();
  }

  /** The key of the first node, depth first in display order, that shows the entity. */
  function firstKeyOf(radici, nome) {
    if (!nome) return null;
    var trovata = null;
    function cerca(n) {
      if (trovata) return;
      if (n.entita === nome) { trovata = n.chiave; return; }
      n.figli.forEach(cerca);
    }
    radici.forEach(cerca);
    return trovata;
  }

  function nodeRow(n, segnata, rientro) {
    var r = make('div', 'nodo' + (n.mancante ? ' mancante' : '') + (segnata ? ' on' : ''));
    r.id = 'alb:' + n.chiave;
    r.setAttribute('role', 'treeitem');
    r.setAttribute('aria-level', String(n.profondita + 1));
    if (n.figli.length > 0) r.setAttribute('aria-expanded', isOpen(n) ? 'true' : 'false');
    r.setAttribute('aria-selected', segnata ? 'true' : 'false');
    r.tabIndex = segnata ? 0 : -1;
    r.draggable = true;
    r.style.paddingLeft = (n.profondita * rientro + 2) + 'px';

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
    var pallino = make('span', 'pallino ' + (e ? String(e.stato) : 'mancante'));
    pallino.title = e ? T('stato_' + e.stato) : T('parte_mancante');
    r.appendChild(pallino);
    var testo = nodeLabel(n);
    r.appendChild(labelWithSearch(testo));
    var titolo = testo;
    if (n.mancante) {
      r.appendChild(make('div', 'manca-riga', T('parte_mancante')));
      titolo += T('parte_mancante_titolo', n.entita);
    }
    if (n.giro) {
      var g = make('span', 'segno', '↻');
      g.title = T('giro_titolo', n.entita);
      r.appendChild(g);
      titolo += T('giro_sigla');
    }
    if (n.tipo === 'posto') {
      var altri = alsoIn(n);
      if (altri) {
        var a = make('span', 'segno', '≡');
        a.title = T('anche_in', altri);
        r.appendChild(a);
        titolo += T('anche_in_titolo', altri);
      }
    }
    r.title = titolo;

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
    var profili = list(State.M.profili).map(function (p) {
      return { chiave: '@pro/' + p.nome, etichetta: String(p.nome), titolo: T('profilo_versione', p.nome, p.versione),
               sel: { tipo: 'profilo', nome: p.nome } };
    });
    var blocchi = list(State.M.senza_connettore).map(function (b) {
      return { chiave: '@sc/' + State.blockKey(b), etichetta: b.tipo === 'BINDING' ? T('forme_di', b.nome) : T('piano_di', b.nome),
               titolo: b.trovata === false ? T('csc_non_in_cartella', b.nome) : '',
               sel: { tipo: 'blocco', nome: State.blockKey(b) } };
    });
    var nonUsati = unique(list(State.M.csc).filter(function (c) {
      return list(c.offerta_da).length === 0 && list(c.usata_da).length === 0;
    }).map(function (c) { return c.nome; })).sort(Moduli.cmpNome).map(function (nome) {
      return { chiave: '@csc/' + nome, etichetta: nome, titolo: T('connettore_non_usato_titolo', nome),
               sel: { tipo: 'csc', nome: nome } };
    });
    return [
      { chiave: '@pro', titolo: T('gruppo_profili') + ' (' + profili.length + ')', aiuto: T('gruppo_profili_aiuto'), voci: profili },
      { chiave: '@sc', titolo: T('gruppo_senza_connettore') + ' (' + blocchi.length + ')',
        aiuto: T('gruppo_senza_connettore_aiuto'), voci: blocchi },
      { chiave: '@csc', titolo: T('connettori_non_usati', nonUsati.length), aiuto: T('connettori_non_usati_aiuto'), voci: nonUsati }
    ];
  }

  /** Draws a group and, when open, its items; answers the number of rows drawn. */
  function drawGroup(albero, g) {
    var voci = filtro ? g.voci.filter(function (v) { return v.etichetta.toLowerCase().indexOf(filtro) >= 0; }) : g.voci;
    if (voci.length === 0) return 0;
    var apri = filtro ? true : aperti[g.chiave] === true;
    var r = make('div', 'nodo gruppo');
    r.id = 'alb:' + g.chiave;
    r.setAttribute('role', 'treeitem');
    r.setAttribute('aria-level', '1');
    r.setAttribute('aria-expanded', apri ? 'true' : 'false');
    r.tabIndex = -1;
    r.title = g.aiuto;
    function gira() {
      if (filtro) return;
      aperti[g.chiave] = !apri;
      ridisegnaAlbero();
    }
    r.appendChild(branchToggle(g.chiave, apri, 'apri_gruppo', 'chiudi_gruppo', gira));
    r.appendChild(make('span', 'etichetta', g.titolo));
    r.addEventListener('click', gira);
    r.addEventListener('keydown', function (ev) {
      if (ev.key !== 'Enter' && ev.key !== ' ') return;
      ev.preventDefault();
      gira();
    });
    albero.appendChild(r);
    if (!apri) return 1;
    voci.forEach(function (v) {
      if (filtro && !primoTrovato) primoTrovato = { tipo: 'voce', voce: v };
      var x = make('div', 'nodo voce' + (State.sel && State.sel.tipo === v.sel.tipo && State.sel.nome === v.sel.nome ? ' on' : ''));
      x.id = 'alb:' + v.chiave;
      x.setAttribute('role', 'treeitem');
      x.setAttribute('aria-level', '2');
      x.tabIndex = -1;
      if (v.titolo) x.title = v.titolo;
      x.appendChild(labelWithSearch(v.etichetta));
      var nodo = { tipo: 'voce', voce: v };
      x.addEventListener('click', function () { scegliNodo(nodo); });
      x.addEventListener('keydown', function (ev) { onNodeKey(ev, nodo); });
      albero.appendChild(x);
    });
    return 1 + voci.length;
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
    var scelto = State.albSel !== null && has(nodiAlbero, State.albSel) ? nodiAlbero[State.albSel] : null;
    if (scelto && scelto.entita === State.corrente) return scelto.chiave;
    if (scelto && scelto.profondita > 0) {
      var su = scelto.chiave.slice(0, scelto.chiave.lastIndexOf('/'));
      if (has(nodiAlbero, su) && nodiAlbero[su].entita === State.corrente) return su;
    }
    if (has(nodiAlbero, State.corrente) && nodiAlbero[State.corrente].profondita === 0) return State.corrente;
    if (has(firstNode, State.corrente)) return firstNode[State.corrente].chiave;
    return null;
  }

  /** The tree node of a place of the workbench's entity (a stand-alone one when not drawn). */
  function nodoDelPosto(posto) {
    var base = chiaveCorrente();
    if (base !== null && has(nodiAlbero, base + '/' + posto)) return nodiAlbero[base + '/' + posto];
    var parte = partsOf(State.corrente).filter(function (p) { return p.parte === posto; })[0];
    var entita = parte ? parte.entita : '';
    return { chiave: null, profondita: 1, tipo: 'posto', entita: entita, posto: posto, contenitore: State.corrente,
             mancante: !State.entityOf(entita), giro: false, figli: [] };
  }

  // ---- keyboard ----

  function onNodeKey(ev, n) {
    var riga = ev.currentTarget;
    var tasto = ev.key;
    if (tasto === 'ArrowDown' || tasto === 'ArrowUp') {
      var righe = Array.prototype.slice.call(byId('albero').querySelectorAll('.nodo'));
      var altra = righe[righe.indexOf(riga) + (tasto === 'ArrowDown' ? 1 : -1)];
      if (altra) {
        righe.forEach(function (x) { x.tabIndex = -1; });
        altra.tabIndex = 0;
        altra.focus();
      }
    } else if ((tasto === 'ArrowRight' || tasto === 'ArrowLeft') && n.tipo !== 'voce') {
      if (!filtro && n.figli.length > 0 && isOpen(n) === (tasto === 'ArrowLeft')) {
        aperti[n.chiave] = tasto === 'ArrowRight';
        ridisegnaAlbero();
      }
    } else if (tasto === 'Enter' && n.tipo === 'posto' && !n.mancante) {
      apriNodo(n);
    } else if (tasto === 'Enter' || tasto === ' ') {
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
    var cerca = byId('albero-cerca');
    f.style.top = cerca.offsetTop + 'px';
    f.hidden = false;
  }

  function wireTree() {
    var cerca = byId('albero-cerca');
    cerca.addEventListener('input', function () {
      filtro = cerca.value.trim().toLowerCase();
      ridisegnaAlbero();
    });
    cerca.addEventListener('keydown', onSearchKey);
    var fascia = byId('fascia-fuori');
    fascia.addEventListener('dragover', function (ev) {
      if (!trascinato || trascinato.tipo !== 'posto') return;
      ev.preventDefault();
      fascia.classList.add('bersaglio');
    });
    fascia.addEventListener('dragleave', function () { fascia.classList.remove('bersaglio'); });
    fascia.addEventListener('drop', function (ev) {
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

  function ridisegnaPercorso(corto) {
    var p = byId('percorso');
    empty(p);
    p.title = String(State.M.cartella) + (State.corrente ? ' / ' + State.corrente : '');
    p.appendChild(document.createTextNode(corto));
    if (!State.corrente) return;
    var chiave = chiaveCorrente() || State.corrente;
    var pezzi = chiave.split('/');
    pezzi.forEach(function (x, i) {
      var prefisso = pezzi.slice(0, i + 1).join('/');
      var nodo = has(nodiAlbero, prefisso) ? nodiAlbero[prefisso] : null;
      var nome = nodo ? nodo.entita : State.corrente;
      p.appendChild(make('span', 'sep', ' / '));
      if (i === pezzi.length - 1) {
        p.appendChild(make('span', 'pc-ora', nome));
        return;
      }
      var b = make('button', 'pc', nome);
      b.type = 'button';
      b.id = 'pc:' + i;
      b.title = T('torna_a', nome);
      b.addEventListener('click', function () { if (nodo) apriNodo(nodo); });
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
