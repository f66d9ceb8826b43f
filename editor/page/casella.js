// The text box: the lines of a statement as they stand in the file, edited as text, with a
// coloured preview and a warning when the last line asks for a continuation. Blank text removes
// the lines, after a confirmation.
var Casella = (function () {
  'use strict';
  // Uses: Blocchi, Ciclo, Colori, Moduli, Quadro, Scheda, State.
  var T = Quadro.T, make = Quadro.make, empty = Quadro.empty, list = Quadro.list;

  // The text field's own limit (UTF-16 code units, as the field counts), and the window's limit of
  // "prima" and "testo" (UTF-8 bytes).
  var MAX_TEXT_BOX = 8000;

  /** The text of the lines `da` to `a` of the object's card, or null when one is missing. */
  function linesText(o, da, a) {
    var lines = [];
    for (var n = da; n <= a; n++) {
      var r = Blocchi.cardLine(o, n);
      if (!r) return null;
      lines.push(String(r.testo));
    }
    return lines.length === 0 ? null : lines.join('\n');
  }

  /** The box's field with the text, its error line, the continuation warning and the coloured
   *  preview, added to the form. */
  function boxFields(f, text) {
    var label = make('label', 'campo', T('casella_testo'));
    var area = make('textarea', 'casella');
    area.id = 'f-testo';
    area.spellcheck = false;
    area.value = text;
    area.rows = Math.min(Math.max(text.split('\n').length + 1, 2), 14);
    label.appendChild(area);
    f.appendChild(label);
    var error = make('div', 'campo-err');
    error.id = 'e-f-testo';
    f.appendChild(error);
    var continuation = make('div', 'cc-nota');
    continuation.id = 'f-seguito';
    f.appendChild(continuation);
    var preview = make('div', 'codice anteprima');
    preview.id = 'f-anteprima';
    f.appendChild(preview);
    return { area: area, error: error, continuation: continuation, preview: preview };
  }

  /** Checks the text typed against the limits and the header's name, and redraws the warning
   *  and the preview; answers whether the text is too long to send. */
  function checkBox(box, o, before, isHeader) {
    var t = box.area.value;
    // The window drops a text longer than its limit without a word: refuse it here.
    var tooLong = t.length > MAX_TEXT_BOX || Moduli.utf8Bytes(t) > MAX_TEXT_BOX || Moduli.utf8Bytes(before) > MAX_TEXT_BOX;
    var m = tooLong ? T('casella_troppo_lungo', MAX_TEXT_BOX) : '';
    if (!tooLong && isHeader) {
      // The name as written, whatever its letters: up to a blank or a comment.
      var head = /^[ \t]*(CSC|ENTITY)[ \t]+([^ \t]+)/.exec(t.split('\n')[0]);
      if (head && head[2].split('--')[0] !== String(o.nome)) m = T('casella_nome_cambiato', o.file);
    }
    box.error.textContent = m;
    var s = Colori.chiedeSeguito(t);
    box.continuation.textContent = s ? T(Colori.isBracket(s) ? 'casella_parentesi' : 'casella_seguito', s) : '';
    box.continuation.hidden = !s;
    empty(box.preview);
    Colori.colouredLines(box.preview, t);
    return tooLong;
  }

  /** The text box on the lines `da` to `a` of the object, starting with `initial` (else the
   *  lines' text) under `title` (else "Line(s) … of …"), with `refusal` (the window's refusal
   *  of the text, if any) in its error line. Opens nothing when a line is missing. */
  function apriCasella(o, da, a, initial, title, refusal) {
    if (!o) return;
    da = Number(da);
    a = Number(a);
    var before = linesText(o, da, a);
    if (before === null) return;
    var name = Scheda.nameInCard(o);
    var f = Moduli.openCardForm(title || (da === a ? T('casella_riga', da, name) : T('casella_righe', da, a, name)));
    var box = boxFields(f, initial === undefined || initial === null ? before : String(initial));
    var first = list(o.scheda && o.scheda.righe)[0];
    var isHeader = !Blocchi.isBlockObject(o) && first && first.n === da;
    var check = function () { return checkBox(box, o, before, isHeader); };
    box.area.addEventListener('input', check);
    check();
    if (refusal) box.error.textContent = refusal;

    var message = function (t) {
      if (Blocchi.isBlockObject(o)) return { azione: 'blocco_scrivi', file: String(o.file), da: String(da), a: String(a), prima: before, testo: t };
      return { azione: 'casella_scrivi', tipo: State.sel.tipo, nome: String(o.nome), da: String(da), a: String(a), prima: before, testo: t };
    };
    var send = function (t) {
      Ciclo.invia(message(t), Moduli.snapshotForm('scheda-modulo', function (refusal) {
        reopenTextBox(da, a, t, title, refusal);
        return null;
      }));
    };
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('b_scrivi'), function () {
        if (check()) return;
        var t = box.area.value;
        if (t === before) {
          Moduli.chiudiScheda();
          Moduli.notaScheda(T('testo_non_cambiato'));
          return;
        }
        if (t.trim() === '') {
          Moduli.confermaScheda(da === a ? T('casella_togli_una', da, name) : T('casella_togli_piu', da, a, name), message(t),
                                function () { send(t); });
          return;
        }
        Moduli.chiudiScheda();
        send(t);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  /** The text box of a refused text, on the same lines of the card shown (as far as they still
   *  exist), with the text as it was sent and the refusal. */
  function reopenTextBox(da, a, text, title, refusal) {
    var o = State.selectedObject();
    var last = list(o && o.scheda && o.scheda.righe).reduce(function (m, r) { return Math.max(m, r.n); }, 0);
    var upTo = Math.min(Number(a), last);
    apriCasella(o, Math.min(Number(da), upTo), upTo, text, title, refusal);
  }

  return {
    apriCasella: apriCasella
  };
})();
