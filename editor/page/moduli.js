// Form building blocks shared by every form of the page (the workbench's floating form and the
// card's form area), the rules on names and sentences, and the card's form area itself: opening
// a card form, its confirmation, closing it, and the note line under it.
var Moduli = (function () {
  'use strict';
  // Uses: Azioni, Ciclo, Quadro, State.
  var T = Quadro.T, byId = Quadro.byId, make = Quadro.make, empty = Quadro.empty;

  // ---- lengths and rules ----

  /** Bytes of the text in UTF-8: the window counts every limit of a message this way. */
  function utf8Bytes(text) {
    return new TextEncoder().encode(String(text)).length;
  }

  /** Code points of the text (a character outside the basic plane counts once). */
  function codePoints(text) {
    return Array.from(String(text)).length;
  }

  /** The name rule: a letter, then at most 63 letters, digits or underscores (ASCII). */
  var NOME = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;

  function nomeValido(text) {
    return NOME.test(text);
  }

  /** One of the language's reserved words, as the model lists them. */
  function reservedWord(text) {
    return !!State.M && Array.isArray(State.M.riservate) && State.M.riservate.indexOf(text) >= 0;
  }

  /** A device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case) on the part
   *  before the first '.', trailing blanks dropped: the window makes no document NAME.csc of
   *  one, so that the folder stays usable there. */
  var DEVICE = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/i;

  function deviceName(text) {
    return DEVICE.test(String(text).split('.')[0].replace(/ +$/, ''));
  }

  var CONTROL_CHAR = /[\u0000-\u001f\u007f]/;

  /** The sentence rule on the trimmed value: '' when accepted, else the refusal. Too long is
   *  counted in code points against `max` and in UTF-8 bytes against `maxBytes` (the window's
   *  limit of the message field; `max` when not given), so the window never drops it. */
  function vFrase(value, max, emptyAllowed, maxBytes) {
    var v = String(value).trim();
    if (v === '') return emptyAllowed ? '' : T('v_scrivi_frase');
    var byteLimit = maxBytes === undefined ? max : maxBytes;
    if (codePoints(v) > max || utf8Bytes(v) > byteLimit) return T('v_troppo_lunga', max);
    if (v.indexOf('"') >= 0) return T('v_virgolette');
    if (CONTROL_CHAR.test(v)) return T('v_una_riga');
    return '';
  }

  /** The block name rule on the trimmed value, against the names already taken. The name the
   *  thing has (`kept`, the tool's), left as it is, needs only to be free. */
  function vNomeBlocco(value, others, kept) {
    var v = String(value).trim();
    if (v !== kept && !nomeValido(v)) return T('nome_blocco_err');
    if (v !== kept && reservedWord(v)) return T('parola_linguaggio');
    if (others.indexOf(v) >= 0) return T('nome_esiste_altro');
    return '';
  }

  /** The rule on the name of a new document NAME.csc, on the trimmed value: '' when accepted. */
  function vNomeFile(value) {
    var v = String(value).trim();
    return deviceName(v) ? T('nome_dispositivo', v) : '';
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
  function textField(id, label, value) {
    var l = make('label', 'campo', label);
    var i = make('input');
    i.type = 'text';
    i.id = id;
    i.spellcheck = false;
    i.autocomplete = 'off';
    i.value = value === undefined || value === null ? '' : String(value);
    l.appendChild(i);
    return { etichetta: l, campo: i };
  }

  /** A labelled choice list; options are pairs [value, text]. */
  function choiceField(id, label, options) {
    var l = make('label', 'campo', label);
    var s = make('select');
    s.id = id;
    fillChoices(s, options);
    l.appendChild(s);
    return { etichetta: l, campo: s };
  }

  function fillChoices(s, options) {
    empty(s);
    options.forEach(function (o) {
      var op = make('option', null, o[1]);
      op.value = o[0];
      s.appendChild(op);
    });
  }

  /** A button of class btn with extra classes, an id, a click handler and a disabled flag. */
  function button(classes, id, text, action, disabled) {
    var b = make('button', 'btn' + (classes ? ' ' + classes : ''), text);
    b.type = 'button';
    if (id) b.id = id;
    if (action) b.addEventListener('click', action);
    b.disabled = !!disabled;
    return b;
  }

  function buttonRow(buttons) {
    var r = make('div', 'riga-btn');
    buttons.forEach(function (b) { r.appendChild(b); });
    return r;
  }

  /** A checked text field: the field with an error line "e-" + id under it, checked on every
   *  input with `check` (value → '' or the refusal). */
  function campoV(container, id, label, value, check) {
    var c = textField(id, label, value);
    var error = make('div', 'campo-err');
    error.id = 'e-' + id;
    container.appendChild(c.etichetta);
    container.appendChild(error);
    var checkedField = {
      campo: c.campo,
      /** Runs the check, shows its message, answers whether the value is accepted. */
      verifica: function () {
        var m = check(c.campo.value);
        error.textContent = m;
        return m === '';
      }
    };
    c.campo.addEventListener('input', checkedField.verifica);
    return checkedField;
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
  function notaScheda(text) {
    var n = byId('scheda-nota');
    n.textContent = text || '';
    n.hidden = !text;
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
  function openCardForm(title, cls) {
    Azioni.chiudiModulo();
    var f = byId('scheda-modulo');
    empty(f);
    notaScheda('');
    f.className = 'modulo' + (cls ? ' ' + cls : '');
    f.hidden = false;
    moduloScheda = State.sel ? { tipo: State.sel.tipo, nome: State.sel.nome } : null;
    f.appendChild(make('div', 'titolo', title));
    formOpened(f);
    return f;
  }

  // ---- a form just opened: in sight, focused, driven from the keyboard ----
  // Every form is filled by the handler that opens it; once that handler ends, the form is
  // brought into view and its first field takes the focus. A refusal the form shows comes into
  // view the same way, after the form: a tall form may hide it below its own scroll area.

  var opening = null;  // {area, line, top, refusal} of the handler running now, or null

  function whenHandlerEnds() {
    if (opening) return;
    opening = { area: null, line: null, top: 0, refusal: null };
    queueMicrotask(showOpened);
  }

  /** A form area (#modulo or #scheda-modulo) has just opened. */
  function formOpened(area) {
    whenHandlerEnds();
    opening.area = area;
  }

  /** A card line was clicked: what it opens above it must not push it out of sight. */
  function lineClicked(row) {
    whenHandlerEnds();
    opening.line = row;
    opening.top = row.getBoundingClientRect().top;
  }

  /** A form shows why it did not send, on `line` (an error line, or the note under the card's
   *  form): once the handler ends, the line comes into view and the focus stays where it is. */
  function refusalShown(line) {
    if (!line) return;
    whenHandlerEnds();
    opening.refusal = line;
  }

  /** The first of the form's error lines that shows a text, or null. */
  function shownError(area) {
    var lines = area.querySelectorAll('.errore-modulo, .campo-err');
    for (var i = 0; i < lines.length; i++) {
      if (lines[i].textContent !== '' && lines[i].getClientRects().length > 0) return lines[i];
    }
    return null;
  }

  function showOpened() {
    var o = opening;
    opening = null;
    var note = byId('scheda-nota');
    var shown = o.area && !o.area.hidden ? o.area : o.line && !note.hidden ? note : null;
    if (shown) {
      bringIntoView(shown, o.line, o.top);
      if (shown === o.area) focusFirstField(shown);
    }
    var r = o.refusal;
    if (r && r.isConnected && r.textContent !== '' && r.getClientRects().length > 0) bringIntoView(r);
  }

  /** The element's ancestors that scroll vertically, innermost first. */
  function scrollers(element) {
    var out = [];
    for (var e = element.parentElement; e; e = e.parentElement) {
      var y = getComputedStyle(e).overflowY;
      if ((y === 'auto' || y === 'scroll') && e.scrollHeight > e.clientHeight) out.push(e);
    }
    return out;
  }

  /** Scrolls `element` into sight, its top first (a form taller than the view shows its title
   *  and first field). `line`, a card line that was at `top` before the element opened above it
   *  and pushed it down, goes back there as far as the element's own top allows. */
  function bringIntoView(element, line, top) {
    var MARGIN = 4;
    var boxes = scrollers(element);
    if (line && line.isConnected && boxes.length > 0 && boxes[0].contains(line))
      boxes[0].scrollTop += line.getBoundingClientRect().top - top;
    boxes.forEach(function (box) {
      var view = box.getBoundingClientRect();
      var viewTop = Math.max(view.top + box.clientTop, 0);
      var viewBottom = Math.min(view.top + box.clientTop + box.clientHeight, window.innerHeight);
      var r = element.getBoundingClientRect();
      if (r.top < viewTop + MARGIN) box.scrollTop -= viewTop + MARGIN - r.top;
      else if (r.bottom > viewBottom - MARGIN) box.scrollTop += Math.min(r.bottom - viewBottom + MARGIN, r.top - viewTop - MARGIN);
    });
  }

  /** The focus on the form's first field that can take it, else on the form itself (a
   *  confirmation: Escape still reaches it, Enter answers nothing). */
  function focusFirstField(area) {
    var fields = area.querySelectorAll('input, textarea, select');
    for (var i = 0; i < fields.length; i++) {
      if (!fields[i].disabled && fields[i].getClientRects().length > 0) {
        fields[i].focus({ preventScroll: true });
        return;
      }
    }
    area.focus({ preventScroll: true });
  }

  // A one-line field: Enter there sends the form, as its main button does.
  var ONE_LINE = ['text', 'search', 'number'];

  /** Enter in a one-line field presses the form's main button; Escape its cancel button. A
   *  text box keeps Enter for a new line. */
  function formKey(ev) {
    if (ev.isComposing || ev.defaultPrevented || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    var area = ev.currentTarget;
    var press = null;
    if (ev.key === 'Escape') press = area.querySelector('[id="f-annulla"]');
    else if (ev.key === 'Enter' && !ev.shiftKey && ev.target instanceof HTMLInputElement && ONE_LINE.indexOf(ev.target.type) >= 0)
      press = area.querySelector('.riga-btn > .primario');
    if (!press || press.disabled) return;
    ev.preventDefault();
    press.click();
  }

  /** After a click in a form area: the main button pressed (or Enter) and the form still there
   *  means its check refused: its error line comes into view. */
  function afterFormClick(ev) {
    var area = ev.currentTarget;
    var main = ev.target instanceof Element ? ev.target.closest('.riga-btn > .primario') : null;
    if (main && !area.hidden && area.contains(main)) refusalShown(shownError(area));
  }

  /** Wires the keys and the refusals of both form areas, the workbench's and the card's. */
  function wireForms() {
    ['modulo', 'scheda-modulo'].forEach(function (id) {
      var area = byId(id);
      area.tabIndex = -1;
      area.addEventListener('keydown', formKey);
      area.addEventListener('click', afterFormClick);
    });
  }

  /** The card's yes/no confirmation: Yes closes the form and sends the message (through `send`
   *  when given). */
  function confermaScheda(sentence, message, send) {
    var f = openCardForm(sentence);
    f.appendChild(buttonRow([
      button('primario', 'f-ok', T('si'), function () {
        chiudiScheda();
        if (send) send();
        else Ciclo.invia(message);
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

  /** What is needed to open the form in `area` ('modulo' or 'scheda-modulo') again as it is now:
   *  `reopen(refusal)` opens it empty (on the card it belonged to) and answers the element where
   *  the refusal is shown, or null. */
  function snapshotForm(area, reopen) {
    var values = [];
    byId(area).querySelectorAll('input[id], textarea[id], select[id]').forEach(function (c) {
      values.push([c.id, c.type === 'checkbox' ? c.checked : c.value]);
    });
    var sel = State.sel ? { tipo: State.sel.tipo, nome: State.sel.nome } : null;
    return { area: area, reopen: reopen, values: values, sel: sel, ling: State.ling };
  }

  /** snapshotForm of the card's form, `reopen` opening it again; the refusal shows in the note
   *  under it. */
  function snapshotCardForm(reopen) {
    return snapshotForm('scheda-modulo', function () {
      reopen();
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
    if (f.area === 'scheda-modulo' && f.sel) {
      if (!State.objectOf(f.sel.tipo, f.sel.nome)) return;
      State.select({ tipo: f.sel.tipo, nome: f.sel.nome });
      State.setTab(f.ling);
      Ciclo.ridisegna();
    }
    var refusal = String(State.ultimoEsito.testo || '');
    var where = f.reopen(refusal);
    var area = byId(f.area);
    if (area.hidden) return;
    f.values.forEach(function (v) {
      var c = document.getElementById(v[0]);
      if (!c || !area.contains(c)) return;
      if (c.type === 'checkbox') c.checked = v[1];
      else c.value = v[1];
      c.dispatchEvent(new Event('change', { bubbles: true }));
      c.dispatchEvent(new Event('input', { bubbles: true }));
    });
    if (where) where.textContent = refusal;
    refusalShown(where && where.textContent !== '' ? where : shownError(area));
    State.setDirty(true);
    Quadro.aggiornaLingua();
  }

  /** A card form that only says why nothing can be done, with Close. */
  function cardRefusal(title, reason) {
    var f = openCardForm(title);
    f.appendChild(make('div', 'cc-nota', reason));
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
    deviceName: deviceName,
    fillChoices: fillChoices,
    formOpened: formOpened,
    lineClicked: lineClicked,
    notaScheda: notaScheda,
    openCardForm: openCardForm,
    rememberSentForm: rememberSentForm,
    reopenRefusedForm: reopenRefusedForm,
    reservedWord: reservedWord,
    snapshotCardForm: snapshotCardForm,
    snapshotForm: snapshotForm,
    textField: textField,
    utf8Bytes: utf8Bytes,
    nomeValido: nomeValido,
    vFrase: vFrase,
    vNomeBlocco: vNomeBlocco,
    vNomeFile: vNomeFile,
    wireForms: wireForms
  };
})();
