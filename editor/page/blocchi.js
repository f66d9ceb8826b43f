// The blocks that are neither entities nor connectors: concrete forms (BINDING), verification
// plans (VERIFICATION) and profiles (PROFILE). Their card actions, the forms for one concrete
// form and one recording instrument, the forms that create concrete forms, a verification plan
// and a profile, and the skeleton of a new extension. Lines are written one at a time with
// blocco_scrivi; an approved block is never offered a write.

// The window takes at most this many bytes in each text of blocco_scrivi.
var MAX_TESTO_BLOCCO = 8000;

function oggettoBlocco(o) {
  return !!o && (o.tipo === 'BINDING' || o.tipo === 'VERIFICATION' || o.tipo === 'PROFILE');
}

function rigaScheda(o, n) {
  var righe = elenco(o && o.scheda && o.scheda.righe);
  for (var i = 0; i < righe.length; i++) if (righe[i].n === n) return righe[i];
  return null;
}

function testoRiga(o, n) {
  var r = rigaScheda(o, n);
  return r ? String(r.testo) : '';
}

function conMotivo(b, motivo) {
  if (motivo) b.title = motivo;
  return b;
}

// ---- card actions ----

/** Fills the card's actions for a block object. */
function azioniBlocco(o) {
  var az = trova('scheda-azioni');
  svuota(az);
  var approvato = o.stato === 'contratto';
  if (o.tipo === 'BINDING') {
    az.appendChild(conMotivo(bottone('', 'b-forma', T('b_forma'), function () { apriFormaConcreta(o, null); }, approvato),
                             approvato ? T('tt_forme_approvate') : ''));
    var perche = approvato ? 'gia_approvate' : o.senza_nome === true ? 'senza_nome_motivo'
      : o.stato !== 'ipotesi' ? 'tt_forme_non_ipotesi' : '';
    az.appendChild(conMotivo(bottone('', 'b-approva-forme', T('b_approva_forme'), function () {
      chiudiScheda();
      apriApprova('blocco');
    }, perche !== ''), perche ? T(perche) : ''));
    if (!o.nome_proprio && o.senza_nome === true) {
      az.appendChild(bottone('', 'b-nome', T('b_dai_nome'), function () {
        apriCasella(o, o.riga, o.riga, testoRiga(o, o.riga) + ' AS ', T('dai_nome_titolo'));
      }));
      var nota = crea('div', 'cc-nota', T('senza_nome_motivo'));
      nota.id = 'nota-senza-nome';
      az.appendChild(nota);
    }
    var prefisso = o.nome_proprio ? T('forme_nome_prefisso', o.nome_proprio) : '';
    az.appendChild(conMotivo(bottone('togli', 'b-togli-blocco', T('b_togli_forme'), function () {
      confermaTogliBlocco(o, T('togli_forme_conf', prefisso, o.nome, o.file));
    }, approvato), approvato ? T('tt_forme_righe_appr') : ''));
  } else if (o.tipo === 'VERIFICATION') {
    az.appendChild(bottone('', 'b-mezzo', T('b_mezzo'), function () { apriMezzo(o, null); }));
    var piano = crea('div', 'cc-nota', T('nota_piano'));
    piano.id = 'nota-piano';
    az.appendChild(piano);
    az.appendChild(bottone('togli', 'b-togli-blocco', T('b_togli_piano'), function () {
      confermaTogliBlocco(o, T('togli_piano_conf', o.nome, o.file));
    }));
  } else {
    az.appendChild(bottone('', 'b-estensione', T('b_estensione'), function () {
      apriCasella(o, o.a, o.a, scheletroEstensione() + '\n' + testoRiga(o, o.a), T('est_titolo', o.nome));
    }, approvato));
    az.appendChild(conMotivo(bottone('', 'b-approva-profilo', T('b_approva_profilo'), function () {
      chiudiScheda();
      apriApprova('blocco');
    }, approvato), approvato ? T('gia_approvato') : ''));
    var importa = elenco(o.importato_da);
    var fermo = importa.length ? T('tt_importato_da', importa.join(', ')) : approvato ? T('tt_approvato_no_togli') : '';
    az.appendChild(conMotivo(bottone('togli', 'b-togli-profilo', T('b_togli_profilo'), function () {
      confermaScheda(T('togli_profilo_conf', o.nome, o.file), { azione: 'profilo_togli', nome: o.nome });
    }, fermo !== ''), fermo));
  }
}

/** The confirmation that removes a whole block: its lines replaced by nothing. */
function confermaTogliBlocco(o, frase) {
  var prima = elenco(o.scheda && o.scheda.righe).map(function (r) { return String(r.testo); }).join('\n');
  // Longer than the window takes, the message would be dropped without a word.
  if (byteUtf8(prima) > MAX_TESTO_BLOCCO) {
    rifiutoScheda(frase, T('casella_troppo_lungo', MAX_TESTO_BLOCCO));
    return;
  }
  confermaScheda(frase, { azione: 'blocco_scrivi', file: o.file, da: String(o.riga), a: String(o.a), prima: prima,
                          testo: '' });
}

/** The nine lines of a new extension, to be completed in the text box. */
function scheletroEstensione() {
  var nome = T('sk_nome');
  var completare = T('sk_da_completare');
  return ['  EXTENSION ' + nome,
          '    KIND     FUNCTION',
          '    LEVEL    CSC',
          '    PARAMS   (x: Real) : Boolean',
          '    FORM     "' + nome + ' x"',
          '    MEANING  "' + completare + '"',
          '    VERIFY   V1 C1',
          '    SOURCE   "' + completare + '"',
          '  END'].join('\n');
}

// ---- writing one line of a block ----

/** The largest line number among the block's form lines, or null. */
function ultimaRigaForma(b) {
  var n = null;
  elenco(b.righe_forma).forEach(function (r) { if (n === null || r.n > n) n = r.n; });
  return n;
}

/** Shows a refusal on the open card form, over its buttons. */
function erroreScheda(testo) {
  var e = trova('f-err');
  if (!e) {
    var f = trova('scheda-modulo');
    e = crea('div', 'errore-modulo');
    e.id = 'f-err';
    f.insertBefore(e, f.lastChild);
  }
  e.textContent = testo;
}

/** Replaces the existing line, or adds the text after the last line of its kind, or before
 *  the block's END; sends nothing when the line to rewrite is not in the card. */
function scriviRigaBlocco(b, esistente, ultima, testo) {
  var n = esistente !== null ? esistente : ultima !== null ? ultima : b.a;
  var r = rigaScheda(b, n);
  if (!r) return;
  var prima = String(r.testo);
  var nuovo = esistente !== null ? testo : ultima !== null ? prima + '\n' + testo : testo + '\n' + prima;
  if (byteUtf8(prima) > MAX_TESTO_BLOCCO || byteUtf8(nuovo) > MAX_TESTO_BLOCCO) {
    erroreScheda(T('casella_troppo_lungo', MAX_TESTO_BLOCCO));
    return;
  }
  chiudiScheda();
  invia({ azione: 'blocco_scrivi', file: b.file, da: String(n), a: String(n), prima: prima, testo: nuovo });
}

/** The choices, with the value written in the line added when it is not among them: an edit
 *  never changes what the person did not touch. */
function conValore(opzioni, valore) {
  if (valore && !opzioni.some(function (o) { return o[0] === valore; })) return opzioni.concat([[valore, valore]]);
  return opzioni;
}

// ---- concrete forms and recording instruments ----

/** One concrete form: an element and what can be seen or touched of it. */
function apriFormaConcreta(b, voce) {
  var titolo = voce ? T('fc_di', voce.elemento) : T('fc_nuova', b.nome);
  var elementi = elenco(b.elementi);
  if (elementi.length === 0) {
    rifiutoScheda(titolo, T('nessun_elemento_fc'));
    return;
  }
  var opzioni = conValore(elementi.filter(function (e) { return e.senza_forma === true; })
    .map(function (e) { return [e.nome, T('senza_forma_opz', e.nome)]; })
    .concat(elementi.filter(function (e) { return e.senza_forma !== true; }).map(function (e) { return [e.nome, e.nome]; })),
    voce ? String(voce.elemento) : '');
  var f = apriFormaScheda(titolo);
  var elemento = campoScelta('f-elemento', T('f_elemento'), opzioni);
  if (voce) elemento.campo.value = voce.elemento;
  f.appendChild(elemento.etichetta);
  var frase = campoV(f, 'f-frase', T('f_cosa_si_vede'), voce ? voce.frase : '', function (v) {
    return vFrase(v, 400, false, MAX_TESTO_BLOCCO);
  });
  f.appendChild(rigaBottoni([
    bottone('primario', 'f-ok', T('salva'), function () {
      if (!frase.verifica()) return;
      scriviRigaBlocco(b, voce ? voce.n : null, ultimaRigaForma(b),
                       '  BIND ' + elemento.campo.value + ': VERBAL "' + frase.campo.value.trim() + '"');
    }),
    bottone('', 'f-annulla', T('annulla'), chiudiScheda)
  ]));
}

var RISOLUZIONE = /^\d+(\.\d+)?$/;

/** One recording instrument: its name, what it observes, its resolution and the concrete
 *  forms it uses. */
function apriMezzo(b, voce) {
  var f = apriFormaScheda(voce ? T('mezzo_titolo', voce.nome) : T('mezzo_nuovo', b.nome));
  var altri = elenco(b.righe_forma).filter(function (r) { return !voce || r.n !== voce.n; })
    .map(function (r) { return String(r.nome); });
  var nome = campoV(f, 'f-nome', T('f_nome'), voce ? voce.nome : '', function (v) { return vNomeBlocco(v, altri); });
  f.appendChild(crea('div', 'cc-eti', T('f_cosa_osserva')));
  var lista = crea('div', 'ap-elenco');
  var osserva = voce ? elenco(voce.osserva) : [];
  var caselle = elenco(b.elementi).map(function (e) {
    var l = crea('label', 'ap-voce');
    var c = crea('input');
    c.type = 'checkbox';
    c.id = 'f-oss-' + e.nome;
    c.checked = osserva.indexOf(e.nome) >= 0;
    l.appendChild(c);
    l.appendChild(document.createTextNode(' ' + e.nome));
    lista.appendChild(l);
    return { nome: String(e.nome), casella: c };
  });
  f.appendChild(lista);
  var erroreOss = crea('div', 'campo-err');
  erroreOss.id = 'e-f-osserva';
  f.appendChild(erroreOss);
  var ris = campoV(f, 'f-risoluzione', T('f_risoluzione'), voce && voce.risoluzione ? voce.risoluzione : '', function (v) {
    var t = v.trim();
    return RISOLUZIONE.test(t) && Number(t) > 0 ? '' : T('v_risoluzione');
  });
  var unitaScritta = voce && voce.unita ? String(voce.unita) : '';
  var unita = campoScelta('f-unita-r', T('f_unita_risoluzione'),
                          conValore([['s', T('secondi')], ['ms', T('millisecondi')]], unitaScritta));
  if (unitaScritta) unita.campo.value = unitaScritta;
  f.appendChild(unita.etichetta);
  var usandoScritto = voce && voce.usando ? String(voce.usando) : '';
  var usando = campoScelta('f-usando', T('f_con_forme'), conValore([['', T('nessuna_parola')]].concat(
    senzaDoppi(elenco(b.binding_nomi)).map(function (n) { return [n, n]; })), usandoScritto));
  usando.campo.value = usandoScritto;
  f.appendChild(usando.etichetta);
  f.appendChild(rigaBottoni([
    bottone('primario', 'f-ok', T('salva'), function () {
      var okNome = nome.verifica();
      var okRis = ris.verifica();
      var scelti = caselle.filter(function (x) { return x.casella.checked; }).map(function (x) { return x.nome; });
      erroreOss.textContent = scelti.length ? '' : T('v_almeno_un_elemento');
      if (!okNome || !okRis || scelti.length === 0) return;
      var testo = '  MEANS ' + nome.campo.value.trim() + ' OBSERVES ' + scelti.join(', ') + ' RESOLUTION ' +
                  ris.campo.value.trim() + ' ' + unita.campo.value + (usando.campo.value ? ' USING ' + usando.campo.value : '');
      scriviRigaBlocco(b, voce ? voce.n : null, ultimaRigaForma(b), testo);
    }),
    bottone('', 'f-annulla', T('annulla'), chiudiScheda)
  ]));
}

// ---- new blocks ----

/** New concrete forms of a connector, under a name of their own. */
function apriNuoveForme(connettore) {
  var c = cscDi(connettore);
  var propri = senzaDoppi(elenco(c && c.blocchi).filter(function (b) {
    return b.tipo === 'BINDING' && b.nome_proprio;
  }).map(function (b) { return String(b.nome_proprio); }));
  var f = apriFormaScheda(T('nuove_forme_titolo', connettore));
  var iniziale = propri.indexOf(T('nome_forme')) >= 0 ? '' : T('nome_forme');
  var nome = campoV(f, 'f-nome', T('f_nome_forme'), iniziale, function (v) { return vNomeBlocco(v, propri); });
  nome.verifica();
  f.appendChild(rigaBottoni([
    bottone('primario', 'f-ok', T('crea'), function () {
      if (!nome.verifica()) return;
      var foto = fotoScheda(function () { apriNuoveForme(connettore); });
      chiudiScheda();
      invia({ azione: 'blocco_crea', cosa: 'forme', csc: connettore, nome: nome.campo.value.trim() }, foto);
    }),
    bottone('', 'f-annulla', T('annulla'), chiudiScheda)
  ]));
}

/** A verification plan at the end of the connector's file. */
function apriNuovoPiano(connettore) {
  confermaScheda(T('nuovo_piano_titolo', connettore), { azione: 'blocco_crea', cosa: 'piano', csc: connettore, nome: '' });
}

/** A new profile of extensions, from the entities panel's head. */
function apriNuovoProfilo() {
  if (!M) return;
  var nomi = senzaDoppi(elenco(M.profili).map(function (p) { return String(p.nome); }));
  var f = apriFormaScheda(T('nuovo_profilo'));
  var nome = campoV(f, 'f-nome', T('f_nome_profilo'), '', function (v) { return vNomeBlocco(v, nomi); });
  var scopo = campoV(f, 'f-frase', T('scopo_una_frase'), '', function (v) { return vFrase(v, 200, false); });
  f.appendChild(rigaBottoni([
    bottone('primario', 'f-ok', T('crea'), function () {
      var okNome = nome.verifica();
      var okScopo = scopo.verifica();
      if (!okNome || !okScopo) return;
      var foto = fotoScheda(apriNuovoProfilo);
      chiudiScheda();
      invia({ azione: 'profilo_crea', nome: nome.campo.value.trim(), scopo: scopo.campo.value.trim() }, foto);
    }),
    bottone('', 'f-annulla', T('annulla'), chiudiScheda)
  ]));
}
