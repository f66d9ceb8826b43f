// Stand-ins for the regions that are not drawn yet (tree, canvas, action bar, card, forms,
// Complete and Approve panels). Each keeps the redraw cycle whole until its region exists: a
// region's own file defines the same names later in the script, which replaces these, and its
// author deletes them from here.

// Tree
var albSel = null;
function ridisegnaAlbero() {}
function ridisegnaPercorso(corto) {
  var p = trova('percorso');
  p.textContent = corto;
  p.title = M ? String(M.cartella) : '';
}
// Canvas
function ridisegnaTela() {}
function svuotaMisure() {}
// Action bar and workbench forms
var puntato = null;
var moduloAperto = null;
var scomposte = new Set();
function ridisegnaAzioni() {}
function chiudiModulo() {
  moduloAperto = null;
  sporco = false;
  aggiornaLingua();
}
// Card and card forms
var ling = '';
function ridisegnaScheda() {}
function chiudiScheda() {}
function apriCasella(oggetto, da, a) {}
// Complete panel
var completa = null;
function esitoCompleta(esito) {}
function vornCompleta(report) {}
// Approve panel
var appr = null;
function scegliRigheNuove() {}
