// The card forms that move or remove whole things: putting an entity inside another as a new
// place, moving a place to another entity, taking a place out to the top level, removing an
// entity or an unused connector, and creating a connector that the language model proposed.
// Each refuses in the page what would certainly be refused later, and says why.
var Posti = (function () {
  'use strict';
  // Uses: Albero, Azioni, Ciclo, Moduli, Quadro, State.
  var T = Quadro.T, make = Quadro.make, empty = Quadro.empty, unique = Quadro.unique;

  /** The proposed place name of an entity: its name with a lower-case first letter. */
  function proposedPlace(nome) {
    return nome.charAt(0).toLowerCase() + nome.slice(1);
  }

  /** The place name rule for a place N of container C: '' when accepted. */
  function placeNameError(contenitore, valore) {
    var v = String(valore).trim();
    if (v === '') return T('scrivi_nome_posto');
    if (!Moduli.validName(v)) return T('nome_non_valido', v);
    if (Moduli.reservedWord(v)) return T('parola_riservata', v);
    if (Albero.partsOf(contenitore).some(function (p) { return p.parte === v; })) return T('posto_gia_esiste', contenitore, v);
    return '';
  }

  /** A question in the card: a title, its sentence, Yes (sends) and No. */
  function cardQuestion(titolo, frase, messaggio) {
    var f = Moduli.openCardForm(titolo);
    f.appendChild(make('div', 'frase-modulo', frase));
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('si'), function () { Moduli.chiudiScheda(); Ciclo.invia(messaggio); }),
      Moduli.button('', 'f-annulla', T('no'), Moduli.chiudiScheda)
    ]));
  }

  /** The form of "Put inside" and "Move to": where (unless the target came with the opening),
   *  the sentence, the place's name; Yes only while a target is chosen and nothing stands in the
   *  way. */
  function placeForm(o) {
    var f = Moduli.openCardForm(o.titolo);
    var scelto = o.bersaglio || null;
    var ok = Moduli.button('primario', 'f-ok', T('si'), function () {
      if (!controlla()) return;
      var foto = Moduli.snapshotCardForm(function () { placeForm(o); });
      Moduli.chiudiScheda();
      Ciclo.invia(o.messaggio(scelto, posto.campo.value.trim()), foto);
    });
    if (!o.bersaglio) {
      if (o.nota) f.appendChild(make('div', 'muto', o.nota));
      var cerca = Moduli.textField('f-cerca', T('dove_entita'));
      var lista = make('div', 'lista-csc');
      lista.id = 'f-elenco';
      f.appendChild(cerca.etichetta);
      f.appendChild(lista);
      var disegnaLista = function () {
        empty(lista);
        var q = cerca.campo.value.trim().toLowerCase();
        var mostrati = o.validi.filter(function (n) { return n.toLowerCase().indexOf(q) >= 0; });
        mostrati.forEach(function (n) {
          var b = Moduli.button('neutro voce-csc' + (n === scelto ? ' scelto' : ''), 'f-dove-' + n, n, function () {
            scelto = n;
            disegnaLista();
            controlla();
          });
          b.setAttribute('aria-pressed', n === scelto ? 'true' : 'false');
          lista.appendChild(b);
        });
        if (mostrati.length === 0)
          lista.appendChild(make('div', 'muto', T(o.validi.length ? 'nessuna_entita_nome' : 'nessuna_entita_dove')));
      };
      cerca.campo.addEventListener('input', disegnaLista);
      disegnaLista();
    }
    var frase = make('div', 'frase-modulo');
    frase.id = 'f-frase';
    f.appendChild(frase);
    var posto = Moduli.textField('f-posto', T('nome_del_posto'), o.iniziale);
    var errore = make('div', 'campo-err');
    errore.id = 'e-f-posto';
    f.appendChild(posto.etichetta);
    f.appendChild(errore);
    function controlla() {
      frase.textContent = o.frase(scelto);
      var e = scelto ? Albero.erroreDentro(o.entita, scelto) || placeNameError(scelto, posto.campo.value) : '';
      errore.textContent = e;
      ok.disabled = !scelto || e !== '';
      return !ok.disabled;
    }
    posto.campo.addEventListener('input', controlla);
    controlla();
    f.appendChild(Moduli.buttonRow([ok, Moduli.button('', 'f-annulla', T('no'), Moduli.chiudiScheda)]));
  }

  /** "Put inside": entity E goes into another entity as a new place. */
  function apriMettiDentro(nome, bersaglio) {
    if (!State.entityOf(nome) || (bersaglio && !State.entityOf(bersaglio))) return;
    placeForm({
      titolo: T('metti_dentro_titolo', nome),
      nota: T('metti_dentro_nota', nome),
      bersaglio: bersaglio || null,
      validi: Albero.entityNames().filter(function (n) { return Albero.erroreDentro(nome, n) === ''; }).sort(Moduli.cmpNome),
      entita: nome,
      iniziale: proposedPlace(nome),
      frase: function (t) { return t ? T('metto_dentro', nome, t) : T('scegli_dentro'); },
      messaggio: function (t, posto) { return { azione: 'metti_dentro', entita: nome, dentro: t, posto: posto }; }
    });
  }

  /** "Move to": place P of container C goes to another entity. */
  function apriSposta(contenitore, posto, bersaglio) {
    var C = State.entityOf(contenitore);
    if (!C || (bersaglio && !State.entityOf(bersaglio))) return;
    if (C.approvata === true) {
      Moduli.cardRefusal(T('sposta_titolo', posto), T('righe_approvate_posto', contenitore, posto));
      return;
    }
    var ent = Azioni.entityOfPlace(C, posto);
    placeForm({
      titolo: T('sposta_titolo_lungo', posto, ent, contenitore),
      nota: '',
      bersaglio: bersaglio || null,
      validi: Albero.entityNames().filter(function (n) { return n !== contenitore && Albero.erroreDentro(ent, n) === ''; }).sort(Moduli.cmpNome),
      entita: ent,
      iniziale: posto,
      frase: function (t) { return t ? T('sposto_posto', posto, ent, contenitore, t) : T('scegli_spostarlo'); },
      messaggio: function (t, nuovo) { return { azione: 'sposta', da: contenitore, posto: posto, a: t, nuovo: nuovo }; }
    });
  }

  /** "Move to top level": place P is removed from C; its entity stays. */
  function apriPortaFuori(contenitore, posto) {
    var C = State.entityOf(contenitore);
    if (!C) return;
    var titolo = T('porta_fuori_titolo', posto);
    if (C.approvata === true) {
      Moduli.cardRefusal(titolo, T('righe_approvate_posto', contenitore, posto));
      return;
    }
    var ent = Azioni.entityOfPlace(C, posto);
    var frase = T('porto_fuori', ent, contenitore, posto);
    var altri = Albero.postiDi(ent).filter(function (x) { return !(x.contenitore === contenitore && x.posto === posto); });
    if (altri.length > 0)
      frase += T('resta_in', ent, unique(altri.map(function (x) { return x.contenitore; })).join(', '));
    cardQuestion(titolo, frase, { azione: 'porta_fuori', entita: contenitore, parte: posto });
  }

  /** The places listed by container: "a, b and c in C, d in D". */
  function placesByContainer(posti) {
    var gruppi = [];
    posti.forEach(function (x) {
      var g = gruppi.filter(function (y) { return y.contenitore === x.contenitore; })[0];
      if (!g) gruppi.push(g = { contenitore: x.contenitore, posti: [] });
      g.posti.push(x.posto);
    });
    return gruppi.map(function (g) {
      var p = g.posti;
      var nomi = p.length === 1 ? p[0] : p.slice(0, -1).join(', ') + T('e_congiunzione') + p[p.length - 1];
      return T('posti_in', nomi, g.contenitore);
    }).join(', ');
  }

  /** "Remove the entity": its file goes, and every place it fills. */
  function apriTogliEntita(nome) {
    var E = State.entityOf(nome);
    if (!E) return;
    var titolo = T('togli_entita_titolo', nome);
    if (E.approvata === true) {
      Moduli.cardRefusal(titolo, T('csc_approvata_non_si_toglie', nome));
      return;
    }
    var posti = Albero.postiDi(nome);
    var fermo = posti.filter(function (x) {
      var c = State.entityOf(x.contenitore);
      return !!c && c.approvata === true;
    })[0];
    if (fermo) {
      Moduli.cardRefusal(titolo, T('togli_entita_non_si_toglie_posto', fermo.contenitore, fermo.posto, nome));
      return;
    }
    var frase = posti.length === 0 ? T('togli_entita_frase', nome)
      : T('togli_entita_posti', nome, posti.length === 1 ? T('occupa_un_posto') : T('occupa_posti', posti.length),
          placesByContainer(posti), T(posti.length === 1 ? 'questo_posto' : 'questi_posti'));
    cardQuestion(titolo, frase, { azione: 'togli_entita', entita: nome });
  }

  /** "Remove the connector": only for one that no entity provides or uses. */
  function apriTogliCsc(nome) {
    var c = State.cscOf(nome);
    if (!c) return;
    var titolo = T('togli_connettore_titolo', nome);
    if (c.approvata === true) {
      Moduli.cardRefusal(titolo, T('csc_approvata_non_si_toglie', nome));
      return;
    }
    cardQuestion(titolo, T('togli_connettore_frase', nome), { azione: 'togli_csc', nome: nome });
  }

  /** The first sentence of a text, on one line, without double quotation marks. */
  function firstSentence(testo) {
    var t = String(testo).replace(/[\u0000-\u001f\u007f]+/g, ' ').replace(/"/g, "'").replace(/\s+/g, ' ').trim();
    var punto = t.search(/\.(\s|$)/);
    if (punto >= 0) t = t.slice(0, punto);
    return Array.from(t).slice(0, 200).join('').trim();
  }

  /** "Create the connector" that the language model proposed, with a purpose to confirm. */
  function apriCreaCsc(nome, motivo) {
    var f = Moduli.openCardForm(T('crea_connettore_titolo', nome));
    var scopo = Moduli.campoV(f, 'f-scopo', T('scopo_una_frase'), firstSentence(motivo), function (v) {
      return Moduli.vFrase(v, 200, false, 1000);
    });
    scopo.verifica();
    f.appendChild(make('div', 'muto', T('motivo_llm', motivo)));
    var errore = make('div', 'errore-modulo');
    errore.id = 'f-err';
    // A proposed name that breaks the name rule would never reach the window.
    if (!Moduli.validName(nome)) errore.textContent = T('nome_non_valido', nome);
    f.appendChild(errore);
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('crea'), function () {
        if (!scopo.verifica() || !Moduli.validName(nome)) return;
        var foto = Moduli.snapshotCardForm(function () { apriCreaCsc(nome, motivo); });
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'csc_nuova', nome: nome, scopo: scopo.campo.value.trim() }, foto);
      }, !Moduli.validName(nome)),
      Moduli.button('', 'f-annulla', T('no'), Moduli.chiudiScheda)
    ]));
  }

  return {
    apriCreaCsc: apriCreaCsc,
    apriMettiDentro: apriMettiDentro,
    apriPortaFuori: apriPortaFuori,
    apriSposta: apriSposta,
    apriTogliCsc: apriTogliCsc,
    apriTogliEntita: apriTogliEntita
  };
})();
