// Stand-ins for the regions that are not drawn yet (card, card forms, Complete and Approve
// panels). Each keeps the redraw cycle whole until its region exists: a region's own file
// defines the same names later in the script, which replaces these, and its author deletes them
// from here.

// Card: until the card view exists it only keeps its identity (a new identity closes the card
// form) and shows the actions of a block object.
var ling = '';
var chiaveSchedaAttesa = '';
function ridisegnaScheda() {
  var chiave = sel ? sel.tipo + ':' + sel.nome : '';
  if (chiave !== chiaveSchedaAttesa) {
    chiaveSchedaAttesa = chiave;
    chiudiScheda();
  }
  var o = oggettoSelezione();
  svuota(trova('scheda-azioni'));
  if (oggettoBlocco(o)) azioniBlocco(o);
}
function apriCasella(oggetto, da, a, iniziale, titolo) {}
// Complete panel
var completa = null;
function esitoCompleta(esito) {}
function vornCompleta(report) {}
// Approve panel
var appr = null;
function scegliRigheNuove() {}
function apriApprova(modo) {}
