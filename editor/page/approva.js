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

  function validDecision(text) {
    return DECISION.test(String(text).trim());
  }

  /** Opens the panel in a mode ("riga" with the line's id, "intero", "blocco") with an empty
   *  reference. */
  function openApprove(mode, ids) {
    appr = { chiave: Scheda.chiaveScheda, modo: mode, scelti: [], ids: list(ids).map(String), riferimento: '' };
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
    var sentence = v.frase ? ': «' + v.frase + '»' : '';
    switch (v.genere) {
      case 'intestazione': return T('ap_intestazione', v.nome);
      case 'dettaglio': return T('ap_dettaglio', v.id);
      case 'promessa': return T('ap_voce_promessa', v.id, sentence);
      case 'presupposto': return T('ap_voce_presupposto', v.id, sentence);
      case 'evento': return T('ap_voce_evento', v.nome);
      case 'stato': return T('ap_voce_stato', v.nome);
    }
    var key = 'ap_voce_' + v.genere;
    return has(TESTI.en, key) ? T(key, v.nome) : T('ap_voce_altro', v.nome);
  }

  function itemList(cls, items) {
    var l = make('div', 'ap-lista ' + cls);
    items.forEach(function (v) { l.appendChild(make('div', null, '● ' + voceTesto(v))); });
    return l;
  }

  /** The reference field with its error line; `onChange` runs on every input. */
  function referenceField(p, onChange) {
    var l = make('label', 'campo', T('ap_numero'));
    var field = make('input');
    field.type = 'text';
    field.id = 'a-num';
    field.maxLength = 8;
    field.spellcheck = false;
    field.autocomplete = 'off';
    field.value = appr.riferimento;
    l.appendChild(field);
    p.appendChild(l);
    var error = make('div', 'campo-err');
    error.id = 'a-num-err';
    p.appendChild(error);
    var showError = function () {
      var t = appr.riferimento.trim();
      error.textContent = t !== '' && !DECISION.test(t) ? T('ap_numero_err') : '';
    };
    field.addEventListener('input', function () {
      appr.riferimento = field.value;
      showError();
      onChange();
    });
    showError();
  }

  /** The errors that stop every approval of the file, and Close outside the list. */
  function blockedApprove(p, blockers, withClose) {
    p.appendChild(make('div', 'cc-msg cc-err', T('ap_prima_errori')));
    p.appendChild(Completa.bulletList(blockers));
    if (withClose) {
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
  function sendApprove(ok, message) {
    ok.disabled = true;
    var state = appr;
    leaveApprove();
    Ciclo.invia(message);
    sentApproval = state;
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
    var card = o.scheda || {};
    var pending = list(card.da_approvare);
    var pendingIds = pending.map(function (v) { return String(v.id); });
    if (appr && appr.modo === 'elenco')
      appr.scelti = appr.scelti.filter(function (id) { return pendingIds.indexOf(id) >= 0; });
    // A whole-connector preview that went, or a line approved meanwhile, ends its mode: the panel
    // is the list of pending lines again.
    var item = appr && appr.modo === 'riga'
      ? pending.filter(function (v) { return String(v.id) === appr.ids[0]; })[0] : null;
    if (appr && ((appr.modo === 'intero' && !card.intero) || (appr.modo === 'riga' && !item))) leaveApprove();
    var mode = appr ? appr.modo : 'elenco';
    if (mode === 'elenco' && pending.length === 0) return;
    if (mode !== 'elenco' && mode !== 'riga' && mode !== 'intero') return;
    var blockers = list(card.blocca);
    if (mode === 'riga') {
      p.appendChild(make('div', 'cc-testa', T(item.genere === 'promessa' ? 'ap_testa_gar' : 'ap_testa_ass', item.id, o.nome)));
      if (item.frase) p.appendChild(make('div', 'cc-testo', '«' + item.frase + '»'));
    } else if (mode === 'intero') {
      p.appendChild(make('div', 'cc-testa', T('ap_testa_intero', o.nome)));
      if (blockers.length === 0) {
        p.appendChild(make('div', 'cc-eti', T('ap_saranno')));
        p.appendChild(itemList('ap-si', list(card.intero.diventano)));
        if (list(card.intero.restano).length > 0) {
          p.appendChild(make('div', 'cc-eti', T('ap_restano')));
          p.appendChild(itemList('ap-no', card.intero.restano));
        }
      }
    } else {
      p.appendChild(make('div', 'cc-testa', T('ap_da_approvare')));
    }
    p.hidden = false;
    if (blockers.length > 0) return blockedApprove(p, blockers, mode !== 'elenco');
    if (!appr) appr = { chiave: Scheda.chiaveScheda, modo: 'elenco', scelti: [], ids: [], riferimento: '' };
    var state = appr;
    var ok = Moduli.button('primario', 'a-ok', T(mode === 'elenco' ? 'ap_approva_scelte' : 'b_approva'), function () {
      if (!ready()) return;
      var decision = state.riferimento.trim();
      if (mode === 'intero') return sendApprove(ok, { azione: 'approva_intero', tipo: 'csc', nome: String(o.nome), decisione: decision });
      var lines = mode === 'elenco' ? pendingIds.filter(function (id) { return state.scelti.indexOf(id) >= 0; }) : state.ids;
      sendApprove(ok, { azione: 'approva_righe', tipo: State.sel.tipo, nome: String(o.nome), decisione: decision, righe: lines });
    });
    var ready = function () {
      return validDecision(state.riferimento) &&
             (mode !== 'elenco' || (state.scelti.length > 0 && state.scelti.length <= MAX_APPROVE_LINES));
    };
    var refresh = function () { ok.disabled = !ready(); };
    if (mode === 'elenco') {
      var listing = make('div', 'ap-elenco');
      pending.forEach(function (v) {
        var id = String(v.id);
        var l = make('label', 'ap-voce');
        var c = make('input');
        c.type = 'checkbox';
        c.id = 'a-sel-' + id;
        c.checked = state.scelti.indexOf(id) >= 0;
        c.addEventListener('change', function () {
          state.scelti = state.scelti.filter(function (x) { return x !== id; });
          if (c.checked) state.scelti.push(id);
          refresh();
        });
        l.appendChild(c);
        l.appendChild(make('span', null, voceTesto(v)));
        listing.appendChild(l);
      });
      p.appendChild(listing);
    }
    referenceField(p, refresh);
    refresh();
    p.appendChild(Moduli.buttonRow(mode === 'elenco' ? [ok] : [ok, cancelButton()]));
  }

  /** The panel of a block: the concrete forms of a connector, or a profile. */
  function blockPanel(p, o) {
    if (!appr || appr.modo !== 'blocco') return;
    var isProfile = o.tipo === 'PROFILE';
    var prefix = o.nome_proprio ? T('forme_nome_prefisso', o.nome_proprio) : '';
    p.hidden = false;
    p.appendChild(make('div', 'cc-testa', isProfile ? T('apb_profilo', o.nome) : T('apb_forme', prefix, o.nome)));
    var blockers = list(o.scheda && o.scheda.blocca);
    if (blockers.length > 0) return blockedApprove(p, blockers, true);
    p.appendChild(make('div', 'cc-eti', T('ap_saranno')));
    var l = make('div', 'ap-lista ap-si');
    var items = isProfile
      ? [T('apb_voce_profilo', o.nome, o.versione)].concat(list(o.estensioni).map(function (e) { return T('apb_voce_est', e.nome); }))
      : [T('apb_voce_forme', prefix, o.nome)].concat(list(o.righe_forma).map(function (r) { return T('apb_voce_fc', r.elemento); }));
    items.forEach(function (t) { l.appendChild(make('div', null, '● ' + t)); });
    p.appendChild(l);
    var state = appr;
    var ok = Moduli.button('primario', 'a-ok', T(isProfile ? 'b_approva_profilo' : 'b_approva_forme'), function () {
      if (!validDecision(state.riferimento)) return;
      sendApprove(ok, { azione: 'approva_blocco', file: String(o.file), csc: o.csc_arg, modo: isProfile ? 'profilo' : 'forme',
                         decisione: state.riferimento.trim() });
    });
    referenceField(p, function () { ok.disabled = !validDecision(state.riferimento); });
    ok.disabled = !validDecision(state.riferimento);
    p.appendChild(Moduli.buttonRow([ok, cancelButton()]));
  }

  // ---- after Complete writes ----

  /** Remembers, before Complete writes, what was pending and which lines are being changed. */
  function ricordaPerApprova(g, numbers) {
    var o = State.objectOf(g.tipo, g.nome);
    var changed = g.sostituzioni.filter(function (v) {
      return v.valida === true && numbers.indexOf(v.n) >= 0;
    }).map(function (v) { return String(v.id); });
    preAppr = { chiave: g.tipo + ':' + g.nome, tipo: g.tipo, nome: g.nome,
                prima: list(o && o.scheda && o.scheda.da_approvare).map(function (v) { return String(v.id); }),
                cambiate: changed };
  }

  /** After a draw: chooses the pending lines that Complete has just written or changed. */
  function scegliRigheNuove() {
    var p = preAppr;
    preAppr = null;
    if (!p || !State.ultimoEsito || State.ultimoEsito.ok !== true) return;
    var o = State.objectOf(p.tipo, p.nome);
    if (!o) return;
    var chosen = list(o.scheda && o.scheda.da_approvare).map(function (v) { return String(v.id); })
      .filter(function (id) { return p.prima.indexOf(id) < 0 || p.cambiate.indexOf(id) >= 0; });
    if (chosen.length > 0) appr = { chiave: p.chiave, modo: 'elenco', scelti: chosen, ids: [], riferimento: '' };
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
