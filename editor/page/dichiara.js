// The card's forms that change an entity or a connector without its grammar: the purpose, a
// guarantee or an assumption (a sentence checked by judgement or inspection, or a formula), an
// event, a state; and the form that prepares a new version of an approved block. Every field is
// checked while the person types and again on Save; the window's byte limits are checked too,
// so a message is never dropped for its length.
var Dichiara = (function () {
  'use strict';
  // Uses: Approva, Blocchi, Ciclo, Moduli, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, has = Quadro.has, list = Quadro.list;

  // The window's limits (UTF-8 bytes) of the card's fields.
  var MAX_SENTENCE_BYTES = 400;
  var MAX_PURPOSE_BYTES = 200;

  // ---- field rules ----

  /** The declaration name rule, on the value as typed, against the block's other names. */
  function vNomeD(valore, altri) {
    if (valore === '') return T('scrivi_nome');
    if (!Moduli.validName(valore)) return T('nome_non_valido', valore);
    if (Moduli.reservedWord(valore)) return T('parola_riservata', valore);
    if (valore === 's' || valore === 'ms') return T('unita_tempo', valore);
    if (altri.indexOf(valore) >= 0) return T('nome_gia_esiste');
    return '';
  }

  var INTEGER = /^-?\d{1,18}$/;
  var REAL = /^-?\d+(\.\d+)?$/;
  var DURATION = /^\d+(\.\d+)?$/;

  /** The initial value rule of a state of the given type. */
  function vValore(tipo, valore, unita) {
    if (tipo === 'Boolean') return valore === 'true' || valore === 'false' ? '' : T('v_scegli_si_no');
    if (tipo === 'Integer') return INTEGER.test(valore) ? '' : T('v_intero');
    if (tipo === 'Real') return REAL.test(valore) && valore.length <= 24 ? '' : T('v_reale');
    if (tipo === 'String') {
      if (valore.indexOf('"') >= 0) return T('v_virgolette');
      if (Moduli.CONTROL_CHAR.test(valore)) return T('v_una_riga');
      if (Moduli.codePoints(valore) > 400 || Moduli.utf8Bytes(valore) > MAX_SENTENCE_BYTES) return T('v_troppo_lungo_400');
      return '';
    }
    if (tipo === 'Duration') {
      if (!DURATION.test(valore) || valore.length > 24) return T('v_numero_60');
      return unita === 's' || unita === 'ms' ? '' : T('v_scegli_unita');
    }
    return T('v_scegli_tipo');
  }

  /** The formula as it is sent: without line feeds at its two ends. */
  function trimmedFormula(valore) {
    return String(valore).replace(/^\n+|\n+$/g, '');
  }

  /** The formula rule: written, short enough, only writable characters, no empty inner line. */
  function vFormula(valore) {
    if (String(valore).trim() === '') return T('v_scrivi_formula');
    var f = trimmedFormula(valore);
    if (Moduli.codePoints(f) > 400 || Moduli.utf8Bytes(f) > MAX_SENTENCE_BYTES) return T('v_troppo_lunga_400');
    if (/[\u0000-\u0009\u000b-\u001f\u007f]/.test(valore)) return T('v_formula_carattere');
    if (f.split('\n').some(function (r) { return r.trim() === ''; })) return T('v_formula_vuote');
    return '';
  }

  // ---- the declaration form ----

  /** The object of the card's forms, with the kind word the window expects; null for none. */
  function formObject() {
    var o = State.sel ? State.selectedObject() : null;
    if (!o || (State.sel.tipo !== 'entita' && State.sel.tipo !== 'csc') || Blocchi.isBlockObject(o)) return null;
    return o;
  }

  /** The thirteen fields of scheda_aggiungi and scheda_cambia, the unused ones empty. */
  function declarationMessage(o, genere, d, campi) {
    var m = { azione: d ? 'scheda_cambia' : 'scheda_aggiungi', tipo: State.sel.tipo, nome: String(o.nome), genere: genere,
              riga: d ? String(d.da) : '', vecchio: d ? String(d.id) : '' };
    ['frase', 'come', 'chi', 'nomeD', 'verso', 'tipoD', 'valore', 'unita'].forEach(function (k) {
      m[k] = has(campi, k) ? campi[k] : '';
    });
    return m;
  }

  /** A labelled choice that starts on `valore` when it is one of the options. */
  function choiceIn(f, id, etichetta, opzioni, valore) {
    var s = Moduli.choiceField(id, etichetta, opzioni);
    var v = valore === undefined || valore === null ? '' : String(valore);
    if (opzioni.some(function (o) { return o[0] === v; })) s.campo.value = v;
    f.appendChild(s.etichetta);
    return s;
  }

  /** The declaration form of a kind ("scopo", "promessa", "ipotesi", "evento", "stato") on an
   *  existing declaration, or on a new one when `d` is null. */
  function apriModuloScheda(genere, d) {
    var o = formObject();
    if (!o) return null;
    var nome = String(o.nome);
    var titolo = genere === 'scopo' ? T('mod_scopo', nome)
      : d ? T('mod_vecchio_' + genere, nome, d.id) : T('mod_nuovo_' + genere, nome);
    var f = Moduli.openCardForm(titolo, genere === 'promessa' || genere === 'ipotesi' ? 'dich' : '');
    var salva;
    if (genere === 'scopo') salva = purposeFields(f, o, d);
    else if (genere === 'promessa' || genere === 'ipotesi') salva = promiseFields(f, o, genere, d);
    else if (genere === 'evento') salva = eventFields(f, o, d);
    else salva = stateFields(f, o, d);
    var bottoni = [Moduli.button('primario', 'f-ok', T('salva'), function () {
      var m = salva();
      if (!m) return;
      var foto = Moduli.snapshotCardForm(function () {
        // The declaration as the new model has it, if it is still there.
        var ora = formObject();
        var uguale = d && ora ? list(ora.scheda && ora.scheda.dich).filter(function (x) {
          return x.genere === d.genere && x.id === d.id;
        })[0] : null;
        apriModuloScheda(genere, uguale || null);
      });
      Moduli.chiudiScheda();
      Ciclo.invia(m, foto);
    })];
    if (d && (genere === 'promessa' || genere === 'ipotesi')) {
      bottoni.push(Moduli.button('accento', 'f-approva', T('b_approva'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('riga', [String(d.id)]);
      }));
    }
    if (d && genere !== 'scopo') {
      bottoni.push(Moduli.button('togli', 'f-togli', T('b_togli'), function () {
        Moduli.confermaScheda(T('togli_dich_' + genere, d.id, nome),
                       { azione: 'scheda_togli', tipo: State.sel.tipo, nome: nome, genere: genere, riga: String(d.da),
                         vecchio: String(d.id) });
      }));
    }
    bottoni.push(Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda));
    f.appendChild(Moduli.buttonRow(bottoni));
    return f;
  }

  function purposeFields(f, o, d) {
    var frase = Moduli.campoV(f, 'f-frase', T('scopo_una_frase'), d ? d.frase : o.scopo, function (v) {
      return Moduli.vFrase(v, 200, false, MAX_PURPOSE_BYTES);
    });
    return function () {
      if (!frase.verifica()) return null;
      return { azione: 'scheda_scopo', tipo: State.sel.tipo, nome: String(o.nome), frase: frase.campo.value.trim() };
    };
  }

  function promiseFields(f, o, genere, d) {
    var controllo = function (v) { return Moduli.vFrase(v, 400, false, MAX_SENTENCE_BYTES); };
    var frase = Moduli.campoV(f, 'f-frase', T(genere === 'promessa' ? 'f_cosa_promette' : 'f_cosa_si_suppone'),
                       d ? d.frase : '', controllo);
    var opzioni = [['JUDGEMENT', T('come_giudizio')], ['INSPECTION', T('come_ispezione')]];
    if (!d) opzioni.push(['FORMULA', T('come_formula')]);
    var come = choiceIn(f, 'f-come', T('f_come_si_controlla'), opzioni, d ? d.come : null);
    var chi = Moduli.campoV(f, 'f-chi', T('f_chi_giudica'), d ? d.chi : '', controllo);
    var lFormula = make('label', 'campo', T('f_formula'));
    var formula = make('textarea', 'casella');
    formula.id = 'f-formula';
    formula.rows = 3;
    formula.spellcheck = false;
    lFormula.appendChild(formula);
    var eFormula = make('div', 'campo-err');
    eFormula.id = 'e-f-formula';
    f.appendChild(lFormula);
    f.appendChild(eFormula);
    var verificaFormula = function () {
      eFormula.textContent = vFormula(formula.value);
      return eFormula.textContent === '';
    };
    formula.addEventListener('input', verificaFormula);
    var mostraCampi = function () {
      var conFormula = come.campo.value === 'FORMULA';
      [frase.campo.parentNode, byId('e-f-frase'), chi.campo.parentNode, byId('e-f-chi')].forEach(function (x) {
        x.hidden = conFormula;
      });
      lFormula.hidden = !conFormula;
      eFormula.hidden = !conFormula;
    };
    come.campo.addEventListener('change', mostraCampi);
    mostraCampi();
    return function () {
      var conFormula = come.campo.value === 'FORMULA';
      var ok = conFormula ? verificaFormula() : frase.verifica() & chi.verifica();
      if (!ok) return null;
      return declarationMessage(o, genere, d, conFormula
        ? { frase: trimmedFormula(formula.value), come: 'FORMULA', chi: '' }
        : { frase: frase.campo.value.trim(), come: come.campo.value, chi: chi.campo.value.trim() });
    };
  }

  /** The names of the block's events and states, except the declaration being edited. */
  function otherNames(o, d) {
    return list(o.scheda && o.scheda.dich).filter(function (x) {
      return (x.genere === 'evento' || x.genere === 'stato') && !(d && x.da === d.da);
    }).map(function (x) { return String(x.id); });
  }

  function eventFields(f, o, d) {
    var altri = otherNames(o, d);
    var nome = Moduli.campoV(f, 'f-nome-d', T('f_nome_evento'), d ? d.id : '', function (v) { return vNomeD(v, altri); });
    var verso = choiceIn(f, 'f-verso', T('f_direzione'), [['IN', T('dir_in')], ['OUT', T('dir_out')]], d ? d.verso : null);
    return function () {
      if (!nome.verifica()) return null;
      return declarationMessage(o, 'evento', d, { nomeD: nome.campo.value, verso: verso.campo.value });
    };
  }

  function stateFields(f, o, d) {
    var altri = otherNames(o, d);
    var nome = Moduli.campoV(f, 'f-nome-d', T('f_nome_stato'), d ? d.id : '', function (v) { return vNomeD(v, altri); });
    var tipo = choiceIn(f, 'f-tipo-d', T('f_tipo'), [['Boolean', T('tipo_bool')], ['Integer', T('tipo_int')],
                        ['Real', T('tipo_real')], ['String', T('tipo_str')], ['Duration', T('tipo_dur')]],
                        d ? d.tipoDato : null);
    var booleano = d && d.tipoDato === 'Boolean';
    var valoreB = choiceIn(f, 'f-valore-b', T('f_valore_iniziale'), [['true', T('si_min')], ['false', T('no_min')]],
                           booleano ? d.valore : null);
    var unita = null;
    var valore = Moduli.campoV(f, 'f-valore', T('f_valore_iniziale'), d && !booleano ? d.valore : '', function (v) {
      return vValore(tipo.campo.value, v, unita.campo.value);
    });
    unita = choiceIn(f, 'f-unita', T('f_unita'), [['s', T('secondi')], ['ms', T('millisecondi')]], d ? d.unita : null);
    var errore = byId('e-f-valore');
    var mostraCampi = function () {
      var t = tipo.campo.value;
      valoreB.etichetta.hidden = t !== 'Boolean';
      valore.campo.parentNode.hidden = t === 'Boolean';
      errore.hidden = t === 'Boolean';
      unita.etichetta.hidden = t !== 'Duration';
    };
    tipo.campo.addEventListener('change', function () {
      valore.campo.value = '';
      errore.textContent = '';
      mostraCampi();
    });
    unita.campo.addEventListener('change', function () { valore.verifica(); });
    mostraCampi();
    return function () {
      var t = tipo.campo.value;
      var okNome = nome.verifica();
      var okValore = t === 'Boolean' || valore.verifica();
      if (!okNome || !okValore) return null;
      return declarationMessage(o, 'stato', d, { nomeD: nome.campo.value, tipoD: t,
                                            valore: t === 'Boolean' ? valoreB.campo.value : valore.campo.value,
                                            unita: t === 'Duration' ? unita.campo.value : '' });
    };
  }

  /** The purpose form with the reminder that Complete starts from the purpose. */
  function openPurposeFirst() {
    var o = formObject();
    if (!o) return;
    var scopi = list(o.scheda && o.scheda.dich).filter(function (d) { return d.genere === 'scopo'; });
    var f = apriModuloScheda('scopo', scopi.length ? scopi[scopi.length - 1] : null);
    if (!f) return;
    var riga = make('div', 'cc-msg', T('scopo_prima'));
    riga.id = 'f-scopo-prima';
    f.insertBefore(riga, f.firstChild.nextSibling);
  }

  // ---- the new version ----

  var VERSION_NUMBER = /^\d{1,6}(\.\d{1,6})*$/;

  /** The form that prepares a new version of an approved block in the same file. */
  function apriVersione(o) {
    var nv = o && o.scheda && o.scheda.nv;
    if (!nv || !formObject()) return;
    var nome = String(o.nome);
    var f = Moduli.openCardForm(T('versione_titolo', nome));
    f.appendChild(make('div', 'muto', T(nv.intestazione === true ? 'versione_nota_int' : 'versione_nota')));
    var frase = Moduli.campoV(f, 'f-frase', T('che_cosa_cambia'), '', function (v) {
      var t = v.trim();
      if (t === '') return T('v_scrivi_cambia');
      if (Moduli.codePoints(t) > 200) return T('v_troppo_lunga_200');
      if (Moduli.CONTROL_CHAR.test(t)) return T('v_una_riga');
      return '';
    });
    var versione = Moduli.campoV(f, 'f-versione', T('numero_versione'), nv.proposta, function (v) {
      var t = v.trim();
      if (!VERSION_NUMBER.test(t) || t.length > 24) return T('v_numero_versione');
      if (t === nv.attuale) return T('v_numero_attuale', nv.attuale);
      return '';
    });
    var caselle = [];
    if (list(nv.righe).length > 0) {
      f.appendChild(make('div', null, T('rimetti_da_approvare')));
      var lista = make('div', 'ap-elenco');
      nv.righe.forEach(function (r) {
        var l = make('label', 'ap-voce');
        var c = make('input');
        c.type = 'checkbox';
        c.id = 'v-sel-' + r.id;
        l.appendChild(c);
        l.appendChild(make('span', null, T(r.genere === 'promessa' ? 'voce_promessa' : 'voce_presupposto', r.id,
                                           r.frase ? ': «' + r.frase + '»' : '')));
        lista.appendChild(l);
        caselle.push({ id: String(r.id), casella: c });
      });
      f.appendChild(lista);
    }
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('b_prepara_versione'), function () {
        var okFrase = frase.verifica();
        var okVersione = versione.verifica();
        var righe = caselle.filter(function (x) { return x.casella.checked; }).map(function (x) { return x.id; });
        // More lines than the window takes in one message would be dropped: keep the form.
        if (!okFrase || !okVersione || righe.length > Approva.MAX_APPROVE_LINES) return;
        var foto = Moduli.snapshotCardForm(function () { apriVersione(formObject()); });
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'nuova_versione', tipo: State.sel.tipo, nome: nome, versione: versione.campo.value.trim(),
                frase: frase.campo.value.trim(), righe: righe }, foto);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  return {
    apriModuloScheda: apriModuloScheda,
    apriVersione: apriVersione,
    openPurposeFirst: openPurposeFirst
  };
})();
