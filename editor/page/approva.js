// The Approve panel: pending lines become contract through the tool's ratify, each approval
// with the reference of a recorded decision typed by hand. What is approved comes from the check
// data in the model, never from the text. After Complete has written lines, the panel chooses
// the lines just written.

var appr = null;     // {chiave, modo: 'elenco'|'riga'|'intero'|'blocco', scelti, ids, riferimento}
var preAppr = null;  // {chiave, prima, cambiate}: what Complete is about to write
// The panel's state as it was sent, until the window's outcome comes: a refusal puts it back.
var apprInviato = null;

var DECISIONE = /^D-\d{1,6}$/;
// The window takes at most this many lines in one approval.
var MAX_RIGHE_APPROVA = 60;

function decisioneValida(testo) {
  return DECISIONE.test(String(testo).trim());
}

/** Opens the panel in a mode ("riga" with the line's id, "intero", "blocco") with an empty
 *  reference. */
function apriApprova(modo, ids) {
  appr = { chiave: chiaveScheda, modo: modo, scelti: [], ids: elenco(ids).map(String), riferimento: '' };
  ridisegna();
}

function lasciaApprova() {
  appr = null;
  pulisciSporcoPannello();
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
  return haChiave(TESTI.en, chiave) ? T(chiave, v.nome) : T('ap_voce_altro', v.nome);
}

function elencoVoci(classe, voci) {
  var l = crea('div', 'ap-lista ' + classe);
  voci.forEach(function (v) { l.appendChild(crea('div', null, '● ' + voceTesto(v))); });
  return l;
}

/** The reference field with its error line; `cambia` runs on every input. */
function campoRiferimento(p, cambia) {
  var l = crea('label', 'campo', T('ap_numero'));
  var campo = crea('input');
  campo.type = 'text';
  campo.id = 'a-num';
  campo.maxLength = 8;
  campo.spellcheck = false;
  campo.autocomplete = 'off';
  campo.value = appr.riferimento;
  l.appendChild(campo);
  p.appendChild(l);
  var errore = crea('div', 'campo-err');
  errore.id = 'a-num-err';
  p.appendChild(errore);
  var mostraErrore = function () {
    var t = appr.riferimento.trim();
    errore.textContent = t !== '' && !DECISIONE.test(t) ? T('ap_numero_err') : '';
  };
  campo.addEventListener('input', function () {
    appr.riferimento = campo.value;
    mostraErrore();
    cambia();
  });
  mostraErrore();
}

/** The errors that stop every approval of the file, and Close outside the list. */
function bloccaApprova(p, blocca, conChiudi) {
  p.appendChild(crea('div', 'cc-msg cc-err', T('ap_prima_errori')));
  p.appendChild(elencoPunti(blocca));
  if (conChiudi) {
    p.appendChild(rigaBottoni([bottone('', 'a-annulla', T('chiudi'), function () {
      lasciaApprova();
      ridisegna();
    })]));
  }
}

function bottoneAnnulla() {
  return bottone('', 'a-annulla', T('annulla'), function () {
    lasciaApprova();
    ridisegna();
  });
}

/** Sends the approval: the button disables itself and the state goes, kept aside until the
 *  outcome. */
function mandaApprova(ok, messaggio) {
  ok.disabled = true;
  var stato = appr;
  lasciaApprova();
  invia(messaggio);
  apprInviato = stato;
}

/** Before the redraw that shows the window's outcome: a refused approval keeps its reference
 *  and its choices, and the panel shows them again. */
function riprendiApprovaRifiutata() {
  var a = apprInviato;
  apprInviato = null;
  if (!a || !ultimoEsito || ultimoEsito.ok !== false || appr) return;
  appr = a;
  sporco = true;
}

function ridisegnaApprova() {
  var p = trova('scheda-approva');
  svuota(p);
  p.hidden = true;
  if (appr && appr.chiave !== chiaveScheda) appr = null;
  var o = sel ? oggettoSelezione() : null;
  if (!o || completa) return;
  if (oggettoBlocco(o)) return pannelloBlocco(p, o);
  var scheda = o.scheda || {};
  var pendenti = elenco(scheda.da_approvare);
  var idPendenti = pendenti.map(function (v) { return String(v.id); });
  if (appr && appr.modo === 'elenco')
    appr.scelti = appr.scelti.filter(function (id) { return idPendenti.indexOf(id) >= 0; });
  // A whole-connector preview that went, or a line approved meanwhile, ends its mode: the panel
  // is the list of pending lines again.
  var voce = appr && appr.modo === 'riga'
    ? pendenti.filter(function (v) { return String(v.id) === appr.ids[0]; })[0] : null;
  if (appr && ((appr.modo === 'intero' && !scheda.intero) || (appr.modo === 'riga' && !voce))) lasciaApprova();
  var modo = appr ? appr.modo : 'elenco';
  if (modo === 'elenco' && pendenti.length === 0) return;
  if (modo !== 'elenco' && modo !== 'riga' && modo !== 'intero') return;
  var blocca = elenco(scheda.blocca);
  if (modo === 'riga') {
    p.appendChild(crea('div', 'cc-testa', T(voce.genere === 'promessa' ? 'ap_testa_gar' : 'ap_testa_ass', voce.id, o.nome)));
    if (voce.frase) p.appendChild(crea('div', 'cc-testo', '«' + voce.frase + '»'));
  } else if (modo === 'intero') {
    p.appendChild(crea('div', 'cc-testa', T('ap_testa_intero', o.nome)));
    if (blocca.length === 0) {
      p.appendChild(crea('div', 'cc-eti', T('ap_saranno')));
      p.appendChild(elencoVoci('ap-si', elenco(scheda.intero.diventano)));
      if (elenco(scheda.intero.restano).length > 0) {
        p.appendChild(crea('div', 'cc-eti', T('ap_restano')));
        p.appendChild(elencoVoci('ap-no', scheda.intero.restano));
      }
    }
  } else {
    p.appendChild(crea('div', 'cc-testa', T('ap_da_approvare')));
  }
  p.hidden = false;
  if (blocca.length > 0) return bloccaApprova(p, blocca, modo !== 'elenco');
  if (!appr) appr = { chiave: chiaveScheda, modo: 'elenco', scelti: [], ids: [], riferimento: '' };
  var stato = appr;
  var ok = bottone('primario', 'a-ok', T(modo === 'elenco' ? 'ap_approva_scelte' : 'b_approva'), function () {
    if (!pronto()) return;
    var decisione = stato.riferimento.trim();
    if (modo === 'intero') return mandaApprova(ok, { azione: 'approva_intero', tipo: 'csc', nome: String(o.nome), decisione: decisione });
    var righe = modo === 'elenco' ? idPendenti.filter(function (id) { return stato.scelti.indexOf(id) >= 0; }) : stato.ids;
    mandaApprova(ok, { azione: 'approva_righe', tipo: sel.tipo, nome: String(o.nome), decisione: decisione, righe: righe });
  });
  var pronto = function () {
    return decisioneValida(stato.riferimento) &&
           (modo !== 'elenco' || (stato.scelti.length > 0 && stato.scelti.length <= MAX_RIGHE_APPROVA));
  };
  var aggiorna = function () { ok.disabled = !pronto(); };
  if (modo === 'elenco') {
    var lista = crea('div', 'ap-elenco');
    pendenti.forEach(function (v) {
      var id = String(v.id);
      var l = crea('label', 'ap-voce');
      var c = crea('input');
      c.type = 'checkbox';
      c.id = 'a-sel-' + id;
      c.checked = stato.scelti.indexOf(id) >= 0;
      c.addEventListener('change', function () {
        stato.scelti = stato.scelti.filter(function (x) { return x !== id; });
        if (c.checked) stato.scelti.push(id);
        aggiorna();
      });
      l.appendChild(c);
      l.appendChild(crea('span', null, voceTesto(v)));
      lista.appendChild(l);
    });
    p.appendChild(lista);
  }
  campoRiferimento(p, aggiorna);
  aggiorna();
  p.appendChild(rigaBottoni(modo === 'elenco' ? [ok] : [ok, bottoneAnnulla()]));
}

/** The panel of a block: the concrete forms of a connector, or a profile. */
function pannelloBlocco(p, o) {
  if (!appr || appr.modo !== 'blocco') return;
  var profilo = o.tipo === 'PROFILE';
  var prefisso = o.nome_proprio ? T('forme_nome_prefisso', o.nome_proprio) : '';
  p.hidden = false;
  p.appendChild(crea('div', 'cc-testa', profilo ? T('apb_profilo', o.nome) : T('apb_forme', prefisso, o.nome)));
  var blocca = elenco(o.scheda && o.scheda.blocca);
  if (blocca.length > 0) return bloccaApprova(p, blocca, true);
  p.appendChild(crea('div', 'cc-eti', T('ap_saranno')));
  var l = crea('div', 'ap-lista ap-si');
  var voci = profilo
    ? [T('apb_voce_profilo', o.nome, o.versione)].concat(elenco(o.estensioni).map(function (e) { return T('apb_voce_est', e.nome); }))
    : [T('apb_voce_forme', prefisso, o.nome)].concat(elenco(o.righe_forma).map(function (r) { return T('apb_voce_fc', r.elemento); }));
  voci.forEach(function (t) { l.appendChild(crea('div', null, '● ' + t)); });
  p.appendChild(l);
  var stato = appr;
  var ok = bottone('primario', 'a-ok', T(profilo ? 'b_approva_profilo' : 'b_approva_forme'), function () {
    if (!decisioneValida(stato.riferimento)) return;
    mandaApprova(ok, { azione: 'approva_blocco', file: String(o.file), csc: o.csc_arg, modo: profilo ? 'profilo' : 'forme',
                       decisione: stato.riferimento.trim() });
  });
  campoRiferimento(p, function () { ok.disabled = !decisioneValida(stato.riferimento); });
  ok.disabled = !decisioneValida(stato.riferimento);
  p.appendChild(rigaBottoni([ok, bottoneAnnulla()]));
}

// ---- after Complete writes ----

/** Remembers, before Complete writes, what was pending and which lines are being changed. */
function ricordaPerApprova(g, numeri) {
  var o = oggettoDi(g.tipo, g.nome);
  var cambiate = g.sostituzioni.filter(function (v) {
    return v.valida === true && numeri.indexOf(v.n) >= 0;
  }).map(function (v) { return String(v.id); });
  preAppr = { chiave: g.tipo + ':' + g.nome, tipo: g.tipo, nome: g.nome,
              prima: elenco(o && o.scheda && o.scheda.da_approvare).map(function (v) { return String(v.id); }),
              cambiate: cambiate };
}

/** After a draw: chooses the pending lines that Complete has just written or changed. */
function scegliRigheNuove() {
  var p = preAppr;
  preAppr = null;
  if (!p || !ultimoEsito || ultimoEsito.ok !== true) return;
  var o = oggettoDi(p.tipo, p.nome);
  if (!o) return;
  var scelti = elenco(o.scheda && o.scheda.da_approvare).map(function (v) { return String(v.id); })
    .filter(function (id) { return p.prima.indexOf(id) < 0 || p.cambiate.indexOf(id) >= 0; });
  if (scelti.length > 0) appr = { chiave: p.chiave, modo: 'elenco', scelti: scelti, ids: [], riferimento: '' };
}
