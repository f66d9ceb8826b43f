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

  /** The text box on the lines `da` to `a` of the object, starting with `iniziale` (else the
   *  lines' text) under `titolo` (else "Line(s) … of …"), with `rifiuto` (the window's refusal
   *  of the text, if any) in its error line. Opens nothing when a line is missing. */
  function apriCasella(o, da, a, iniziale, titolo, rifiuto) {
    if (!o) return;
    da = Number(da);
    a = Number(a);
    var righe = [];
    for (var n = da; n <= a; n++) {
      var r = Blocchi.cardLine(o, n);
      if (!r) return;
      righe.push(String(r.testo));
    }
    if (righe.length === 0) return;
    var prima = righe.join('\n');
    var nome = Scheda.nameInCard(o);
    var f = Moduli.openCardForm(titolo || (da === a ? T('casella_riga', da, nome) : T('casella_righe', da, a, nome)));
    var testo = iniziale === undefined || iniziale === null ? prima : String(iniziale);
    var l = make('label', 'campo', T('casella_testo'));
    var area = make('textarea', 'casella');
    area.id = 'f-testo';
    area.spellcheck = false;
    area.value = testo;
    area.rows = Math.min(Math.max(testo.split('\n').length + 1, 2), 14);
    l.appendChild(area);
    f.appendChild(l);
    var errore = make('div', 'campo-err');
    errore.id = 'e-f-testo';
    f.appendChild(errore);
    var seguito = make('div', 'cc-nota');
    seguito.id = 'f-seguito';
    f.appendChild(seguito);
    var anteprima = make('div', 'codice anteprima');
    anteprima.id = 'f-anteprima';
    f.appendChild(anteprima);

    var primaRiga = list(o.scheda && o.scheda.righe)[0];
    var diTesta = !Blocchi.isBlockObject(o) && primaRiga && primaRiga.n === da;
    var troppo = false;
    var controlla = function () {
      var t = area.value;
      // The window drops a text longer than its limit without a word: refuse it here.
      troppo = t.length > MAX_TEXT_BOX || Moduli.utf8Bytes(t) > MAX_TEXT_BOX || Moduli.utf8Bytes(prima) > MAX_TEXT_BOX;
      var m = troppo ? T('casella_troppo_lungo', MAX_TEXT_BOX) : '';
      if (!troppo && diTesta) {
        var testa = /^[ \t]*(CSC|ENTITY)[ \t]+([A-Za-z_][A-Za-z0-9_]*)/.exec(t.split('\n')[0]);
        if (testa && testa[2] !== String(o.nome)) m = T('casella_nome_cambiato', o.file);
      }
      errore.textContent = m;
      var s = Colori.chiedeSeguito(t);
      seguito.textContent = s ? T('casella_seguito', s) : '';
      seguito.hidden = !s;
      empty(anteprima);
      Colori.colouredLines(anteprima, t);
    };
    area.addEventListener('input', controlla);
    controlla();
    if (rifiuto) errore.textContent = rifiuto;

    var messaggio = function (t) {
      if (Blocchi.isBlockObject(o)) return { azione: 'blocco_scrivi', file: String(o.file), da: String(da), a: String(a), prima: prima, testo: t };
      return { azione: 'casella_scrivi', tipo: State.sel.tipo, nome: String(o.nome), da: String(da), a: String(a), prima: prima, testo: t };
    };
    var manda = function (t) {
      Ciclo.invia(messaggio(t), Moduli.snapshotForm('scheda-modulo', function (rifiuto) {
        reopenTextBox(da, a, t, titolo, rifiuto);
        return null;
      }));
    };
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('b_scrivi'), function () {
        controlla();
        if (troppo) return;
        var t = area.value;
        if (t === prima) {
          Moduli.chiudiScheda();
          Moduli.notaScheda(T('testo_non_cambiato'));
          return;
        }
        if (t.trim() === '') {
          Moduli.confermaScheda(da === a ? T('casella_togli_una', da, nome) : T('casella_togli_piu', da, a, nome), messaggio(t),
                         function () { manda(t); });
          return;
        }
        Moduli.chiudiScheda();
        manda(t);
      }),
      Moduli.button('', 'f-annulla', T('annulla'), Moduli.chiudiScheda)
    ]));
  }

  /** The text box of a refused text, on the same lines of the card shown (as far as they still
   *  exist), with the text as it was sent and the refusal. */
  function reopenTextBox(da, a, testo, titolo, rifiuto) {
    var o = State.selectedObject();
    var ultima = list(o && o.scheda && o.scheda.righe).reduce(function (m, r) { return Math.max(m, r.n); }, 0);
    var fino = Math.min(Number(a), ultima);
    apriCasella(o, Math.min(Number(da), fino), fino, testo, titolo, rifiuto);
  }

  return {
    apriCasella: apriCasella
  };
})();
