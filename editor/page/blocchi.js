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
    var lines = list(o && o.scheda && o.scheda.righe);
    for (var i = 0; i < lines.length; i++) if (lines[i].n === n) return lines[i];
    return null;
  }

  function lineText(o, n) {
    var r = cardLine(o, n);
    return r ? String(r.testo) : '';
  }

  function withReason(b, reason) {
    if (reason) b.title = reason;
    return b;
  }

  // ---- card actions ----

  /** Fills the card's actions for a block object. */
  function blockActions(o) {
    var bar = byId('scheda-azioni');
    empty(bar);
    var approved = o.stato === 'contratto';
    if (o.tipo === 'BINDING') {
      bar.appendChild(withReason(Moduli.button('', 'b-forma', T('b_forma'), function () { apriFormaConcreta(o, null); }, approved),
                               approved ? T('tt_forme_approvate') : ''));
      var why = approved ? 'gia_approvate' : o.senza_nome === true ? 'senza_nome_motivo'
        : o.stato !== 'ipotesi' ? 'tt_forme_non_ipotesi' : '';
      bar.appendChild(withReason(Moduli.button('', 'b-approva-forme', T('b_approva_forme'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('blocco');
      }, why !== ''), why ? T(why) : ''));
      if (!o.nome_proprio && o.senza_nome === true) {
        bar.appendChild(Moduli.button('', 'b-nome', T('b_dai_nome'), function () {
          Casella.apriCasella(o, o.riga, o.riga, lineText(o, o.riga) + ' AS ', T('dai_nome_titolo'));
        }));
        var note = make('div', 'cc-nota', T('senza_nome_motivo'));
        note.id = 'nota-senza-nome';
        bar.appendChild(note);
      }
      var prefix = o.nome_proprio ? T('forme_nome_prefisso', o.nome_proprio) : '';
      bar.appendChild(withReason(Moduli.button('togli', 'b-togli-blocco', T('b_togli_forme'), function () {
        confirmBlockRemoval(o, T('togli_forme_conf', prefix, o.nome, o.file));
      }, approved), approved ? T('tt_forme_righe_appr') : ''));
    } else if (o.tipo === 'VERIFICATION') {
      bar.appendChild(Moduli.button('', 'b-mezzo', T('b_mezzo'), function () { apriMezzo(o, null); }));
      var plan = make('div', 'cc-nota', T('nota_piano'));
      plan.id = 'nota-piano';
      bar.appendChild(plan);
      bar.appendChild(Moduli.button('togli', 'b-togli-blocco', T('b_togli_piano'), function () {
        confirmBlockRemoval(o, T('togli_piano_conf', o.nome, o.file));
      }));
    } else {
      bar.appendChild(Moduli.button('', 'b-estensione', T('b_estensione'), function () {
        Casella.apriCasella(o, o.a, o.a, extensionSkeleton() + '\n' + lineText(o, o.a), T('est_titolo', o.nome));
      }, approved));
      bar.appendChild(withReason(Moduli.button('', 'b-approva-profilo', T('b_approva_profilo'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('blocco');
      }, approved), approved ? T('gia_approvato') : ''));
      var importers = list(o.importato_da);
      // In the window's order: its importers, a file that holds more than the profile (it would
      // go with it), its approval.
      var blocked = importers.length ? T('tt_importato_da', importers.join(', '))
        : State.blocksIn(o.file) >= 2 ? T('file_contiene_altro', o.file)
        : approved ? T('tt_approvato_no_togli') : '';
      bar.appendChild(withReason(Moduli.button('togli', 'b-togli-profilo', T('b_togli_profilo'), function () {
        Moduli.confermaScheda(T('togli_profilo_conf', o.nome, o.file), { azione: 'profilo_togli', nome: o.nome });
      }, blocked !== ''), blocked));
    }
  }

  /** The confirmation that removes a whole block: its lines replaced by nothing. */
  function confirmBlockRemoval(o, sentence) {
    var before = list(o.scheda && o.scheda.righe).map(function (r) { return String(r.testo); }).join('\n');
    // Longer than the window takes, the message would be dropped without a word.
    if (Moduli.utf8Bytes(before) > MAX_BLOCK_TEXT) {
      Moduli.cardRefusal(sentence, T('casella_troppo_lungo', MAX_BLOCK_TEXT));
      return;
    }
    Moduli.confermaScheda(sentence, { azione: 'blocco_scrivi', file: o.file, da: String(o.riga), a: String(o.a), prima: before,
                            testo: '' });
  }

  /** The nine lines of a new extension, to be completed in the text box. */
  function extensionSkeleton() {
    var name = T('sk_nome');
    var toComplete = T('sk_da_completare');
    return ['  EXTENSION ' + name,
            '    KIND     FUNCTION',
            '    LEVEL    CSC',
            '    PARAMS   (x: Real) : Boolean',
            '    FORM     "' + name + ' x"',
            '    MEANING  "' + toComplete + '"',
            '    VERIFY   V1 C1',
            '    SOURCE   "' + toComplete + '"',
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
  function cardFormError(text) {
    var e = byId('f-err');
    if (!e) {
      var f = byId('scheda-modulo');
      e = make('div', 'errore-modulo');
      e.id = 'f-err';
      f.insertBefore(e, f.lastChild);
    }
    e.textContent = text;
  }

  /** Replaces the existing line, or adds the text after the last line of its kind, or before
   *  the block's END; sends nothing when the line to rewrite is not in the card. */
  function scriviRigaBlocco(b, existing, last, text) {
    var n = existing !== null ? existing : last !== null ? last : b.a;
    var r = cardLine(b, n);
    if (!r) return;
    var before = String(r.testo);
    var fresh = existing !== null ? text : last !== null ? before + '\n' + text : text + '\n' + before;
    if (Moduli.utf8Bytes(before) > MAX_BLOCK_TEXT || Moduli.utf8Bytes(fresh) > MAX_BLOCK_TEXT) {
      cardFormError(T('casella_troppo_lungo', MAX_BLOCK_TEXT));
      return;
    }
    Moduli.chiudiScheda();
    Ciclo.invia({ azione: 'blocco_scrivi', file: b.file, da: String(n), a: String(n), prima: before, testo: fresh });
  }

  /** The choices, with the value written in the line added when it is not among them: an edit
   *  never changes what the person did not touch. */
  function withValue(options, value) {
    if (value && !options.some(function (o) { return o[0] === value; })) return options.concat([[value, value]]);
    return options;
  }

  // ---- concrete forms and recording instruments ----

  /** One concrete form: an element and what can be seen or touched of it. */
  function apriFormaConcreta(b, item) {
    var title = item ? T('fc_di', item.elemento) : T('fc_nuova', b.nome);
    var elements = list(b.elementi);
    if (elements.length === 0) {
      Moduli.cardRefusal(title, T('nessun_elemento_fc'));
      return;
    }
    var options = withValue(elements.filter(function (e) { return e.senza_forma === true; })
      .map(function (e) { return [e.nome, T('senza_forma_opz', e.nome)]; })
      .concat(elements.filter(function (e) { return e.senza_forma !== true; }).map(function (e) { return [e.nome, e.nome]; })),
      item ? String(item.elemento) : '');
    var f = Moduli.openCardForm(title);
    var element = Moduli.choiceField('f-elemento', T('f_elemento'), options);
    if (item) element.campo.value = item.elemento;
    f.appendChild(element.etichetta);
    var sentence = Moduli.campoV(f, 'f-frase', T('f_cosa_si_vede'), item ? item.frase : '', function (v) {
      return Moduli.vFrase(v, 400, false, MAX_BLOCK_TEXT);
    });
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('salva'), function () {
        if (!sentence.verifica()) return;
        scriviRigaBlocco(b, item ? item.n : null, lastFormLine(b),
                         '  BIND ' + element.campo.value + ': VERBAL "' + sentence.campo.value.trim() + '"');
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  var RESOLUTION = /^\d+(\.\d+)?$/;

  /** One recording instrument: its name, what it observes, its resolution and the concrete
   *  forms it uses. */
  function apriMezzo(b, item) {
    var f = Moduli.openCardForm(item ? T('mezzo_titolo', item.nome) : T('mezzo_nuovo', b.nome));
    var others = list(b.righe_forma).filter(function (r) { return !item || r.n !== item.n; })
      .map(function (r) { return String(r.nome); });
    var kept = item ? String(item.nome) : null;
    var name = Moduli.campoV(f, 'f-nome', T('f_nome'), kept || '', function (v) { return Moduli.vNomeBlocco(v, others, kept); });
    f.appendChild(make('div', 'cc-eti', T('f_cosa_osserva')));
    var listing = make('div', 'ap-elenco');
    var observed = item ? list(item.osserva) : [];
    var boxes = list(b.elementi).map(function (e) {
      var l = make('label', 'ap-voce');
      var c = make('input');
      c.type = 'checkbox';
      c.id = 'f-oss-' + e.nome;
      c.checked = observed.indexOf(e.nome) >= 0;
      l.appendChild(c);
      l.appendChild(document.createTextNode(' ' + e.nome));
      listing.appendChild(l);
      return { nome: String(e.nome), casella: c };
    });
    f.appendChild(listing);
    var observeError = make('div', 'campo-err');
    observeError.id = 'e-f-osserva';
    f.appendChild(observeError);
    var resolution = Moduli.campoV(f, 'f-risoluzione', T('f_risoluzione'), item && item.risoluzione ? item.risoluzione : '', function (v) {
      var t = v.trim();
      return RESOLUTION.test(t) && Number(t) > 0 ? '' : T('v_risoluzione');
    });
    var writtenUnit = item && item.unita ? String(item.unita) : '';
    var unit = Moduli.choiceField('f-unita-r', T('f_unita_risoluzione'),
                            withValue([['s', T('secondi')], ['ms', T('millisecondi')]], writtenUnit));
    if (writtenUnit) unit.campo.value = writtenUnit;
    f.appendChild(unit.etichetta);
    var writtenUsing = item && item.usando ? String(item.usando) : '';
    var using = Moduli.choiceField('f-usando', T('f_con_forme'), withValue([['', T('nessuna_parola')]].concat(
      unique(list(b.binding_nomi)).map(function (n) { return [n, n]; })), writtenUsing));
    using.campo.value = writtenUsing;
    f.appendChild(using.etichetta);
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('salva'), function () {
        var nameOk = name.verifica();
        var resolutionOk = resolution.verifica();
        var chosen = boxes.filter(function (x) { return x.casella.checked; }).map(function (x) { return x.nome; });
        observeError.textContent = chosen.length ? '' : T('v_almeno_un_elemento');
        if (!nameOk || !resolutionOk || chosen.length === 0) return;
        var text = '  MEANS ' + name.campo.value.trim() + ' OBSERVES ' + chosen.join(', ') + ' RESOLUTION ' +
                    resolution.campo.value.trim() + ' ' + unit.campo.value + (using.campo.value ? ' USING ' + using.campo.value : '');
        scriviRigaBlocco(b, item ? item.n : null, lastFormLine(b), text);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  // ---- new blocks ----

  /** New concrete forms of a connector, under a name of their own. */
  function apriNuoveForme(connector) {
    var c = State.cscOf(connector);
    var own = unique(list(c && c.blocchi).filter(function (b) {
      return b.tipo === 'BINDING' && b.nome_proprio;
    }).map(function (b) { return String(b.nome_proprio); }));
    var f = Moduli.openCardForm(T('nuove_forme_titolo', connector));
    var initial = own.indexOf(T('nome_forme')) >= 0 ? '' : T('nome_forme');
    var name = Moduli.campoV(f, 'f-nome', T('f_nome_forme'), initial, function (v) { return Moduli.vNomeBlocco(v, own); });
    name.verifica();
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('crea'), function () {
        if (!name.verifica()) return;
        var snapshot = Moduli.snapshotCardForm(function () { apriNuoveForme(connector); });
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'blocco_crea', cosa: 'forme', csc: connector, nome: name.campo.value.trim() }, snapshot);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  /** A verification plan at the end of the connector's file. */
  function apriNuovoPiano(connector) {
    Moduli.confermaScheda(T('nuovo_piano_titolo', connector), { azione: 'blocco_crea', cosa: 'piano', csc: connector, nome: '' });
  }

  /** A new profile of extensions, from the entities panel's head. */
  function apriNuovoProfilo() {
    if (!State.M) return;
    var names = unique(list(State.M.profili).map(function (p) { return String(p.nome); }));
    var f = Moduli.openCardForm(T('nuovo_profilo'));
    var name = Moduli.campoV(f, 'f-nome', T('f_nome_profilo'), '', function (v) {
      return Moduli.vNomeBlocco(v, names) || Moduli.vNomeFile(v);
    });
    var purpose = Moduli.campoV(f, 'f-frase', T('scopo_una_frase'), '', function (v) { return Moduli.vFrase(v, 200, false); });
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('crea'), function () {
        var nameOk = name.verifica();
        var purposeOk = purpose.verifica();
        if (!nameOk || !purposeOk) return;
        var snapshot = Moduli.snapshotCardForm(apriNuovoProfilo);
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'profilo_crea', nome: name.campo.value.trim(), scopo: purpose.campo.value.trim() }, snapshot);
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
