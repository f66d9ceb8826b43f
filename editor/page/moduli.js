// Form building blocks shared by every form of the page (the workbench's floating form and the
// card's form area), the rules on names and sentences, and the card's form area itself: opening
// a card form, its confirmation, closing it, and the note line under it.
var Moduli = (function () {
  'use strict';
  // Uses: Azioni, Ciclo, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty;

  // ---- lengths and rules ----

  /** Bytes of the text in UTF-8: the window counts every limit of a message this way. */
  function utf8Bytes(testo) {
    return new TextEncoder().encode(String(testo)).length;
  }

  /** Code points of the text (a character outside the basic plane counts once). */
  function codePoints(testo) {
    return Array.from(String(testo)).length;
  }

  /** The name rule: a letter, then at most 63 letters, digits or underscores (ASCII). */
  var NAME_RULE = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;

  function validName(testo) {
    return NAME_RULE.test(testo);
  }

  /** One of the language's reserved words, as the model lists them. */
  function reservedWord(testo) {
    return !!State.M && Array.isArray(State.M.riservate) && State.M.riservate.indexOf(testo) >= 0;
  }

  var CONTROL_CHAR = /[\u0000-\u001f\u007f]/;

  /** The sentence rule on the trimmed value: '' when accepted, else the refusal. Too long is
   *  counted in code points against `max` and in UTF-8 bytes against `maxByte` (the window's
   *  limit of the message field; `max` when not given), so the window never drops it. */
  function vFrase(valore, max, vuotoAmmesso, maxByte) {
    var v = String(valore).trim();
    if (v === '') return vuotoAmmesso ? '' : T('v_scrivi_frase');
    var limiteByte = maxByte === undefined ? max : maxByte;
    if (codePoints(v) > max || utf8Bytes(v) > limiteByte) return T('v_troppo_lunga', max);
    if (v.indexOf('"') >= 0) return T('v_virgolette');
    if (CONTROL_CHAR.test(v)) return T('v_una_riga');
    return '';
  }

  /** The block name rule on the trimmed value, against the names already taken. */
  function vNomeBlocco(valore, altri) {
    var v = String(valore).trim();
    if (!validName(v)) return T('nome_blocco_err');
    if (reservedWord(v)) return T('parola_linguaggio');
    if (altri.indexOf(v) >= 0) return T('nome_esiste_altro');
    return '';
  }

  /** Name order: lower-case forms first, then the names themselves by code units. */
  function cmpNome(a, b) {
    var la = a.toLowerCase();
    var lb = b.toLowerCase();
    if (la !== lb) return la < lb ? -1 : 1;
    return a === b ? 0 : a < b ? -1 : 1;
  }

  // ---- building blocks ----

  /** A labelled text field: the label holds its text and the input. */
  function textField(id, etichetta, valore) {
    var l = make('label', 'campo', etichetta);
    var i = make('input');
    i.type = 'text';
    i.id = id;
    i.spellcheck = false;
    i.autocomplete = 'off';
    i.value = valore === undefined || valore === null ? '' : String(valore);
    l.appendChild(i);
    return { etichetta: l, campo: i };
  }

  /** A labelled choice list; options are pairs [value, text]. */
  function choiceField(id, etichetta, opzioni) {
    var l = make('label', 'campo', etichetta);
    var s = make('select');
    s.id = id;
    fillChoices(s, opzioni);
    l.appendChild(s);
    return { etichetta: l, campo: s };
  }

  function fillChoices(s, opzioni) {
    empty(s);
    opzioni.forEach(function (o) {
      var op = make('option', null, o[1]);
      op.value = o[0];
      s.appendChild(op);
    });
  }

  /** A button of class btn with extra classes, an id, a click handler and a disabled flag. */
  function button(classi, id, testo, azione, disabilitato) {
    var b = make('button', 'btn' + (classi ? ' ' + classi : ''), testo);
    b.type = 'button';
    if (id) b.id = id;
    if (azione) b.addEventListener('click', azione);
    b.disabled = !!disabilitato;
    return b;
  }

  function buttonRow(bottoni) {
    var r = make('div', 'riga-btn');
    bottoni.forEach(function (b) { r.appendChild(b); });
    return r;
  }

  /** A checked text field: the field with an error line "e-" + id under it, checked on every
   *  input with `controllo` (value → '' or the refusal). */
  function campoV(contenitore, id, etichetta, valore, controllo) {
    var c = textField(id, etichetta, valore);
    var errore = make('div', 'campo-err');
    errore.id = 'e-' + id;
    contenitore.appendChild(c.etichetta);
    contenitore.appendChild(errore);
    var oggetto = {
      campo: c.campo,
      /** Runs the check, shows its message, answers whether the value is accepted. */
      verifica: function () {
        var m = controllo(c.campo.value);
        errore.textContent = m;
        return m === '';
      }
    };
    c.campo.addEventListener('input', oggetto.verifica);
    return oggetto;
  }

  // ---- the card's form area ----

  var moduloScheda = null;  // the selection the open card form belongs to, or null

  /** The note under the card's form, shown, to take a text. */
  function noteAfterForm() {
    var n = byId('scheda-nota');
    n.hidden = false;
    return n;
  }

  /** Shows the note under the card's form, or hides it for the empty text. */
  function notaScheda(testo) {
    var n = byId('scheda-nota');
    n.textContent = testo || '';
    n.hidden = !testo;
  }

  /** Closes the card form: its owner, the dirty flag and the note go with it. */
  function chiudiScheda() {
    var f = byId('scheda-modulo');
    empty(f);
    f.hidden = true;
    f.className = 'modulo';
    moduloScheda = null;
    State.setDirty(false);
    Quadro.aggiornaLingua();
    notaScheda('');
  }

  /** Opens the card's form area with a title: the workbench form closes, the note hides, the
   *  selection becomes the form's owner. Answers the area to fill. */
  function openCardForm(titolo, classe) {
    Azioni.chiudiModulo();
    var f = byId('scheda-modulo');
    empty(f);
    notaScheda('');
    f.className = 'modulo' + (classe ? ' ' + classe : '');
    f.hidden = false;
    moduloScheda = State.sel ? { tipo: State.sel.tipo, nome: State.sel.nome } : null;
    f.appendChild(make('div', 'titolo', titolo));
    return f;
  }

  /** The card's yes/no confirmation: Yes closes the form and sends the message (through `manda`
   *  when given). */
  function confermaScheda(frase, messaggio, manda) {
    var f = openCardForm(frase);
    f.appendChild(buttonRow([
      button('primario', 'f-ok', T('si'), function () {
        chiudiScheda();
        if (manda) manda();
        else Ciclo.invia(messaggio);
      }),
      button('', 'f-annulla', T('no'), chiudiScheda)
    ]));
  }

  // ---- a sent form, kept until the window answers ----
  // A form closes when it sends; the window may still refuse what it sent. Until the outcome comes
  // the form is kept (rememberSentForm) as a way to open it again and the values of its fields: a refusal
  // opens it again with what was typed and the refusal shown, so that nothing typed is lost.

  var sentForm = null;

  /** Keeps the form that sent the message being posted (snapshotForm), or null for none. */
  function rememberSentForm(snapshot) {
    sentForm = snapshot || null;
  }

  /** What is needed to open the form in `zona` ('modulo' or 'scheda-modulo') again as it is now:
   *  `riapri(rifiuto)` opens it empty (on the card it belonged to) and answers the element where
   *  the refusal is shown, or null. */
  function snapshotForm(zona, riapri) {
    var valori = [];
    byId(zona).querySelectorAll('input[id], textarea[id], select[id]').forEach(function (c) {
      valori.push([c.id, c.type === 'checkbox' ? c.checked : c.value]);
    });
    return { zona: zona, riapri: riapri, valori: valori, sel: State.sel ? { tipo: State.sel.tipo, nome: State.sel.nome } : null, ling: State.ling };
  }

  /** snapshotForm of the card's form, `riapri` opening it again; the refusal shows in the note
   *  under it. */
  function snapshotCardForm(riapri) {
    return snapshotForm('scheda-modulo', function () {
      riapri();
      return noteAfterForm();
    });
  }

  /** After the window's outcome: a refused form opens again with its fields as they were sent,
   *  in their order, each change passed on as typing would (a choice may fill the next one). */
  function reopenRefusedForm() {
    var f = sentForm;
    sentForm = null;
    if (!f || !State.ultimoEsito || State.ultimoEsito.ok !== false) return;
    // A card form opens on the card it was sent from, and only while that is still there.
    if (f.zona === 'scheda-modulo' && f.sel) {
      if (!State.objectOf(f.sel.tipo, f.sel.nome)) return;
      State.select({ tipo: f.sel.tipo, nome: f.sel.nome });
      State.setTab(f.ling);
      Ciclo.ridisegna();
    }
    var rifiuto = String(State.ultimoEsito.testo || '');
    var dove = f.riapri(rifiuto);
    var zona = byId(f.zona);
    if (zona.hidden) return;
    f.valori.forEach(function (v) {
      var c = document.getElementById(v[0]);
      if (!c || !zona.contains(c)) return;
      if (c.type === 'checkbox') c.checked = v[1];
      else c.value = v[1];
      c.dispatchEvent(new Event('change', { bubbles: true }));
      c.dispatchEvent(new Event('input', { bubbles: true }));
    });
    if (dove) dove.textContent = rifiuto;
    State.setDirty(true);
    Quadro.aggiornaLingua();
  }

  /** A card form that only says why nothing can be done, with Close. */
  function cardRefusal(titolo, motivo) {
    var f = openCardForm(titolo);
    f.appendChild(make('div', 'cc-nota', motivo));
    f.appendChild(buttonRow([button('', 'f-annulla', T('chiudi'), chiudiScheda)]));
  }

  return {
    get moduloScheda() { return moduloScheda; },
    button: button,
    buttonRow: buttonRow,
    campoV: campoV,
    cardRefusal: cardRefusal,
    chiudiScheda: chiudiScheda,
    choiceField: choiceField,
    cmpNome: cmpNome,
    codePoints: codePoints,
    confermaScheda: confermaScheda,
    CONTROL_CHAR: CONTROL_CHAR,
    fillChoices: fillChoices,
    notaScheda: notaScheda,
    openCardForm: openCardForm,
    rememberSentForm: rememberSentForm,
    reopenRefusedForm: reopenRefusedForm,
    reservedWord: reservedWord,
    snapshotCardForm: snapshotCardForm,
    snapshotForm: snapshotForm,
    textField: textField,
    utf8Bytes: utf8Bytes,
    validName: validName,
    vFrase: vFrase,
    vNomeBlocco: vNomeBlocco
  };
})();
