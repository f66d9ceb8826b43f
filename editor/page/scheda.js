// The card of the selection: its kind and name, what it exposes, the new-version badge, the
// tabs of a connector's bound blocks, the card's actions, every line of the block coloured and
// labelled, the report boxes, and what a click on a line does. Every text from the model is set
// as plain text.
var Scheda = (function () {
  'use strict';
  // Uses: Albero, Approva, Azioni, Blocchi, Casella, Ciclo, Colori, Completa, Dichiara, Moduli, Posti, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty, has = Quadro.has,
      list = Quadro.list;

  var chiaveScheda = '';      // the card's identity at the last redraw
  var modelloScelto = 'veloce';

  // ---- what the card shows ----

  /** The connector whose card shows its bound-block tabs, or null. */
  function cscWithTabs() {
    if (!State.sel || State.sel.tipo !== 'csc') return null;
    var c = State.cscOf(State.sel.nome);
    return c && list(c.blocchi).length > 0 ? c : null;
  }

  /** The card's identity: kind and name, and the open tab when it is not the connector's own. */
  function cardIdentity() {
    if (!State.sel) return '';
    return State.sel.tipo + ':' + State.sel.nome + (State.sel.tipo === 'csc' && State.ling ? ':' + State.ling : '');
  }

  /** The title of a block object, as its card's header shows it. */
  function blockTitle(o) {
    if (o.tipo === 'PROFILE') return String(o.nome);
    if (o.tipo === 'BINDING') return o.nome_proprio ? T('blocco_forme_np', o.nome_proprio, o.nome) : T('blocco_forme', o.nome);
    return T('blocco_piano', o.nome);
  }

  /** The object's name as the card's forms call it. */
  function nameInCard(o) {
    return Blocchi.isBlockObject(o) ? blockTitle(o) : String(o.nome);
  }

  /** "a, b and c". */
  function andList(items) {
    if (items.length <= 1) return items.join('');
    return items.slice(0, -1).join(', ') + T('e_congiunzione') + items[items.length - 1];
  }

  /** Kind, name and sides of the card's header. */
  function cardHeader(o) {
    if (Blocchi.isBlockObject(o)) {
      var sides = '';
      if (o.tipo === 'PROFILE') {
        var n = list(o.estensioni).length;
        sides = (o.scopo ? o.scopo + ' · ' : '') + T(o.stato === 'contratto' ? 'profilo_approvato' : 'blocco_da_approvare') +
               ' · ' + T(n === 1 ? 'profilo_una_est' : 'profilo_n_est', n);
        return { tipo: T('tipo_profilo', o.versione), nome: blockTitle(o), lati: sides };
      }
      sides = o.trovata === true ? T('del_connettore', o.nome) : T('csc_non_in_cartella', o.nome);
      if (o.tipo === 'BINDING' && (o.stato === 'contratto' || o.stato === 'ipotesi'))
        sides += ' · ' + T(o.stato === 'contratto' ? 'blocco_approvate' : 'blocco_da_approvare');
      return { tipo: T(o.tipo === 'BINDING' ? 'tipo_forme' : 'tipo_piano'), nome: blockTitle(o), lati: sides };
    }
    if (State.sel.tipo === 'entita') {
      var exposed = list(o.offre).map(function (c) { return T('x_offre_lato', c); })
        .concat(list(o.usa).map(function (c) { return T('x_usa_lato', c); }));
      return { tipo: T(o.nome === State.corrente ? 'tipo_entita_nera' : 'tipo_entita_parte'), nome: String(o.nome),
               lati: exposed.length ? T('espone', andList(exposed)) : T('non_espone') };
    }
    var da = list(o.offerta_da);
    var a = list(o.usata_da);
    return { tipo: T('tipo_csc'), nome: String(o.nome),
             lati: T('lati_csc', da.length ? da.join(', ') : T('nessuno'), a.length ? a.join(', ') : T('nessuno')) };
  }

  // ---- the redraw ----

  /** Rebuilds the card from the selection. */
  function ridisegnaScheda() {
    var c = cscWithTabs();
    if (!c || !(State.ling === '' || (/^b\d+$/.test(State.ling) && Number(State.ling.slice(1)) < c.blocchi.length))) State.setTab('');
    var key = cardIdentity();
    if (key !== chiaveScheda) {
      chiaveScheda = key;
      Moduli.chiudiScheda();
      Approva.drop();
    }
    redrawTabs(c);
    var o = State.sel ? State.selectedObject() : null;
    var head = o ? cardHeader(o) : { tipo: '', nome: '', lati: '' };
    byId('scheda-tipo').textContent = head.tipo;
    byId('scheda-tipo').title = head.tipo;
    byId('scheda-nome').textContent = head.nome;
    byId('scheda-lati').textContent = head.lati;
    var badge = byId('scheda-vers');
    badge.textContent = T('versione_nuova');
    badge.hidden = !(o && o.scheda && o.scheda.versione_nuova === true);
    redrawCardActions(o);
    redrawLines(o);
    redrawReport(o);
    Completa.ridisegnaCompleta();
    Approva.ridisegnaApprova();
  }

  /** One tab for the connector and one per bound block; hidden for anything else. */
  function redrawTabs(c) {
    var g = byId('scheda-linguette');
    empty(g);
    g.hidden = !c;
    if (!c) return;
    g.className = 'gruppo';
    g.setAttribute('role', 'tablist');
    var items = [['', T('ling_connettore')]].concat(c.blocchi.map(function (b, i) {
      var t = b.tipo === 'BINDING' ? (b.nome_proprio ? T('ling_forme_np', b.nome_proprio) : T('tipo_forme')) : T('tipo_piano');
      return ['b' + i, t];
    }));
    items.forEach(function (v) {
      var b = make('button', v[0] === State.ling ? 'tab on' : 'tab', v[1]);
      b.type = 'button';
      b.id = 'lg-' + (v[0] === '' ? 'c' : v[0]);
      b.setAttribute('role', 'tab');
      b.setAttribute('aria-selected', v[0] === State.ling ? 'true' : 'false');
      b.addEventListener('click', function () {
        State.setTab(v[0]);
        Ciclo.ridisegna();
      });
      g.appendChild(b);
    });
  }

  // ---- the card's actions ----

  /** The part pointed on the workbench with its entity, when "Open", "Move to" and "Move out"
   *  may act on it from this card; else null. */
  function placeForCard() {
    var p = Azioni.validPointed();
    if (!p || p.tipo !== 'parte' || !State.sel || State.sel.tipo !== 'entita') return null;
    var entity = Azioni.entityOfPlace(State.entityOf(State.corrente), p.parte);
    if (State.sel.nome !== entity && State.entityOf(entity)) return null;
    return { posto: p.parte, entita: entity, esiste: !!State.entityOf(entity) };
  }

  function redrawCardActions(o) {
    var bar = byId('scheda-azioni');
    empty(bar);
    if (!o) return;
    if (Blocchi.isBlockObject(o)) Blocchi.blockActions(o);
    else entityCscActions(o, bar);
    // While a Complete round exists the card changes nothing.
    if (Completa.completa) bar.querySelectorAll('button').forEach(function (b) { b.disabled = true; });
  }

  function entityCscActions(o, bar) {
    var csc = State.sel.tipo === 'csc';
    var place = placeForCard();
    if (place) {
      var open = Moduli.button('', 'b-apri', T('b_apri', place.entita), function () { Albero.apriNodo(Albero.nodoDelPosto(place.posto)); },
                         !place.esiste);
      open.title = place.esiste ? T('b_apri_aiuto', place.entita, place.posto) : T('b_apri_manca', place.entita);
      bar.appendChild(open);
    }
    bar.appendChild(Moduli.button('accento', 'b-completa', T('b_completa'), Completa.avviaCompleta));
    var group = make('div', 'gruppo');
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', T('modello_gruppo'));
    group.title = T('modello_aiuto');
    ['veloce', 'accurato'].forEach(function (m) {
      var b = make('button', m === modelloScelto ? 'scelta on' : 'scelta', T('modello_nome_' + m));
      b.type = 'button';
      b.id = 'm-' + m;
      b.setAttribute('aria-pressed', m === modelloScelto ? 'true' : 'false');
      b.addEventListener('click', function () {
        modelloScelto = m;
        Ciclo.ridisegna();
      });
      group.appendChild(b);
    });
    bar.appendChild(group);
    var purposes = list(o.scheda && o.scheda.dich).filter(function (d) { return d.genere === 'scopo'; });
    var purpose = purposes.length ? purposes[purposes.length - 1] : null;
    bar.appendChild(Moduli.button('', 'b-scopo', T('b_scopo'), function () { Dichiara.apriModuloScheda('scopo', purpose); }));
    bar.appendChild(Moduli.button('', 'b-promessa', T('b_promessa'), function () { Dichiara.apriModuloScheda('promessa', null); }));
    if (csc) {
      bar.appendChild(Moduli.button('', 'b-ipotesi', T('b_ipotesi'), function () { Dichiara.apriModuloScheda('ipotesi', null); }));
      bar.appendChild(Moduli.button('', 'b-evento', T('b_evento'), function () { Dichiara.apriModuloScheda('evento', null); }));
      bar.appendChild(Moduli.button('', 'b-stato', T('b_stato'), function () { Dichiara.apriModuloScheda('stato', null); }));
      bar.appendChild(Moduli.button('', 'b-forme-nuove', T('b_forme'), function () { Blocchi.apriNuoveForme(o.nome); }));
      bar.appendChild(Moduli.button('', 'b-piano-nuovo', T('b_piano'), function () { Blocchi.apriNuovoPiano(o.nome); }));
      var noWhole = !(o.scheda && o.scheda.intero);
      var whole = Moduli.button('', 'b-approva-intero', T('b_approva_intero'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('intero');
      }, noWhole);
      if (noWhole) whole.title = T('intestazione_gia');
      bar.appendChild(whole);
    }
    if (o.scheda && o.scheda.nv) {
      var v = Moduli.button('', 'b-versione', T('b_nuova_versione'), function () { Dichiara.apriVersione(o); });
      v.title = T('b_nuova_versione_aiuto');
      bar.appendChild(v);
    }
    if (!csc) {
      var where = Albero.entityNames().some(function (n) { return Albero.erroreDentro(o.nome, n) === ''; });
      var putInside = Moduli.button('', 'b-metti', T('b_metti_dentro'), function () { Posti.apriMettiDentro(o.nome); }, !where);
      putInside.title = T('b_metti_aiuto', o.nome);
      bar.appendChild(putInside);
      if (place) {
        var move = Moduli.button('', 'b-sposta', T('b_sposta'), function () { Posti.apriSposta(State.corrente, place.posto); });
        move.title = T('b_sposta_aiuto', place.posto, State.corrente);
        bar.appendChild(move);
        var outside = Moduli.button('', 'b-porta-fuori', T('b_porta_fuori'), function () { Posti.apriPortaFuori(State.corrente, place.posto); });
        outside.title = T('b_porta_fuori_aiuto', place.posto, State.corrente);
        bar.appendChild(outside);
      }
      bar.appendChild(Moduli.button('togli', 'b-togli-entita', T('b_togli_entita'), function () { Posti.apriTogliEntita(o.nome); }));
    } else if (list(o.offerta_da).length === 0 && list(o.usata_da).length === 0) {
      var remove = Moduli.button('togli', 'b-togli-csc', T('b_togli_csc'), function () { Posti.apriTogliCsc(o.nome); });
      remove.title = Posti.togliCscAiuto(o);
      bar.appendChild(remove);
    }
  }

  // ---- the lines ----

  var COLOUR_CLASS = { verde: 'verde', giallo: 'ipo', rosso: 'rosso' };

  /** A found citation: where and in which state; one not found: what and why. */
  function citationText(c) {
    if (c.trovata === true) {
      var t = T('cita_trovato_in', c.dove ? c.dove : T('in_questo_file'));
      if (c.tipo === 'LEGATA') return t;
      var states = { contratto: 'cita_stato_contratto', ipotesi: 'cita_stato_ipotesi', non_valido: 'cita_stato_non_valido' };
      return t + ', ' + T(has(states, c.stato_blocco) ? states[c.stato_blocco] : 'cita_stato_senza');
    }
    return T('cita_non_trovato', c.tipo === 'IMPORT' ? T('cita_profilo', c.nome) : c.motivo ? c.motivo : c.nome);
  }

  function label(cls, text) {
    return make('span', cls, text);
  }

  /** One card line with its classes, segments, labels and note. */
  function lineRow(o, r) {
    var classes = [];
    if (has(COLOUR_CLASS, r.colore)) classes.push(COLOUR_CLASS[r.colore]);
    var decl = typeof r.g === 'number' && r.g >= 0;
    if (decl || r.nota) classes.push('riga-cl');
    var unrecognised = has(r, 'nonric');
    if (unrecognised) classes.push('nonric');
    if (r.ripetuto === true) classes.push('ripetuto');
    var div = make('div', classes.join(' ') || null);
    div.id = 'r-' + r.n;
    // Labels float at the right of the text, so they come first.
    if (r.approvata) div.appendChild(label('et', T('et_approvata', r.approvata)));
    if (r.grado) div.appendChild(label('et grado', T('grado_' + r.grado)));
    if (r.ripete) {
      var rp = r.ripete;
      div.appendChild(label('et rip', rp.sempre === true ? T('rip_sempre', rp.ogni) : T('rip_volte', rp.da, rp.a, rp.ogni)));
    }
    if (r.cita) div.appendChild(label(r.cita.trovata === true ? 'et cita' : 'et cita manca', citationText(r.cita)));
    if (Array.isArray(r.seg)) Colori.spanSegmenti(div, r.seg);
    else div.appendChild(document.createTextNode(r.testo === '' || r.testo === undefined ? ' ' : String(r.testo)));
    if (unrecognised) div.appendChild(make('div', 'nonric-nota', r.nonric ? T('nonric_nota_motivo', r.nonric) : T('nonric_nota')));
    if (decl || r.nota || unrecognised) div.addEventListener('click', function () {
      Moduli.lineClicked(div);
      onLineClick(o, r);
    });
    return div;
  }

  function redrawLines(o) {
    var lines = byId('scheda-righe');
    empty(lines);
    if (!o) {
      lines.appendChild(make('div', 'vuoto', T('fai_clic_scheda')));
      return;
    }
    var f = document.createDocumentFragment();
    list(o.scheda && o.scheda.righe).forEach(function (r) { f.appendChild(lineRow(o, r)); });
    lines.appendChild(f);
  }

  function approvedNote() {
    Moduli.chiudiScheda();
    Moduli.notaScheda(T('gia_approvata'));
  }

  /** What a click on a line opens, by the first rule that applies. */
  function onLineClick(o, r) {
    var block = Blocchi.isBlockObject(o);
    var isPlan = o.tipo === 'VERIFICATION';
    if (block && r.nota === 'testo' && (o.stato !== 'contratto' || isPlan)) {
      var item = list(o.righe_forma).filter(function (x) { return x.n === r.n; })[0];
      if (item && o.tipo === 'BINDING') return Blocchi.apriFormaConcreta(o, item);
      if (item && isPlan) return Blocchi.apriMezzo(o, item);
    }
    if (block && r.nota === 'testo' && o.stato === 'contratto' && !isPlan) return approvedNote();
    var decl = typeof r.g === 'number' && r.g >= 0;
    if (has(r, 'nonric') && !r.nota && !decl) return Moduli.chiudiScheda();
    if (decl) {
      var d = list(o.scheda && o.scheda.dich)[r.g];
      if (!d) return Moduli.chiudiScheda();
      if (d.contratto === true) return approvedNote();
      return Dichiara.apriModuloScheda(d.genere, d);
    }
    if (r.nota === 'testo') return Casella.apriCasella(o, r.ca, r.cb);
    Moduli.chiudiScheda();
    Moduli.notaScheda(T(r.nota === 'contratto' ? 'gia_approvata' : 'riga_dal_banco'));
  }

  /** Highlights the card line numbered n and scrolls it into view. */
  function portaARiga(n) {
    var r = byId('r-' + n);
    if (!r) return;
    document.querySelectorAll('#scheda-righe .evidenza').forEach(function (x) { x.classList.remove('evidenza'); });
    r.classList.add('evidenza');
    r.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  // ---- the report boxes ----

  function reportBox(id, title) {
    var b = make('div', 'riq');
    b.id = id;
    if (title) b.appendChild(make('div', 'riq-titolo', title));
    return b;
  }

  /** Promise buttons of a coverage line: a click shows the promise on the connector's card. */
  function promiseButtons(line, cscName, promises) {
    if (promises.length === 0) {
      line.appendChild(document.createTextNode(T('nessuna_parola')));
      return;
    }
    promises.forEach(function (id, i) {
      if (i > 0) line.appendChild(document.createTextNode(', '));
      line.appendChild(Moduli.button('neutro mini riq-nome', 'cp-' + id, id, function () { showPromise(cscName, id); }));
    });
  }

  function showPromise(cscName, id) {
    var c = State.cscOf(cscName);
    if (!c) return;
    State.select({ tipo: 'csc', nome: c.nome });
    State.setTab('');
    Ciclo.ridisegna();
    var ids = (c.scheda && c.scheda.ids) || {};
    if (has(ids, id)) portaARiga(ids[id]);
  }

  function redrawReport(o) {
    var r = byId('scheda-rapporto');
    empty(r);
    var card = (o && o.scheda) || {};
    if (o && o.tipo === 'BINDING') {
      var forms = reportBox('rq-forme');
      var without = list(o.senza_forma);
      forms.appendChild(make('div', 'riq-voce', o.trovata !== true ? T('rq_conn_non_trovato_el')
        : without.length === 0 ? T('rq_ogni_el') : T('rq_senza_forma_elenco', without.join(', '))));
      r.appendChild(forms);
    }
    if (o && o.tipo === 'VERIFICATION') {
      var coverage = reportBox('rq-copertura');
      var c = o.copertura || {};
      if (c.csc_trovata !== true) {
        coverage.appendChild(make('div', 'riq-voce', T('rq_conn_non_trovato_cop')));
      } else {
        list(c.mezzi).forEach(function (m) {
          var line = make('div', 'riq-voce', T('cop_osserva', m.nome));
          promiseButtons(line, o.nome, list(m.promesse));
          coverage.appendChild(line);
        });
        var last = make('div', 'riq-voce', T('cop_non_eseguite'));
        promiseButtons(last, o.nome, list(c.non_eseguite));
        coverage.appendChild(last);
      }
      r.appendChild(coverage);
    }
    if (o && o.tipo === 'PROFILE' && list(o.estensioni).length > 0) {
      var extensions = reportBox('rq-estensioni', T('rq_estensioni', o.estensioni.length));
      o.estensioni.forEach(function (e) {
        var card = make('div', 'riq-ext');
        var head = make('div');
        head.appendChild(make('b', null, e.nome));
        head.appendChild(document.createTextNode(T('rq_est_dettagli', e.kind, e.level,
                                                    e.riduzione === true ? T('rq_est_forma_estesa') : '')));
        card.appendChild(head);
        var code = make('div', 'codice');
        Colori.colouredLines(code, list(e.campi).map(function (x) { return String(x.testo); }).join('\n'));
        card.appendChild(code);
        extensions.appendChild(card);
      });
      r.appendChild(extensions);
    }
    var toJudge = list(card.da_giudicare);
    if (toJudge.length > 0) {
      var g = reportBox('rq-giudicare', T('rq_giudicare', toJudge.length));
      toJudge.forEach(function (x) {
        var v = make('div', 'riq-voce riq-clic', T('riga_n_msg', x.riga, x.voce));
        v.addEventListener('click', function () { portaARiga(x.riga); });
        g.appendChild(v);
      });
      r.appendChild(g);
    }
    var notRun = list(card.non_eseguiti);
    if (o && !Blocchi.isBlockObject(o) && notRun.length > 0) {
      var b = reportBox('rq-non-eseguiti', T('rq_non_eseguiti', T('sez_non_eseguiti'), notRun.length));
      notRun.forEach(function (x) {
        var lines = list(x.righe);
        b.appendChild(make('div', 'riq-voce', T(lines.length === 1 ? 'ne_riga' : 'ne_righe', x.nome, lines.join(', '))));
      });
      r.appendChild(b);
    }
    r.hidden = r.childNodes.length === 0;
  }

  return {
    get chiaveScheda() { return chiaveScheda; },
    get modelloScelto() { return modelloScelto; },
    nameInCard: nameInCard,
    ridisegnaScheda: ridisegnaScheda
  };
})();
