// The card of the selection: its kind and name, what it exposes, the new-version badge, the
// tabs of a connector's bound blocks, the card's actions, every line of the block coloured and
// labelled, the report boxes, and what a click on a line does. Every text from the model is set
// as plain text.

var chiaveScheda = '';      // the card's identity at the last redraw
var ling = '';              // the open tab: '' for the connector itself, 'b' + index for a bound block
var modelloScelto = 'veloce';

// ---- what the card shows ----

/** The connector whose card shows its bound-block tabs, or null. */
function cscConLinguette() {
  if (!sel || sel.tipo !== 'csc') return null;
  var c = cscDi(sel.nome);
  return c && elenco(c.blocchi).length > 0 ? c : null;
}

/** The card's identity: kind and name, and the open tab when it is not the connector's own. */
function identitaScheda() {
  if (!sel) return '';
  return sel.tipo + ':' + sel.nome + (sel.tipo === 'csc' && ling ? ':' + ling : '');
}

/** The title of a block object, as its card's header shows it. */
function titoloBlocco(o) {
  if (o.tipo === 'PROFILE') return String(o.nome);
  if (o.tipo === 'BINDING') return o.nome_proprio ? T('blocco_forme_np', o.nome_proprio, o.nome) : T('blocco_forme', o.nome);
  return T('blocco_piano', o.nome);
}

/** The object's name as the card's forms call it. */
function nomeInScheda(o) {
  return oggettoBlocco(o) ? titoloBlocco(o) : String(o.nome);
}

/** "a, b and c". */
function elencoE(voci) {
  if (voci.length <= 1) return voci.join('');
  return voci.slice(0, -1).join(', ') + T('e_congiunzione') + voci[voci.length - 1];
}

/** Kind, name and sides of the card's header. */
function testaScheda(o) {
  if (oggettoBlocco(o)) {
    var lati = '';
    if (o.tipo === 'PROFILE') {
      var n = elenco(o.estensioni).length;
      lati = (o.scopo ? o.scopo + ' · ' : '') + T(o.stato === 'contratto' ? 'profilo_approvato' : 'blocco_da_approvare') +
             ' · ' + T(n === 1 ? 'profilo_una_est' : 'profilo_n_est', n);
      return { tipo: T('tipo_profilo', o.versione), nome: titoloBlocco(o), lati: lati };
    }
    lati = o.trovata === true ? T('del_connettore', o.nome) : T('csc_non_in_cartella', o.nome);
    if (o.tipo === 'BINDING' && (o.stato === 'contratto' || o.stato === 'ipotesi'))
      lati += ' · ' + T(o.stato === 'contratto' ? 'blocco_approvate' : 'blocco_da_approvare');
    return { tipo: T(o.tipo === 'BINDING' ? 'tipo_forme' : 'tipo_piano'), nome: titoloBlocco(o), lati: lati };
  }
  if (sel.tipo === 'entita') {
    var esposti = elenco(o.offre).map(function (c) { return T('x_offre_lato', c); })
      .concat(elenco(o.usa).map(function (c) { return T('x_usa_lato', c); }));
    return { tipo: T(o.nome === corrente ? 'tipo_entita_nera' : 'tipo_entita_parte'), nome: String(o.nome),
             lati: esposti.length ? T('espone', elencoE(esposti)) : T('non_espone') };
  }
  var da = elenco(o.offerta_da);
  var a = elenco(o.usata_da);
  return { tipo: T('tipo_csc'), nome: String(o.nome),
           lati: T('lati_csc', da.length ? da.join(', ') : T('nessuno'), a.length ? a.join(', ') : T('nessuno')) };
}

// ---- the redraw ----

/** Rebuilds the card from the selection. */
function ridisegnaScheda() {
  var c = cscConLinguette();
  if (!c || !(ling === '' || (/^b\d+$/.test(ling) && Number(ling.slice(1)) < c.blocchi.length))) ling = '';
  var chiave = identitaScheda();
  if (chiave !== chiaveScheda) {
    chiaveScheda = chiave;
    chiudiScheda();
    appr = null;
  }
  ridisegnaLinguette(c);
  var o = sel ? oggettoSelezione() : null;
  var testa = o ? testaScheda(o) : { tipo: '', nome: '', lati: '' };
  trova('scheda-tipo').textContent = testa.tipo;
  trova('scheda-tipo').title = testa.tipo;
  trova('scheda-nome').textContent = testa.nome;
  trova('scheda-lati').textContent = testa.lati;
  var vers = trova('scheda-vers');
  vers.textContent = T('versione_nuova');
  vers.hidden = !(o && o.scheda && o.scheda.versione_nuova === true);
  ridisegnaAzioniScheda(o);
  ridisegnaRighe(o);
  ridisegnaRapporto(o);
  ridisegnaCompleta();
  ridisegnaApprova();
}

/** One tab for the connector and one per bound block; hidden for anything else. */
function ridisegnaLinguette(c) {
  var g = trova('scheda-linguette');
  svuota(g);
  g.hidden = !c;
  if (!c) return;
  g.className = 'gruppo';
  g.setAttribute('role', 'tablist');
  var voci = [['', T('ling_connettore')]].concat(c.blocchi.map(function (b, i) {
    var t = b.tipo === 'BINDING' ? (b.nome_proprio ? T('ling_forme_np', b.nome_proprio) : T('tipo_forme')) : T('tipo_piano');
    return ['b' + i, t];
  }));
  voci.forEach(function (v) {
    var b = crea('button', v[0] === ling ? 'tab on' : 'tab', v[1]);
    b.type = 'button';
    b.id = 'lg-' + (v[0] === '' ? 'c' : v[0]);
    b.setAttribute('role', 'tab');
    b.setAttribute('aria-selected', v[0] === ling ? 'true' : 'false');
    b.addEventListener('click', function () {
      ling = v[0];
      ridisegna();
    });
    g.appendChild(b);
  });
}

// ---- the card's actions ----

/** The part pointed on the workbench with its entity, when "Open", "Move to" and "Move to top
 *  level" may act on it from this card; else null. */
function postoPerScheda() {
  var p = puntatoValido();
  if (!p || p.tipo !== 'parte' || !sel || sel.tipo !== 'entita') return null;
  var ent = entitaDelPosto(entitaDi(corrente), p.parte);
  if (sel.nome !== ent && entitaDi(ent)) return null;
  return { posto: p.parte, entita: ent, esiste: !!entitaDi(ent) };
}

function ridisegnaAzioniScheda(o) {
  var az = trova('scheda-azioni');
  svuota(az);
  if (!o) return;
  if (oggettoBlocco(o)) azioniBlocco(o);
  else azioniEntitaCsc(o, az);
  // While a Complete round exists the card changes nothing.
  if (completa) az.querySelectorAll('button').forEach(function (b) { b.disabled = true; });
}

function azioniEntitaCsc(o, az) {
  var csc = sel.tipo === 'csc';
  var posto = postoPerScheda();
  if (posto) {
    var apri = bottone('', 'b-apri', T('b_apri', posto.entita), function () { apriNodo(nodoDelPosto(posto.posto)); },
                       !posto.esiste);
    apri.title = posto.esiste ? T('b_apri_aiuto', posto.entita, posto.posto) : T('b_apri_manca', posto.entita);
    az.appendChild(apri);
  }
  az.appendChild(bottone('accento', 'b-completa', T('b_completa'), avviaCompleta));
  var gruppo = crea('div', 'gruppo');
  gruppo.setAttribute('role', 'group');
  gruppo.setAttribute('aria-label', T('modello_gruppo'));
  gruppo.title = T('modello_aiuto');
  ['veloce', 'accurato'].forEach(function (m) {
    var b = crea('button', m === modelloScelto ? 'scelta on' : 'scelta', T('modello_nome_' + m));
    b.type = 'button';
    b.id = 'm-' + m;
    b.setAttribute('aria-pressed', m === modelloScelto ? 'true' : 'false');
    b.addEventListener('click', function () {
      modelloScelto = m;
      ridisegna();
    });
    gruppo.appendChild(b);
  });
  az.appendChild(gruppo);
  var scopi = elenco(o.scheda && o.scheda.dich).filter(function (d) { return d.genere === 'scopo'; });
  var scopo = scopi.length ? scopi[scopi.length - 1] : null;
  az.appendChild(bottone('', 'b-scopo', T('b_scopo'), function () { apriModuloScheda('scopo', scopo); }));
  az.appendChild(bottone('', 'b-promessa', T('b_promessa'), function () { apriModuloScheda('promessa', null); }));
  if (csc) {
    az.appendChild(bottone('', 'b-ipotesi', T('b_ipotesi'), function () { apriModuloScheda('ipotesi', null); }));
    az.appendChild(bottone('', 'b-evento', T('b_evento'), function () { apriModuloScheda('evento', null); }));
    az.appendChild(bottone('', 'b-stato', T('b_stato'), function () { apriModuloScheda('stato', null); }));
    az.appendChild(bottone('', 'b-forme-nuove', T('b_forme'), function () { apriNuoveForme(o.nome); }));
    az.appendChild(bottone('', 'b-piano-nuovo', T('b_piano'), function () { apriNuovoPiano(o.nome); }));
    var senzaIntero = !(o.scheda && o.scheda.intero);
    var intero = bottone('', 'b-approva-intero', T('b_approva_intero'), function () {
      chiudiScheda();
      apriApprova('intero');
    }, senzaIntero);
    if (senzaIntero) intero.title = T('intestazione_gia');
    az.appendChild(intero);
  }
  if (o.scheda && o.scheda.nv) {
    var v = bottone('', 'b-versione', T('b_nuova_versione'), function () { apriVersione(o); });
    v.title = T('b_nuova_versione_aiuto');
    az.appendChild(v);
  }
  if (!csc) {
    var dove = nomiEntita().some(function (n) { return erroreDentro(o.nome, n) === ''; });
    var metti = bottone('', 'b-metti', T('b_metti_dentro'), function () { apriMettiDentro(o.nome); }, !dove);
    metti.title = T('b_metti_aiuto', o.nome);
    az.appendChild(metti);
    if (posto) {
      var sposta = bottone('', 'b-sposta', T('b_sposta'), function () { apriSposta(corrente, posto.posto); });
      sposta.title = T('b_sposta_aiuto', posto.posto, corrente);
      az.appendChild(sposta);
      var fuori = bottone('', 'b-porta-fuori', T('b_porta_fuori'), function () { apriPortaFuori(corrente, posto.posto); });
      fuori.title = T('b_porta_fuori_aiuto', posto.posto, corrente);
      az.appendChild(fuori);
    }
    az.appendChild(bottone('togli', 'b-togli-entita', T('b_togli_entita'), function () { apriTogliEntita(o.nome); }));
  } else if (elenco(o.offerta_da).length === 0 && elenco(o.usata_da).length === 0) {
    var togli = bottone('togli', 'b-togli-csc', T('b_togli_csc'), function () { apriTogliCsc(o.nome); });
    togli.title = T('b_togli_csc_aiuto', o.nome);
    az.appendChild(togli);
  }
}

// ---- the lines ----

var CLASSE_COLORE = { verde: 'verde', giallo: 'ipo', rosso: 'rosso' };

/** A found citation: where and in which state; one not found: what and why. */
function testoCitazione(c) {
  if (c.trovata === true) {
    var t = T('cita_trovato_in', c.dove ? c.dove : T('in_questo_file'));
    if (c.tipo === 'LEGATA') return t;
    var stati = { contratto: 'cita_stato_contratto', ipotesi: 'cita_stato_ipotesi', non_valido: 'cita_stato_non_valido' };
    return t + ', ' + T(haChiave(stati, c.stato_blocco) ? stati[c.stato_blocco] : 'cita_stato_senza');
  }
  return T('cita_non_trovato', c.tipo === 'IMPORT' ? T('cita_profilo', c.nome) : c.motivo ? c.motivo : c.nome);
}

function etichetta(classe, testo) {
  return crea('span', classe, testo);
}

/** One card line with its classes, segments, labels and note. */
function rigaCarta(o, r) {
  var classi = [];
  if (haChiave(CLASSE_COLORE, r.colore)) classi.push(CLASSE_COLORE[r.colore]);
  var dich = typeof r.g === 'number' && r.g >= 0;
  if (dich || r.nota) classi.push('riga-cl');
  var nonric = haChiave(r, 'nonric');
  if (nonric) classi.push('nonric');
  if (r.ripetuto === true) classi.push('ripetuto');
  var div = crea('div', classi.join(' ') || null);
  div.id = 'r-' + r.n;
  // Labels float at the right of the text, so they come first.
  if (r.approvata) div.appendChild(etichetta('et', T('et_approvata', r.approvata)));
  if (r.grado) div.appendChild(etichetta('et grado', T('grado_' + r.grado)));
  if (r.ripete) {
    var rp = r.ripete;
    div.appendChild(etichetta('et rip', rp.sempre === true ? T('rip_sempre', rp.ogni) : T('rip_volte', rp.da, rp.a, rp.ogni)));
  }
  if (r.cita) div.appendChild(etichetta(r.cita.trovata === true ? 'et cita' : 'et cita manca', testoCitazione(r.cita)));
  if (Array.isArray(r.seg)) spanSegmenti(div, r.seg);
  else div.appendChild(document.createTextNode(r.testo === '' || r.testo === undefined ? ' ' : String(r.testo)));
  if (nonric) div.appendChild(crea('div', 'nonric-nota', r.nonric ? T('nonric_nota_motivo', r.nonric) : T('nonric_nota')));
  if (dich || r.nota || nonric) div.addEventListener('click', function () { cliccaRiga(o, r); });
  return div;
}

function ridisegnaRighe(o) {
  var righe = trova('scheda-righe');
  svuota(righe);
  if (!o) {
    righe.appendChild(crea('div', 'vuoto', T('fai_clic_scheda')));
    return;
  }
  var f = document.createDocumentFragment();
  elenco(o.scheda && o.scheda.righe).forEach(function (r) { f.appendChild(rigaCarta(o, r)); });
  righe.appendChild(f);
}

function notaApprovata() {
  chiudiScheda();
  notaScheda(T('gia_approvata'));
}

/** What a click on a line opens, by the first rule that applies. */
function cliccaRiga(o, r) {
  var blocco = oggettoBlocco(o);
  var verifica = o.tipo === 'VERIFICATION';
  if (blocco && r.nota === 'testo' && (o.stato !== 'contratto' || verifica)) {
    var voce = elenco(o.righe_forma).filter(function (x) { return x.n === r.n; })[0];
    if (voce && o.tipo === 'BINDING') return apriFormaConcreta(o, voce);
    if (voce && verifica) return apriMezzo(o, voce);
  }
  if (blocco && r.nota === 'testo' && o.stato === 'contratto' && !verifica) return notaApprovata();
  var dich = typeof r.g === 'number' && r.g >= 0;
  if (haChiave(r, 'nonric') && !r.nota && !dich) return chiudiScheda();
  if (dich) {
    var d = elenco(o.scheda && o.scheda.dich)[r.g];
    if (!d) return chiudiScheda();
    if (d.contratto === true) return notaApprovata();
    return apriModuloScheda(d.genere, d);
  }
  if (r.nota === 'testo') return apriCasella(o, r.ca, r.cb);
  chiudiScheda();
  notaScheda(T(r.nota === 'contratto' ? 'gia_approvata' : 'riga_dal_banco'));
}

/** Highlights the card line numbered n and scrolls it into view. */
function portaARiga(n) {
  var r = trova('r-' + n);
  if (!r) return;
  document.querySelectorAll('#scheda-righe .evidenza').forEach(function (x) { x.classList.remove('evidenza'); });
  r.classList.add('evidenza');
  r.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

// ---- the report boxes ----

function riquadro(id, titolo) {
  var b = crea('div', 'riq');
  b.id = id;
  if (titolo) b.appendChild(crea('div', 'riq-titolo', titolo));
  return b;
}

/** Promise buttons of a coverage line: a click shows the promise on the connector's card. */
function elencoPromesse(riga, nomeCsc, promesse) {
  if (promesse.length === 0) {
    riga.appendChild(document.createTextNode(T('nessuna_parola')));
    return;
  }
  promesse.forEach(function (id, i) {
    if (i > 0) riga.appendChild(document.createTextNode(', '));
    riga.appendChild(bottone('neutro mini riq-nome', 'cp-' + id, id, function () { mostraPromessa(nomeCsc, id); }));
  });
}

function mostraPromessa(nomeCsc, id) {
  var c = cscDi(nomeCsc);
  if (!c) return;
  sel = { tipo: 'csc', nome: c.nome };
  ling = '';
  ridisegna();
  var ids = (c.scheda && c.scheda.ids) || {};
  if (haChiave(ids, id)) portaARiga(ids[id]);
}

function ridisegnaRapporto(o) {
  var r = trova('scheda-rapporto');
  svuota(r);
  var scheda = (o && o.scheda) || {};
  if (o && o.tipo === 'BINDING') {
    var forme = riquadro('rq-forme');
    var senza = elenco(o.senza_forma);
    forme.appendChild(crea('div', 'riq-voce', o.trovata !== true ? T('rq_conn_non_trovato_el')
      : senza.length === 0 ? T('rq_ogni_el') : T('rq_senza_forma_elenco', senza.join(', '))));
    r.appendChild(forme);
  }
  if (o && o.tipo === 'VERIFICATION') {
    var cop = riquadro('rq-copertura');
    var c = o.copertura || {};
    if (c.csc_trovata !== true) {
      cop.appendChild(crea('div', 'riq-voce', T('rq_conn_non_trovato_cop')));
    } else {
      elenco(c.mezzi).forEach(function (m) {
        var riga = crea('div', 'riq-voce', T('cop_osserva', m.nome));
        elencoPromesse(riga, o.nome, elenco(m.promesse));
        cop.appendChild(riga);
      });
      var ultima = crea('div', 'riq-voce', T('cop_non_eseguite'));
      elencoPromesse(ultima, o.nome, elenco(c.non_eseguite));
      cop.appendChild(ultima);
    }
    r.appendChild(cop);
  }
  if (o && o.tipo === 'PROFILE' && elenco(o.estensioni).length > 0) {
    var est = riquadro('rq-estensioni', T('rq_estensioni', o.estensioni.length));
    o.estensioni.forEach(function (e) {
      var carta = crea('div', 'riq-ext');
      var testa = crea('div');
      testa.appendChild(crea('b', null, e.nome));
      testa.appendChild(document.createTextNode(T('rq_est_dettagli', e.kind, e.level,
                                                  e.riduzione === true ? T('rq_est_forma_estesa') : '')));
      carta.appendChild(testa);
      var codice = crea('div', 'codice');
      righeColorate(codice, elenco(e.campi).map(function (x) { return String(x.testo); }).join('\n'));
      carta.appendChild(codice);
      est.appendChild(carta);
    });
    r.appendChild(est);
  }
  var giudicare = elenco(scheda.da_giudicare);
  if (giudicare.length > 0) {
    var g = riquadro('rq-giudicare', T('rq_giudicare', giudicare.length));
    giudicare.forEach(function (x) {
      var v = crea('div', 'riq-voce riq-clic', T('riga_n_msg', x.riga, x.voce));
      v.addEventListener('click', function () { portaARiga(x.riga); });
      g.appendChild(v);
    });
    r.appendChild(g);
  }
  var ne = elenco(scheda.non_eseguiti);
  if (o && !oggettoBlocco(o) && ne.length > 0) {
    var b = riquadro('rq-non-eseguiti', T('rq_non_eseguiti', T('sez_non_eseguiti'), ne.length));
    ne.forEach(function (x) {
      var righe = elenco(x.righe);
      b.appendChild(crea('div', 'riq-voce', T(righe.length === 1 ? 'ne_riga' : 'ne_righe', x.nome, righe.join(', '))));
    });
    r.appendChild(b);
  }
  r.hidden = r.childNodes.length === 0;
}
