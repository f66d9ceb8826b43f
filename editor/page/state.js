// The page state that survives between redraws: the model, the folder's documents sent beside
// it, and what the page shows of the model (the entity on the workbench, the view, the
// selection and the card's open tab, the thing pointed at, the chosen tree row), the entities
// divided by hand, the last outcome, the page's language and whether something typed is not
// sent yet. Only this module assigns them: the other modules read them here and change them
// through the functions below. Also the lookups in the model that every region makes.
var State = (function () {
  'use strict';
  // Uses: nothing.

  var M = null;               // the last model ("vorn-editor-banco" version 1), parsed
  var documenti = null;       // the folder's documents sent beside it: [{file, blocchi}], or null
  var corrente = null;        // name of the entity on the workbench
  var vista = 'fuori';        // 'fuori' (outside view) or 'dentro' (inside view)
  var sel = null;             // what the card shows: {tipo: 'entita'|'csc'|'profilo'|'blocco', nome}
  var ling = '';              // the card's open tab: '' for the connector itself, 'b' + index for a bound block
  var puntato = null;         // what the last click on the canvas or the tree pointed at
  var albSel = null;          // key of the row chosen in the tree
  var scomposte = new Set();  // entities divided into parts by hand in this window
  var ultimoEsito = null;     // the outcome that came with the last vornDisegna
  // The page's language: "it" only when the document was filled with exactly "it".
  var LINGUA = document.documentElement.getAttribute('lang') === 'it' ? 'it' : 'en';
  // A field of a form, the text box, the Approve or Complete panel was typed into, not sent.
  var sporco = false;

  // ---- changes ----

  function setModel(model) { M = model; }
  function setDocuments(list) { documenti = Array.isArray(list) ? list : null; }
  function setOutcome(outcome) { ultimoEsito = outcome; }
  function setLanguage(language) { LINGUA = language; }
  function setDirty(dirty) { sporco = dirty; }
  function setCurrent(name) { corrente = name; }
  function setView(view) { vista = view; }
  function setTab(tab) { ling = tab; }
  function point(thing) { puntato = thing; }
  function setTreeRow(key) { albSel = key; }
  function divideByHand(name) { scomposte.add(name); }

  /** Selects a kind and name ({tipo, nome}), or nothing (null). The selection is a copy, fixed. */
  function select(s) {
    sel = s ? Object.freeze({ tipo: s.tipo, nome: s.nome }) : null;
  }

  // ---- lookups in the model ----

  function findByName(items, name) {
    if (!Array.isArray(items)) return null;
    for (var i = 0; i < items.length; i++) if (items[i] && items[i].nome === name) return items[i];
    return null;
  }

  function entityOf(name) {
    return M ? findByName(M.entita, name) : null;
  }

  function cscOf(name) {
    return M ? findByName(M.csc, name) : null;
  }

  /** The document the entity (`kind` 'entita') or connector ('csc') `name` lives in, as the
   *  model says: a block's file is not always NAME.csc. '' when the folder holds no such block. */
  function fileOf(kind, name) {
    var b = kind === 'entita' ? entityOf(name) : cscOf(name);
    return b && typeof b.file === 'string' ? b.file : '';
  }

  /** The entry of `file` in the documents sent beside the model, or null. */
  function documentEntry(file) {
    if (!documenti) return null;
    for (var i = 0; i < documenti.length; i++) if (documenti[i] && documenti[i].file === file) return documenti[i];
    return null;
  }

  /** How many blocks the document `file` holds, readable or not; null when not known. */
  function blocksIn(file) {
    var d = documentEntry(file);
    return d && typeof d.blocchi === 'number' ? d.blocchi : null;
  }

  /** Whether the folder has the document `file`: one sent beside the model (a file with no
   *  readable block too), or one the model knows by its blocks. */
  function hasDocument(file) {
    var arr = function (x) { return Array.isArray(x) ? x : []; };
    if (documentEntry(file)) return true;
    if (!M) return false;
    var bound = arr(M.csc).reduce(function (all, c) { return all.concat(arr(c && c.blocchi)); }, []);
    return [M.entita, M.csc, M.profili, M.senza_connettore, bound].some(function (items) {
      return arr(items).some(function (b) { return b && b.file === file; });
    });
  }

  /** Where a citation written in `file` would not find the entity (`kind` 'entita') or the
   *  connector ('csc') `name`: the file that holds it; '' when the check finds it there (it
   *  looks in the citing document and in the folder's NAME.csc) or the folder holds none. */
  function citedElsewhere(kind, name, file) {
    var items = M ? (kind === 'entita' ? M.entita : M.csc) : null;
    var elsewhere = '';
    if (!Array.isArray(items)) return '';
    for (var i = 0; i < items.length; i++) {
      var b = items[i];
      if (!b || b.nome !== name) continue;
      if (b.file === file || b.file === name + '.csc') return '';
      if (elsewhere === '') elsewhere = String(b.file);
    }
    return elsewhere;
  }

  /** The key of a block without a connector: its file, a colon and its line. */
  function blockKey(b) {
    return b.file + ':' + b.riga;
  }

  /** The object of kind and name in the model, or null. */
  function objectOf(kind, name) {
    if (!M) return null;
    if (kind === 'entita') return entityOf(name);
    if (kind === 'csc') return cscOf(name);
    if (kind === 'profilo') return findByName(M.profili, name);
    if (kind === 'blocco' && Array.isArray(M.senza_connettore)) {
      for (var i = 0; i < M.senza_connettore.length; i++)
        if (blockKey(M.senza_connettore[i]) === name) return M.senza_connettore[i];
    }
    return null;
  }

  /** What the selection shows: for a connector whose card has one of its block tabs open, that
   *  block; otherwise the entity, connector, profile or block that `sel` names. */
  function selectedObject() {
    if (!sel) return null;
    var o = objectOf(sel.tipo, sel.nome);
    if (o && sel.tipo === 'csc' && /^b\d+$/.test(ling) && Array.isArray(o.blocchi)) {
      var b = o.blocchi[Number(ling.slice(1))];
      if (b) return b;
    }
    return o;
  }

  /** The entity was divided into parts by hand in this window. */
  function isDividedByHand(name) {
    return scomposte.has(name);
  }

  /** The entity has an inside view: it has parts, or was divided into parts by hand. */
  function hasInside(name) {
    var e = entityOf(name);
    return !!e && ((Array.isArray(e.parti) && e.parti.length > 0) || scomposte.has(name));
  }

  return {
    get M() { return M; },
    get corrente() { return corrente; },
    get vista() { return vista; },
    get sel() { return sel; },
    get ling() { return ling; },
    get puntato() { return puntato; },
    get albSel() { return albSel; },
    get ultimoEsito() { return ultimoEsito; },
    get LINGUA() { return LINGUA; },
    get sporco() { return sporco; },
    setModel: setModel,
    setDocuments: setDocuments,
    setOutcome: setOutcome,
    setLanguage: setLanguage,
    setDirty: setDirty,
    setCurrent: setCurrent,
    setView: setView,
    setTab: setTab,
    point: point,
    setTreeRow: setTreeRow,
    divideByHand: divideByHand,
    select: select,
    entityOf: entityOf,
    cscOf: cscOf,
    citedElsewhere: citedElsewhere,
    hasDocument: hasDocument,
    fileOf: fileOf,
    blocksIn: blocksIn,
    blockKey: blockKey,
    objectOf: objectOf,
    selectedObject: selectedObject,
    isDividedByHand: isDividedByHand,
    hasInside: hasInside
  };
})();
