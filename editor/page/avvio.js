// Start of the page script, its very last part: the host's entry points, the stored theme, the
// listeners, then the fixed interface written in the page's language. No model exists until
// the host's first vornDisegna.
(function () {
  'use strict';
  // Uses: Albero, Azioni, Blocchi, Ciclo, Completa, Moduli, Quadro, Tela.

  // The host calls these by name on the page's global object.
  window.vornDisegna = Ciclo.vornDisegna;
  window.vornControllato = Ciclo.vornControllato;
  window.vornAvviso = Ciclo.vornAvviso;
  window.vornCompleta = Completa.vornCompleta;
  // The fixed interface is rewritten by this name, as when the page script was one scope.
  window.applicaLingua = Quadro.applicaLingua;

  Quadro.applicaTema(Quadro.rememberedTheme());
  Quadro.wireFrame();
  Albero.wireTree();
  Quadro.applicaAlbero();
  Azioni.wireActions();
  Moduli.wireForms();
  Tela.wireCanvas();
  Ciclo.wireViews();
  Quadro.byId('b-profilo').addEventListener('click', Blocchi.apriNuovoProfilo);
  Quadro.applicaLingua();
})();
