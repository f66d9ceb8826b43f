// The card forms that move or remove whole things: putting an entity inside another as a new
// place, moving a place to another entity, taking a place out of its container, removing an
// entity or an unused connector, and creating a connector that the language model proposed.
// Each refuses in the page what would certainly be refused later, and says why.
var Posti = (function () {
  'use strict';
  // Uses: Albero, Azioni, Ciclo, Moduli, Quadro, State.
  var T = Quadro.T, make = Quadro.make, empty = Quadro.empty, unique = Quadro.unique;

  /** The proposed place name of an entity: its name with a lower-case first letter. */
  function proposedPlace(name) {
    return name.charAt(0).toLowerCase() + name.slice(1);
  }

  /** The place name rule for a place N of container C: '' when accepted. A place that keeps
   *  the name it has (`kept`, the tool's) needs only to be free in C; a name the form makes
   *  takes the form's rule. */
  function placeNameError(container, value, kept) {
    var v = String(value).trim();
    if (v === '') return T('scrivi_nome_posto');
    if (v !== kept && !Moduli.nomeValido(v)) return T('nome_non_valido', v);
    if (v !== kept && Moduli.reservedWord(v)) return T('parola_riservata', v);
    if (Albero.partsOf(container).some(function (p) { return p.parte === v; })) return T('posto_gia_esiste', container, v);
    return '';
  }

  /** A question in the card: a title, its sentence, Yes (sends) and No. */
  function cardQuestion(title, sentence, message) {
    var f = Moduli.openCardForm(title);
    f.appendChild(make('div', 'frase-modulo', sentence));
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('si'), function () { Moduli.chiudiScheda(); Ciclo.invia(message); }),
      Moduli.button('', 'f-annulla', T('no'), Moduli.chiudiScheda)
    ]));
  }

  /** The form of "Put inside" and "Move to": where (unless the target came with the opening),
   *  with its note (`nota`, of the target chosen, or null), the sentence, the place's name (the
   *  name a moved place has is `tenuto`); Yes only while a target is chosen and nothing stands
   *  in the way. */
  function placeForm(o) {
    var f = Moduli.openCardForm(o.titolo);
    var chosen = o.bersaglio || null;
    var ok = Moduli.button('primario', 'f-ok', T('si'), function () {
      if (!check()) return;
      var snapshot = Moduli.snapshotCardForm(function () { placeForm(o); });
      Moduli.chiudiScheda();
      Ciclo.invia(o.messaggio(chosen, place.campo.value.trim()), snapshot);
    });
    var note = !o.bersaglio && o.nota ? make('div', 'muto') : null;
    if (!o.bersaglio) {
      if (note) f.appendChild(note);
      var search = Moduli.textField('f-cerca', T('dove_entita'));
      var listing = make('div', 'lista-csc');
      listing.id = 'f-elenco';
      f.appendChild(search.etichetta);
      f.appendChild(listing);
      var drawList = function () {
        empty(listing);
        var q = search.campo.value.trim().toLowerCase();
        var shown = o.validi.filter(function (n) { return n.toLowerCase().indexOf(q) >= 0; });
        shown.forEach(function (n) {
          var b = Moduli.button('neutro voce-csc' + (n === chosen ? ' scelto' : ''), 'f-dove-' + n, n, function () {
            chosen = n;
            drawList();
            check();
          });
          b.setAttribute('aria-pressed', n === chosen ? 'true' : 'false');
          listing.appendChild(b);
        });
        if (shown.length === 0)
          listing.appendChild(make('div', 'muto', T(o.validi.length ? 'nessuna_entita_nome' : 'nessuna_entita_dove')));
      };
      search.campo.addEventListener('input', drawList);
      drawList();
    }
    var sentence = make('div', 'frase-modulo');
    sentence.id = 'f-frase';
    f.appendChild(sentence);
    var place = Moduli.textField('f-posto', T('nome_del_posto'), o.iniziale);
    var error = make('div', 'campo-err');
    error.id = 'e-f-posto';
    f.appendChild(place.etichetta);
    f.appendChild(error);
    function check() {
      if (note) note.textContent = o.nota(chosen);
      sentence.textContent = o.frase(chosen);
      var e = chosen ? Albero.erroreDentro(o.entita, chosen) || placeNameError(chosen, place.campo.value, o.tenuto) : '';
      error.textContent = e;
      ok.disabled = !chosen || e !== '';
      return !ok.disabled;
    }
    place.campo.addEventListener('input', check);
    check();
    f.appendChild(Moduli.buttonRow([ok, Moduli.button('', 'f-annulla', T('no'), Moduli.chiudiScheda)]));
  }

  /** "Put inside": entity E goes into another entity as a new place. */
  function apriMettiDentro(name, target) {
    if (!State.entityOf(name) || (target && !State.entityOf(target))) return;
    var file = State.fileOf('entita', name);
    var valid = Albero.entityNames().filter(function (n) { return Albero.erroreDentro(name, n) === ''; }).sort(Moduli.cmpNome);
    // Only the container's file is written: E's own stays unless the container lives in it too.
    var apart = function (n) { return State.fileOf('entita', n) !== file; };
    placeForm({
      titolo: T('metti_dentro_titolo', name),
      nota: function (t) {
        return T('metti_dentro_nota') + ((t ? apart(t) : valid.every(apart)) ? T('file_non_cambia', file) : '');
      },
      bersaglio: target || null,
      validi: valid,
      entita: name,
      iniziale: proposedPlace(name),
      frase: function (t) { return t ? T('metto_dentro', name, t) : T('scegli_dentro'); },
      messaggio: function (t, place) { return { azione: 'metti_dentro', entita: name, dentro: t, posto: place }; }
    });
  }

  /** "Move to": place P of container C goes to another entity. */
  function apriSposta(container, place, target) {
    var C = State.entityOf(container);
    if (!C || (target && !State.entityOf(target))) return;
    if (C.approvata === true) {
      Moduli.cardRefusal(T('sposta_titolo', place), T('righe_approvate_posto', container, place));
      return;
    }
    var entity = Azioni.entityOfPlace(C, place);
    placeForm({
      titolo: T('sposta_titolo_lungo', place, entity, container),
      nota: null,
      bersaglio: target || null,
      validi: Albero.entityNames().filter(function (n) { return n !== container && Albero.erroreDentro(entity, n) === ''; }).sort(Moduli.cmpNome),
      entita: entity,
      iniziale: place,
      tenuto: place,
      frase: function (t) { return t ? T('sposto_posto', place, entity, container, t) : T('scegli_spostarlo'); },
      messaggio: function (t, fresh) { return { azione: 'sposta', da: container, posto: place, a: t, nuovo: fresh }; }
    });
  }

  /** "Move out": place P is removed from C; its entity stays. */
  function apriPortaFuori(container, place) {
    var C = State.entityOf(container);
    if (!C) return;
    var title = T('porta_fuori_titolo', place);
    if (C.approvata === true) {
      Moduli.cardRefusal(title, T('righe_approvate_posto', container, place));
      return;
    }
    var entity = Azioni.entityOfPlace(C, place);
    var sentence = T('porto_fuori', entity, container, place) + Azioni.fileStays('entita', entity);
    var others = Albero.postiDi(entity).filter(function (x) { return !(x.contenitore === container && x.posto === place); });
    if (others.length > 0)
      sentence += T('resta_in', entity, unique(others.map(function (x) { return x.contenitore; })).join(', '));
    cardQuestion(title, sentence, { azione: 'porta_fuori', entita: container, parte: place });
  }

  /** The places listed by container: "a, b and c in C, d in D". */
  function placesByContainer(places) {
    var groups = [];
    places.forEach(function (x) {
      var g = groups.filter(function (y) { return y.contenitore === x.contenitore; })[0];
      if (!g) groups.push(g = { contenitore: x.contenitore, posti: [] });
      g.posti.push(x.posto);
    });
    return groups.map(function (g) {
      var p = g.posti;
      var names = p.length === 1 ? p[0] : p.slice(0, -1).join(', ') + T('e_congiunzione') + p[p.length - 1];
      return T('posti_in', names, g.contenitore);
    }).join(', ');
  }

  /** Why the window would not remove the file of the entity or connector `o` because it
   *  holds other blocks too (only a file that is the block alone goes); '' otherwise. */
  function sharedFileRefusal(o) {
    return State.blocksIn(o.file) >= 2 ? T('file_contiene_altro', o.file) : '';
  }

  /** "Remove the entity": its file goes, and every place it fills. */
  function apriTogliEntita(name) {
    var E = State.entityOf(name);
    if (!E) return;
    var title = T('togli_entita_titolo', name);
    var shared = sharedFileRefusal(E);
    if (shared) {
      Moduli.cardRefusal(title, shared);
      return;
    }
    if (E.approvata === true) {
      Moduli.cardRefusal(title, T('csc_approvata_non_si_toglie', name));
      return;
    }
    var places = Albero.postiDi(name);
    var blocked = places.filter(function (x) {
      var c = State.entityOf(x.contenitore);
      return !!c && c.approvata === true;
    })[0];
    if (blocked) {
      Moduli.cardRefusal(title, T('togli_entita_non_si_toglie_posto', blocked.contenitore, blocked.posto, name));
      return;
    }
    var sentence = places.length === 0 ? T('togli_entita_frase', name, E.file)
      : T('togli_entita_posti', name, places.length === 1 ? T('occupa_un_posto') : T('occupa_posti', places.length),
          placesByContainer(places), T(places.length === 1 ? 'questo_posto' : 'questi_posti'), E.file);
    cardQuestion(title, sentence, { azione: 'togli_entita', entita: name });
  }

  /** Why the window would refuse to remove the connector `c`, in its order; '' when it
   *  would not. */
  function cscRemovalRefusal(c) {
    return sharedFileRefusal(c) || (c.approvata === true ? T('csc_approvata_non_si_toglie', c.nome) : '');
  }

  /** What the card's "Remove the connector" button says of `c`: the refusal, or the file
   *  that goes. */
  function togliCscAiuto(c) {
    return cscRemovalRefusal(c) || T('b_togli_csc_aiuto', c.nome, c.file);
  }

  /** "Remove the connector": only for one that no entity provides or uses. */
  function apriTogliCsc(name) {
    var c = State.cscOf(name);
    if (!c) return;
    var title = T('togli_connettore_titolo', name);
    var refusal = cscRemovalRefusal(c);
    if (refusal) {
      Moduli.cardRefusal(title, refusal);
      return;
    }
    cardQuestion(title, T('togli_connettore_frase', name, c.file), { azione: 'togli_csc', nome: name });
  }

  /** The first sentence of a text, on one line, without double quotation marks. */
  function firstSentence(text) {
    var t = String(text).replace(/[\u0000-\u001f\u007f]+/g, ' ').replace(/"/g, "'").replace(/\s+/g, ' ').trim();
    var stop = t.search(/\.(\s|$)/);
    if (stop >= 0) t = t.slice(0, stop);
    return Array.from(t).slice(0, 200).join('').trim();
  }

  /** "Create the connector" that the language model proposed, with a purpose to confirm. */
  function apriCreaCsc(name, reason) {
    var f = Moduli.openCardForm(T('crea_connettore_titolo', name));
    var purpose = Moduli.campoV(f, 'f-scopo', T('scopo_una_frase'), firstSentence(reason), function (v) {
      return Moduli.vFrase(v, 200, false, 1000);
    });
    purpose.verifica();
    f.appendChild(make('div', 'muto', T('motivo_llm', reason)));
    var error = make('div', 'errore-modulo');
    error.id = 'f-err';
    // A proposed name that the window would refuse is refused here, and says why.
    var refusal = !Moduli.nomeValido(name) ? T('nome_non_valido', name)
      : Moduli.reservedWord(name) ? T('parola_riservata', name) : Moduli.vNomeFile(name);
    error.textContent = refusal;
    f.appendChild(error);
    f.appendChild(Moduli.buttonRow([
      Moduli.button('primario', 'f-ok', T('crea'), function () {
        if (!purpose.verifica() || refusal !== '') return;
        var snapshot = Moduli.snapshotCardForm(function () { apriCreaCsc(name, reason); });
        Moduli.chiudiScheda();
        Ciclo.invia({ azione: 'csc_nuova', nome: name, scopo: purpose.campo.value.trim() }, snapshot);
      }, refusal !== ''),
      Moduli.button('', 'f-annulla', T('no'), Moduli.chiudiScheda)
    ]));
  }

  return {
    apriCreaCsc: apriCreaCsc,
    apriMettiDentro: apriMettiDentro,
    apriPortaFuori: apriPortaFuori,
    apriSposta: apriSposta,
    apriTogliCsc: apriTogliCsc,
    apriTogliEntita: apriTogliEntita,
    togliCscAiuto: togliCscAiuto
  };
})();
