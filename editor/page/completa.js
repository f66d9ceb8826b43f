// The Complete panel: a round with the language model on the selected entity or connector, run
// by the window through the tool one step at a time. The page starts the round, waits, shows
// the questions with their choices and a free answer, sends the answers, shows the proposals
// with their verdicts, and sends the numbers of the accepted ones. The tool composes every
// line; no grammar is typed here.
var Completa = (function () {
  'use strict';
  // Uses: Approva, Azioni, Ciclo, Colori, Dichiara, Moduli, Posti, Quadro, Scheda, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty, has = Quadro.has,
      list = Quadro.list;

  var completa = null;  // the round shown in the page, or null

  // The window's shape of an accepted item's number.
  var ITEM_NUMBER = /^[ips][1-9]\d{0,3}$/;

  // The tool's words for a step that closed the round and handed its work back to copy.
  var HANDED_BACK = ['file_cambiato', 'dialogo_non_scritto', 'scrittura_interrotta', 'scrittura_mancata'];

  function newRound(kind, name) {
    return { tipo: kind, nome: name, fase: 'attesa', tempo: 1, nota: '', messaggio: '', blocchi: [], domande: [],
             risposte: [], proposte: [], sostituzioni: [], interfaccia: [], csc_a_parte: [], decisioni: {},
             lavoro: null, segnato: false, giroAperto: false, modello: '', confermato: false };
  }

  /** What the round is about: "the entity X" or "the connector X". */
  function roundSubject(g) {
    return T(g.tipo === 'entita' ? 'cosa_entita' : 'cosa_csc', g.nome);
  }

  /** The typing in the panel is over: the language may change again unless a form is open. */
  function cleanPanel() {
    if (Moduli.moduloScheda || Azioni.moduloAperto) return;
    State.setDirty(false);
    Quadro.aggiornaLingua();
  }

  // ---- start ----

  /** Shows a new round on the kind and name, waiting for the tool; answers it. */
  function startRound(kind, name) {
    completa = newRound(kind, name);
    return completa;
  }

  /** Drops the round from the page when it does not wait for the tool and the selection moved
   *  away from it (a round left open stays in the tool's round file and can be resumed). */
  function dropIfElsewhere() {
    var sel = State.sel;
    if (completa && completa.fase !== 'attesa' && !(sel && completa.tipo === sel.tipo && completa.nome === sel.nome))
      completa = null;
  }

  /** The card's Complete button. */
  function avviaCompleta() {
    var o = State.sel ? State.selectedObject() : null;
    if (!o || completa || (State.sel.tipo !== 'entita' && State.sel.tipo !== 'csc')) return;
    if (State.sel.tipo === 'csc' && o.scopo_da_compilare === true) {
      Dichiara.openPurposeFirst();
      return;
    }
    Moduli.chiudiScheda();
    Azioni.chiudiModulo();
    startRound(State.sel.tipo, String(o.nome));
    var errors = list(o.errori);
    if (errors.length > 0 || o.stato === 'zoppa') {
      completa.blocchi = errors.map(function (e) { return T('riga_n_msg', e.riga, e.messaggio); })
        .concat(list(o.messaggi).map(String));
    }
    if (completa.blocchi.length > 0) {
      completa.fase = 'bloccato';
      Ciclo.ridisegna();
      return;
    }
    Ciclo.ridisegna();
    completa.modello = Scheda.modelloScelto;
    Ciclo.invia({ azione: 'completa_avvia', tipo: completa.tipo, nome: completa.nome, modello: Scheda.modelloScelto });
  }

  // ---- the end of a run ----

  /** The window found the round it runs closed elsewhere between two steps: said at once, over
   *  the panel as it stands; its next step hands back what it carries. */
  function closedElsewhere(r) {
    if (r.nome !== completa.nome) return;
    completa.nota = r.chiuso_altrove;
    Ciclo.ridisegna();
  }

  /** The window's report at the end of every asynchronous step (a JSON text). */
  function vornCompleta(text) {
    if (!completa) return;
    var r = JSON.parse(text);
    if (typeof r.chiuso_altrove === 'string') return closedElsewhere(r);
    var u = r.uscita && typeof r.uscita === 'object' ? r.uscita : null;
    var fallback = r.errore ? String(r.errore) : T('vorn_non_ha_risposto');
    var otherPhase = u && u.errore === 'fase_diversa' ? u.fase : null;
    var g = completa;
    if (r.tempo === 1 && r.codice === 1 && u && u.errore === 'scopo_da_scrivere') {
      completa = null;
      Ciclo.ridisegna();
      Dichiara.openPurposeFirst();
      return;
    }
    if (u && (u.modello === 'veloce' || u.modello === 'accurato')) {
      g.modello = u.modello;
      g.confermato = true;
    }
    g.nota = '';
    g.lavoro = null;
    g.segnato = false;
    var error = function (message, opened) {
      g.fase = 'errore';
      g.messaggio = message;
      g.giroAperto = opened;
    };
    if (r.altrove === true) {
      // Another window that still runs holds the round: it is left to it, whose model this
      // window does not know.
      g.fase = 'altrove';
      g.giroAperto = false;
      g.confermato = false;
    } else if (r.fermato === true || r.codice === 130) {
      if (r.tempo === 2) {
        g.fase = 'domande';
        g.nota = T('fermato_risposte');
      } else {
        error(T('fermato'), false);
      }
    } else if (r.tempo === 0) {
      if (r.codice === 0 && u && u.tempo === 1) afterFirstAnswer(g, u);
      else if (r.codice === 0 && u && u.tempo === 2) enterProposals(g, u, true);
      // A round whose write a kill stopped is finished by the tool, or its work comes back.
      else if (handedBack(r, u)) toCopy(g, u, copyMessage(u, 'file_cambiato_giro'));
      else if (r.codice === 0 && u && u.tempo === 3) toFinished(g, u);
      else if (r.codice === 2 && otherPhase === 'risposte_fallite') toFailed(g, T('giro_rimasto'));
      else error(fallback, false);
    } else if (r.tempo === 1) {
      if (r.codice === 1 && u && u.errore === 'giro_aperto') {
        g.fase = 'aperto';
        g.giroAperto = true;
        // A lock that no window takes is on it: who runs it, if anyone, cannot be told.
        g.segnato = r.segnato === true;
      } else if (r.codice === 0 && u && u.tempo === 1) {
        afterFirstAnswer(g, u);
      } else {
        error(fallback, false);
      }
    } else if (r.tempo === 2) {
      if (r.codice === 0 && u && u.tempo === 2) enterProposals(g, u, true);
      // The round's write that a kill cut short, finished before the answers went anywhere.
      else if (r.codice === 0 && u && u.tempo === 3) toFinished(g, u);
      else if (r.codice === 4 || otherPhase === 'risposte_fallite') toFailed(g, fallback);
      else if (handedBack(r, u)) toCopy(g, u, copyMessage(u, 'file_cambiato_risposte'));
      else if (otherPhase === 'proposte') error(T('giro_gia_proposte'), true);
      else error(fallback, true);
    } else {
      error(fallback, false);
    }
    addToReport(g, r, u);
    Ciclo.ridisegna();
  }

  /** What the report `r` of the tool's answer `u` adds to the phase it left `g` in. */
  function addToReport(g, r, u) {
    // An earlier round's write that a kill cut short, finished by this start: said however the
    // start ended (a start refused without a line says it in its message).
    var finished = u ? u.scrittura_finita : null;
    if (finished && typeof finished.file === 'string' && typeof finished.dialogo === 'string')
      g.nota = T('cc_finita_prima', finished.file, finished.dialogo) + (g.nota ? ' ' + g.nota : '');
    // Answers the round did not take, which the window hands back: shown to copy where the
    // panel would otherwise drop them.
    if ((g.fase === 'errore' || g.fase === 'altrove') && list(r.risposte).length > 0)
      g.lavoro = { risposte: givenBack(g, r.risposte) };
    // This window's own round, which the panel had left for another card, goes on here.
    if (r.propria === true) g.nota = T('cc_propria', g.nome) + (g.nota ? ' ' + g.nota : '');
    // A round of this window's that it cannot hold: said, since another window may take it.
    if (typeof r.presa === 'string' && r.presa) g.nota = (g.nota ? g.nota + ' ' : '') + r.presa;
  }

  /** The answers as the page sent them, beside their questions, as the work to copy shows them. */
  function givenBack(g, sent) {
    return list(sent).map(function (a) {
      var q = a && typeof a.n === 'number' && g.domande[a.n - 1] ? g.domande[a.n - 1] : {};
      var choices = list(q.scelte);
      var given = a && typeof a.scelta === 'number' && a.scelta >= 1 && a.scelta <= choices.length
        ? choices[a.scelta - 1] : a && typeof a.testo === 'string' ? a.testo : '';
      return { domanda: typeof q.testo === 'string' ? q.testo : '', risposta: String(given) };
    });
  }

  /** The answers handed back after a failed step, under the panel's message. */
  function drawGivenBack(p, g) {
    if (!g.lavoro || list(g.lavoro.risposte).length === 0) return;
    p.appendChild(make('div', 'cc-nota', T('cc_risposte_rese')));
    drawCopy(p, g.lavoro);
  }

  function afterFirstAnswer(g, u) {
    if (u.precisa === true) {
      g.fase = 'precisa';
      g.giroAperto = false;
    } else if (list(u.domande).length > 0) {
      g.fase = 'domande';
      g.giroAperto = true;
      g.domande = list(u.domande);
      g.risposte = g.domande.map(function () { return { scelta: 0, testo: '', saltata: false }; });
    } else {
      enterProposals(g, u, false);
    }
  }

  function enterProposals(g, u, withNote) {
    g.fase = 'proposte';
    g.giroAperto = true;
    g.proposte = list(u.proposte);
    g.sostituzioni = list(u.sostituzioni);
    g.csc_a_parte = list(u.csc_a_parte);
    g.interfaccia = list(u.interfaccia);
    g.decisioni = {};
    if (withNote && typeof u.domande_ignorate === 'number' && u.domande_ignorate > 0)
      g.nota = T('domande_ignorate', u.domande_ignorate);
  }

  function handedBack(r, u) {
    return r.codice === 1 && u !== null && HANDED_BACK.indexOf(u.errore) >= 0;
  }

  /** The message over the work handed back; `changed` when the file changed behind the round. */
  function copyMessage(u, changed) {
    if (u.errore === 'dialogo_non_scritto') return T('dialogo_non_scritto');
    // A console run's write that a kill stopped before it wrote anything: all its work is here.
    if (u.errore === 'scrittura_mancata') return T('scrittura_mancata');
    if (u.errore !== 'scrittura_interrotta') return T(changed);
    // A write cut short, then the file changed: the lines may be in it, the answers saved or here.
    return T(u.risposte_salvate === true ? 'scrittura_interrotta_salvate'
             : list(u.risposte).length > 0 ? 'scrittura_interrotta_risposte' : 'scrittura_interrotta');
  }

  function toCopy(g, u, message) {
    g.fase = 'copia';
    g.lavoro = u;
    g.messaggio = message;
    g.giroAperto = false;
  }

  /** The round's write that a kill cut short is finished by the step: what went where is said,
   *  and the round is over. */
  function toFinished(g, u) {
    var written = u.scritto && typeof u.scritto === 'object' ? u.scritto : {};
    var parts = [];
    if (typeof written.csc === 'string') parts.push(T('cc_parte_righe', written.csc));
    if (typeof written.dialogo === 'string') parts.push(T('cc_parte_dialogo', written.dialogo));
    g.fase = 'finita';
    g.messaggio = T('cc_finita', parts.join('; '));
    g.giroAperto = false;
  }

  function toFailed(g, message) {
    g.fase = 'fallita';
    g.messaggio = message;
    g.giroAperto = true;
  }

  /** An action's outcome about the round: closed, or its work to copy. */
  function esitoCompleta(c) {
    if (!completa || !c) return;
    if (c.stato === 'chiuso') {
      completa = null;
      cleanPanel();
    } else if (c.stato === 'altrove') {
      completa.fase = 'altrove';
      completa.giroAperto = false;
      completa.confermato = false;
    } else if (c.stato === 'copia') {
      var u = c.uscita && typeof c.uscita === 'object' ? c.uscita : {};
      toCopy(completa, u, copyMessage(u, 'file_cambiato_righe'));
    } else if (c.stato === 'chiuso_altrove') {
      // Nothing went to what stands in the round's file now: the answers the round held and
      // the lines the panel accepted come back to copy, under the words that say so.
      completa.nota = '';
      toCopy(completa, acceptedWork(completa, list(c.risposte)), T('giro_chiuso_altrove_righe'));
    }
  }

  /** The work to copy of the round the panel shows: `answers`, and the lines it accepted. */
  function acceptedWork(g, answers) {
    var taken = function (v) { return v.valida === true && g.decisioni[v.n] === 'acc'; };
    return {
      risposte: answers.filter(function (r) { return r && typeof r.domanda === 'string'; }),
      proposte_accettate: g.proposte.filter(taken).map(function (v) { return { n: v.n, righe: list(v.righe) }; })
        .concat(g.sostituzioni.filter(taken).map(function (v) { return { n: v.n, righe: list(v.diventa) }; })),
      interfaccia_accettate: g.interfaccia.filter(taken).map(function (v) { return { n: v.n, riga: v.riga }; }),
      sostituzioni_accettate: []
    };
  }

  // ---- the panel ----

  /** Drops the round from the page (the tool's round, if any, stays for a later resume). */
  function leaveRound() {
    completa = null;
    cleanPanel();
    Ciclo.ridisegna();
  }

  function closeRound() {
    Ciclo.invia({ azione: 'completa_chiudi', tipo: completa.tipo, nome: completa.nome });
  }

  function ridisegnaCompleta() {
    var p = byId('scheda-completa');
    empty(p);
    var g = completa;
    if (!g || !State.sel || g.tipo !== State.sel.tipo || g.nome !== State.sel.nome || State.ling !== '') {
      p.hidden = true;
      return;
    }
    p.hidden = false;
    p.appendChild(make('div', 'cc-testa', T('cc_testa', roundSubject(g))));
    if (g.fase !== 'attesa' && g.confermato)
      p.appendChild(make('div', 'cc-eti', T('cc_modello_giro', T('modello_nome_' + g.modello))));
    if (g.nota) p.appendChild(make('div', 'cc-nota', g.nota));
    var buttons = [];
    var close = function () { return Moduli.button('', 'c-chiudi', T('chiudi'), leaveRound); };
    if (g.fase === 'bloccato') {
      p.appendChild(make('div', 'cc-msg', T('cc_bloccato', roundSubject(g))));
      p.appendChild(bulletList(g.blocchi));
      buttons.push(close());
    } else if (g.fase === 'attesa') {
      if (g.tempo === 0) {
        p.appendChild(make('div', 'cc-msg', T('cc_riprendo')));
      } else {
        var modelName = g.modello ? ' (' + T('modello_nome_' + g.modello) + ')' : '';
        p.appendChild(make('div', 'cc-msg', T(g.tempo === 2 ? 'cc_chiedo_risposte' : 'cc_chiedo', modelName)));
        p.appendChild(make('div', 'cc-nota', T('cc_un_po')));
        buttons.push(Moduli.button('togli', 'c-ferma', T('b_ferma'), function () { Ciclo.invia({ azione: 'completa_ferma' }); }));
      }
    } else if (g.fase === 'finita') {
      p.appendChild(make('div', 'cc-fatto', g.messaggio));
      buttons.push(close());
    } else if (g.fase === 'precisa') {
      p.appendChild(make('div', 'cc-fatto', T(g.tipo === 'entita' ? 'cc_precisa_entita' : 'cc_precisa_csc', g.nome)));
      buttons.push(close());
    } else if (g.fase === 'aperto') {
      p.appendChild(make('div', 'cc-msg', T(g.segnato ? 'cc_aperto_segnato' : 'cc_aperto', g.nome)));
      buttons.push(Moduli.button('primario', 'c-riprendi', T('b_riprendi'), function () {
        g.fase = 'attesa';
        g.tempo = 0;
        Ciclo.ridisegna();
        Ciclo.invia({ azione: 'completa_riprendi', tipo: g.tipo, nome: g.nome });
      }));
      buttons.push(Moduli.button('', 'c-chiudi-giro', T('b_chiudi_giro'), closeRound));
    } else if (g.fase === 'altrove') {
      p.appendChild(make('div', 'cc-msg', T('cc_altra_finestra', g.nome)));
      drawGivenBack(p, g);
      buttons.push(close());
    } else if (g.fase === 'errore') {
      p.appendChild(make('div', 'cc-msg cc-err', g.messaggio));
      drawGivenBack(p, g);
      if (g.giroAperto) buttons.push(Moduli.button('', 'c-chiudi-giro', T('b_chiudi_giro'), closeRound));
      buttons.push(close());
    } else if (g.fase === 'fallita') {
      p.appendChild(make('div', 'cc-msg cc-err', T('cc_fallita', g.messaggio)));
      p.appendChild(make('div', 'cc-nota', T('cc_fallita_nota')));
      buttons.push(Moduli.button('primario', 'c-scrivi', T('b_scrivi_risposte'), function () {
        Ciclo.invia({ azione: 'completa_scrivi', tipo: g.tipo, nome: g.nome, accettate: [] });
      }));
      buttons.push(Moduli.button('', 'c-lascia', T('b_lascia'), closeRound));
    } else if (g.fase === 'copia') {
      p.appendChild(make('div', 'cc-msg cc-err', g.messaggio));
      drawCopy(p, g.lavoro || {});
      buttons.push(close());
    } else if (g.fase === 'domande') {
      g.domande.forEach(function (q, i) { p.appendChild(questionCard(g, q, i)); });
      buttons.push(Moduli.button('primario', 'c-avanti', T('b_avanti'), function () { sendAnswers(g); }));
      buttons.push(Moduli.button('', 'c-lascia', T('b_lascia'), closeRound));
    } else if (g.fase === 'proposte') {
      buttons = drawProposals(p, g);
    }
    if (buttons.length) p.appendChild(Moduli.buttonRow(buttons));
  }

  function bulletList(texts) {
    var l = make('div', 'cc-elenco');
    texts.forEach(function (t) { l.appendChild(make('div', null, '● ' + t)); });
    return l;
  }

  /** Lines coloured together, one per line (on the proposal colour, or plain in a question). */
  function linesBlock(lines) {
    var b = make('div', 'cc-righe');
    Colori.colouredLines(b, list(lines).map(String).join('\n'));
    return b;
  }

  function card(cls, title) {
    var c = make('div', 'cc-carta ' + cls);
    c.appendChild(make('div', 'cc-titolo', title));
    return c;
  }

  // ---- questions ----

  function questionCard(g, q, i) {
    var n = i + 1;
    var r = g.risposte[i];
    var c = card('cc-q' + (r.saltata ? ' cc-salta' : ''),
                  g.domande.length > 1 ? T('cc_domanda_n', n, g.domande.length) : T('cc_domanda_llm'));
    c.appendChild(make('div', 'cc-domanda', q.testo));
    var choices = list(q.scelte).map(function (s, k) {
      var b = make('button', r.scelta === k + 1 ? 'cc-scelta on' : 'cc-scelta', s);
      b.type = 'button';
      b.id = 'c-scelta-' + n + '-' + (k + 1);
      b.setAttribute('aria-pressed', r.scelta === k + 1 ? 'true' : 'false');
      b.addEventListener('click', function () {
        r.scelta = k + 1;
        r.testo = '';
        r.saltata = false;
        Ciclo.ridisegna();
      });
      c.appendChild(b);
      return b;
    });
    var l = make('label', 'campo', T('cc_oppure'));
    var field = make('input');
    field.type = 'text';
    field.id = 'c-testo-' + n;
    field.maxLength = 400;
    field.value = r.testo;
    l.appendChild(field);
    c.appendChild(l);
    var skip = Moduli.button('', 'c-salta-' + n, T(r.saltata ? 'b_saltata' : 'b_salta'), function () {
      r.saltata = true;
      r.scelta = 0;
      r.testo = '';
      Ciclo.ridisegna();
    });
    skip.setAttribute('aria-pressed', r.saltata ? 'true' : 'false');
    // Typing keeps the focus: the answer follows the field without a redraw.
    field.addEventListener('input', function () {
      r.testo = field.value;
      if (field.value === '') return;
      r.scelta = 0;
      r.saltata = false;
      choices.forEach(function (b) {
        b.classList.remove('on');
        b.setAttribute('aria-pressed', 'false');
      });
      c.classList.remove('cc-salta');
      skip.textContent = T('b_salta');
      skip.setAttribute('aria-pressed', 'false');
    });
    c.appendChild(Moduli.buttonRow([skip]));
    return c;
  }

  /** The answers as the window takes them: a choice, else a trimmed text, else nothing. */
  function givenAnswers(g) {
    var out = [];
    g.risposte.forEach(function (r, i) {
      if (r.scelta > 0) out.push({ n: i + 1, scelta: r.scelta });
      else if (r.testo.trim() !== '') out.push({ n: i + 1, testo: r.testo.trim() });
    });
    return out;
  }

  function sendAnswers(g) {
    var answers = givenAnswers(g);
    g.fase = 'attesa';
    g.tempo = 2;
    cleanPanel();
    Ciclo.ridisegna();
    Ciclo.invia({ azione: 'completa_risposte', tipo: g.tipo, nome: g.nome, risposte: answers });
  }

  // ---- proposals ----

  /** The reason of a refused item: the page's own text for the keys it knows, else the tool's. */
  function itemReason(v) {
    var key = typeof v.ragione_chiave === 'string' ? 'rg_' + v.ragione_chiave : '';
    var table = has(TESTI, State.LINGUA) ? TESTI[State.LINGUA] : TESTI.en;
    if (key && has(table, key)) return T.apply(null, [key].concat(list(v.ragione_argomenti).map(String)));
    return typeof v.ragione === 'string' ? v.ragione : '';
  }

  var VERIFY_WORDS = { JUDGEMENT: 'come_giudizio', INSPECTION: 'come_ispezione' };

  function verifyWords(v) {
    return has(VERIFY_WORDS, v) ? T(VERIFY_WORDS[v]) : String(v === undefined || v === null ? '' : v);
  }

  /** Accept and Discard of a valid item. */
  function decisionButtons(g, c, v) {
    var d = g.decisioni[v.n];
    var accept = Moduli.button(d === 'acc' ? 'primario' : '', 'c-acc-' + v.n, T(d === 'acc' ? 'b_accettata' : 'b_accetta'), function () {
      g.decisioni[v.n] = 'acc';
      Ciclo.ridisegna();
    });
    accept.setAttribute('aria-pressed', d === 'acc' ? 'true' : 'false');
    var discard = Moduli.button('', 'c-sca-' + v.n, T(d === 'sca' ? 'b_scartata' : 'b_scarta'), function () {
      g.decisioni[v.n] = 'sca';
      Ciclo.ridisegna();
    });
    discard.setAttribute('aria-pressed', d === 'sca' ? 'true' : 'false');
    if (d === 'sca') c.classList.add('cc-salta');
    c.appendChild(Moduli.buttonRow([accept, discard]));
  }

  function replacementCard(g, v) {
    var c = card('cc-p', T('cc_riga_da_cambiare'));
    if (v.valida === true) {
      c.appendChild(make('div', 'cc-testo', T('cc_cambia_riga', v.id)));
      c.appendChild(make('div', 'cc-eti', T('cc_adesso')));
      c.appendChild(linesBlock(v.adesso));
      c.appendChild(make('div', 'cc-eti', T('cc_diventa_eti')));
      c.appendChild(linesBlock(v.diventa));
      if (list(v.dettagli).length > 0) c.appendChild(make('div', 'cc-nota', T('cc_da_rileggere', v.dettagli.join(', '))));
      decisionButtons(g, c, v);
    } else {
      c.appendChild(make('div', 'cc-testo', T('cc_cambierebbe', v.id, v.testo, itemReason(v))));
    }
    return c;
  }

  function interfaceCard(g, v) {
    var c = card('cc-p', T('cc_riga_if'));
    if (v.valida === true) {
      c.appendChild(linesBlock([v.riga]));
      c.appendChild(make('div', 'cc-nota', v.motivo));
      decisionButtons(g, c, v);
    } else {
      c.appendChild(make('div', 'cc-testo', T('cc_if_no', itemReason(v))));
      c.appendChild(make('div', 'cc-testo mono', '«' + v.riga + '»'));
    }
    return c;
  }

  function proposalCard(g, v) {
    var isAssume = v.tipo === 'ASSUME';
    var c = card('cc-p', v.dettaglia ? T('cc_riga_proposta') : T(isAssume ? 'cc_ass_nuovo' : 'cc_gar_nuova'));
    if (v.valida === true) {
      if (v.dettaglia) c.appendChild(make('div', 'cc-testo', T(isAssume ? 'cc_precisa_ass' : 'cc_precisa_gar', v.dettaglia)));
      c.appendChild(linesBlock(v.righe));
      decisionButtons(g, c, v);
    } else {
      c.appendChild(make('div', 'cc-testo', T('cc_proposta_no', itemReason(v))));
      c.appendChild(make('div', 'cc-testo mono', '«' + v.testo + '»'));
    }
    return c;
  }

  function separateCscCard(v) {
    var name = String(v.nome);
    var c = card('cc-q', T('cc_csc_a_parte', name));
    c.appendChild(make('div', 'cc-testo', v.motivo));
    var exists = !!State.cscOf(name);
    var b = Moduli.button('', 'c-crea-' + name, T(exists ? 'cc_csc_c_e_gia' : 'cc_crea_csc', name), function () {
      Posti.apriCreaCsc(name, String(v.motivo));
    }, exists || !Moduli.nomeValido(name));
    // A name the form would refuse says why here, where the button cannot be pressed.
    if (!exists && !Moduli.nomeValido(name)) b.title = T('nome_non_valido', name);
    c.appendChild(Moduli.buttonRow([b]));
    return c;
  }

  /** The numbers of the accepted valid items: lines to change, interface lines, proposals. */
  function acceptedNumbers(g) {
    return g.sostituzioni.concat(g.interfaccia, g.proposte).filter(function (v) {
      return v.valida === true && g.decisioni[v.n] === 'acc' && ITEM_NUMBER.test(v.n);
    }).map(function (v) { return v.n; });
  }

  function drawProposals(p, g) {
    g.sostituzioni.forEach(function (v) { p.appendChild(replacementCard(g, v)); });
    g.interfaccia.forEach(function (v) { p.appendChild(interfaceCard(g, v)); });
    g.proposte.forEach(function (v) { p.appendChild(proposalCard(g, v)); });
    g.csc_a_parte.forEach(function (v) { p.appendChild(separateCscCard(v)); });
    var items = g.sostituzioni.length + g.interfaccia.length + g.proposte.length + g.csc_a_parte.length;
    if (items === 0) p.appendChild(make('div', 'cc-msg', T('cc_nessuna_riga')));
    var choices = acceptedNumbers(g);
    var withAnswers = givenAnswers(g).length > 0;
    var count = choices.length === 0 ? T('cc_nessuna_acc') + (withAnswers ? T('cc_nessuna_acc_risp') : '')
      : choices.length === 1 ? T('cc_una_acc') : T('cc_n_acc', choices.length);
    p.appendChild(make('div', 'cc-nota', count));
    return [
      Moduli.button('primario', 'c-scrivi', T('b_scrivi_accettate'), function () {
        Approva.ricordaPerApprova(g, choices);
        Ciclo.invia({ azione: 'completa_scrivi', tipo: g.tipo, nome: g.nome, accettate: choices });
      }, choices.length === 0 && !withAnswers),
      Moduli.button('', 'c-lascia', T('b_lascia'), closeRound)
    ];
  }

  // ---- the work to copy ----

  function drawCopy(p, u) {
    var answers = list(u.risposte);
    if (answers.length > 0) {
      var c = card('cc-q', T('cc_le_tue_risposte'));
      answers.forEach(function (r) {
        c.appendChild(make('div', 'cc-testo', r.domanda));
        c.appendChild(linesBlock(['→ ' + r.risposta]));
      });
      p.appendChild(c);
    }
    list(u.proposte_accettate).forEach(function (v) {
      var c = card('cc-p', T('cc_riga_accettata', v.n));
      c.appendChild(linesBlock(v.righe));
      p.appendChild(c);
    });
    list(u.interfaccia_accettate).forEach(function (v) {
      var c = card('cc-p', T('cc_riga_if_accettata', v.n));
      c.appendChild(linesBlock([v.riga]));
      p.appendChild(c);
    });
    list(u.sostituzioni_accettate).forEach(function (v) {
      var c = card('cc-p', T('cc_riga_cambiare_accettata', v.n));
      c.appendChild(make('div', 'cc-testo', T('cc_diventa', v.id, v.testo, verifyWords(v.verifica), v.verifica_testo)));
      p.appendChild(c);
    });
  }

  return {
    get completa() { return completa; },
    avviaCompleta: avviaCompleta,
    bulletList: bulletList,
    cleanPanel: cleanPanel,
    dropIfElsewhere: dropIfElsewhere,
    esitoCompleta: esitoCompleta,
    ridisegnaCompleta: ridisegnaCompleta,
    startRound: startRound,
    vornCompleta: vornCompleta
  };
})();
