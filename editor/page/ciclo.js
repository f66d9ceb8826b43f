// The page side of the bridge: sending action messages, the host's calls, the redraw cycle every
// region plugs into, the view tabs and the status bar. The page state lives in State.
var Ciclo = (function () {
  'use strict';
  // Uses: Albero, Approva, Azioni, Casella, Completa, Moduli, Quadro, Scheda, State, Tela.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty;

  /** Posts an action message to the window; there is never an answer but the next redraw.
   *  `snapshot` is the form that sent it (Moduli.snapshotForm), kept until that redraw. */
  function invia(message, snapshot) {
    Moduli.rememberSentForm(snapshot);
    Approva.forgetSent();
    window.webkit.messageHandlers.kivBridge.postMessage(message);
  }

  // ---- the host's calls ----

  /** A new model, the time it was read, the last action's outcome (or ''), an entity to select
   *  (or ''), and every document of the folder with its number of blocks (a JSON list of
   *  {file, blocchi}; without it the page knows the documents by the model's blocks alone).
   *  Every argument is a JSON text or plain text, as the host passes it. */
  function vornDisegna(model, time, outcome, choose, documents) {
    State.setModel(JSON.parse(model));
    State.setDocuments(documents ? JSON.parse(documents) : null);
    if (State.M.lingua && State.M.lingua !== State.LINGUA) {
      State.setLanguage(State.M.lingua);
      Azioni.chiudiModulo();
      Moduli.chiudiScheda();
      Approva.drop();
      Tela.clearMeasures();
      Quadro.applicaLingua();
    }
    State.point(null);
    State.setOutcome(outcome ? JSON.parse(outcome) : null);
    if (State.ultimoEsito && State.ultimoEsito.completa) Completa.esitoCompleta(State.ultimoEsito.completa);
    Approva.scegliRigheNuove();
    Approva.resumeRefusedApprove();
    if (choose && State.entityOf(choose)) {
      State.setTreeRow(null);
      State.setCurrent(choose);
      State.select({ tipo: 'entita', nome: choose });
      State.setView(State.ultimoEsito && State.ultimoEsito.dentro === true && State.hasInside(choose) ? 'dentro' : 'fuori');
    } else if (!State.corrente && Array.isArray(State.M.entita) && State.M.entita.length === 1) {
      State.setCurrent(State.M.entita[0].nome);
      State.select({ tipo: 'entita', nome: State.corrente });
    }
    byId('letto').textContent = T('letto_alle', time);
    byId('controllato').textContent = '';
    byId('avviso').hidden = true;
    ridisegna();
    // The lines the window asks to change by hand come first; else a refused form opens again
    // with what was typed.
    var c = State.ultimoEsito && State.ultimoEsito.casella;
    if (c && State.objectOf(c.tipo, c.nome)) {
      Moduli.rememberSentForm(null);
      State.select({ tipo: c.tipo, nome: c.nome });
      ridisegna();
      Casella.apriCasella(State.objectOf(c.tipo, c.nome), c.da, c.a);
    }
    Moduli.reopenRefusedForm();
  }

  /** A re-scan found the model unchanged. */
  function vornControllato(time) {
    byId('controllato').textContent = T('controllato_alle', time);
  }

  /** A re-scan failed: its message shows until the next draw. With `outcome` (the JSON text of
   *  a refused action's outcome, the re-scan having failed after it) the refusal is shown as a
   *  draw shows it, on the model drawn last: a refused form or approval opens again with what
   *  was typed. */
  function vornAvviso(text, outcome) {
    var a = byId('avviso');
    a.textContent = text;
    a.hidden = false;
    if (!outcome || !State.M) return;
    State.setOutcome(JSON.parse(outcome));
    Approva.resumeRefusedApprove();
    ridisegna();
    Moduli.reopenRefusedForm();
  }

  // ---- the redraw ----

  /** The folder's last name, without trailing slashes. */
  function shortFolder(folder) {
    var without = String(folder || '').replace(/\/+$/, '');
    var short = without.slice(without.lastIndexOf('/') + 1);
    return short !== '' ? short : String(folder || '');
  }

  /** Redraws every region from the page state; nothing before the first model. */
  function ridisegna() {
    if (!State.M) return;
    if (State.corrente && !State.entityOf(State.corrente)) State.setCurrent(null);
    if (State.sel && !State.selectedObject()) State.select(null);
    Completa.dropIfElsewhere();
    if (State.vista === 'dentro' && !(State.corrente && State.hasInside(State.corrente))) State.setView('fuori');
    var short = shortFolder(State.M.cartella);

    var hint = !State.corrente ? T('banco_hint_scegli') : State.vista === 'fuori' ? T('fai_clic_scheda') : T('banco_hint_dentro', State.corrente);
    byId('banco-hint').textContent = hint;
    byId('banco-hint').title = hint;

    var outside = byId('t-fuori');
    var inside = byId('t-dentro');
    outside.classList.toggle('on', State.vista === 'fuori');
    inside.classList.toggle('on', State.vista === 'dentro');
    outside.disabled = !State.corrente;
    inside.disabled = !(State.corrente && State.hasInside(State.corrente));

    Albero.ridisegnaAlbero();
    Albero.ridisegnaPercorso(short);
    Azioni.ridisegnaAzioni();
    if (Azioni.moduloAperto && !State.corrente && Azioni.moduloAperto !== 'nuova') Azioni.chiudiModulo();
    Tela.ridisegnaTela();
    Scheda.ridisegnaScheda();
    ridisegnaStato(State.ultimoEsito);
    Quadro.aggiornaLingua();
    Quadro.refreshTooltip();
  }

  function chooseView(chosenView) {
    if (chosenView === 'dentro' && !(State.corrente && State.hasInside(State.corrente))) return;
    State.setView(chosenView);
    State.point(null);
    Azioni.chiudiModulo();
    ridisegna();
  }

  // ---- the status bar ----

  /** The status of the entity on the workbench, its problems, and the last action's outcome. */
  function ridisegnaStato(outcome) {
    var chip = byId('stato-chip');
    var message = '';
    var problems = [];
    var e = State.corrente ? State.entityOf(State.corrente) : null;
    if (!e) {
      chip.className = 'chip';
      chip.textContent = T('nessuna_entita_scelta');
      var n = Array.isArray(State.M.entita) ? State.M.entita.length : 0;
      message = n === 0 ? T('cartella_senza_entita') : T('n_entita_scegline', n);
    } else {
      var offers = Array.isArray(e.offre) ? e.offre : [];
      var uses = Array.isArray(e.usa) ? e.usa : [];
      var publics = offers.length + uses.length;
      var shown = e.stato;
      if (shown === 'non_scomposta' && State.isDividedByHand(e.nome) && publics > 0) {
        shown = 'zoppa';
        offers.forEach(function (c) { problems.push(T('pub_non_affidato_offerto', c, e.nome)); });
        uses.forEach(function (c) { problems.push(T('pub_non_affidato_usato', c, e.nome)); });
      }
      chip.className = shown === 'non_scomposta' ? 'chip' : 'chip ' + shown;
      chip.textContent = T('stato_' + shown);
      if (shown === 'non_scomposta') {
        message = publics === 1 ? T('stato_da_fuori_uno', e.nome) : T('stato_da_fuori', e.nome, publics);
      } else if (e.stato === 'chiusa') {
        message = T('stato_chiusa_msg', e.nome);
      } else if (e.stato === 'sospesa') {
        message = T('stato_sospesa_msg');
      } else {
        message = T('stato_zoppa_msg', e.nome);
      }
      (Array.isArray(e.messaggi) ? e.messaggi : []).forEach(function (m) { problems.push(String(m)); });
      (Array.isArray(e.errori) ? e.errori : []).forEach(function (x) { problems.push(T('riga_n_msg', x.riga, x.messaggio)); });
    }
    var c = State.sel && State.sel.tipo === 'csc' ? State.cscOf(State.sel.nome) : null;
    if (c && Array.isArray(c.errori))
      c.errori.forEach(function (x) { problems.push(T('csc_riga_n_msg', c.nome, x.riga, x.messaggio)); });
    var o = State.selectedObject();
    if (problems.length === 0 && o && o.scheda && Array.isArray(o.scheda.non_eseguiti) && o.scheda.non_eseguiti.length > 0)
      message += (message ? ' ' : '') + T('nessun_errore_formule', T('sez_non_eseguiti'));

    byId('stato-msg').textContent = message;
    var listElement = byId('stato-problemi');
    empty(listElement);
    problems.forEach(function (p) { listElement.appendChild(make('div', null, '● ' + p)); });

    var band = byId('esito');
    if (outcome && outcome.testo) {
      band.className = outcome.ok === true ? 'esito' : 'esito no';
      band.textContent = outcome.ok === true ? outcome.testo : T('non_riuscito', outcome.testo);
      band.hidden = false;
    } else {
      band.textContent = '';
      band.hidden = true;
    }
  }

  /** Wires the view tabs. */
  function wireViews() {
    byId('t-fuori').addEventListener('click', function () { chooseView('fuori'); });
    byId('t-dentro').addEventListener('click', function () { chooseView('dentro'); });
  }

  return {
    invia: invia,
    ridisegna: ridisegna,
    vornAvviso: vornAvviso,
    vornControllato: vornControllato,
    vornDisegna: vornDisegna,
    wireViews: wireViews
  };
})();
