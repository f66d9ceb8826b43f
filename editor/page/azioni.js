// The workbench's action bar and its floating forms: new entity, public connector, connection
// to another entity, division into parts, new part, assignment of a public connector to a
// part, connector between two parts, removal of what the last click pointed at, and undo. The
// page sends names and choices; the window writes the documents.
var Azioni = (function () {
  'use strict';
  // Uses: Albero, Ciclo, Completa, Moduli, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, makeSvg = Quadro.makeSvg, empty = Quadro.empty,
      has = Quadro.has, list = Quadro.list, unique = Quadro.unique;

  var moduloAperto = null;     // which workbench form is open
  var azOrdine = [];           // the bar's buttons, in order
  var azLarg = 0;              // the width the bar was fitted to

  // ---- what the bar works on ----

  function waitingForTool() {
    return !!Completa.completa && Completa.completa.fase === 'attesa';
  }

  function partOf(E, posto) {
    return list(E.parti).filter(function (p) { return p.parte === posto; })[0] || null;
  }

  /** The entity of a part of E; the place's own name when E has no such part. */
  function entityOfPlace(E, posto) {
    var p = partOf(E, posto);
    return p ? String(p.entita) : posto;
  }

  /** The pointed thing when it is valid for the workbench's entity in this view, else null. */
  function validPointed() {
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    var p = State.puntato;
    if (!E || !p) return null;
    var dentro = State.vista === 'dentro';
    if (p.tipo === 'parte') return dentro && partOf(E, p.parte) ? p : null;
    if (p.tipo === 'pubblico') return list(p.lato === 'OFFERS' ? E.offre : E.usa).indexOf(p.csc) >= 0 ? p : null;
    if (p.tipo === 'passaggio') {
      return dentro && list(E.passaggi).some(function (x) {
        return x.csc === p.csc && x.parte === p.parte && x.lato === p.lato;
      }) ? p : null;
    }
    if (p.tipo === 'accoppiamento') {
      return dentro && list(E.accoppiamenti).some(function (x) {
        return x.csc === p.csc && x.da === p.offre && x.a === p.usa;
      }) ? p : null;
    }
    return null;
  }

  /** The public connectors of the entity that no pass-through holds yet, with their side. */
  function daPassare(E) {
    var tutti = list(E.offre).map(function (c) { return { csc: c, lato: 'OFFERS' }; })
      .concat(list(E.usa).map(function (c) { return { csc: c, lato: 'USES' }; }));
    return tutti.filter(function (x) {
      return !list(E.passaggi).some(function (p) { return p.csc === x.csc && p.lato === x.lato; });
    });
  }

  /** The remove button's label, confirmation sentence and message for a valid pointed thing. */
  function removal(E, p) {
    if (p.tipo === 'parte') {
      return { voce: T('togli_parte_voce', p.parte),
               frase: T('togli_parte_frase', p.parte, entityOfPlace(E, p.parte), E.nome),
               messaggio: { azione: 'togli_parte', entita: E.nome, parte: p.parte } };
    }
    if (p.tipo === 'pubblico') {
      return { voce: T('togli_pubblico_voce', p.csc, T('lato_voce_' + p.lato)),
               frase: T('togli_pubblico_frase', p.csc, T('lato_part_' + p.lato), E.nome),
               messaggio: { azione: 'togli_pubblico', entita: E.nome, csc: p.csc, lato: p.lato } };
    }
    if (p.tipo === 'passaggio') {
      return { voce: T('scollega_passaggio_voce', p.csc, p.parte),
               frase: T('scollega_passaggio_frase', p.csc, p.parte, T('lato_part_' + p.lato), entityOfPlace(E, p.parte)),
               messaggio: { azione: 'scollega_passaggio', entita: E.nome, csc: p.csc, lato: p.lato, parte: p.parte } };
    }
    var ea = entityOfPlace(E, p.offre);
    var eb = entityOfPlace(E, p.usa);
    return { voce: T('scollega_acc_voce', p.csc),
             frase: T(ea === eb ? 'scollega_acc_frase_una' : 'scollega_acc_frase_due', p.csc, p.offre, p.usa, ea, eb),
             messaggio: { azione: 'scollega_accoppiamento', entita: E.nome, csc: p.csc, offre: p.offre, usa: p.usa } };
  }

  // ---- the bar ----

  function ridisegnaAzioni() {
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    var fermo = waitingForTool();
    var b = [Moduli.button('', 'b-nuova', T('b_nuova_entita'), function () { apriModulo('nuova'); }, fermo)];
    var daTogliere = null;
    if (E) {
      var pub = Moduli.button('', 'b-pubblico', T('b_connettore_pubblico'), function () { apriModulo('pubblico'); }, fermo);
      pub.title = T('b_connettore_pubblico_aiuto');
      b.push(pub);
      if (State.vista === 'fuori') {
        var col = Moduli.button('', 'b-collega', T('b_collega'), function () { apriModulo('collega'); },
                          fermo || Albero.entityNames().length < 2);
        col.title = T('b_collega_aiuto');
        b.push(col);
        b.push(Moduli.button('primario', 'b-scomponi', T('b_dividi'), function () {
          State.divideByHand(E.nome);
          State.setView('dentro');
          State.point(null);
          Ciclo.ridisegna();
        }, fermo));
      } else {
        var parti = list(E.parti).length;
        b.push(Moduli.button('', 'b-parte', T('b_parte'), function () { apriModulo('parte'); }, fermo));
        b.push(Moduli.button('', 'b-passa', T('b_affida'), function () { apriModulo('passa'); },
                       fermo || parti === 0 || daPassare(E).length === 0));
        b.push(Moduli.button('primario', 'b-connettore', T('b_nuovo_conn_parti'), function () { apriModulo('connettore'); },
                       fermo || parti < 2));
      }
      var p = validPointed();
      if (p) {
        daTogliere = removal(E, p);
        b.push(Moduli.button('togli dx', 'b-togli', daTogliere.voce, function () {
          apriConferma(daTogliere.frase, daTogliere.messaggio);
        }, fermo));
      }
    }
    var etichetta = State.ultimoEsito && typeof State.ultimoEsito.annulla === 'string' ? State.ultimoEsito.annulla : '';
    var annulla = Moduli.button('neutro' + (daTogliere ? '' : ' dx'), 'b-annulla', '', function () {
      apriConferma(T('conferma_annulla', etichetta), { azione: 'annulla' });
    }, fermo || etichetta === '');
    annulla.appendChild(backArrow());
    annulla.appendChild(document.createTextNode(T('b_indietro')));
    // What would be undone, seen before the confirmation.
    annulla.title = etichetta;
    b.push(annulla);
    azOrdine = b;
    adattaAzioni();
  }

  function backArrow() {
    var s = makeSvg('svg', { width: 14, height: 14, viewBox: '0 0 14 14', 'class': 'freccia', 'aria-hidden': 'true' });
    s.appendChild(makeSvg('path', { d: 'M5 3 L1.5 6.5 L5 10 M2 6.5 H9 A3.5 3.5 0 0 1 9 13.5 H7' }));
    return s;
  }

  // ---- fitting the bar on one line ----

  function closeMoreMenu() {
    var m = byId('menu-altro');
    if (m) m.hidden = true;
  }

  /** Puts every button back and moves into "More…" what does not fit on one line. */
  function adattaAzioni() {
    var barra = byId('azioni');
    empty(barra);
    azOrdine.forEach(function (b) { barra.appendChild(b); });
    azLarg = barra.clientWidth;
    var GAP = 8;
    var larghe = azOrdine.map(function (b) { return b.offsetWidth; });
    function somma(presenti) {
      var s = 0;
      presenti.forEach(function (b) { s += larghe[azOrdine.indexOf(b)]; });
      return s + GAP * Math.max(0, presenti.length - 1);
    }
    if (azOrdine.length < 2 || somma(azOrdine) <= azLarg) return;

    var altro = Moduli.button('neutro', 'b-altro', T('b_altro'), function (ev) {
      ev.stopPropagation();
      menu.hidden = !menu.hidden;
    });
    altro.setAttribute('aria-haspopup', 'true');
    var menu = make('div', 'menu-altro');
    menu.id = 'menu-altro';
    menu.hidden = true;
    // A chosen item opens its form or confirmation: the menu must not cover it.
    menu.addEventListener('click', function (ev) {
      if (ev.target instanceof Element && ev.target.closest('button')) menu.hidden = true;
    });
    barra.appendChild(altro);
    barra.appendChild(menu);
    var presenti = azOrdine.slice();
    function entra() { return somma(presenti) + GAP + altro.offsetWidth <= azLarg; }
    function togli(b) { presenti.splice(presenti.indexOf(b), 1); }
    ['b-passa', 'b-togli', 'b-annulla', 'b-pubblico', 'b-collega', 'b-parte'].forEach(function (id) {
      if (entra()) return;
      var b = presenti.filter(function (x) { return x.id === id; })[0];
      if (b) togli(b);
    });
    while (!entra() && presenti.length > 1) togli(presenti[presenti.length - 1]);
    var tolti = azOrdine.filter(function (b) { return presenti.indexOf(b) < 0; });
    if (tolti.length === 0) {
      barra.removeChild(altro);
      barra.removeChild(menu);
      return;
    }
    tolti.forEach(function (b) { menu.appendChild(b); });
  }

  // ---- the floating form ----

  var FORM_TITLES = { nuova: 'mod_nuova', pubblico: 'mod_pubblico', parte: 'mod_parte', passa: 'b_affida',
                        collega: 'mod_collega', connettore: 'mod_connettore' };

  function chiudiModulo() {
    var f = byId('modulo');
    empty(f);
    f.hidden = true;
    moduloAperto = null;
    State.setDirty(false);
    Quadro.aggiornaLingua();
  }

  /** Opens the floating form, empty but for its title; answers it. */
  function openBenchForm(quale, titolo) {
    Moduli.chiudiScheda();
    var f = byId('modulo');
    empty(f);
    f.hidden = false;
    moduloAperto = quale;
    f.appendChild(make('div', 'titolo', titolo));
    return f;
  }

  /** The yes/no confirmation over the canvas: Yes closes it, drops the pointed thing, keeps
   *  `foto` (the form that led to it, if any) until the outcome, sends. */
  function apriConferma(frase, messaggio, foto) {
    var f = openBenchForm('conferma', frase);
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('si'), function () {
        chiudiModulo();
        State.point(null);
        Ciclo.invia(messaggio, foto);
      }),
      Moduli.button('', 'f-annulla', T('no'), chiudiModulo)
    ]));
  }

  /** Opens one of the six forms of the bar. */
  function apriModulo(quale) {
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    if (quale !== 'nuova' && !E) return;
    var f = openBenchForm(quale, T(FORM_TITLES[quale], E ? E.nome : ''));
    var corpo = make('div', 'campi');
    f.appendChild(corpo);
    var leggi = FORM_FIELDS[quale](corpo, E);
    var errore = make('div', 'errore-modulo');
    errore.id = 'f-err';
    f.appendChild(errore);
    var provato = false;
    function controlla() {
      var m = leggi();
      var e = formError(m);
      errore.textContent = e;
      return e === '' ? m : null;
    }
    // After a refused OK the error follows what the person types.
    corpo.addEventListener('input', function () { if (provato) controlla(); });
    corpo.addEventListener('change', function () { if (provato) controlla(); });
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('ok'), function () {
        provato = true;
        var m = controlla();
        if (!m) return;
        var foto = Moduli.snapshotForm('modulo', function () {
          apriModulo(quale);
          return byId('f-err');
        });
        if (m.azione === 'collega') {
          var piano = pianoCollega(m);
          if (piano.errore) {
            errore.textContent = piano.errore;
            return;
          }
          chiudiModulo();
          apriConferma(piano.frase, m, foto);
          return;
        }
        chiudiModulo();
        Ciclo.invia(m, foto);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), chiudiModulo)
    ]));
  }

  /** The first refusal of a form's message: names, then the purpose. */
  function formError(m) {
    var nomi = ['nome', 'entita', 'altra', 'csc', 'parte', 'tipo', 'offre', 'usa'];
    for (var i = 0; i < nomi.length; i++) {
      if (has(m, nomi[i]) && !Moduli.validName(m[nomi[i]])) return T('nome_non_valido', m[nomi[i]]);
    }
    if (has(m, 'scopo')) {
      var serve = m.azione === 'nuova_entita' || (m.azione === 'parte' && !State.entityOf(m.tipo));
      if (m.scopo.indexOf('"') >= 0 || (serve && m.scopo === '')) return T('serve_scopo');
      // The window takes at most 200 bytes of purpose: longer would be dropped without a word.
      if (Moduli.utf8Bytes(m.scopo) > 200) return T('v_troppo_lunga', 200);
    }
    return '';
  }

  /** The connection rule: whether the two entities can meet on the connector, and the sentence
   *  to confirm. */
  function pianoCollega(m) {
    var O = m.offre;
    var U = m.offre === m.entita ? m.altra : m.entita;
    var eo = State.entityOf(O);
    var eu = State.entityOf(U);
    if (!eo || !eu || O === U) return { errore: T('scegli_due_entita') };
    var c = m.csc;
    if (list(eo.offre).indexOf(c) >= 0 && list(eu.usa).indexOf(c) >= 0) return { errore: T('gia_collegate', O, U, c) };
    if (list(eu.offre).indexOf(c) >= 0) return { errore: T('offre_gia', U, c) };
    if (list(eo.usa).indexOf(c) >= 0) return { errore: T('usa_gia', O, c) };
    var frase = T('collego_frase', m.entita, m.altra, c, O, U);
    if (!State.cscOf(c)) frase += T('collego_crea', c);
    return { frase: frase };
  }

  /** The entities of the folder other than `nome`, in model order. */
  function otherEntities(nome) {
    return Albero.entityNames().filter(function (n) { return n !== nome; });
  }

  function partOptions(E) {
    return list(E.parti).map(function (p) { return [p.parte, p.parte + ' : ' + p.entita]; });
  }

  function showIf(elemento, si) {
    elemento.hidden = !si;
  }

  /** Each form's fields: builds them into the container and answers the reader of its message. */
  var FORM_FIELDS = {
    nuova: function (c) {
      var nome = Moduli.textField('f-nome', T('f_nome'));
      var scopo = Moduli.textField('f-scopo', T('scopo_una_frase'));
      c.appendChild(nome.etichetta);
      c.appendChild(scopo.etichetta);
      return function () {
        return { azione: 'nuova_entita', nome: nome.campo.value.trim(), scopo: scopo.campo.value.trim() };
      };
    },

    pubblico: function (c, E) {
      c.appendChild(make('div', 'muto', T('f_scegline')));
      var lista = make('div', 'lista-csc');
      lista.id = 'f-elenco';
      c.appendChild(lista);
      var csc = Moduli.textField('f-csc', T('f_nome_connettore'));
      var lato = Moduli.choiceField('f-lato', T('f_offre_usa'), [['OFFERS', T('f_lato_offre')], ['USES', T('f_lato_usa')]]);
      c.appendChild(csc.etichetta);
      c.appendChild(lato.etichetta);
      var connettori = unique(list(State.M.csc).map(function (x) { return x.nome; }));
      connettori.forEach(function (nome) {
        var chiOffre = Albero.entityNames().filter(function (n) { return list(State.entityOf(n).offre).indexOf(nome) >= 0; });
        var chiUsa = Albero.entityNames().filter(function (n) { return list(State.entityOf(n).usa).indexOf(nome) >= 0; });
        var testo = T('descrizione_csc', nome,
                      chiOffre.length ? T('offerto_da', chiOffre.join(', ')) : T('nessuno_offre'),
                      chiUsa.length ? T('usato_da', chiUsa.join(', ')) : T('nessuno_usa'));
        lista.appendChild(Moduli.button('neutro voce-csc', 'f-el-' + nome, testo, function () {
          csc.campo.value = nome;
          if (chiOffre.length && !chiUsa.length) lato.campo.value = 'USES';
          else if (chiUsa.length && !chiOffre.length) lato.campo.value = 'OFFERS';
        }));
      });
      if (connettori.length === 0) lista.appendChild(make('div', 'muto', T('cartella_senza_connettori')));
      return function () {
        return { azione: 'pubblico', entita: E.nome, csc: csc.campo.value.trim(), lato: lato.campo.value };
      };
    },

    parte: function (c, E) {
      var parte = Moduli.textField('f-parte', T('f_nome_parte'));
      var tipo = Moduli.choiceField('f-tipo', T('f_di_che_entita'), [['', T('f_entita_nuova_opz')]].concat(
        otherEntities(E.nome).map(function (n) { return [n, n]; })));
      var nuova = Moduli.textField('f-nuova', T('f_nome_entita_nuova'));
      var scopo = Moduli.textField('f-scopo', T('f_scopo_entita_nuova'));
      [parte, tipo, nuova, scopo].forEach(function (x) { c.appendChild(x.etichetta); });
      tipo.campo.addEventListener('change', function () {
        showIf(nuova.etichetta, tipo.campo.value === '');
        showIf(scopo.etichetta, tipo.campo.value === '');
      });
      return function () {
        var esistente = tipo.campo.value !== '';
        return { azione: 'parte', entita: E.nome, parte: parte.campo.value.trim(),
                 tipo: esistente ? tipo.campo.value : nuova.campo.value.trim(),
                 scopo: esistente ? '' : scopo.campo.value.trim() };
      };
    },

    passa: function (c, E) {
      var connettori = daPassare(E);
      var quale = Moduli.choiceField('f-passa', T('f_quale_connettore'), connettori.map(function (x, i) {
        return [String(i), x.csc + ' (' + T('lato_part_' + x.lato) + ')'];
      }));
      var parte = Moduli.choiceField('f-parte', T('f_a_quale_parte'), partOptions(E));
      c.appendChild(quale.etichetta);
      c.appendChild(parte.etichetta);
      return function () {
        var x = connettori[Number(quale.campo.value)] || { csc: '', lato: '' };
        return { azione: 'passa', entita: E.nome, csc: x.csc, lato: x.lato, parte: parte.campo.value };
      };
    },

    collega: function (c, E) {
      var altre = otherEntities(E.nome);
      var altra = Moduli.choiceField('f-altra', T('f_con_quale_entita'), altre.map(function (n) { return [n, n]; }));
      var conn = Moduli.choiceField('f-conn', T('f_con_quale_connettore'), []);
      var csc = Moduli.textField('f-csc', T('f_nome_connettore_nuovo'));
      var chi = Moduli.choiceField('f-chi', T('f_chi_offre'), []);
      [altra, conn, csc, chi].forEach(function (x) { c.appendChild(x.etichetta); });
      function nuovo() {
        showIf(csc.etichetta, conn.campo.value === '');
        showIf(chi.etichetta, conn.campo.value === '');
      }
      function riempi() {
        var O = State.entityOf(altra.campo.value);
        var opzioni = [];
        [['a', E], ['b', O]].forEach(function (v) {
          if (!v[1]) return;
          list(v[1].offre).forEach(function (x) { opzioni.push([v[0] + ':OFFERS:' + x, T('x_offre', x, v[1].nome)]); });
          list(v[1].usa).forEach(function (x) { opzioni.push([v[0] + ':USES:' + x, T('x_usa', x, v[1].nome)]); });
        });
        opzioni.push(['', T('un_connettore_nuovo')]);
        Moduli.fillChoices(conn.campo, opzioni);
        Moduli.fillChoices(chi.campo, [[E.nome, T('chi_offre_voce', E.nome)]].concat(
          O ? [[O.nome, T('chi_offre_voce', O.nome)]] : []));
        nuovo();
      }
      altra.campo.addEventListener('change', riempi);
      conn.campo.addEventListener('change', nuovo);
      riempi();
      return function () {
        var v = conn.campo.value;
        var m = { azione: 'collega', entita: E.nome, altra: altra.campo.value, csc: '', offre: '' };
        if (v === '') {
          m.csc = csc.campo.value.trim();
          m.offre = chi.campo.value;
        } else {
          var pezzi = v.split(':');
          var mia = pezzi[0] === 'a' ? m.entita : m.altra;
          var loro = pezzi[0] === 'a' ? m.altra : m.entita;
          m.csc = pezzi.slice(2).join(':');
          m.offre = pezzi[1] === 'OFFERS' ? mia : loro;
        }
        return m;
      };
    },

    connettore: function (c, E) {
      var csc = Moduli.textField('f-csc', T('f_nome_connettore'));
      var offre = Moduli.choiceField('f-offre', T('f_chi_offre'), partOptions(E));
      var usa = Moduli.choiceField('f-usa', T('f_chi_usa'), partOptions(E));
      if (list(E.parti).length > 1) usa.campo.selectedIndex = 1;
      [csc, offre, usa].forEach(function (x) { c.appendChild(x.etichetta); });
      return function () {
        return { azione: 'connettore', entita: E.nome, csc: csc.campo.value.trim(), offre: offre.campo.value,
                 usa: usa.campo.value };
      };
    }
  };

  function wireActions() {
    document.addEventListener('click', function (ev) {
      var m = byId('menu-altro');
      if (m && !m.hidden && !m.contains(ev.target)) m.hidden = true;
    });
    document.addEventListener('keydown', function (ev) {
      if (ev.key === 'Escape') closeMoreMenu();
    });
    if (typeof ResizeObserver !== 'function') return;
    var larga = -1;
    new ResizeObserver(function () {
      var w = byId('azioni').clientWidth;
      if (!State.M || w === larga) return;
      larga = w;
      adattaAzioni();
    }).observe(byId('azioni'));
  }

  return {
    get azOrdine() { return azOrdine; },
    get moduloAperto() { return moduloAperto; },
    adattaAzioni: adattaAzioni,
    chiudiModulo: chiudiModulo,
    entityOfPlace: entityOfPlace,
    ridisegnaAzioni: ridisegnaAzioni,
    validPointed: validPointed,
    wireActions: wireActions
  };
})();
