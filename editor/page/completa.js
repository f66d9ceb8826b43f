// The Complete panel: a round with the language model on the selected entity or connector, run
// by the window through the tool one step at a time. The page starts the round, waits, shows
// the questions with their choices and a free answer, sends the answers, shows the proposals
// with their verdicts, and sends the numbers of the accepted ones. The tool composes every
// line; no grammar is typed here.

var completa = null;  // the round shown in the page, or null

// The window's shape of an accepted item's number.
var NUMERO_VOCE = /^[ips][1-9]\d{0,3}$/;

function nuovoGiro(tipo, nome) {
  return { tipo: tipo, nome: nome, fase: 'attesa', tempo: 1, nota: '', messaggio: '', blocchi: [], domande: [],
           risposte: [], proposte: [], sostituzioni: [], interfaccia: [], csc_a_parte: [], decisioni: {},
           lavoro: null, giroAperto: false, modello: '', confermato: false };
}

/** What the round is about: "the entity X" or "the connector X". */
function cosaGiro(g) {
  return T(g.tipo === 'entita' ? 'cosa_entita' : 'cosa_csc', g.nome);
}

/** The typing in the panel is over: the language may change again unless a form is open. */
function pulisciSporcoPannello() {
  if (moduloScheda || moduloAperto) return;
  sporco = false;
  aggiornaLingua();
}

// ---- start ----

/** The card's Complete button. */
function avviaCompleta() {
  var o = sel ? oggettoSelezione() : null;
  if (!o || completa || (sel.tipo !== 'entita' && sel.tipo !== 'csc')) return;
  if (sel.tipo === 'csc' && o.scopo_da_compilare === true) {
    apriScopoPrima();
    return;
  }
  chiudiScheda();
  chiudiModulo();
  completa = nuovoGiro(sel.tipo, String(o.nome));
  var errori = elenco(o.errori);
  if (errori.length > 0 || o.stato === 'zoppa') {
    completa.blocchi = errori.map(function (e) { return T('riga_n_msg', e.riga, e.messaggio); })
      .concat(elenco(o.messaggi).map(String));
  }
  if (completa.blocchi.length > 0) {
    completa.fase = 'bloccato';
    ridisegna();
    return;
  }
  ridisegna();
  completa.modello = modelloScelto;
  invia({ azione: 'completa_avvia', tipo: completa.tipo, nome: completa.nome, modello: modelloScelto });
}

// ---- the end of a run ----

/** The window's report at the end of every asynchronous step (a JSON text). */
function vornCompleta(testo) {
  if (!completa) return;
  var r = JSON.parse(testo);
  var u = r.uscita && typeof r.uscita === 'object' ? r.uscita : null;
  var ripiego = r.errore ? String(r.errore) : T('vorn_non_ha_risposto');
  var faseDiversa = u && u.errore === 'fase_diversa' ? u.fase : null;
  var g = completa;
  if (r.tempo === 1 && r.codice === 1 && u && u.errore === 'scopo_da_scrivere') {
    completa = null;
    ridisegna();
    apriScopoPrima();
    return;
  }
  if (u && (u.modello === 'veloce' || u.modello === 'accurato')) {
    g.modello = u.modello;
    g.confermato = true;
  }
  g.nota = '';
  var errore = function (messaggio, aperto) {
    g.fase = 'errore';
    g.messaggio = messaggio;
    g.giroAperto = aperto;
  };
  if (r.fermato === true || r.codice === 130) {
    if (r.tempo === 2) {
      g.fase = 'domande';
      g.nota = T('fermato_risposte');
    } else {
      errore(T('fermato'), false);
    }
  } else if (r.tempo === 0) {
    if (r.codice === 0 && u && u.tempo === 1) dopoPrimaRisposta(g, u);
    else if (r.codice === 0 && u && u.tempo === 2) entraProposte(g, u, true);
    else if (r.codice === 1 && u && u.errore === 'file_cambiato') copia(g, u, T('file_cambiato_giro'));
    else if (r.codice === 2 && faseDiversa === 'risposte_fallite') fallita(g, T('giro_rimasto'));
    else errore(ripiego, false);
  } else if (r.tempo === 1) {
    if (r.codice === 1 && u && u.errore === 'giro_aperto') {
      g.fase = 'aperto';
      g.giroAperto = true;
    } else if (r.codice === 0 && u && u.tempo === 1) {
      dopoPrimaRisposta(g, u);
    } else {
      errore(ripiego, false);
    }
  } else if (r.tempo === 2) {
    if (r.codice === 0 && u && u.tempo === 2) entraProposte(g, u, true);
    else if (r.codice === 4 || faseDiversa === 'risposte_fallite') fallita(g, ripiego);
    else if (r.codice === 1 && u && u.errore === 'file_cambiato') copia(g, u, T('file_cambiato_attesa'));
    else if (faseDiversa === 'proposte') errore(T('giro_gia_proposte'), true);
    else errore(ripiego, true);
  } else {
    errore(ripiego, false);
  }
  ridisegna();
}

function dopoPrimaRisposta(g, u) {
  if (u.precisa === true) {
    g.fase = 'precisa';
    g.giroAperto = false;
  } else if (elenco(u.domande).length > 0) {
    g.fase = 'domande';
    g.giroAperto = true;
    g.domande = elenco(u.domande);
    g.risposte = g.domande.map(function () { return { scelta: 0, testo: '', saltata: false }; });
  } else {
    entraProposte(g, u, false);
  }
}

function entraProposte(g, u, conNota) {
  g.fase = 'proposte';
  g.giroAperto = true;
  g.proposte = elenco(u.proposte);
  g.sostituzioni = elenco(u.sostituzioni);
  g.csc_a_parte = elenco(u.csc_a_parte);
  g.interfaccia = elenco(u.interfaccia);
  g.decisioni = {};
  if (conNota && typeof u.domande_ignorate === 'number' && u.domande_ignorate > 0)
    g.nota = T('domande_ignorate', u.domande_ignorate);
}

function copia(g, u, messaggio) {
  g.fase = 'copia';
  g.lavoro = u;
  g.messaggio = messaggio;
  g.giroAperto = false;
}

function fallita(g, messaggio) {
  g.fase = 'fallita';
  g.messaggio = messaggio;
  g.giroAperto = true;
}

/** An action's outcome about the round: closed, or its work to copy. */
function esitoCompleta(c) {
  if (!completa || !c) return;
  if (c.stato === 'chiuso') {
    completa = null;
    pulisciSporcoPannello();
  } else if (c.stato === 'copia') {
    var u = c.uscita && typeof c.uscita === 'object' ? c.uscita : {};
    copia(completa, u, T(u.errore === 'file_cambiato' ? 'file_cambiato_righe' : 'dialogo_non_scritto'));
  }
}

// ---- the panel ----

/** Drops the round from the page (the tool's round, if any, stays for a later resume). */
function lasciaGiro() {
  completa = null;
  pulisciSporcoPannello();
  ridisegna();
}

function chiudiGiro() {
  invia({ azione: 'completa_chiudi', tipo: completa.tipo, nome: completa.nome });
}

function ridisegnaCompleta() {
  var p = trova('scheda-completa');
  svuota(p);
  var g = completa;
  if (!g || !sel || g.tipo !== sel.tipo || g.nome !== sel.nome || ling !== '') {
    p.hidden = true;
    return;
  }
  p.hidden = false;
  p.appendChild(crea('div', 'cc-testa', T('cc_testa', cosaGiro(g))));
  if (g.fase !== 'attesa' && g.confermato)
    p.appendChild(crea('div', 'cc-eti', T('cc_modello_giro', T('modello_nome_' + g.modello))));
  if (g.nota) p.appendChild(crea('div', 'cc-nota', g.nota));
  var bottoni = [];
  var chiudi = function () { return bottone('', 'c-chiudi', T('chiudi'), lasciaGiro); };
  if (g.fase === 'bloccato') {
    p.appendChild(crea('div', 'cc-msg', T('cc_bloccato', cosaGiro(g))));
    p.appendChild(elencoPunti(g.blocchi));
    bottoni.push(chiudi());
  } else if (g.fase === 'attesa') {
    if (g.tempo === 0) {
      p.appendChild(crea('div', 'cc-msg', T('cc_riprendo')));
    } else {
      var nomeModello = g.modello ? ' (' + T('modello_nome_' + g.modello) + ')' : '';
      p.appendChild(crea('div', 'cc-msg', T(g.tempo === 2 ? 'cc_chiedo_risposte' : 'cc_chiedo', nomeModello)));
      p.appendChild(crea('div', 'cc-nota', T('cc_un_po')));
      bottoni.push(bottone('togli', 'c-ferma', T('b_ferma'), function () { invia({ azione: 'completa_ferma' }); }));
    }
  } else if (g.fase === 'precisa') {
    p.appendChild(crea('div', 'cc-fatto', T(g.tipo === 'entita' ? 'cc_precisa_entita' : 'cc_precisa_csc', g.nome)));
    bottoni.push(chiudi());
  } else if (g.fase === 'aperto') {
    p.appendChild(crea('div', 'cc-msg', T('cc_aperto', g.nome)));
    bottoni.push(bottone('primario', 'c-riprendi', T('b_riprendi'), function () {
      g.fase = 'attesa';
      g.tempo = 0;
      ridisegna();
      invia({ azione: 'completa_riprendi', tipo: g.tipo, nome: g.nome });
    }));
    bottoni.push(bottone('', 'c-chiudi-giro', T('b_chiudi_giro'), chiudiGiro));
  } else if (g.fase === 'errore') {
    p.appendChild(crea('div', 'cc-msg cc-err', g.messaggio));
    if (g.giroAperto) bottoni.push(bottone('', 'c-chiudi-giro', T('b_chiudi_giro'), chiudiGiro));
    bottoni.push(chiudi());
  } else if (g.fase === 'fallita') {
    p.appendChild(crea('div', 'cc-msg cc-err', T('cc_fallita', g.messaggio)));
    p.appendChild(crea('div', 'cc-nota', T('cc_fallita_nota')));
    bottoni.push(bottone('primario', 'c-scrivi', T('b_scrivi_risposte'), function () {
      invia({ azione: 'completa_scrivi', tipo: g.tipo, nome: g.nome, accettate: [] });
    }));
    bottoni.push(bottone('', 'c-lascia', T('b_lascia'), chiudiGiro));
  } else if (g.fase === 'copia') {
    p.appendChild(crea('div', 'cc-msg cc-err', g.messaggio));
    disegnaCopia(p, g.lavoro || {});
    bottoni.push(chiudi());
  } else if (g.fase === 'domande') {
    g.domande.forEach(function (q, i) { p.appendChild(cartaDomanda(g, q, i)); });
    bottoni.push(bottone('primario', 'c-avanti', T('b_avanti'), function () { mandaRisposte(g); }));
    bottoni.push(bottone('', 'c-lascia', T('b_lascia'), chiudiGiro));
  } else if (g.fase === 'proposte') {
    bottoni = disegnaProposte(p, g);
  }
  if (bottoni.length) p.appendChild(rigaBottoni(bottoni));
}

function elencoPunti(testi) {
  var l = crea('div', 'cc-elenco');
  testi.forEach(function (t) { l.appendChild(crea('div', null, '● ' + t)); });
  return l;
}

/** Lines coloured together, one per line (on the proposal colour, or plain in a question). */
function bloccoRighe(righe) {
  var b = crea('div', 'cc-righe');
  righeColorate(b, elenco(righe).map(String).join('\n'));
  return b;
}

function carta(classe, titolo) {
  var c = crea('div', 'cc-carta ' + classe);
  c.appendChild(crea('div', 'cc-titolo', titolo));
  return c;
}

// ---- questions ----

function cartaDomanda(g, q, i) {
  var n = i + 1;
  var r = g.risposte[i];
  var c = carta('cc-q' + (r.saltata ? ' cc-salta' : ''),
                g.domande.length > 1 ? T('cc_domanda_n', n, g.domande.length) : T('cc_domanda_llm'));
  c.appendChild(crea('div', 'cc-domanda', q.testo));
  var scelte = elenco(q.scelte).map(function (s, k) {
    var b = crea('button', r.scelta === k + 1 ? 'cc-scelta on' : 'cc-scelta', s);
    b.type = 'button';
    b.id = 'c-scelta-' + n + '-' + (k + 1);
    b.setAttribute('aria-pressed', r.scelta === k + 1 ? 'true' : 'false');
    b.addEventListener('click', function () {
      r.scelta = k + 1;
      r.testo = '';
      r.saltata = false;
      ridisegna();
    });
    c.appendChild(b);
    return b;
  });
  var l = crea('label', 'campo', T('cc_oppure'));
  var campo = crea('input');
  campo.type = 'text';
  campo.id = 'c-testo-' + n;
  campo.maxLength = 400;
  campo.value = r.testo;
  l.appendChild(campo);
  c.appendChild(l);
  var salta = bottone('', 'c-salta-' + n, T(r.saltata ? 'b_saltata' : 'b_salta'), function () {
    r.saltata = true;
    r.scelta = 0;
    r.testo = '';
    ridisegna();
  });
  salta.setAttribute('aria-pressed', r.saltata ? 'true' : 'false');
  // Typing keeps the focus: the answer follows the field without a redraw.
  campo.addEventListener('input', function () {
    r.testo = campo.value;
    if (campo.value === '') return;
    r.scelta = 0;
    r.saltata = false;
    scelte.forEach(function (b) {
      b.classList.remove('on');
      b.setAttribute('aria-pressed', 'false');
    });
    c.classList.remove('cc-salta');
    salta.textContent = T('b_salta');
    salta.setAttribute('aria-pressed', 'false');
  });
  c.appendChild(rigaBottoni([salta]));
  return c;
}

/** The answers as the window takes them: a choice, else a trimmed text, else nothing. */
function risposteDate(g) {
  var out = [];
  g.risposte.forEach(function (r, i) {
    if (r.scelta > 0) out.push({ n: i + 1, scelta: r.scelta });
    else if (r.testo.trim() !== '') out.push({ n: i + 1, testo: r.testo.trim() });
  });
  return out;
}

function mandaRisposte(g) {
  var risposte = risposteDate(g);
  g.fase = 'attesa';
  g.tempo = 2;
  pulisciSporcoPannello();
  ridisegna();
  invia({ azione: 'completa_risposte', tipo: g.tipo, nome: g.nome, risposte: risposte });
}

// ---- proposals ----

/** The reason of a refused item: the page's own text for the keys it knows, else the tool's. */
function ragioneVoce(v) {
  var chiave = typeof v.ragione_chiave === 'string' ? 'rg_' + v.ragione_chiave : '';
  var tabella = haChiave(TESTI, LINGUA) ? TESTI[LINGUA] : TESTI.en;
  if (chiave && haChiave(tabella, chiave)) return T.apply(null, [chiave].concat(elenco(v.ragione_argomenti).map(String)));
  return typeof v.ragione === 'string' ? v.ragione : '';
}

var PAROLE_VERIFICA = { JUDGEMENT: 'come_giudizio', INSPECTION: 'come_ispezione' };

function paroleVerifica(v) {
  return haChiave(PAROLE_VERIFICA, v) ? T(PAROLE_VERIFICA[v]) : String(v === undefined || v === null ? '' : v);
}

/** Accept and Discard of a valid item. */
function decisione(g, c, v) {
  var d = g.decisioni[v.n];
  var acc = bottone(d === 'acc' ? 'primario' : '', 'c-acc-' + v.n, T(d === 'acc' ? 'b_accettata' : 'b_accetta'), function () {
    g.decisioni[v.n] = 'acc';
    ridisegna();
  });
  acc.setAttribute('aria-pressed', d === 'acc' ? 'true' : 'false');
  var sca = bottone('', 'c-sca-' + v.n, T(d === 'sca' ? 'b_scartata' : 'b_scarta'), function () {
    g.decisioni[v.n] = 'sca';
    ridisegna();
  });
  sca.setAttribute('aria-pressed', d === 'sca' ? 'true' : 'false');
  if (d === 'sca') c.classList.add('cc-salta');
  c.appendChild(rigaBottoni([acc, sca]));
}

function cartaSostituzione(g, v) {
  var c = carta('cc-p', T('cc_riga_da_cambiare'));
  if (v.valida === true) {
    c.appendChild(crea('div', 'cc-testo', T('cc_cambia_riga', v.id)));
    c.appendChild(crea('div', 'cc-eti', T('cc_adesso')));
    c.appendChild(bloccoRighe(v.adesso));
    c.appendChild(crea('div', 'cc-eti', T('cc_diventa_eti')));
    c.appendChild(bloccoRighe(v.diventa));
    if (elenco(v.dettagli).length > 0) c.appendChild(crea('div', 'cc-nota', T('cc_da_rileggere', v.dettagli.join(', '))));
    decisione(g, c, v);
  } else {
    c.appendChild(crea('div', 'cc-testo', T('cc_cambierebbe', v.id, v.testo, ragioneVoce(v))));
  }
  return c;
}

function cartaInterfaccia(g, v) {
  var c = carta('cc-p', T('cc_riga_if'));
  if (v.valida === true) {
    c.appendChild(bloccoRighe([v.riga]));
    c.appendChild(crea('div', 'cc-nota', v.motivo));
    decisione(g, c, v);
  } else {
    c.appendChild(crea('div', 'cc-testo', T('cc_if_no', ragioneVoce(v))));
    c.appendChild(crea('div', 'cc-testo mono', '«' + v.riga + '»'));
  }
  return c;
}

function cartaProposta(g, v) {
  var assume = v.tipo === 'ASSUME';
  var c = carta('cc-p', v.dettaglia ? T('cc_riga_proposta') : T(assume ? 'cc_ass_nuovo' : 'cc_gar_nuova'));
  if (v.valida === true) {
    if (v.dettaglia) c.appendChild(crea('div', 'cc-testo', T(assume ? 'cc_precisa_ass' : 'cc_precisa_gar', v.dettaglia)));
    c.appendChild(bloccoRighe(v.righe));
    decisione(g, c, v);
  } else {
    c.appendChild(crea('div', 'cc-testo', T('cc_proposta_no', ragioneVoce(v))));
    c.appendChild(crea('div', 'cc-testo mono', '«' + v.testo + '»'));
  }
  return c;
}

function cartaCscAParte(v) {
  var nome = String(v.nome);
  var c = carta('cc-q', T('cc_csc_a_parte', nome));
  c.appendChild(crea('div', 'cc-testo', v.motivo));
  var esiste = !!cscDi(nome);
  var b = bottone('', 'c-crea-' + nome, T(esiste ? 'cc_csc_c_e_gia' : 'cc_crea_csc', nome), function () {
    apriCreaCsc(nome, String(v.motivo));
  }, esiste || !nomeValido(nome));
  c.appendChild(rigaBottoni([b]));
  return c;
}

/** The numbers of the accepted valid items: lines to change, interface lines, proposals. */
function accettate(g) {
  return g.sostituzioni.concat(g.interfaccia, g.proposte).filter(function (v) {
    return v.valida === true && g.decisioni[v.n] === 'acc' && NUMERO_VOCE.test(v.n);
  }).map(function (v) { return v.n; });
}

function disegnaProposte(p, g) {
  g.sostituzioni.forEach(function (v) { p.appendChild(cartaSostituzione(g, v)); });
  g.interfaccia.forEach(function (v) { p.appendChild(cartaInterfaccia(g, v)); });
  g.proposte.forEach(function (v) { p.appendChild(cartaProposta(g, v)); });
  g.csc_a_parte.forEach(function (v) { p.appendChild(cartaCscAParte(v)); });
  var voci = g.sostituzioni.length + g.interfaccia.length + g.proposte.length + g.csc_a_parte.length;
  if (voci === 0) p.appendChild(crea('div', 'cc-msg', T('cc_nessuna_riga')));
  var scelte = accettate(g);
  var conRisposte = risposteDate(g).length > 0;
  var conto = scelte.length === 0 ? T('cc_nessuna_acc') + (conRisposte ? T('cc_nessuna_acc_risp') : '')
    : scelte.length === 1 ? T('cc_una_acc') : T('cc_n_acc', scelte.length);
  p.appendChild(crea('div', 'cc-nota', conto));
  return [
    bottone('primario', 'c-scrivi', T('b_scrivi_accettate'), function () {
      ricordaPerApprova(g, scelte);
      invia({ azione: 'completa_scrivi', tipo: g.tipo, nome: g.nome, accettate: scelte });
    }, scelte.length === 0 && !conRisposte),
    bottone('', 'c-lascia', T('b_lascia'), chiudiGiro)
  ];
}

// ---- the work to copy ----

function disegnaCopia(p, u) {
  var risposte = elenco(u.risposte);
  if (risposte.length > 0) {
    var c = carta('cc-q', T('cc_le_tue_risposte'));
    risposte.forEach(function (r) {
      c.appendChild(crea('div', 'cc-testo', r.domanda));
      c.appendChild(bloccoRighe(['→ ' + r.risposta]));
    });
    p.appendChild(c);
  }
  elenco(u.proposte_accettate).forEach(function (v) {
    var c = carta('cc-p', T('cc_riga_accettata', v.n));
    c.appendChild(bloccoRighe(v.righe));
    p.appendChild(c);
  });
  elenco(u.interfaccia_accettate).forEach(function (v) {
    var c = carta('cc-p', T('cc_riga_if_accettata', v.n));
    c.appendChild(bloccoRighe([v.riga]));
    p.appendChild(c);
  });
  elenco(u.sostituzioni_accettate).forEach(function (v) {
    var c = carta('cc-p', T('cc_riga_cambiare_accettata', v.n));
    c.appendChild(crea('div', 'cc-testo', T('cc_diventa', v.id, v.testo, paroleVerifica(v.verifica), v.verifica_testo)));
    p.appendChild(c);
  });
}
