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
  function andList(voci) {
    if (voci.length <= 1) return voci.join('');
    return voci.slice(0, -1).join(', ') + T('e_congiunzione') + voci[voci.length - 1];
  }

  /** Kind, name and sides of the card's header. */
  function cardHeader(o) {
    if (Blocchi.isBlockObject(o)) {
      var lati = '';
      if (o.tipo === 'PROFILE') {
        var n = list(o.estensioni).length;
        lati = (o.scopo ? o.scopo + ' · ' : '') + T(o.stato === 'contratto' ? 'profilo_approvato' : 'blocco_da_approvare') +
               ' · ' + T(n === 1 ? 'profilo_una_est' : 'profilo_n_est', n);
        return { tipo: T('tipo_profilo', o.versione), nome: blockTitle(o), lati: lati };
      }
      lati = o.trovata === true ? T('del_connettore', o.nome) : T('csc_non_in_cartella', o.nome);
      if (o.tipo === 'BINDING' && (o.stato === 'contratto' || o.stato === 'ipotesi'))
        lati += ' · ' + T(o.stato === 'contratto' ? 'blocco_approvate' : 'blocco_da_approvare');
      return { tipo: T(o.tipo === 'BINDING' ? 'tipo_forme' : 'tipo_piano'), nome: blockTitle(o), lati: lati };
    }
    if (State.sel.tipo === 'entita') {
      var esposti = list(o.offre).map(function (c) { return T('x_offre_lato', c); })
        .concat(list(o.usa).map(function (c) { return T('x_usa_lato', c); }));
      return { tipo: T(o.nome === State.corrente ? 'tipo_entita_nera' : 'tipo_entita_parte'), nome: String(o.nome),
               lati: esposti.length ? T('espone', andList(esposti)) : T('non_espone') };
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
    var chiave = cardIdentity();
    if (chiave !== chiaveScheda) {
      chiaveScheda = chiave;
      Moduli.chiudiScheda();
      Approva.drop();
    }
    redrawTabs(c);
    var o = State.sel ? State.selectedObject() : null;
    var testa = o ? cardHeader(o) : { tipo: '', nome: '', lati: '' };
    byId('scheda-tipo').textContent = testa.tipo;
    byId('scheda-tipo').title = testa.tipo;
    byId('scheda-nome').textContent = testa.nome;
    byId('scheda-lati').textContent = testa.lati;
    var vers = byId('scheda-vers');
    vers.textContent = T('versione_nuova');
    vers.hidden = !(o && o.scheda && o.scheda.versione_nuova === true);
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
    var voci = [['', T('ling_connettore')]].concat(c.blocchi.map(function (b, i) {
      var t = b.tipo === 'BINDING' ? (b.nome_proprio ? T('ling_forme_np', b.nome_proprio) : T('tipo_forme')) : T('tipo_piano');
      return ['b' + i, t];
    }));
    voci.forEach(function (v) {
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

  /** The part pointed on the workbench with its entity, when "Open", "Move to" and "Move to top
   *  level" may act on it from this card; else null. */
  function placeForCard() {
    var p = Azioni.validPointed();
    if (!p || p.tipo !== 'parte' || !State.sel || State.sel.tipo !== 'entita') return null;
    var ent = Azioni.entityOfPlace(State.entityOf(State.corrente), p.parte);
    if (State.sel.nome !== ent && State.entityOf(ent)) return null;
    return { posto: p.parte, entita: ent, esiste: !!State.entityOf(ent) };
  }

  function redrawCardActions(o) {
    var az = byId('scheda-azioni');
    empty(az);
    if (!o) return;
    if (Blocchi.isBlockObject(o)) Blocchi.blockActions(o);
    else entityCscActions(o, az);
    // While a Complete round exists the card changes nothing.
    if (Completa.completa) az.querySelectorAll('button').forEach(function (b) { b.disabled = true; });
  }

  function entityCscActions(o, az) {
    var csc = State.sel.tipo === 'csc';
    var posto = placeForCard();
    if (posto) {
      var apri = Moduli.button('', 'b-apri', T('b_apri', posto.entita), function () { Albero.apriNodo(Albero.nodoDelPosto(posto.posto)); },
                         !posto.esiste);
      apri.title = posto.esiste ? T('b_apri_aiuto', posto.entita, posto.posto) : T('b_apri_manca', posto.entita);
      az.appendChild(apri);
    }
    az.appendChild(Moduli.button('accento', 'b-completa', T('b_completa'), Completa.avviaCompleta));
    var gruppo = make('div', 'gruppo');
    gruppo.setAttribute('role', 'group');
    gruppo.setAttribute('aria-label', T('modello_gruppo'));
    gruppo.title = T('modello_aiuto');
    ['veloce', 'accurato'].forEach(function (m) {
      var b = make('button', m === modelloScelto ? 'scelta on' : 'scelta', T('modello_nome_' + m));
      b.type = 'button';
      b.id = 'm-' + m;
      b.setAttribute('aria-pressed', m === modelloScelto ? 'true' : 'false');
      b.addEventListener('click', function () {
        modelloScelto = m;
        Ciclo.ridisegna();
      });
      gruppo.appendChild(b);
    });
    az.appendChild(gruppo);
    var scopi = list(o.scheda && o.scheda.dich).filter(function (d) { return d.genere === 'scopo'; });
    var scopo = scopi.length ? scopi[scopi.length - 1] : null;
    az.appendChild(Moduli.button('', 'b-scopo', T('b_scopo'), function () { Dichiara.apriModuloScheda('scopo', scopo); }));
    az.appendChild(Moduli.button('', 'b-promessa', T('b_promessa'), function () { Dichiara.apriModuloScheda('promessa', null); }));
    if (csc) {
      az.appendChild(Moduli.button('', 'b-ipotesi', T('b_ipotesi'), function () { Dichiara.apriModuloScheda('ipotesi', null); }));
      az.appendChild(Moduli.button('', 'b-evento', T('b_evento'), function () { Dichiara.apriModuloScheda('evento', null); }));
      az.appendChild(Moduli.button('', 'b-stato', T('b_stato'), function () { Dichiara.apriModuloScheda('stato', null); }));
      az.appendChild(Moduli.button('', 'b-forme-nuove', T('b_forme'), function () { Blocchi.apriNuoveForme(o.nome); }));
      az.appendChild(Moduli.button('', 'b-piano-nuovo', T('b_piano'), function () { Blocchi.apriNuovoPiano(o.nome); }));
      var senzaIntero = !(o.scheda && o.scheda.intero);
      var intero = Moduli.button('', 'b-approva-intero', T('b_approva_intero'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('intero');
      }, senzaIntero);
      if (senzaIntero) intero.title = T('intestazione_gia');
      az.appendChild(intero);
    }
    if (o.scheda && o.scheda.nv) {
      var v = Moduli.button('', 'b-versione', T('b_nuova_versione'), function () { Dichiara.apriVersione(o); });
      v.title = T('b_nuova_versione_aiuto');
      az.appendChild(v);
    }
    if (!csc) {
      var dove = Albero.entityNames().some(function (n) { return Albero.erroreDentro(o.nome, n) === ''; });
      var metti = Moduli.button('', 'b-metti', T('b_metti_dentro'), function () { Posti.apriMettiDentro(o.nome); }, !dove);
      metti.title = T('b_metti_aiuto', o.nome);
      az.appendChild(metti);
      if (posto) {
        var sposta = Moduli.button('', 'b-sposta', T('b_sposta'), function () { Posti.apriSposta(State.corrente, posto.posto); });
        sposta.title = T('b_sposta_aiuto', posto.posto, State.corrente);
        az.appendChild(sposta);
        var fuori = Moduli.button('', 'b-porta-fuori', T('b_porta_fuori'), function () { Posti.apriPortaFuori(State.corrente, posto.posto); });
        fuori.title = T('b_porta_fuori_aiuto', posto.posto, State.corrente);
        az.appendChild(fuori);
      }
      az.appendChild(Moduli.button('togli', 'b-togli-entita', T('b_togli_entita'), function () { Posti.apriTogliEntita(o.nome); }));
    } else if (list(o.offerta_da).length === 0 && list(o.usata_da).length === 0) {
      var togli = Moduli.button('togli', 'b-togli-csc', T('b_togli_csc'), function () { Posti.apriTogliCsc(o.nome); });
      togli.title = T('b_togli_csc_aiuto', o.nome);
      az.appendChild(togli);
    }
  }

  // ---- the lines ----

  var COLOUR_CLASS = { verde: 'verde', giallo: 'ipo', rosso: 'rosso' };

  /** A found citation: where and in which state; one not found: what and why. */
  function citationText(c) {
    if (c.trovata === true) {
      var t = T('cita_trovato_in', c.dove ? c.dove : T('in_questo_file'));
      if (c.tipo === 'LEGATA') return t;
      var stati = { contratto: 'cita_stato_contratto', ipotesi: 'cita_stato_ipotesi', non_valido: 'cita_stato_non_valido' };
      return t + ', ' + T(has(stati, c.stato_blocco) ? stati[c.stato_blocco] : 'cita_stato_senza');
    }
    return T('cita_non_trovato', c.tipo === 'IMPORT' ? T('cita_profilo', c.nome) : c.motivo ? c.motivo : c.nome);
  }

  function label(classe, testo) {
    return make('span', classe, testo);
  }

  /** One card line with its classes, segments, labels and note. */
  function lineRow(o, r) {
    var classi = [];
    if (has(COLOUR_CLASS, r.colore)) classi.push(COLOUR_CLASS[r.colore]);
    var dich = typeof r.g === 'number' && r.g >= 0;
    if (dich || r.nota) classi.push('riga-cl');
    var nonric = has(r, 'nonric');
    if (nonric) classi.push('nonric');
    if (r.ripetuto === true) classi.push('ripetuto');
    var div = make('div', classi.join(' ') || null);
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
    if (nonric) div.appendChild(make('div', 'nonric-nota', r.nonric ? T('nonric_nota_motivo', r.nonric) : T('nonric_nota')));
    if (dich || r.nota || nonric) div.addEventListener('click', function () { onLineClick(o, r); });
    return div;
  }

  function redrawLines(o) {
    var righe = byId('scheda-righe');
    empty(righe);
    if (!o) {
      righe.appendChild(make('div', 'vuoto', T('fai_clic_scheda')));
      return;
    }
    var f = document.createDocumentFragment();
    list(o.scheda && o.scheda.righe).forEach(function (r) { f.appendChild(lineRow(o, r)); });
    righe.appendChild(f);
  }

  function approvedNote() {
    Moduli.chiudiScheda();
    Moduli.notaScheda(T('gia_approvata'));
  }

  /** What a click on a line opens, by the first rule that applies. */
  function onLineClick(o, r) {
    var blocco = Blocchi.isBlockObject(o);
    var verifica = o.tipo === 'VERIFICATION';
    if (blocco && r.nota === 'testo' && (o.stato !== 'contratto' || verifica)) {
      var voce = list(o.righe_forma).filter(function (x) { return x.n === r.n; })[0];
      if (voce && o.tipo === 'BINDING') return Blocchi.apriFormaConcreta(o, voce);
      if (voce && verifica) return Blocchi.apriMezzo(o, voce);
    }
    if (blocco && r.nota === 'testo' && o.stato === 'contratto' && !verifica) return approvedNote();
    var dich = typeof r.g === 'number' && r.g >= 0;
    if (has(r, 'nonric') && !r.nota && !dich) return Moduli.chiudiScheda();
    if (dich) {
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

  function reportBox(id, titolo) {
    var b = make('div', 'riq');
    b.id = id;
    if (titolo) b.appendChild(make('div', 'riq-titolo', titolo));
    return b;
  }

  /** Promise buttons of a coverage line: a click shows the promise on the connector's card. */
  function promiseButtons(riga, nomeCsc, promesse) {
    if (promesse.length === 0) {
      riga.appendChild(document.createTextNode(T('nessuna_parola')));
      return;
    }
    promesse.forEach(function (id, i) {
      if (i > 0) riga.appendChild(document.createTextNode(', '));
      riga.appendChild(Moduli.button('neutro mini riq-nome', 'cp-' + id, id, function () { showPromise(nomeCsc, id); }));
    });
  }

  function showPromise(nomeCsc, id) {
    var c = State.cscOf(nomeCsc);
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
    var scheda = (o && o.scheda) || {};
    if (o && o.tipo === 'BINDING') {
      var forme = reportBox('rq-forme');
      var senza = list(o.senza_forma);
      forme.appendChild(make('div', 'riq-voce', o.trovata !== true ? T('rq_conn_non_trovato_el')
        : senza.length === 0 ? T('rq_ogni_el') : T('rq_senza_forma_elenco', senza.join(', '))));
      r.appendChild(forme);
    }
    if (o && o.tipo === 'VERIFICATION') {
      var cop = reportBox('rq-copertura');
      var c = o.copertura || {};
      if (c.csc_trovata !== true) {
        cop.appendChild(make('div', 'riq-voce', T('rq_conn_non_trovato_cop')));
      } else {
        list(c.mezzi).forEach(function (m) {
          var riga = make('div', 'riq-voce', T('cop_osserva', m.nome));
          promiseButtons(riga, o.nome, list(m.promesse));
          cop.appendChild(riga);
        });
        var ultima = make('div', 'riq-voce', T('cop_non_eseguite'));
        promiseButtons(ultima, o.nome, list(c.non_eseguite));
        cop.appendChild(ultima);
      }
      r.appendChild(cop);
    }
    if (o && o.tipo === 'PROFILE' && list(o.estensioni).length > 0) {
      var est = reportBox('rq-estensioni', T('rq_estensioni', o.estensioni.length));
      o.estensioni.forEach(function (e) {
        var carta = make('div', 'riq-ext');
        var testa = make('div');
        testa.appendChild(make('b', null, e.nome));
        testa.appendChild(document.createTextNode(T('rq_est_dettagli', e.kind, e.level,
                                                    e.riduzione === true ? T('rq_est_forma_estesa') : '')));
        carta.appendChild(testa);
        var codice = make('div', 'codice');
        Colori.colouredLines(codice, list(e.campi).map(function (x) { return String(x.testo); }).join('\n'));
        carta.appendChild(codice);
        est.appendChild(carta);
      });
      r.appendChild(est);
    }
    var giudicare = list(scheda.da_giudicare);
    if (giudicare.length > 0) {
      var g = reportBox('rq-giudicare', T('rq_giudicare', giudicare.length));
      giudicare.forEach(function (x) {
        var v = make('div', 'riq-voce riq-clic', T('riga_n_msg', x.riga, x.voce));
        v.addEventListener('click', function () { portaARiga(x.riga); });
        g.appendChild(v);
      });
      r.appendChild(g);
    }
    var ne = list(scheda.non_eseguiti);
    if (o && !Blocchi.isBlockObject(o) && ne.length > 0) {
      var b = reportBox('rq-non-eseguiti', T('rq_non_eseguiti', T('sez_non_eseguiti'), ne.length));
      ne.forEach(function (x) {
        var righe = list(x.righe);
        b.appendChild(make('div', 'riq-voce', T(righe.length === 1 ? 'ne_riga' : 'ne_righe', x.nome, righe.join(', '))));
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
