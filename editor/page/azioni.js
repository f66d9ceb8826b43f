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

  function parteDi(E, place) {
    return list(E.parti).filter(function (p) { return p.parte === place; })[0] || null;
  }

  /** The entity of a part of E; the place's own name when E has no such part. */
  function entityOfPlace(E, place) {
    var p = parteDi(E, place);
    return p ? String(p.entita) : place;
  }

  /** The pointed thing when it is valid for the workbench's entity in this view, else null. */
  function validPointed() {
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    var p = State.puntato;
    if (!E || !p) return null;
    var inside = State.vista === 'dentro';
    if (p.tipo === 'parte') return inside && parteDi(E, p.parte) ? p : null;
    if (p.tipo === 'pubblico') return list(p.lato === 'OFFERS' ? E.offre : E.usa).indexOf(p.csc) >= 0 ? p : null;
    if (p.tipo === 'passaggio') {
      return inside && list(E.passaggi).some(function (x) {
        return x.csc === p.csc && x.parte === p.parte && x.lato === p.lato;
      }) ? p : null;
    }
    if (p.tipo === 'accoppiamento') {
      return inside && list(E.accoppiamenti).some(function (x) {
        return x.csc === p.csc && x.da === p.offre && x.a === p.usa;
      }) ? p : null;
    }
    return null;
  }

  /** The public connectors of the entity that no pass-through holds yet, with their side. */
  function daPassare(E) {
    var all = list(E.offre).map(function (c) { return { csc: c, lato: 'OFFERS' }; })
      .concat(list(E.usa).map(function (c) { return { csc: c, lato: 'USES' }; }));
    return all.filter(function (x) {
      return !list(E.passaggi).some(function (p) { return p.csc === x.csc && p.lato === x.lato; });
    });
  }

  /** " The file F stays.": F the document the entity (`kind` 'entita') or connector ('csc')
   *  `name` lives in; '' when the folder holds no such block, so no file is named. */
  function fileStays(kind, name) {
    var file = State.fileOf(kind, name);
    return file ? T('file_resta', file) : '';
  }

  /** The remove button's label, confirmation sentence and message for a valid pointed thing.
   *  Each file named is the one its block lives in, and named once. (Pass-throughs and
   *  couplings are drawn only for parts whose entity the folder holds: their files are known.) */
  function removal(E, p) {
    if (p.tipo === 'parte') {
      var filler = entityOfPlace(E, p.parte);
      return { voce: T('togli_parte_voce', p.parte),
               frase: T('togli_parte_frase', p.parte, filler, E.nome) + fileStays('entita', filler),
               messaggio: { azione: 'togli_parte', entita: E.nome, parte: p.parte } };
    }
    if (p.tipo === 'pubblico') {
      return { voce: T('togli_pubblico_voce', p.csc, T('lato_voce_' + p.lato)),
               frase: T('togli_pubblico_frase', p.csc, T('lato_part_' + p.lato), E.nome) + fileStays('csc', p.csc),
               messaggio: { azione: 'togli_pubblico', entita: E.nome, csc: p.csc, lato: p.lato } };
    }
    if (p.tipo === 'passaggio') {
      var holder = entityOfPlace(E, p.parte);
      return { voce: T('scollega_passaggio_voce', p.csc, p.parte),
               frase: T('scollega_passaggio_frase', p.csc, p.parte, T('lato_part_' + p.lato), holder, State.fileOf('entita', holder)),
               messaggio: { azione: 'scollega_passaggio', entita: E.nome, csc: p.csc, lato: p.lato, parte: p.parte } };
    }
    var ea = entityOfPlace(E, p.offre);
    var eb = entityOfPlace(E, p.usa);
    var fa = State.fileOf('entita', ea);
    var fb = State.fileOf('entita', eb);
    return { voce: T('scollega_acc_voce', p.csc),
             frase: ea === eb ? T('scollega_acc_frase_una', p.csc, p.offre, p.usa, ea, fa)
               : fa === fb ? T('scollega_acc_frase_un_file', p.csc, p.offre, p.usa, ea, eb, fa)
               : T('scollega_acc_frase_due', p.csc, p.offre, p.usa, ea, eb, fa, fb),
             messaggio: { azione: 'scollega_accoppiamento', entita: E.nome, csc: p.csc, offre: p.offre, usa: p.usa } };
  }

  // ---- the bar ----

  function ridisegnaAzioni() {
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    var blocked = waitingForTool();
    var b = [Moduli.button('', 'b-nuova', T('b_nuova_entita'), function () { apriModulo('nuova'); }, blocked)];
    var toRemove = null;
    if (E) {
      var pub = Moduli.button('', 'b-pubblico', T('b_connettore_pubblico'), function () { apriModulo('pubblico'); }, blocked);
      pub.title = T('b_connettore_pubblico_aiuto');
      b.push(pub);
      if (State.vista === 'fuori') {
        var col = Moduli.button('', 'b-collega', T('b_collega'), function () { apriModulo('collega'); },
                          blocked || Albero.entityNames().length < 2);
        col.title = T('b_collega_aiuto');
        b.push(col);
        b.push(Moduli.button('primario', 'b-scomponi', T('b_dividi'), function () {
          State.divideByHand(E.nome);
          State.setView('dentro');
          State.point(null);
          Ciclo.ridisegna();
        }, blocked));
      } else {
        var parts = list(E.parti).length;
        b.push(Moduli.button('', 'b-parte', T('b_parte'), function () { apriModulo('parte'); }, blocked));
        b.push(Moduli.button('', 'b-passa', T('b_affida'), function () { apriModulo('passa'); },
                       blocked || parts === 0 || daPassare(E).length === 0));
        b.push(Moduli.button('primario', 'b-connettore', T('b_nuovo_conn_parti'), function () { apriModulo('connettore'); },
                       blocked || parts < 2));
      }
      var p = validPointed();
      if (p) {
        toRemove = removal(E, p);
        b.push(Moduli.button('togli dx', 'b-togli', toRemove.voce, function () {
          apriConferma(toRemove.frase, toRemove.messaggio);
        }, blocked));
      }
    }
    var label = State.ultimoEsito && typeof State.ultimoEsito.annulla === 'string' ? State.ultimoEsito.annulla : '';
    var undo = Moduli.button('neutro' + (toRemove ? '' : ' dx'), 'b-annulla', '', function () {
      apriConferma(T('conferma_annulla', label), { azione: 'annulla' });
    }, blocked || label === '');
    undo.appendChild(backArrow());
    undo.appendChild(document.createTextNode(T('b_indietro')));
    // What would be undone, seen before the confirmation.
    undo.title = label;
    b.push(undo);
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
    var bar = byId('azioni');
    empty(bar);
    azOrdine.forEach(function (b) { bar.appendChild(b); });
    azLarg = bar.clientWidth;
    var GAP = 8;
    var widths = azOrdine.map(function (b) { return b.offsetWidth; });
    function widthOf(shown) {
      var s = 0;
      shown.forEach(function (b) { s += widths[azOrdine.indexOf(b)]; });
      return s + GAP * Math.max(0, shown.length - 1);
    }
    if (azOrdine.length < 2 || widthOf(azOrdine) <= azLarg) return;

    var more = Moduli.button('neutro', 'b-altro', T('b_altro'), function (ev) {
      ev.stopPropagation();
      menu.hidden = !menu.hidden;
    });
    more.setAttribute('aria-haspopup', 'true');
    var menu = make('div', 'menu-altro');
    menu.id = 'menu-altro';
    menu.hidden = true;
    // A chosen item opens its form or confirmation: the menu must not cover it.
    menu.addEventListener('click', function (ev) {
      if (ev.target instanceof Element && ev.target.closest('button')) menu.hidden = true;
    });
    bar.appendChild(more);
    bar.appendChild(menu);
    var shown = azOrdine.slice();
    function fits() { return widthOf(shown) + GAP + more.offsetWidth <= azLarg; }
    function remove(b) { shown.splice(shown.indexOf(b), 1); }
    ['b-passa', 'b-togli', 'b-annulla', 'b-pubblico', 'b-collega', 'b-parte'].forEach(function (id) {
      if (fits()) return;
      var b = shown.filter(function (x) { return x.id === id; })[0];
      if (b) remove(b);
    });
    while (!fits() && shown.length > 1) remove(shown[shown.length - 1]);
    var moved = azOrdine.filter(function (b) { return shown.indexOf(b) < 0; });
    if (moved.length === 0) {
      bar.removeChild(more);
      bar.removeChild(menu);
      return;
    }
    moved.forEach(function (b) { menu.appendChild(b); });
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
  function openBenchForm(which, title) {
    Moduli.chiudiScheda();
    var f = byId('modulo');
    empty(f);
    f.hidden = false;
    moduloAperto = which;
    f.appendChild(make('div', 'titolo', title));
    Moduli.formOpened(f);
    return f;
  }

  /** The yes/no confirmation over the canvas: Yes closes it, drops the pointed thing, keeps
   *  `snapshot` (the form that led to it, if any) until the outcome, sends. */
  function apriConferma(sentence, message, snapshot) {
    var f = openBenchForm('conferma', sentence);
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('si'), function () {
        chiudiModulo();
        State.point(null);
        Ciclo.invia(message, snapshot);
      }),
      Moduli.button('', 'f-annulla', T('no'), chiudiModulo)
    ]));
  }

  /** Opens one of the six forms of the bar. */
  function apriModulo(which) {
    var E = State.corrente ? State.entityOf(State.corrente) : null;
    if (which !== 'nuova' && !E) return;
    var f = openBenchForm(which, T(FORM_TITLES[which], E ? E.nome : ''));
    var body = make('div', 'campi');
    f.appendChild(body);
    var read = FORM_FIELDS[which](body, E);
    var error = make('div', 'errore-modulo');
    error.id = 'f-err';
    f.appendChild(error);
    var tried = false;
    function check() {
      var m = read();
      var e = formError(m);
      error.textContent = e;
      return e === '' ? m : null;
    }
    // After a refused OK the error follows what the person types.
    body.addEventListener('input', function () { if (tried) check(); });
    body.addEventListener('change', function () { if (tried) check(); });
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('ok'), function () {
        tried = true;
        var m = check();
        if (!m) return;
        var snapshot = Moduli.snapshotForm('modulo', function () {
          apriModulo(which);
          return byId('f-err');
        });
        if (m.azione === 'collega') {
          var plan = pianoCollega(m);
          if (plan.errore) {
            error.textContent = plan.errore;
            return;
          }
          chiudiModulo();
          apriConferma(plan.frase, m, snapshot);
          return;
        }
        chiudiModulo();
        Ciclo.invia(m, snapshot);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), chiudiModulo)
    ]));
  }

  /** The first refusal of a form's message: names, the new names (no word of the language, no
   *  device name for a new document), what the written lines cite, then the purpose. A name the
   *  folder has is the tool's, drawn as it took it: only a name the form makes keeps the form's
   *  rule, and a name chosen from what was drawn only has to be there. */
  function formError(m) {
    var names = ['nome', 'entita', 'altra', 'csc', 'parte', 'tipo', 'offre', 'usa'];
    var made = madeNames(m);
    for (var i = 0; i < names.length; i++) {
      var k = names[i];
      if (has(m, k) && (made.indexOf(k) >= 0 ? !Moduli.nomeValido(m[k]) : m[k] === '')) return T('nome_non_valido', m[k]);
    }
    // A name of a block or of a place; one already in the folder is never a reserved word.
    var fresh = ['nome', 'csc', 'parte', 'tipo'];
    for (var j = 0; j < fresh.length; j++) {
      if (has(m, fresh[j]) && Moduli.reservedWord(m[fresh[j]])) return T('parola_riservata', m[fresh[j]]);
    }
    var file = Moduli.vNomeFile(newDocument(m));
    if (file) return file;
    var cited = citationError(m);
    if (cited) return cited;
    if (has(m, 'scopo')) {
      var needed = m.azione === 'nuova_entita' || (m.azione === 'parte' && !State.entityOf(m.tipo));
      if (m.scopo.indexOf('"') >= 0 || (needed && m.scopo === '')) return T('serve_scopo');
      // The window takes at most 200 bytes of purpose: longer would be dropped without a word.
      if (Moduli.utf8Bytes(m.scopo) > 200) return T('v_troppo_lunga', 200);
    }
    return '';
  }

  /** The keys of the names that the message's action would make: a new entity, a new place, a
   *  connector or a part's entity that the folder does not have. */
  function madeNames(m) {
    var made = m.azione === 'nuova_entita' ? ['nome'] : m.azione === 'parte' ? ['parte'] : [];
    if (m.azione === 'parte' && !State.entityOf(m.tipo)) made.push('tipo');
    if (has(m, 'csc') && m.azione !== 'passa' && !State.cscOf(m.csc)) made.push('csc');
    return made;
  }

  /** The name of the document NAME.csc that the message's action would create, or ''. */
  function newDocument(m) {
    if (m.azione === 'nuova_entita') return m.nome;
    if (m.azione === 'parte') return State.entityOf(m.tipo) ? '' : m.tipo;
    if (m.azione === 'pubblico' || m.azione === 'connettore' || m.azione === 'collega') return State.cscOf(m.csc) ? '' : m.csc;
    return '';
  }

  /** The lines the message writes that cite something: [the entity whose document gets the line,
   *  'entita' or 'csc', the cited name]. */
  function citingLines(m) {
    var E = State.entityOf(m.entita);
    if (m.azione === 'parte') return m.scopo === '' ? [[m.entita, 'entita', m.tipo]] : [];
    if (m.azione === 'pubblico') return [[m.entita, 'csc', m.csc]];
    if (m.azione === 'passa' && E) return [[entityOfPlace(E, m.parte), 'csc', m.csc]];
    if (m.azione === 'connettore' && E) return [[entityOfPlace(E, m.offre), 'csc', m.csc], [entityOfPlace(E, m.usa), 'csc', m.csc]];
    if (m.azione !== 'collega') return [];
    var O = m.offre;
    var U = m.offre === m.entita ? m.altra : m.entita;
    var eo = State.entityOf(O);
    var eu = State.entityOf(U);
    // A side that has its line already gets nothing written.
    return (eo && list(eo.offre).indexOf(m.csc) >= 0 ? [] : [[O, 'csc', m.csc]])
      .concat(eu && list(eu.usa).indexOf(m.csc) >= 0 ? [] : [[U, 'csc', m.csc]]);
  }

  /** Why a document the message writes to could not find what its new line cites; '' when each
   *  one could (an entity not in the folder is the window's to refuse). */
  function citationError(m) {
    var lines = citingLines(m);
    for (var i = 0; i < lines.length; i++) {
      var W = State.entityOf(lines[i][0]);
      var where = W ? State.citedElsewhere(lines[i][1], lines[i][2], W.file) : '';
      if (where) return T('citazione_non_trovata', W.file, lines[i][2], where);
    }
    return '';
  }

  /** Whether a line written into the entity E's document finds the connector or entity `name`. */
  function citable(E, kind, name) {
    return !E || State.citedElsewhere(kind, name, E.file) === '';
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
    var sentence = T('collego_frase', m.entita, m.altra, c, O, U);
    if (State.cscOf(c)) return { frase: sentence };
    // The connector's file is made only where no document has its name.
    if (State.hasDocument(c + '.csc')) return { errore: T('csc_file_senza', c) };
    return { frase: sentence + T('collego_crea', c) };
  }

  /** The entities of the folder other than `name`, in model order. */
  function otherEntities(name) {
    return Albero.entityNames().filter(function (n) { return n !== name; });
  }

  function partOptions(E) {
    return list(E.parti).map(function (p) { return [p.parte, p.parte + ' : ' + p.entita]; });
  }

  function showIf(element, si) {
    element.hidden = !si;
  }

  /** Each form's fields: builds them into the container and answers the reader of its message. */
  var FORM_FIELDS = {
    nuova: function (c) {
      var name = Moduli.textField('f-nome', T('f_nome'));
      var purpose = Moduli.textField('f-scopo', T('scopo_una_frase'));
      c.appendChild(name.etichetta);
      c.appendChild(purpose.etichetta);
      return function () {
        return { azione: 'nuova_entita', nome: name.campo.value.trim(), scopo: purpose.campo.value.trim() };
      };
    },

    pubblico: function (c, E) {
      c.appendChild(make('div', 'muto', T('f_scegline')));
      var listing = make('div', 'lista-csc');
      listing.id = 'f-elenco';
      c.appendChild(listing);
      var csc = Moduli.textField('f-csc', T('f_nome_connettore'));
      var side = Moduli.choiceField('f-lato', T('f_offre_usa'), [['OFFERS', T('f_lato_offre')], ['USES', T('f_lato_usa')]]);
      c.appendChild(csc.etichetta);
      c.appendChild(side.etichetta);
      var all = unique(list(State.M.csc).map(function (x) { return x.nome; }));
      var connectors = all.filter(function (name) { return citable(E, 'csc', name); });
      connectors.forEach(function (name) {
        var providers = Albero.entityNames().filter(function (n) { return list(State.entityOf(n).offre).indexOf(name) >= 0; });
        var users = Albero.entityNames().filter(function (n) { return list(State.entityOf(n).usa).indexOf(name) >= 0; });
        var text = T('descrizione_csc', name,
                      providers.length ? T('offerto_da', providers.join(', ')) : T('nessuno_offre'),
                      users.length ? T('usato_da', users.join(', ')) : T('nessuno_usa'));
        listing.appendChild(Moduli.button('neutro voce-csc', 'f-el-' + name, text, function () {
          csc.campo.value = name;
          if (providers.length && !users.length) side.campo.value = 'USES';
          else if (users.length && !providers.length) side.campo.value = 'OFFERS';
        }));
      });
      if (connectors.length === 0) {
        listing.appendChild(make('div', 'muto', all.length ? T('nessun_connettore_citabile', E.file) : T('cartella_senza_connettori')));
      }
      return function () {
        return { azione: 'pubblico', entita: E.nome, csc: csc.campo.value.trim(), lato: side.campo.value };
      };
    },

    parte: function (c, E) {
      var part = Moduli.textField('f-parte', T('f_nome_parte'));
      // Only the entities that a place line in E's document would find, and none that holds E.
      var kind = Moduli.choiceField('f-tipo', T('f_di_che_entita'), [['', T('f_entita_nuova_opz')]].concat(
        otherEntities(E.nome).filter(function (n) { return Albero.erroreDentro(n, E.nome) === ''; })
          .map(function (n) { return [n, n]; })));
      var newName = Moduli.textField('f-nuova', T('f_nome_entita_nuova'));
      var purpose = Moduli.textField('f-scopo', T('f_scopo_entita_nuova'));
      [part, kind, newName, purpose].forEach(function (x) { c.appendChild(x.etichetta); });
      kind.campo.addEventListener('change', function () {
        showIf(newName.etichetta, kind.campo.value === '');
        showIf(purpose.etichetta, kind.campo.value === '');
      });
      return function () {
        var existing = kind.campo.value !== '';
        return { azione: 'parte', entita: E.nome, parte: part.campo.value.trim(),
                 tipo: existing ? kind.campo.value : newName.campo.value.trim(),
                 scopo: existing ? '' : purpose.campo.value.trim() };
      };
    },

    passa: function (c, E) {
      var connectors = daPassare(E);
      var which = Moduli.choiceField('f-passa', T('f_quale_connettore'), connectors.map(function (x, i) {
        return [String(i), x.csc + ' (' + T('lato_part_' + x.lato) + ')'];
      }));
      var part = Moduli.choiceField('f-parte', T('f_a_quale_parte'), partOptions(E));
      c.appendChild(which.etichetta);
      c.appendChild(part.etichetta);
      return function () {
        var x = connectors[Number(which.campo.value)] || { csc: '', lato: '' };
        return { azione: 'passa', entita: E.nome, csc: x.csc, lato: x.lato, parte: part.campo.value };
      };
    },

    collega: function (c, E) {
      var others = otherEntities(E.nome);
      var other = Moduli.choiceField('f-altra', T('f_con_quale_entita'), others.map(function (n) { return [n, n]; }));
      var conn = Moduli.choiceField('f-conn', T('f_con_quale_connettore'), []);
      var csc = Moduli.textField('f-csc', T('f_nome_connettore_nuovo'));
      var who = Moduli.choiceField('f-chi', T('f_chi_offre'), []);
      [other, conn, csc, who].forEach(function (x) { c.appendChild(x.etichetta); });
      function fresh() {
        showIf(csc.etichetta, conn.campo.value === '');
        showIf(who.etichetta, conn.campo.value === '');
      }
      function fill() {
        var O = State.entityOf(other.campo.value);
        var options = [];
        // A connector of one of the two, offered when the other's document would find it.
        [['a', E, O], ['b', O, E]].forEach(function (v) {
          if (!v[1]) return;
          var ok = function (x) { return citable(v[2], 'csc', x); };
          list(v[1].offre).filter(ok).forEach(function (x) { options.push([v[0] + ':OFFERS:' + x, T('x_offre', x, v[1].nome)]); });
          list(v[1].usa).filter(ok).forEach(function (x) { options.push([v[0] + ':USES:' + x, T('x_usa', x, v[1].nome)]); });
        });
        options.push(['', T('un_connettore_nuovo')]);
        Moduli.fillChoices(conn.campo, options);
        Moduli.fillChoices(who.campo, [[E.nome, T('chi_offre_voce', E.nome)]].concat(
          O ? [[O.nome, T('chi_offre_voce', O.nome)]] : []));
        fresh();
      }
      other.campo.addEventListener('change', fill);
      conn.campo.addEventListener('change', fresh);
      fill();
      return function () {
        var v = conn.campo.value;
        var m = { azione: 'collega', entita: E.nome, altra: other.campo.value, csc: '', offre: '' };
        if (v === '') {
          m.csc = csc.campo.value.trim();
          m.offre = who.campo.value;
        } else {
          var pieces = v.split(':');
          var mine = pieces[0] === 'a' ? m.entita : m.altra;
          var theirs = pieces[0] === 'a' ? m.altra : m.entita;
          m.csc = pieces.slice(2).join(':');
          m.offre = pieces[1] === 'OFFERS' ? mine : theirs;
        }
        return m;
      };
    },

    connettore: function (c, E) {
      var csc = Moduli.textField('f-csc', T('f_nome_connettore'));
      var offers = Moduli.choiceField('f-offre', T('f_chi_offre'), partOptions(E));
      var uses = Moduli.choiceField('f-usa', T('f_chi_usa'), partOptions(E));
      if (list(E.parti).length > 1) uses.campo.selectedIndex = 1;
      [csc, offers, uses].forEach(function (x) { c.appendChild(x.etichetta); });
      return function () {
        return { azione: 'connettore', entita: E.nome, csc: csc.campo.value.trim(), offre: offers.campo.value,
                 usa: uses.campo.value };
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
    var lastWidth = -1;
    new ResizeObserver(function () {
      var w = byId('azioni').clientWidth;
      if (!State.M || w === lastWidth) return;
      lastWidth = w;
      adattaAzioni();
    }).observe(byId('azioni'));
  }

  return {
    get azOrdine() { return azOrdine; },
    get moduloAperto() { return moduloAperto; },
    adattaAzioni: adattaAzioni,
    chiudiModulo: chiudiModulo,
    entityOfPlace: entityOfPlace,
    fileStays: fileStays,
    ridisegnaAzioni: ridisegnaAzioni,
    validPointed: validPointed,
    wireActions: wireActions
  };
})();
