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

  /** The declaration name rule, on the value as typed, against the block's other names. The
   *  name the declaration has (`kept`, null for a new one) was taken by the tool: left as it is,
   *  it only has to stay its own; a name the form changes takes the form's rule. */
  function vNomeD(value, others, kept) {
    if (value === '') return T('scrivi_nome');
    if (value !== kept) {
      if (!Moduli.nomeValido(value)) return T('nome_non_valido', value);
      if (Moduli.reservedWord(value)) return T('parola_riservata', value);
      if (value === 's' || value === 'ms') return T('unita_tempo', value);
    }
    if (others.indexOf(value) >= 0) return T('nome_gia_esiste');
    return '';
  }

  var INTEGER = /^-?\d{1,18}$/;
  var REAL = /^-?\d+(\.\d+)?$/;
  var DURATION = /^\d+(\.\d+)?$/;

  /** The initial value rule of a state of the given type. */
  function vValore(kind, value, unit) {
    if (kind === 'Boolean') return value === 'true' || value === 'false' ? '' : T('v_scegli_si_no');
    if (kind === 'Integer') return INTEGER.test(value) ? '' : T('v_intero');
    if (kind === 'Real') return REAL.test(value) && value.length <= 24 ? '' : T('v_reale');
    if (kind === 'String') {
      if (value.indexOf('"') >= 0) return T('v_virgolette');
      if (Moduli.CONTROL_CHAR.test(value)) return T('v_una_riga');
      if (Moduli.codePoints(value) > 400 || Moduli.utf8Bytes(value) > MAX_SENTENCE_BYTES) return T('v_troppo_lungo_400');
      return '';
    }
    if (kind === 'Duration') {
      if (!DURATION.test(value) || value.length > 24) return T('v_numero_60');
      return unit === 's' || unit === 'ms' ? '' : T('v_scegli_unita');
    }
    return T('v_scegli_tipo');
  }

  /** The formula as it is sent: without line feeds at its two ends. */
  function trimmedFormula(value) {
    return String(value).replace(/^\n+|\n+$/g, '');
  }

  /** The formula rule: written, short enough, only writable characters, no empty inner line. */
  function vFormula(value) {
    if (String(value).trim() === '') return T('v_scrivi_formula');
    var f = trimmedFormula(value);
    if (Moduli.codePoints(f) > 400 || Moduli.utf8Bytes(f) > MAX_SENTENCE_BYTES) return T('v_troppo_lunga_400');
    if (/[\u0000-\u0009\u000b-\u001f\u007f]/.test(value)) return T('v_formula_carattere');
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
  function declarationMessage(o, declKind, d, fields) {
    var m = { azione: d ? 'scheda_cambia' : 'scheda_aggiungi', tipo: State.sel.tipo, nome: String(o.nome), genere: declKind,
              riga: d ? String(d.da) : '', vecchio: d ? String(d.id) : '' };
    ['frase', 'come', 'chi', 'nomeD', 'verso', 'tipoD', 'valore', 'unita'].forEach(function (k) {
      m[k] = has(fields, k) ? fields[k] : '';
    });
    return m;
  }

  /** A labelled choice that starts on `value` when it is one of the options. */
  function choiceIn(f, id, label, options, value) {
    var s = Moduli.choiceField(id, label, options);
    var v = value === undefined || value === null ? '' : String(value);
    if (options.some(function (o) { return o[0] === v; })) s.campo.value = v;
    f.appendChild(s.etichetta);
    return s;
  }

  /** The declaration form of a kind ("scopo", "promessa", "ipotesi", "evento", "stato") on an
   *  existing declaration, or on a new one when `d` is null. */
  function apriModuloScheda(declKind, d) {
    var o = formObject();
    if (!o) return null;
    var name = String(o.nome);
    var title = declKind === 'scopo' ? T('mod_scopo', name)
      : d ? T('mod_vecchio_' + declKind, name, d.id) : T('mod_nuovo_' + declKind, name);
    var f = Moduli.openCardForm(title, declKind === 'promessa' || declKind === 'ipotesi' ? 'dich' : '');
    var save;
    if (declKind === 'scopo') save = purposeFields(f, o, d);
    else if (declKind === 'promessa' || declKind === 'ipotesi') save = promiseFields(f, o, declKind, d);
    else if (declKind === 'evento') save = eventFields(f, o, d);
    else save = stateFields(f, o, d);
    var buttons = [Moduli.button('primario', 'f-ok', T('salva'), function () {
      var m = save();
      if (!m) return;
      var snapshot = Moduli.snapshotCardForm(function () {
        // The declaration as the new model has it, if it is still there.
        var time = formObject();
        var same = d && time ? list(time.scheda && time.scheda.dich).filter(function (x) {
          return x.genere === d.genere && x.id === d.id;
        })[0] : null;
        apriModuloScheda(declKind, same || null);
      });
      Moduli.chiudiScheda();
      Ciclo.invia(m, snapshot);
    })];
    if (d && (declKind === 'promessa' || declKind === 'ipotesi')) {
      buttons.push(Moduli.button('accento', 'f-approva', T('b_approva'), function () {
        Moduli.chiudiScheda();
        Approva.openApprove('riga', [String(d.id)]);
      }));
    }
    if (d && declKind !== 'scopo') {
      buttons.push(Moduli.button('togli', 'f-togli', T('b_togli'), function () {
        Moduli.confermaScheda(T('togli_dich_' + declKind, d.id, name),
                       { azione: 'scheda_togli', tipo: State.sel.tipo, nome: name, genere: declKind, riga: String(d.da),
                         vecchio: String(d.id) });
      }));
    }
    buttons.push(Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda));
    f.appendChild(Moduli.buttonRow(buttons));
    return f;
  }

  function purposeFields(f, o, d) {
    var sentence = Moduli.campoV(f, 'f-frase', T('scopo_una_frase'), d ? d.frase : o.scopo, function (v) {
      return Moduli.vFrase(v, 200, false, MAX_PURPOSE_BYTES);
    });
    return function () {
      if (!sentence.verifica()) return null;
      return { azione: 'scheda_scopo', tipo: State.sel.tipo, nome: String(o.nome), frase: sentence.campo.value.trim() };
    };
  }

  function promiseFields(f, o, declKind, d) {
    var check = function (v) { return Moduli.vFrase(v, 400, false, MAX_SENTENCE_BYTES); };
    var sentence = Moduli.campoV(f, 'f-frase', T(declKind === 'promessa' ? 'f_cosa_promette' : 'f_cosa_si_suppone'),
                       d ? d.frase : '', check);
    var options = [['JUDGEMENT', T('come_giudizio')], ['INSPECTION', T('come_ispezione')]];
    if (!d) options.push(['FORMULA', T('come_formula')]);
    var how = choiceIn(f, 'f-come', T('f_come_si_controlla'), options, d ? d.come : null);
    var who = Moduli.campoV(f, 'f-chi', T('f_chi_giudica'), d ? d.chi : '', check);
    var formulaLabel = make('label', 'campo', T('f_formula'));
    var formula = make('textarea', 'casella');
    formula.id = 'f-formula';
    formula.rows = 3;
    formula.spellcheck = false;
    formulaLabel.appendChild(formula);
    var formulaError = make('div', 'campo-err');
    formulaError.id = 'e-f-formula';
    f.appendChild(formulaLabel);
    f.appendChild(formulaError);
    var checkFormula = function () {
      formulaError.textContent = vFormula(formula.value);
      return formulaError.textContent === '';
    };
    formula.addEventListener('input', checkFormula);
    var showFields = function () {
      var withFormula = how.campo.value === 'FORMULA';
      [sentence.campo.parentNode, byId('e-f-frase'), who.campo.parentNode, byId('e-f-chi')].forEach(function (x) {
        x.hidden = withFormula;
      });
      formulaLabel.hidden = !withFormula;
      formulaError.hidden = !withFormula;
    };
    how.campo.addEventListener('change', showFields);
    showFields();
    return function () {
      var withFormula = how.campo.value === 'FORMULA';
      var ok = withFormula ? checkFormula() : sentence.verifica() & who.verifica();
      if (!ok) return null;
      return declarationMessage(o, declKind, d, withFormula
        ? { frase: trimmedFormula(formula.value), come: 'FORMULA', chi: '' }
        : { frase: sentence.campo.value.trim(), come: how.campo.value, chi: who.campo.value.trim() });
    };
  }

  /** The name of the declaration being edited as the tool took it; null for a new one. */
  function keptName(d) {
    return d ? String(d.id) : null;
  }

  /** The names of the block's events and states, except the declaration being edited. */
  function otherNames(o, d) {
    return list(o.scheda && o.scheda.dich).filter(function (x) {
      return (x.genere === 'evento' || x.genere === 'stato') && !(d && x.da === d.da);
    }).map(function (x) { return String(x.id); });
  }

  function eventFields(f, o, d) {
    var others = otherNames(o, d);
    var name = Moduli.campoV(f, 'f-nome-d', T('f_nome_evento'), d ? d.id : '', function (v) { return vNomeD(v, others, keptName(d)); });
    var direction = choiceIn(f, 'f-verso', T('f_direzione'), [['IN', T('dir_in')], ['OUT', T('dir_out')]], d ? d.verso : null);
    return function () {
      if (!name.verifica()) return null;
      return declarationMessage(o, 'evento', d, { nomeD: name.campo.value, verso: direction.campo.value });
    };
  }

  function stateFields(f, o, d) {
    var others = otherNames(o, d);
    var name = Moduli.campoV(f, 'f-nome-d', T('f_nome_stato'), d ? d.id : '', function (v) { return vNomeD(v, others, keptName(d)); });
    var kind = choiceIn(f, 'f-tipo-d', T('f_tipo'), [['Boolean', T('tipo_bool')], ['Integer', T('tipo_int')],
                        ['Real', T('tipo_real')], ['String', T('tipo_str')], ['Duration', T('tipo_dur')]],
                        d ? d.tipoDato : null);
    var boolean = d && d.tipoDato === 'Boolean';
    var booleanValue = choiceIn(f, 'f-valore-b', T('f_valore_iniziale'), [['true', T('si_min')], ['false', T('no_min')]],
                           boolean ? d.valore : null);
    var unit = null;
    var value = Moduli.campoV(f, 'f-valore', T('f_valore_iniziale'), d && !boolean ? d.valore : '', function (v) {
      return vValore(kind.campo.value, v, unit.campo.value);
    });
    unit = choiceIn(f, 'f-unita', T('f_unita'), [['s', T('secondi')], ['ms', T('millisecondi')]], d ? d.unita : null);
    var error = byId('e-f-valore');
    var showFields = function () {
      var t = kind.campo.value;
      booleanValue.etichetta.hidden = t !== 'Boolean';
      value.campo.parentNode.hidden = t === 'Boolean';
      error.hidden = t === 'Boolean';
      unit.etichetta.hidden = t !== 'Duration';
    };
    kind.campo.addEventListener('change', function () {
      value.campo.value = '';
      error.textContent = '';
      showFields();
    });
    unit.campo.addEventListener('change', function () { value.verifica(); });
    showFields();
    return function () {
      var t = kind.campo.value;
      var nameOk = name.verifica();
      var valueOk = t === 'Boolean' || value.verifica();
      if (!nameOk || !valueOk) return null;
      return declarationMessage(o, 'stato', d, { nomeD: name.campo.value, tipoD: t,
                                            valore: t === 'Boolean' ? booleanValue.campo.value : value.campo.value,
                                            unita: t === 'Duration' ? unit.campo.value : '' });
    };
  }

  /** The purpose form with the reminder that Complete starts from the purpose. */
  function openPurposeFirst() {
    var o = formObject();
    if (!o) return;
    var purposes = list(o.scheda && o.scheda.dich).filter(function (d) { return d.genere === 'scopo'; });
    var f = apriModuloScheda('scopo', purposes.length ? purposes[purposes.length - 1] : null);
    if (!f) return;
    var line = make('div', 'cc-msg', T('scopo_prima'));
    line.id = 'f-scopo-prima';
    f.insertBefore(line, f.firstChild.nextSibling);
  }

  // ---- the new version ----

  var VERSION_NUMBER = /^\d{1,6}(\.\d{1,6})*$/;

  /** The form that prepares a new version of an approved block in the same file. */
  function apriVersione(o) {
    var nv = o && o.scheda && o.scheda.nv;
    if (!nv || !formObject()) return;
    var name = String(o.nome);
    var f = Moduli.openCardForm(T('versione_titolo', name));
    f.appendChild(make('div', 'muto', T(nv.intestazione === true ? 'versione_nota_int' : 'versione_nota')));
    var sentence = Moduli.campoV(f, 'f-frase', T('che_cosa_cambia'), '', function (v) {
      var t = v.trim();
      if (t === '') return T('v_scrivi_cambia');
      if (Moduli.codePoints(t) > 200) return T('v_troppo_lunga_200');
      if (Moduli.CONTROL_CHAR.test(t)) return T('v_una_riga');
      return '';
    });
    var version = Moduli.campoV(f, 'f-versione', T('numero_versione'), nv.proposta, function (v) {
      var t = v.trim();
      if (!VERSION_NUMBER.test(t) || t.length > 24) return T('v_numero_versione');
      if (t === nv.attuale) return T('v_numero_attuale', nv.attuale);
      return '';
    });
    var boxes = [];
    if (list(nv.righe).length > 0) {
      f.appendChild(make('div', null, T('rimetti_da_approvare')));
      var listing = make('div', 'ap-elenco');
      nv.righe.forEach(function (r) {
        var l = make('label', 'ap-voce');
        var c = make('input');
        c.type = 'checkbox';
        c.id = 'v-sel-' + r.id;
        l.appendChild(c);
        l.appendChild(make('span', null, T(r.genere === 'promessa' ? 'voce_promessa' : 'voce_presupposto', r.id,
                                           r.frase ? ': «' + r.frase + '»' : '')));
        listing.appendChild(l);
        boxes.push({ id: String(r.id), casella: c });
      });
      f.appendChild(listing);
    }
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('b_prepara_versione'), function () {
        var sentenceOk = sentence.verifica();
        var versionOk = version.verifica();
        var lines = boxes.filter(function (x) { return x.casella.checked; }).map(function (x) { return x.id; });
        // More lines than the window takes in one message would be dropped: keep the form.
        if (!sentenceOk || !versionOk || lines.length > Approva.MAX_APPROVE_LINES) return;
        var snapshot = Moduli.snapshotCardForm(function () { apriVersione(formObject()); });
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'nuova_versione', tipo: State.sel.tipo, nome: name, versione: version.campo.value.trim(),
                frase: sentence.campo.value.trim(), righe: lines }, snapshot);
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
