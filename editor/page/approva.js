// The Approve panel: pending lines become contract through the tool's ratify, each approval
// with the reference of a recorded decision typed by hand. What is approved comes from the check
// data in the model, never from the text. After Complete has written lines, the panel chooses
// the lines just written.
var Approva = (function () {
  'use strict';
  // Uses: Blocchi, Ciclo, Completa, Moduli, Quadro, Scheda, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty, has = Quadro.has,
      list = Quadro.list;

  var appr = null;     // {chiave, modo: 'elenco'|'riga'|'intero'|'blocco', scelti, ids, riferimento}
  var preAppr = null;  // {chiave, prima, cambiate}: what Complete is about to write
  // The panel's state as it was sent, until the window's outcome comes: a refusal puts it back.
  var sentApproval = null;

  var DECISION = /^D-\d{1,6}$/;
  // The window takes at most this many lines in one approval.
  var MAX_APPROVE_LINES = 60;

  function validDecision(testo) {
    return DECISION.test(String(testo).trim());
  }

  /** Opens the panel in a mode ("riga" with the line's id, "intero", "blocco") with an empty
   *  reference. */
  function openApprove(modo, ids) {
    appr = { chiave: Scheda.chiaveScheda, modo: modo, scelti: [], ids: list(ids).map(String), riferimento: '' };
    Ciclo.ridisegna();
  }

  /** Forgets the panel's state (the card or the language changed). */
  function drop() {
    appr = null;
  }

  /** Forgets the approval sent last: another message went after it. */
  function forgetSent() {
    sentApproval = null;
  }

  function leaveApprove() {
    appr = null;
    Completa.cleanPanel();
  }

  /** The text of a pending line in a list. */
  function voceTesto(v) {
    var frase = v.frase ? ': «' + v.frase + '»' : '';
    switch (v.genere) {
      case 'intestazione': return T('ap_intestazione', v.nome);
      case 'dettaglio': return T('ap_dettaglio', v.id);
      case 'promessa': return T('ap_voce_promessa', v.id, frase);
      case 'presupposto': return T('ap_voce_presupposto', v.id, frase);
      case 'evento': return T('ap_voce_evento', v.nome);
      case 'stato': return T('ap_voce_stato', v.nome);
    }
    var chiave = 'ap_voce_' + v.genere;
    return has(TESTI.en, chiave) ? T(chiave, v.nome) : T('ap_voce_altro', v.nome);
  }

  function itemList(classe, voci) {
    var l = make('div', 'ap-lista ' + classe);
    voci.forEach(function (v) { l.appendChild(make('div', null, '● ' + voceTesto(v))); });
    return l;
  }

  /** The reference field with its error line; `cambia` runs on every input. */
  function referenceField(p, cambia) {
    var l = make('label', 'campo', T('ap_numero'));
    var campo = make('input');
    campo.type = 'text';
    campo.id = 'a-num';
    campo.maxLength = 8;
    campo.spellcheck = false;
    campo.autocomplete = 'off';
    campo.value = appr.riferimento;
    l.appendChild(campo);
    p.appendChild(l);
    var errore = make('div', 'campo-err');
    errore.id = 'a-num-err';
    p.appendChild(errore);
    var mostraErrore = function () {
      var t = appr.riferimento.trim();
      errore.textContent = t !== '' && !DECISION.test(t) ? T('ap_numero_err') : '';
    };
    campo.addEventListener('input', function () {
      appr.riferimento = campo.value;
      mostraErrore();
      cambia();
    });
    mostraErrore();
  }

  /** The errors that stop every approval of the file, and Close outside the list. */
  function blockedApprove(p, blocca, conChiudi) {
    p.appendChild(make('div', 'cc-msg cc-err', T('ap_prima_errori')));
    p.appendChild(Completa.bulletList(blocca));
    if (conChiudi) {
      p.appendChild(Moduli.buttonRow([Moduli.button('', 'a-annulla', T('chiudi'), function () {
        leaveApprove();
        Ciclo.ridisegna();
      })]));
    }
  }

  function cancelButton() {
    return Moduli.button('', 'a-annulla', T('annulla'), function () {
      leaveApprove();
      Ciclo.ridisegna();
    });
  }

  /** Sends the approval: the button disables itself and the state goes, kept aside until the
   *  outcome. */
  function sendApprove(ok, messaggio) {
    ok.disabled = true;
    var stato = appr;
    leaveApprove();
    Ciclo.invia(messaggio);
    sentApproval = stato;
  }

  /** Before the redraw that shows the window's outcome: a refused approval keeps its reference
   *  and its choices, and the panel shows them again. */
  function resumeRefusedApprove() {
    var a = sentApproval;
    sentApproval = null;
    if (!a || !State.ultimoEsito || State.ultimoEsito.ok !== false || appr) return;
    appr = a;
    State.setDirty(true);
  }

  function ridisegnaApprova() {
    var p = byId('scheda-approva');
    empty(p);
    p.hidden = true;
    if (appr && appr.chiave !== Scheda.chiaveScheda) appr = null;
    var o = State.sel ? State.selectedObject() : null;
    if (!o || Completa.completa) return;
    if (Blocchi.isBlockObject(o)) return blockPanel(p, o);
    var scheda = o.scheda || {};
    var pendenti = list(scheda.da_approvare);
    var idPendenti = pendenti.map(function (v) { return String(v.id); });
    if (appr && appr.modo === 'elenco')
      appr.scelti = appr.scelti.filter(function (id) { return idPendenti.indexOf(id) >= 0; });
    // A whole-connector preview that went, or a line approved meanwhile, ends its mode: the panel
    // is the list of pending lines again.
    var voce = appr && appr.modo === 'riga'
      ? pendenti.filter(function (v) { return String(v.id) === appr.ids[0]; })[0] : null;
    if (appr && ((appr.modo === 'intero' && !scheda.intero) || (appr.modo === 'riga' && !voce))) leaveApprove();
    var modo = appr ? appr.modo : 'elenco';
    if (modo === 'elenco' && pendenti.length === 0) return;
    if (modo !== 'elenco' && modo !== 'riga' && modo !== 'intero') return;
    var blocca = list(scheda.blocca);
    if (modo === 'riga') {
      p.appendChild(make('div', 'cc-testa', T(voce.genere === 'promessa' ? 'ap_testa_gar' : 'ap_testa_ass', voce.id, o.nome)));
      if (voce.frase) p.appendChild(make('div', 'cc-testo', '«' + voce.frase + '»'));
    } else if (modo === 'intero') {
      p.appendChild(make('div', 'cc-testa', T('ap_testa_intero', o.nome)));
      if (blocca.length === 0) {
        p.appendChild(make('div', 'cc-eti', T('ap_saranno')));
        p.appendChild(itemList('ap-si', list(scheda.intero.diventano)));
        if (list(scheda.intero.restano).length > 0) {
          p.appendChild(make('div', 'cc-eti', T('ap_restano')));
          p.appendChild(itemList('ap-no', scheda.intero.restano));
        }
      }
    } else {
      p.appendChild(make('div', 'cc-testa', T('ap_da_approvare')));
    }
    p.hidden = false;
    if (blocca.length > 0) return blockedApprove(p, blocca, modo !== 'elenco');
    if (!appr) appr = { chiave: Scheda.chiaveScheda, modo: 'elenco', scelti: [], ids: [], riferimento: '' };
    var stato = appr;
    var ok = Moduli.button('primario', 'a-ok', T(modo === 'elenco' ? 'ap_approva_scelte' : 'b_approva'), function () {
      if (!pronto()) return;
      var decisione = stato.riferimento.trim();
      if (modo === 'intero') return sendApprove(ok, { azione: 'approva_intero', tipo: 'csc', nome: String(o.nome), decisione: decisione });
      var righe = modo === 'elenco' ? idPendenti.filter(function (id) { return stato.scelti.indexOf(id) >= 0; }) : stato.ids;
      sendApprove(ok, { azione: 'approva_righe', tipo: State.sel.tipo, nome: String(o.nome), decisione: decisione, righe: righe });
    });
    var pronto = function () {
      return validDecision(stato.riferimento) &&
             (modo !== 'elenco' || (stato.scelti.length > 0 && stato.scelti.length <= MAX_APPROVE_LINES));
    };
    var aggiorna = function () { ok.disabled = !pronto(); };
    if (modo === 'elenco') {
      var lista = make('div', 'ap-elenco');
      pendenti.forEach(function (v) {
        var id = String(v.id);
        var l = make('label', 'ap-voce');
        var c = make('input');
        c.type = 'checkbox';
        c.id = 'a-sel-' + id;
        c.checked = stato.scelti.indexOf(id) >= 0;
        c.addEventListener('change', function () {
          stato.scelti = stato.scelti.filter(function (x) { return x !== id; });
          if (c.checked) stato.scelti.push(id);
          aggiorna();
        });
        l.appendChild(c);
        l.appendChild(make('span', null, voceTesto(v)));
        lista.appendChild(l);
      });
      p.appendChild(lista);
    }
    referenceField(p, aggiorna);
    aggiorna();
    p.appendChild(Moduli.buttonRow(modo === 'elenco' ? [ok] : [ok, cancelButton()]));
  }

  /** The panel of a block: the concrete forms of a connector, or a profile. */
  function blockPanel(p, o) {
    if (!appr || appr.modo !== 'blocco') return;
    var profilo = o.tipo === 'PROFILE';
    var prefisso = o.nome_proprio ? T('forme_nome_prefisso', o.nome_proprio) : '';
    p.hidden = false;
    p.appendChild(make('div', 'cc-testa', profilo ? T('apb_profilo', o.nome) : T('apb_forme', prefisso, o.nome)));
    var blocca = list(o.scheda && o.scheda.blocca);
    if (blocca.length > 0) return blockedApprove(p, blocca, true);
    p.appendChild(make('div', 'cc-eti', T('ap_saranno')));
    var l = make('div', 'ap-lista ap-si');
    var voci = profilo
      ? [T('apb_voce_profilo', o.nome, o.versione)].concat(list(o.estensioni).map(function (e) { return T('apb_voce_est', e.nome); }))
      : [T('apb_voce_forme', prefisso, o.nome)].concat(list(o.righe_forma).map(function (r) { return T('apb_voce_fc', r.elemento); }));
    voci.forEach(function (t) { l.appendChild(make('div', null, '● ' + t)); });
    p.appendChild(l);
    var stato = appr;
    var ok = Moduli.button('primario', 'a-ok', T(profilo ? 'b_approva_profilo' : 'b_approva_forme'), function () {
      if (!validDecision(stato.riferimento)) return;
      sendApprove(ok, { azione: 'approva_blocco', file: String(o.file), csc: o.csc_arg, modo: profilo ? 'profilo' : 'forme',
                         decisione: stato.riferimento.trim() });
    });
    referenceField(p, function () { ok.disabled = !validDecision(stato.riferimento); });
    ok.disabled = !validDecision(stato.riferimento);
    p.appendChild(Moduli.buttonRow([ok, cancelButton()]));
  }

  // ---- after Complete writes ----

  /** Remembers, before Complete writes, what was pending and which lines are being changed. */
  function ricordaPerApprova(g, numeri) {
    var o = State.objectOf(g.tipo, g.nome);
    var cambiate = g.sostituzioni.filter(function (v) {
      return v.valida === true && numeri.indexOf(v.n) >= 0;
    }).map(function (v) { return String(v.id); });
    preAppr = { chiave: g.tipo + ':' + g.nome, tipo: g.tipo, nome: g.nome,
                prima: list(o && o.scheda && o.scheda.da_approvare).map(function (v) { return String(v.id); }),
                cambiate: cambiate };
  }

  /** After a draw: chooses the pending lines that Complete has just written or changed. */
  function scegliRigheNuove() {
    var p = preAppr;
    preAppr = null;
    if (!p || !State.ultimoEsito || State.ultimoEsito.ok !== true) return;
    var o = State.objectOf(p.tipo, p.nome);
    if (!o) return;
    var scelti = list(o.scheda && o.scheda.da_approvare).map(function (v) { return String(v.id); })
      .filter(function (id) { return p.prima.indexOf(id) < 0 || p.cambiate.indexOf(id) >= 0; });
    if (scelti.length > 0) appr = { chiave: p.chiave, modo: 'elenco', scelti: scelti, ids: [], riferimento: '' };
  }

  return {
    get appr() { return appr; },
    drop: drop,
    forgetSent: forgetSent,
    MAX_APPROVE_LINES: MAX_APPROVE_LINES,
    openApprove: openApprove,
    resumeRefusedApprove: resumeRefusedApprove,
    ricordaPerApprova: ricordaPerApprova,
    ridisegnaApprova: ridisegnaApprova,
    scegliRigheNuove: scegliRigheNuove
  };
})();
