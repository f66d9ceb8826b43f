// Form building blocks shared by every form of the page (the workbench's floating form and the
// card's form area), the rules on names and sentences, and the card's form area itself: opening
// a card form, its confirmation, closing it, and the note line under it.

// ---- lengths and rules ----

/** Bytes of the text in UTF-8: the window counts every limit of a message this way. */
function byteUtf8(testo) {
  return new TextEncoder().encode(String(testo)).length;
}

/** Code points of the text (a character outside the basic plane counts once). */
function puntiCodice(testo) {
  return Array.from(String(testo)).length;
}

/** The name rule: a letter, then at most 63 letters, digits or underscores (ASCII). */
var NOME = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;

function nomeValido(testo) {
  return NOME.test(testo);
}

/** One of the language's reserved words, as the model lists them. */
function parolaRiservata(testo) {
  return !!M && Array.isArray(M.riservate) && M.riservate.indexOf(testo) >= 0;
}

var CONTROLLO = /[\u0000-\u001f\u007f]/;

/** The sentence rule on the trimmed value: '' when accepted, else the refusal. Too long is
 *  counted in code points against `max` and in UTF-8 bytes against `maxByte` (the window's
 *  limit of the message field; `max` when not given), so the window never drops it. */
function vFrase(valore, max, vuotoAmmesso, maxByte) {
  var v = String(valore).trim();
  if (v === '') return vuotoAmmesso ? '' : T('v_scrivi_frase');
  var limiteByte = maxByte === undefined ? max : maxByte;
  if (puntiCodice(v) > max || byteUtf8(v) > limiteByte) return T('v_troppo_lunga', max);
  if (v.indexOf('"') >= 0) return T('v_virgolette');
  if (CONTROLLO.test(v)) return T('v_una_riga');
  return '';
}

/** The block name rule on the trimmed value, against the names already taken. */
function vNomeBlocco(valore, altri) {
  var v = String(valore).trim();
  if (!nomeValido(v)) return T('nome_blocco_err');
  if (parolaRiservata(v)) return T('parola_linguaggio');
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

/** The list without repeats, first appearance kept. */
function senzaDoppi(elenco) {
  return elenco.filter(function (x, i) { return elenco.indexOf(x) === i; });
}

function elenco(x) {
  return Array.isArray(x) ? x : [];
}

// ---- building blocks ----

/** A labelled text field: the label holds its text and the input. */
function campoTesto(id, etichetta, valore) {
  var l = crea('label', 'campo', etichetta);
  var i = crea('input');
  i.type = 'text';
  i.id = id;
  i.spellcheck = false;
  i.autocomplete = 'off';
  i.value = valore === undefined || valore === null ? '' : String(valore);
  l.appendChild(i);
  return { etichetta: l, campo: i };
}

/** A labelled choice list; options are pairs [value, text]. */
function campoScelta(id, etichetta, opzioni) {
  var l = crea('label', 'campo', etichetta);
  var s = crea('select');
  s.id = id;
  riempiScelta(s, opzioni);
  l.appendChild(s);
  return { etichetta: l, campo: s };
}

function riempiScelta(s, opzioni) {
  svuota(s);
  opzioni.forEach(function (o) {
    var op = crea('option', null, o[1]);
    op.value = o[0];
    s.appendChild(op);
  });
}

/** A button of class btn with extra classes, an id, a click handler and a disabled flag. */
function bottone(classi, id, testo, azione, disabilitato) {
  var b = crea('button', 'btn' + (classi ? ' ' + classi : ''), testo);
  b.type = 'button';
  if (id) b.id = id;
  if (azione) b.addEventListener('click', azione);
  b.disabled = !!disabilitato;
  return b;
}

function rigaBottoni(bottoni) {
  var r = crea('div', 'riga-btn');
  bottoni.forEach(function (b) { r.appendChild(b); });
  return r;
}

/** A checked text field: the field with an error line "e-" + id under it, checked on every
 *  input with `controllo` (value → '' or the refusal). */
function campoV(contenitore, id, etichetta, valore, controllo) {
  var c = campoTesto(id, etichetta, valore);
  var errore = crea('div', 'campo-err');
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
function notaDopoForma() {
  var n = trova('scheda-nota');
  n.hidden = false;
  return n;
}

/** Shows the note under the card's form, or hides it for the empty text. */
function notaScheda(testo) {
  var n = trova('scheda-nota');
  n.textContent = testo || '';
  n.hidden = !testo;
}

/** Closes the card form: its owner, the dirty flag and the note go with it. */
function chiudiScheda() {
  var f = trova('scheda-modulo');
  svuota(f);
  f.hidden = true;
  f.className = 'modulo';
  moduloScheda = null;
  sporco = false;
  aggiornaLingua();
  notaScheda('');
}

/** Opens the card's form area with a title: the workbench form closes, the note hides, the
 *  selection becomes the form's owner. Answers the area to fill. */
function apriFormaScheda(titolo, classe) {
  chiudiModulo();
  var f = trova('scheda-modulo');
  svuota(f);
  notaScheda('');
  f.className = 'modulo' + (classe ? ' ' + classe : '');
  f.hidden = false;
  moduloScheda = sel ? { tipo: sel.tipo, nome: sel.nome } : null;
  f.appendChild(crea('div', 'titolo', titolo));
  return f;
}

/** The card's yes/no confirmation: Yes closes the form and sends the message (through `manda`
 *  when given). */
function confermaScheda(frase, messaggio, manda) {
  var f = apriFormaScheda(frase);
  f.appendChild(rigaBottoni([
    bottone('primario', 'f-ok', T('si'), function () {
      chiudiScheda();
      if (manda) manda();
      else invia(messaggio);
    }),
    bottone('', 'f-annulla', T('no'), chiudiScheda)
  ]));
}

// ---- a sent form, kept until the window answers ----
// A form closes when it sends; the window may still refuse what it sent. Until the outcome comes
// the form is kept (invia) as a way to open it again and the values of its fields: a refusal
// opens it again with what was typed and the refusal shown, so that nothing typed is lost.

var formaInviata = null;

/** What is needed to open the form in `zona` ('modulo' or 'scheda-modulo') again as it is now:
 *  `riapri(rifiuto)` opens it empty (on the card it belonged to) and answers the element where
 *  the refusal is shown, or null. */
function fotoForma(zona, riapri) {
  var valori = [];
  trova(zona).querySelectorAll('input[id], textarea[id], select[id]').forEach(function (c) {
    valori.push([c.id, c.type === 'checkbox' ? c.checked : c.value]);
  });
  return { zona: zona, riapri: riapri, valori: valori, sel: sel ? { tipo: sel.tipo, nome: sel.nome } : null, ling: ling };
}

/** fotoForma of the card's form, `riapri` opening it again; the refusal shows in the note
 *  under it. */
function fotoScheda(riapri) {
  return fotoForma('scheda-modulo', function () {
    riapri();
    return notaDopoForma();
  });
}

/** After the window's outcome: a refused form opens again with its fields as they were sent,
 *  in their order, each change passed on as typing would (a choice may fill the next one). */
function riapriFormaRifiutata() {
  var f = formaInviata;
  formaInviata = null;
  if (!f || !ultimoEsito || ultimoEsito.ok !== false) return;
  // A card form opens on the card it was sent from, and only while that is still there.
  if (f.zona === 'scheda-modulo' && f.sel) {
    if (!oggettoDi(f.sel.tipo, f.sel.nome)) return;
    sel = { tipo: f.sel.tipo, nome: f.sel.nome };
    ling = f.ling;
    ridisegna();
  }
  var rifiuto = String(ultimoEsito.testo || '');
  var dove = f.riapri(rifiuto);
  var zona = trova(f.zona);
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
  sporco = true;
  aggiornaLingua();
}

/** A card form that only says why nothing can be done, with Close. */
function rifiutoScheda(titolo, motivo) {
  var f = apriFormaScheda(titolo);
  f.appendChild(crea('div', 'cc-nota', motivo));
  f.appendChild(rigaBottoni([bottone('', 'f-annulla', T('chiudi'), chiudiScheda)]));
}
