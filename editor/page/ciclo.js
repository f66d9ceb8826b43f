// The page side of the bridge: sending action messages, the host's calls, the page state that
// survives between redraws, the redraw cycle every region plugs into, the view tabs and the
// status bar.

// ---- page state of the redraw cycle ----

var M = null;            // the last model ("vorn-editor-banco" version 1), parsed
var corrente = null;     // name of the entity on the workbench
var vista = 'fuori';     // 'fuori' (outside view) or 'dentro' (inside view)
var sel = null;          // what the card shows: {tipo: 'entita'|'csc'|'profilo'|'blocco', nome}
var ultimoEsito = null;  // the outcome that came with the last vornDisegna

/** Posts an action message to the window; there is never an answer but the next redraw.
 *  `foto` is the form that sent it (fotoForma), kept until that redraw. */
function invia(messaggio, foto) {
  formaInviata = foto || null;
  apprInviato = null;
  window.webkit.messageHandlers.kivBridge.postMessage(messaggio);
}

// ---- lookups in the model ----

function cercaPerNome(elenco, nome) {
  if (!Array.isArray(elenco)) return null;
  for (var i = 0; i < elenco.length; i++) if (elenco[i] && elenco[i].nome === nome) return elenco[i];
  return null;
}

function entitaDi(nome) {
  return M ? cercaPerNome(M.entita, nome) : null;
}

function cscDi(nome) {
  return M ? cercaPerNome(M.csc, nome) : null;
}

/** The key of a block without a connector: its file, a colon and its line. */
function chiaveBlocco(b) {
  return b.file + ':' + b.riga;
}

/** The object of kind and name in the model, or null. */
function oggettoDi(tipo, nome) {
  if (!M) return null;
  if (tipo === 'entita') return entitaDi(nome);
  if (tipo === 'csc') return cscDi(nome);
  if (tipo === 'profilo') return cercaPerNome(M.profili, nome);
  if (tipo === 'blocco' && Array.isArray(M.senza_connettore)) {
    for (var i = 0; i < M.senza_connettore.length; i++)
      if (chiaveBlocco(M.senza_connettore[i]) === nome) return M.senza_connettore[i];
  }
  return null;
}

/** What the selection shows: for a connector whose card has one of its block tabs open, that
 *  block; otherwise the entity, connector, profile or block that `sel` names. */
function oggettoSelezione() {
  if (!sel) return null;
  var o = oggettoDi(sel.tipo, sel.nome);
  if (o && sel.tipo === 'csc' && typeof ling === 'string' && /^b\d+$/.test(ling) && Array.isArray(o.blocchi)) {
    var b = o.blocchi[Number(ling.slice(1))];
    if (b) return b;
  }
  return o;
}

/** The entity has an inside view: it has parts, or was divided into parts by hand. */
function haDentro(nome) {
  var e = entitaDi(nome);
  return !!e && ((Array.isArray(e.parti) && e.parti.length > 0) || scomposte.has(nome));
}

// ---- the host's calls ----

/** A new model, the time it was read, the last action's outcome (or ''), an entity to select
 *  (or ''). Every argument is a JSON text or plain text, as the host passes it. */
function vornDisegna(modello, ora, esito, scegli) {
  M = JSON.parse(modello);
  if (M.lingua && M.lingua !== LINGUA) {
    LINGUA = M.lingua;
    chiudiModulo();
    chiudiScheda();
    appr = null;
    svuotaMisure();
    applicaLingua();
  }
  puntato = null;
  ultimoEsito = esito ? JSON.parse(esito) : null;
  if (ultimoEsito && ultimoEsito.completa) esitoCompleta(ultimoEsito.completa);
  scegliRigheNuove();
  riprendiApprovaRifiutata();
  if (scegli && entitaDi(scegli)) {
    albSel = null;
    corrente = scegli;
    sel = { tipo: 'entita', nome: scegli };
    vista = ultimoEsito && ultimoEsito.dentro === true && haDentro(scegli) ? 'dentro' : 'fuori';
  } else if (!corrente && Array.isArray(M.entita) && M.entita.length === 1) {
    corrente = M.entita[0].nome;
    sel = { tipo: 'entita', nome: corrente };
  }
  trova('letto').textContent = T('letto_alle', ora);
  trova('controllato').textContent = '';
  trova('avviso').hidden = true;
  ridisegna();
  // The lines the window asks to change by hand come first; else a refused form opens again
  // with what was typed.
  var c = ultimoEsito && ultimoEsito.casella;
  if (c && oggettoDi(c.tipo, c.nome)) {
    formaInviata = null;
    sel = { tipo: c.tipo, nome: c.nome };
    ridisegna();
    apriCasella(oggettoDi(c.tipo, c.nome), c.da, c.a);
  }
  riapriFormaRifiutata();
}

/** A re-scan found the model unchanged. */
function vornControllato(ora) {
  trova('controllato').textContent = T('controllato_alle', ora);
}

/** A re-scan failed: its message shows until the next draw. */
function vornAvviso(testo) {
  var a = trova('avviso');
  a.textContent = testo;
  a.hidden = false;
}

// ---- the redraw ----

/** The folder's last name, without trailing slashes. */
function cartellaCorta(cartella) {
  var senza = String(cartella || '').replace(/\/+$/, '');
  var corto = senza.slice(senza.lastIndexOf('/') + 1);
  return corto !== '' ? corto : String(cartella || '');
}

/** Redraws every region from the page state; nothing before the first model. */
function ridisegna() {
  if (!M) return;
  if (corrente && !entitaDi(corrente)) corrente = null;
  if (sel && !oggettoSelezione()) sel = null;
  if (completa && completa.fase !== 'attesa' && !(sel && completa.tipo === sel.tipo && completa.nome === sel.nome))
    completa = null;
  if (vista === 'dentro' && !(corrente && haDentro(corrente))) vista = 'fuori';
  var corto = cartellaCorta(M.cartella);

  var hint = !corrente ? T('banco_hint_scegli') : vista === 'fuori' ? T('fai_clic_scheda') : T('banco_hint_dentro', corrente);
  trova('banco-hint').textContent = hint;
  trova('banco-hint').title = hint;

  var fuori = trova('t-fuori');
  var dentro = trova('t-dentro');
  fuori.classList.toggle('on', vista === 'fuori');
  dentro.classList.toggle('on', vista === 'dentro');
  fuori.disabled = !corrente;
  dentro.disabled = !(corrente && haDentro(corrente));

  ridisegnaAlbero();
  ridisegnaPercorso(corto);
  ridisegnaAzioni();
  if (moduloAperto && !corrente && moduloAperto !== 'nuova') chiudiModulo();
  ridisegnaTela();
  ridisegnaScheda();
  ridisegnaStato(ultimoEsito);
  aggiornaLingua();
  aggiornaSuggerimento();
}

function scegliVista(nuova) {
  if (nuova === 'dentro' && !(corrente && haDentro(corrente))) return;
  vista = nuova;
  puntato = null;
  chiudiModulo();
  ridisegna();
}

// ---- the status bar ----

/** The status of the entity on the workbench, its problems, and the last action's outcome. */
function ridisegnaStato(esito) {
  var chip = trova('stato-chip');
  var messaggio = '';
  var problemi = [];
  var e = corrente ? entitaDi(corrente) : null;
  if (!e) {
    chip.className = 'chip';
    chip.textContent = T('nessuna_entita_scelta');
    var n = Array.isArray(M.entita) ? M.entita.length : 0;
    messaggio = n === 0 ? T('cartella_senza_entita') : T('n_entita_scegline', n);
  } else {
    var offre = Array.isArray(e.offre) ? e.offre : [];
    var usa = Array.isArray(e.usa) ? e.usa : [];
    var pubblici = offre.length + usa.length;
    var mostrato = e.stato;
    if (mostrato === 'non_scomposta' && scomposte.has(e.nome) && pubblici > 0) {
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
  var c = sel && sel.tipo === 'csc' ? cscDi(sel.nome) : null;
  if (c && Array.isArray(c.errori))
    c.errori.forEach(function (x) { problemi.push(T('csc_riga_n_msg', c.nome, x.riga, x.messaggio)); });
  var o = oggettoSelezione();
  if (problemi.length === 0 && o && o.scheda && Array.isArray(o.scheda.non_eseguiti) && o.scheda.non_eseguiti.length > 0)
    messaggio += (messaggio ? ' ' : '') + T('nessun_errore_formule', T('sez_non_eseguiti'));

  trova('stato-msg').textContent = messaggio;
  var elenco = trova('stato-problemi');
  svuota(elenco);
  problemi.forEach(function (p) { elenco.appendChild(crea('div', null, '● ' + p)); });

  var banda = trova('esito');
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
function collegaViste() {
  trova('t-fuori').addEventListener('click', function () { scegliVista('fuori'); });
  trova('t-dentro').addEventListener('click', function () { scegliVista('dentro'); });
}
