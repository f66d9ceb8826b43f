// The blocks that are neither entities nor connectors: concrete forms (BINDING), verification
// plans (VERIFICATION) and profiles (PROFILE). Their card actions, the forms for one concrete
// form and one recording instrument, the forms that create concrete forms, a verification plan
// and a profile, and the skeleton of a new extension. Lines are written one at a time with
// blocco_scrivi; an approved block is never offered a write.
var Blocchi = (function () {
  'use strict';
  // Uses: Approva, Casella, Ciclo, Moduli, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty, list = Quadro.list,
      unique = Quadro.unique;

  // The window takes at most this many bytes in each text of blocco_scrivi.
  var MAX_BLOCK_TEXT = 8000;

  function isBlockObject(o) {
    return !!o && (o.tipo === 'BINDING' || o.tipo === 'VERIFICATION' || o.tipo === 'PROFILE');
  }

  function cardLine(o, n) {
    var righe = list(o && o.scheda && o.scheda.righe);
    for (var i = 0; i < righe.length; i++) if (righe[i].n === n) return righe[i];
    return null;
  }

  function lineText(o, n) {
    var r = cardLine(o, n);
    return r ? String(r.testo) : '';
  }

  function withReason(b, motivo) {
    if (motivo) b.title = motivo;
    return b;
  }

  // ---- card actions ----

  /** Fills the card's actions for a block object. */
  function blockActions(o) {
    var az = byId('scheda-azioni');
    empty(az);
    var approvato = o.stato === 'contratto';
    if (o.tipo === 'BINDING') {
      az.appendChild(withReason(Moduli.button('', 'b-forma', T('b_forma'), function () { apriFormaConcreta(o, null); }, approvato),
                               approvato ? T('tt_forme_approvate') : ''));
      var perche = approvato ? 'gia_approvate' : o.senza_nome === true ? 'senza_nome_motivo'
        : o.stato !== 'ipotesi' ? 'tt_forme_non_ipotesi' : '';
      az.appendChild(withReason(Moduli.button('', 'b-approva-forme', T('b_approva_forme'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('blocco');
      }, perche !== ''), perche ? T(perche) : ''));
      if (!o.nome_proprio && o.senza_nome === true) {
        az.appendChild(Moduli.button('', 'b-nome', T('b_dai_nome'), function () {
          Casella.apriCasella(o, o.riga, o.riga, lineText(o, o.riga) + ' AS ', T('dai_nome_titolo'));
        }));
        var nota = make('div', 'cc-nota', T('senza_nome_motivo'));
        nota.id = 'nota-senza-nome';
        az.appendChild(nota);
      }
      var prefisso = o.nome_proprio ? T('forme_nome_prefisso', o.nome_proprio) : '';
      az.appendChild(withReason(Moduli.button('togli', 'b-togli-blocco', T('b_togli_forme'), function () {
        confirmBlockRemoval(o, T('togli_forme_conf', prefisso, o.nome, o.file));
      }, approvato), approvato ? T('tt_forme_righe_appr') : ''));
    } else if (o.tipo === 'VERIFICATION') {
      az.appendChild(Moduli.button('', 'b-mezzo', T('b_mezzo'), function () { apriMezzo(o, null); }));
      var piano = make('div', 'cc-nota', T('nota_piano'));
      piano.id = 'nota-piano';
      az.appendChild(piano);
      az.appendChild(Moduli.button('togli', 'b-togli-blocco', T('b_togli_piano'), function () {
        confirmBlockRemoval(o, T('togli_piano_conf', o.nome, o.file));
      }));
    } else {
      az.appendChild(Moduli.button('', 'b-estensione', T('b_estensione'), function () {
        Casella.apriCasella(o, o.a, o.a, extensionSkeleton() + '\n' + lineText(o, o.a), T('est_titolo', o.nome));
      }, approvato));
      az.appendChild(withReason(Moduli.button('', 'b-approva-profilo', T('b_approva_profilo'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('blocco');
      }, approvato), approvato ? T('gia_approvato') : ''));
      var importa = list(o.importato_da);
      var fermo = importa.length ? T('tt_importato_da', importa.join(', ')) : approvato ? T('tt_approvato_no_togli') : '';
      az.appendChild(withReason(Moduli.button('togli', 'b-togli-profilo', T('b_togli_profilo'), function () {
        Moduli.confermaScheda(T('togli_profilo_conf', o.nome, o.file), { azione: 'profilo_togli', nome: o.nome });
      }, fermo !== ''), fermo));
    }
  }

  /** The confirmation that removes a whole block: its lines replaced by nothing. */
  function confirmBlockRemoval(o, frase) {
    var prima = list(o.scheda && o.scheda.righe).map(function (r) { return String(r.testo); }).join('\n');
    // Longer than the window takes, the message would be dropped without a word.
    if (Moduli.utf8Bytes(prima) > MAX_BLOCK_TEXT) {
      Moduli.cardRefusal(frase, T('casella_troppo_lungo', MAX_BLOCK_TEXT));
      return;
    }
    Moduli.confermaScheda(frase, { azione: 'blocco_scrivi', file: o.file, da: String(o.riga), a: String(o.a), prima: prima,
                            testo: '' });
  }

  /** The nine lines of a new extension, to be completed in the text box. */
  function extensionSkeleton() {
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
  function lastFormLine(b) {
    var n = null;
    list(b.righe_forma).forEach(function (r) { if (n === null || r.n > n) n = r.n; });
    return n;
  }

  /** Shows a refusal on the open card form, over its buttons. */
  function cardFormError(testo) {
    var e = byId('f-err');
    if (!e) {
      var f = byId('scheda-modulo');
      e = make('div', 'errore-modulo');
      e.id = 'f-err';
      f.insertBefore(e, f.lastChild);
    }
    e.textContent = testo;
  }

  /** Replaces the existing line, or adds the text after the last line of its kind, or before
   *  the block's END; sends nothing when the line to rewrite is not in the card. */
  function scriviRigaBlocco(b, esistente, ultima, testo) {
    var n = esistente !== null ? esistente : ultima !== null ? ultima : b.a;
    var r = cardLine(b, n);
    if (!r) return;
    var prima = String(r.testo);
    var nuovo = esistente !== null ? testo : ultima !== null ? prima + '\n' + testo : testo + '\n' + prima;
    if (Moduli.utf8Bytes(prima) > MAX_BLOCK_TEXT || Moduli.utf8Bytes(nuovo) > MAX_BLOCK_TEXT) {
      cardFormError(T('casella_troppo_lungo', MAX_BLOCK_TEXT));
      return;
    }
    Moduli.chiudiScheda();
    Ciclo.invia({ azione: 'blocco_scrivi', file: b.file, da: String(n), a: String(n), prima: prima, testo: nuovo });
  }

  /** The choices, with the value written in the line added when it is not among them: an edit
   *  never changes what the person did not touch. */
  function withValue(opzioni, valore) {
    if (valore && !opzioni.some(function (o) { return o[0] === valore; })) return opzioni.concat([[valore, valore]]);
    return opzioni;
  }

  // ---- concrete forms and recording instruments ----

  /** One concrete form: an element and what can be seen or touched of it. */
  function apriFormaConcreta(b, voce) {
    var titolo = voce ? T('fc_di', voce.elemento) : T('fc_nuova', b.nome);
    var elementi = list(b.elementi);
    if (elementi.length === 0) {
      Moduli.cardRefusal(titolo, T('nessun_elemento_fc'));
      return;
    }
    var opzioni = withValue(elementi.filter(function (e) { return e.senza_forma === true; })
      .map(function (e) { return [e.nome, T('senza_forma_opz', e.nome)]; })
      .concat(elementi.filter(function (e) { return e.senza_forma !== true; }).map(function (e) { return [e.nome, e.nome]; })),
      voce ? String(voce.elemento) : '');
    var f = Moduli.openCardForm(titolo);
    var elemento = Moduli.choiceField('f-elemento', T('f_elemento'), opzioni);
    if (voce) elemento.campo.value = voce.elemento;
    f.appendChild(elemento.etichetta);
    var frase = Moduli.campoV(f, 'f-frase', T('f_cosa_si_vede'), voce ? voce.frase : '', function (v) {
      return Moduli.vFrase(v, 400, false, MAX_BLOCK_TEXT);
    });
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('salva'), function () {
        if (!frase.verifica()) return;
        scriviRigaBlocco(b, voce ? voce.n : null, lastFormLine(b),
                         '  BIND ' + elemento.campo.value + ': VERBAL "' + frase.campo.value.trim() + '"');
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  var RESOLUTION = /^\d+(\.\d+)?$/;

  /** One recording instrument: its name, what it observes, its resolution and the concrete
   *  forms it uses. */
  function apriMezzo(b, voce) {
    var f = Moduli.openCardForm(voce ? T('mezzo_titolo', voce.nome) : T('mezzo_nuovo', b.nome));
    var altri = list(b.righe_forma).filter(function (r) { return !voce || r.n !== voce.n; })
      .map(function (r) { return String(r.nome); });
    var nome = Moduli.campoV(f, 'f-nome', T('f_nome'), voce ? voce.nome : '', function (v) { return Moduli.vNomeBlocco(v, altri); });
    f.appendChild(make('div', 'cc-eti', T('f_cosa_osserva')));
    var lista = make('div', 'ap-elenco');
    var osserva = voce ? list(voce.osserva) : [];
    var caselle = list(b.elementi).map(function (e) {
      var l = make('label', 'ap-voce');
      var c = make('input');
      c.type = 'checkbox';
      c.id = 'f-oss-' + e.nome;
      c.checked = osserva.indexOf(e.nome) >= 0;
      l.appendChild(c);
      l.appendChild(document.createTextNode(' ' + e.nome));
      lista.appendChild(l);
      return { nome: String(e.nome), casella: c };
    });
    f.appendChild(lista);
    var erroreOss = make('div', 'campo-err');
    erroreOss.id = 'e-f-osserva';
    f.appendChild(erroreOss);
    var ris = Moduli.campoV(f, 'f-risoluzione', T('f_risoluzione'), voce && voce.risoluzione ? voce.risoluzione : '', function (v) {
      var t = v.trim();
      return RESOLUTION.test(t) && Number(t) > 0 ? '' : T('v_risoluzione');
    });
    var unitaScritta = voce && voce.unita ? String(voce.unita) : '';
    var unita = Moduli.choiceField('f-unita-r', T('f_unita_risoluzione'),
                            withValue([['s', T('secondi')], ['ms', T('millisecondi')]], unitaScritta));
    if (unitaScritta) unita.campo.value = unitaScritta;
    f.appendChild(unita.etichetta);
    var usandoScritto = voce && voce.usando ? String(voce.usando) : '';
    var usando = Moduli.choiceField('f-usando', T('f_con_forme'), withValue([['', T('nessuna_parola')]].concat(
      unique(list(b.binding_nomi)).map(function (n) { return [n, n]; })), usandoScritto));
    usando.campo.value = usandoScritto;
    f.appendChild(usando.etichetta);
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('salva'), function () {
        var okNome = nome.verifica();
        var okRis = ris.verifica();
        var scelti = caselle.filter(function (x) { return x.casella.checked; }).map(function (x) { return x.nome; });
        erroreOss.textContent = scelti.length ? '' : T('v_almeno_un_elemento');
        if (!okNome || !okRis || scelti.length === 0) return;
        var testo = '  MEANS ' + nome.campo.value.trim() + ' OBSERVES ' + scelti.join(', ') + ' RESOLUTION ' +
                    ris.campo.value.trim() + ' ' + unita.campo.value + (usando.campo.value ? ' USING ' + usando.campo.value : '');
        scriviRigaBlocco(b, voce ? voce.n : null, lastFormLine(b), testo);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  // ---- new blocks ----

  /** New concrete forms of a connector, under a name of their own. */
  function apriNuoveForme(connettore) {
    var c = State.cscOf(connettore);
    var propri = unique(list(c && c.blocchi).filter(function (b) {
      return b.tipo === 'BINDING' && b.nome_proprio;
    }).map(function (b) { return String(b.nome_proprio); }));
    var f = Moduli.openCardForm(T('nuove_forme_titolo', connettore));
    var iniziale = propri.indexOf(T('nome_forme')) >= 0 ? '' : T('nome_forme');
    var nome = Moduli.campoV(f, 'f-nome', T('f_nome_forme'), iniziale, function (v) { return Moduli.vNomeBlocco(v, propri); });
    nome.verifica();
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('crea'), function () {
        if (!nome.verifica()) return;
        var foto = Moduli.snapshotCardForm(function () { apriNuoveForme(connettore); });
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'blocco_crea', cosa: 'forme', csc: connettore, nome: nome.campo.value.trim() }, foto);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  /** A verification plan at the end of the connector's file. */
  function apriNuovoPiano(connettore) {
    Moduli.confermaScheda(T('nuovo_piano_titolo', connettore), { azione: 'blocco_crea', cosa: 'piano', csc: connettore, nome: '' });
  }

  /** A new profile of extensions, from the entities panel's head. */
  function apriNuovoProfilo() {
    if (!State.M) return;
    var nomi = unique(list(State.M.profili).map(function (p) { return String(p.nome); }));
    var f = Moduli.openCardForm(T('nuovo_profilo'));
    var nome = Moduli.campoV(f, 'f-nome', T('f_nome_profilo'), '', function (v) { return Moduli.vNomeBlocco(v, nomi); });
    var scopo = Moduli.campoV(f, 'f-frase', T('scopo_una_frase'), '', function (v) { return Moduli.vFrase(v, 200, false); });
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('crea'), function () {
        var okNome = nome.verifica();
        var okScopo = scopo.verifica();
        if (!okNome || !okScopo) return;
        var foto = Moduli.snapshotCardForm(apriNuovoProfilo);
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'profilo_crea', nome: nome.campo.value.trim(), scopo: scopo.campo.value.trim() }, foto);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  return {
    apriFormaConcreta: apriFormaConcreta,
    apriMezzo: apriMezzo,
    apriNuoveForme: apriNuoveForme,
    apriNuovoPiano: apriNuovoPiano,
    apriNuovoProfilo: apriNuovoProfilo,
    blockActions: blockActions,
    cardLine: cardLine,
    isBlockObject: isBlockObject
  };
})();
