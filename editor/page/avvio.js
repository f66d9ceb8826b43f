// Start of the page script, its very last part: the stored theme, the listeners, then the
// fixed interface written in the page's language. No model exists until the host's first
// vornDisegna.
applicaTema(temaRicordato());
collegaQuadro();
collegaAlbero();
applicaAlbero();
collegaAzioni();
collegaTela();
collegaViste();
trova('b-profilo').addEventListener('click', apriNuovoProfilo);
applicaLingua();
