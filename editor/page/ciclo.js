// The page side of the bridge: sending action messages, the host's calls, the redraw cycle every
// region plugs into, the view tabs and the status bar. The page state lives in State.
var Ciclo = (function () {
  'use strict';
  // Uses: Albero, Approva, Azioni, Casella, Completa, Moduli, Quadro, Scheda, State, Tela.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty;

  /** Posts an action message to the window; there is never an answer but the next redraw.
   *  `foto` is the form that sent it (Moduli.snapshotForm), kept until that redraw. */
  function invia(messaggio, foto) {
    Moduli.rememberSentForm(foto);
    Approva.forgetSent();
    window.webkit.messageHandlers.kivBridge.postMessage(messaggio);
  }

  // ---- the host's calls ----

  /** A new model, the time it was read, the last action's outcome (or ''), an entity to select
   *  (or ''). Every argument is a JSON text or plain text, as the host passes it. */
  function vornDisegna(modello, ora, esito, scegli) {
    State.setModel(JSON.parse(modello));
    if (State.M.lingua && State.M.lingua !== State.LINGUA) {
      State.setLanguage(State.M.lingua);
      Azioni.chiudiModulo();
      Moduli.chiudiScheda();
      Approva.drop();
      Tela.clearMeasures();
      Quadro.applicaLingua();
    }
    State.point(null);
    State.setOutcome(esito ? JSON.parse(esito) : null);
    if (State.ultimoEsito && State.ultimoEsito.completa) Completa.esitoCompleta(State.ultimoEsito.completa);
    Approva.scegliRigheNuove();
    Approva.resumeRefusedApprove();
    if (scegli && State.entityOf(scegli)) {
      State.setTreeRow(null);
      State.setCurrent(scegli);
      State.select({ tipo: 'entita', nome: scegli });
      State.setView(State.ultimoEsito && State.ultimoEsito.dentro === true && State.hasInside(scegli) ? 'dentro' : 'fuori');
    } else if (!State.corrente && Array.isArray(State.M.entita) && State.M.entita.length === 1) {
      State.setCurrent(State.M.entita[0].nome);
      State.select({ tipo: 'entita', nome: State.corrente });
    }
    byId('letto').textContent = T('letto_alle', ora);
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
  function vornControllato(ora) {
    byId('controllato').textContent = T('controllato_alle', ora);
  }

  /** A re-scan failed: its message shows until the next draw. */
  function vornAvviso(testo) {
    var a = byId('avviso');
    a.textContent = testo;
    a.hidden = false;
  }

  // ---- the redraw ----

  /** The folder's last name, without trailing slashes. */
  function shortFolder(cartella) {
    var senza = String(cartella || '').replace(/\/+$/, '');
    var corto = senza.slice(senza.lastIndexOf('/') + 1);
    return corto !== '' ? corto : String(cartella || '');
  }

  /** Redraws every region from the page state; nothing before the first model. */
  function ridisegna() {
    if (!State.M) return;
    if (State.corrente && !State.entityOf(State.corrente)) State.setCurrent(null);
    if (State.sel && !State.selectedObject()) State.select(null);
    Completa.dropIfElsewhere();
    if (State.vista === 'dentro' && !(State.corrente && State.hasInside(State.corrente))) State.setView('fuori');
    var corto = shortFolder(State.M.cartella);

    var hint = !State.corrente ? T('banco_hint_scegli') : State.vista === 'fuori' ? T('fai_clic_scheda') : T('banco_hint_dentro', State.corrente);
    byId('banco-hint').textContent = hint;
    byId('banco-hint').title = hint;

    var fuori = byId('t-fuori');
    var dentro = byId('t-dentro');
    fuori.classList.toggle('on', State.vista === 'fuori');
    dentro.classList.toggle('on', State.vista === 'dentro');
    fuori.disabled = !State.corrente;
    dentro.disabled = !(State.corrente && State.hasInside(State.corrente));

    Albero.ridisegnaAlbero();
    Albero.ridisegnaPercorso(corto);
    Azioni.ridisegnaAzioni();
    if (Azioni.moduloAperto && !State.corrente && Azioni.moduloAperto !== 'nuova') Azioni.chiudiModulo();
    Tela.ridisegnaTela();
    Scheda.ridisegnaScheda();
    ridisegnaStato(State.ultimoEsito);
    Quadro.aggiornaLingua();
    Quadro.refreshTooltip();
  }

  function chooseView(nuova) {
    if (nuova === 'dentro' && !(State.corrente && State.hasInside(State.corrente))) return;
    State.setView(nuova);
    State.point(null);
    Azioni.chiudiModulo();
    ridisegna();
  }

  // ---- the status bar ----

  /** The status of the entity on the workbench, its problems, and the last action's outcome. */
  function ridisegnaStato(esito) {
    var chip = byId('stato-chip');
    var messaggio = '';
    var problemi = [];
    var e = State.corrente ? State.entityOf(State.corrente) : null;
    if (!e) {
      chip.className = 'chip';
      chip.textContent = T('nessuna_entita_scelta');
      var n = Array.isArray(State.M.entita) ? State.M.entita.length : 0;
      messaggio = n === 0 ? T('cartella_senza_entita') : T('n_entita_scegline', n);
    } else {
      var offre = Array.isArray(e.offre) ? e.offre : [];
      var usa = Array.isArray(e.usa) ? e.usa : [];
      var pubblici = offre.length + usa.length;
      var mostrato = e.stato;
      if (mostrato === 'non_scomposta' && State.isDividedByHand(e.nome) && pubblici > 0) {
        mostrato = 'zoppa';
        offre.forEach(function (c) { problemi.push(T('pub_non_affidato_offerto', c, e.nome)); });
        usa.forEach(function (c) { problemi.push(T('pub_non_affidato_usato', c, e.nome)); });
      }
      chip.className = mostrato === 'non_scomposta' ? 'chip' : 'chip ' + mostrato;
      chip.textContent = T('stato_' + mostrato);
      if (mostrato === 'non_scomposta') {
        messaggio = pubblici === 1 ? T('stato_da_fuori_uno', e.nome) : T('stato_da_fuori', e.nome, pubblici);
      } else if (e.stato === 'chiusa') {
        messaggio = T('stato_chiusa_msg', e.nome);
      } else if (e.stato === 'sospesa') {
        messaggio = T('stato_sospesa_msg');
      } else {
        messaggio = T('stato_zoppa_msg', e.nome);
      }
      (Array.isArray(e.messaggi) ? e.messaggi : []).forEach(function (m) { problemi.push(String(m)); });
      (Array.isArray(e.errori) ? e.errori : []).forEach(function (x) { problemi.push(T('riga_n_msg', x.riga, x.messaggio)); });
    }
    var c = State.sel && State.sel.tipo === 'csc' ? State.cscOf(State.sel.nome) : null;
    if (c && Array.isArray(c.errori))
      c.errori.forEach(function (x) { problemi.push(T('csc_riga_n_msg', c.nome, x.riga, x.messaggio)); });
    var o = State.selectedObject();
    if (problemi.length === 0 && o && o.scheda && Array.isArray(o.scheda.non_eseguiti) && o.scheda.non_eseguiti.length > 0)
      messaggio += (messaggio ? ' ' : '') + T('nessun_errore_formule', T('sez_non_eseguiti'));

    byId('stato-msg').textContent = messaggio;
    var elenco = byId('stato-problemi');
    empty(elenco);
    problemi.forEach(function (p) { elenco.appendChild(make('div', null, '● ' + p)); });

    var banda = byId('esito');
    if (esito && esito.testo) {
      banda.className = esito.ok === true ? 'esito' : 'esito no';
      banda.textContent = esito.ok === true ? esito.testo : T('non_riuscito', esito.testo);
      banda.hidden = false;
    } else {
      banda.textContent = '';
      banda.hidden = true;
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
