#include "refine/round.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <unordered_set>
#include <utility>

#include "cli.h"
#include "lex.h"
#include "prog.h"
#include "refine/compose.h"
#include "refine/settings.h"
#include "safe.h"
#include "sys.h"
#include "wordtable.h"

namespace {

constexpr WordTable<RoundPhase, 3> kPhaseWords = {{
    {RoundPhase::Questions, "domande"},
    {RoundPhase::Proposals, "proposte"},
    {RoundPhase::AnswersFailed, "risposte_fallite"},
}};

// Thrown by the getters on the first malformed member; caught once, in tryReadGiro.
struct Malformed {};

const StrictNode& need(const StrictNode* node, std::string_view key, StrictKind kind) {
  const StrictNode* v = jget(node, key);
  if (!v || v->kind != kind) throw Malformed{};
  return *v;
}

const std::vector<StrictNodePtr>& arr(const StrictNode* node, std::string_view key) {
  return need(node, key, StrictKind::Array).items;
}

const std::string& fld(const StrictNode* node, std::string_view key) {
  return need(node, key, StrictKind::String).text;
}

// A text taken without a kind check: a string's value, a number as written, else empty.
std::string loose(const StrictNode* node) {
  if (node && (node->kind == StrictKind::String || node->kind == StrictKind::Number))
    return node->text;
  return {};
}

bool wholeNumber(std::string_view text, std::int64_t& out) {
  std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return err == std::errc() && end == text.data() + text.size();
}

constexpr WordTable<WriterKind, 2> kWriterWords = {{
    {WriterKind::Editor, "editor"},
    {WriterKind::Console, "console"},
}};

// A string member, or null read as absent.
std::optional<std::string> fldOrNull(const StrictNode* node, std::string_view key) {
  const StrictNode* v = jget(node, key);
  if (v && v->kind == StrictKind::Null) return std::nullopt;
  return fld(node, key);
}

// The write intent of an accept under way; stops like every other member when malformed.
WriteIntent readIntent(const StrictNode& node, const RefineAnswer& items) {
  WriteIntent w;
  if (node.kind != StrictKind::Object ||
      !wholeNumber(need(&node, "pid", StrictKind::Number).text, w.pid))
    throw Malformed{};
  const std::optional<WriterKind> origin = kindOf(kWriterWords, fld(&node, "origine"));
  if (!origin) throw Malformed{};
  w.origine = *origin;
  w.impronta_csc = fld(&node, "impronta_csc");
  const std::optional<std::string> added = fldOrNull(&node, "dialogo");
  const std::optional<std::string> after = fldOrNull(&node, "impronta_dialogo");
  if (added.has_value() != after.has_value()) throw Malformed{};
  w.dialogue = added.has_value();
  w.dialogo = added.value_or("");
  w.impronta_dialogo = after.value_or("");
  std::unordered_set<std::string> seen;
  for (const StrictNodePtr& id : arr(&node, "accettate")) {
    if (id->kind != StrictKind::String || !seen.insert(id->text).second) throw Malformed{};
    const std::optional<ItemRef> item = itemOfId(id->text, items);
    if (!item) throw Malformed{};
    (w.accettate.*(item->list)).push_back(item->index);
  }
  for (auto list : {&Accepted::proposte, &Accepted::sostituzioni, &Accepted::interfaccia})
    std::sort((w.accettate.*list).begin(), (w.accettate.*list).end());
  return w;
}

void readMembers(const StrictNode* root, RefineRound& round) {
  if (fld(root, "forma") != "vorn-giro-stato") throw Malformed{};
  const std::optional<RoundPhase> phase = kindOf(kPhaseWords, fld(root, "fase"));
  if (!phase) throw Malformed{};
  round.fase = *phase;
  round.data = fld(root, "data");
  if (jget(root, "modello")) {
    const std::optional<ModelChoice> model = modelOfWord(fld(root, "modello"));
    if (!model) throw Malformed{};
    round.modello = *model;
  }
  if (jget(root, "lingua")) {
    const std::string& l = fld(root, "lingua");
    if (l != "it" && l != "en") throw Malformed{};
    round.lingua = l == "it" ? Lang::Italian : Lang::English;
  }
  round.impronta_csc = fld(root, "impronta_csc");
  round.impronta_dialogo = fld(root, "impronta_dialogo");
  const StrictNode* csc = jget(root, "csc_scelta");
  if (!csc) throw Malformed{};
  if (csc->kind == StrictKind::String) {
    round.csc_scelta = csc->text;
    round.cscPresent = true;
  }
  if (!wholeNumber(need(root, "chiamate", StrictKind::Number).text, round.chiamate))
    throw Malformed{};
  // Never stops the run: anything but 1 to 4 plain digits reads as 0.
  if (const StrictNode* ign = jget(root, "domande_ignorate");
      ign && ign->kind == StrictKind::Number && !ign->text.empty() && ign->text.size() <= 4 &&
      std::all_of(ign->text.begin(), ign->text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    round.domande_ignorate = std::stoll(ign->text);

  for (const StrictNodePtr& q : arr(root, "domande")) {
    Question question{.testo = loose(jget(q.get(), "testo")), .scelte = {}};
    for (const StrictNodePtr& c : arr(q.get(), "scelte")) question.scelte.push_back(loose(c.get()));
    round.answer.domande.push_back(std::move(question));
  }
  for (const StrictNodePtr& a : arr(root, "risposte")) {
    const StrictNode* d = jget(a.get(), "domanda");
    const StrictNode* r = jget(a.get(), "risposta");
    if (!d || !r) throw Malformed{};
    round.risposte.push_back({loose(d), loose(r)});
  }
  for (const StrictNodePtr& p : arr(root, "proposte"))
    round.answer.proposte.push_back({fld(p.get(), "tipo"), fld(p.get(), "id"),
                                     fld(p.get(), "dettaglia"), fld(p.get(), "testo"),
                                     fld(p.get(), "verifica"), fld(p.get(), "verifica_testo")});
  // Rounds on an ENTITY may be written without it.
  if (jget(root, "interfaccia"))
    for (const StrictNodePtr& i : arr(root, "interfaccia"))
      round.answer.interfaccia.push_back({fld(i.get(), "riga"), fld(i.get(), "motivo")});
  for (const StrictNodePtr& s : arr(root, "sostituzioni"))
    round.answer.sostituzioni.push_back({fld(s.get(), "id"), fld(s.get(), "testo"),
                                         fld(s.get(), "verifica"),
                                         fld(s.get(), "verifica_testo")});
  for (const StrictNodePtr& c : arr(root, "csc_a_parte"))
    round.answer.nuove_csc.push_back({fld(c.get(), "nome"), fld(c.get(), "motivo")});
  if (const StrictNode* w = jget(root, "scrittura")) round.scrittura = readIntent(*w, round.answer);
}

std::string intentJson(const WriteIntent& w) {
  return jobj({{"pid", jnum(w.pid)},
               {"origine", jstr(wordOf(kWriterWords, w.origine))},
               {"impronta_csc", jstr(w.impronta_csc)},
               {"dialogo", w.dialogue ? jstr(w.dialogo) : "null"},
               {"impronta_dialogo", w.dialogue ? jstr(w.impronta_dialogo) : "null"},
               {"accettate", jstrList(acceptedIds(w.accettate))}});
}

}  // namespace

std::string_view roundPhaseWord(RoundPhase phase) { return wordOf(kPhaseWords, phase); }

std::optional<ItemRef> itemOfId(std::string_view id, const RefineAnswer& items) {
  if (id.empty()) return std::nullopt;
  ItemRef ref{nullptr, 0};
  std::size_t count = 0;
  switch (id[0]) {
    case 'p':
      ref.list = &Accepted::proposte, count = items.proposte.size();
      break;
    case 's':
      ref.list = &Accepted::sostituzioni, count = items.sostituzioni.size();
      break;
    case 'i':
      ref.list = &Accepted::interfaccia, count = items.interfaccia.size();
      break;
    default:
      return std::nullopt;
  }
  const std::string_view digits = id.substr(1);
  const bool wellFormed =
      !digits.empty() && digits.size() <= 4 && digits[0] != '0' &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!wellFormed) return std::nullopt;
  const std::int64_t n = std::stoll(std::string(digits));
  if (static_cast<std::size_t>(n) > count) return std::nullopt;
  ref.index = n - 1;
  return ref;
}

std::vector<SeparateCsc> separateOf(const RefineRound& round) {
  return round.fase == RoundPhase::AnswersFailed ? std::vector<SeparateCsc>{}
                                                 : round.answer.nuove_csc;
}

std::string dialogPartOf(const RefineRound& round) {
  return dialogPart(static_cast<std::int64_t>(round.risposte.size()),
                    static_cast<std::int64_t>(separateOf(round).size()));
}

std::vector<std::string> acceptedIds(const Accepted& accepted) {
  std::vector<std::string> ids;
  for (const auto& [letter, list] : {std::pair{'p', &accepted.proposte},
                                     std::pair{'s', &accepted.sostituzioni},
                                     std::pair{'i', &accepted.interfaccia}})
    for (std::int64_t k : *list) ids.push_back(letter + std::to_string(k + 1));
  return ids;
}

std::string jstrList(const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  items.reserve(texts.size());
  for (const std::string& t : texts) items.push_back(jstr(t));
  return jarrInline(items);
}

bool repeatsKey(const StrictNode& node) {
  std::unordered_set<std::string_view> seen;
  for (const std::string& k : node.keys)
    if (!seen.insert(k).second) return true;
  for (const StrictNodePtr& v : node.values)
    if (repeatsKey(*v)) return true;
  for (const StrictNodePtr& v : node.items)
    if (repeatsKey(*v)) return true;
  return false;
}

const StrictNode* jget(const StrictNode* node, std::string_view key) {
  if (!node || node->kind != StrictKind::Object) return nullptr;
  for (std::size_t i = 0; i < node->keys.size(); ++i)
    if (node->keys[i] == key) return node->values[i].get();
  return nullptr;
}

std::string cscJson(const RefineAnswer& answer) {
  std::vector<std::string> items;
  for (const SeparateCsc& c : answer.nuove_csc)
    items.push_back(jobj({{"nome", jstr(c.nome)}, {"motivo", jstr(c.motivo)}}));
  return jarrInline(items);
}

std::string giroText(const RefineRound& round, std::string_view fileName) {
  const RefineAnswer& a = round.answer;
  std::vector<std::string> domande, risposte, proposte, sostituzioni, interfaccia;
  for (const Question& q : a.domande)
    domande.push_back(jobj({{"testo", jstr(q.testo)}, {"scelte", jstrList(q.scelte)}}));
  for (const GivenAnswer& g : round.risposte)
    risposte.push_back(jobj({{"domanda", jstr(g.domanda)}, {"risposta", jstr(g.risposta)}}));
  for (const Proposal& p : a.proposte)
    proposte.push_back(jobj({{"tipo", jstr(p.tipo)},
                             {"id", jstr(p.id)},
                             {"dettaglia", jstr(p.dettaglia)},
                             {"testo", jstr(p.testo)},
                             {"verifica", jstr(p.verifica)},
                             {"verifica_testo", jstr(p.verifica_testo)}}));
  for (const Replacement& r : a.sostituzioni)
    sostituzioni.push_back(jobj({{"id", jstr(r.id)},
                                 {"testo", jstr(r.testo)},
                                 {"verifica", jstr(r.verifica)},
                                 {"verifica_testo", jstr(r.verifica_testo)}}));
  for (const InterfaceLine& i : a.interfaccia)
    interfaccia.push_back(jobj({{"riga", jstr(i.riga)}, {"motivo", jstr(i.motivo)}}));
  std::vector<JsonPair> members = {
      {"forma", jstr("vorn-giro-stato")},
      {"versione", "1"},
      {"file", jstr(utf8Shown(fileName))},  // never read back; the file must stay JSON
      {"fase", jstr(roundPhaseWord(round.fase))},
      {"modello", jstr(modelWord(round.modello))},
      {"lingua", jstr(round.lingua == Lang::Italian ? "it" : "en")},
      {"chiamate", jnum(round.chiamate)},
      {"domande_ignorate", jnum(round.domande_ignorate)},
      {"data", jstr(round.data)},
      {"csc_scelta", round.cscPresent ? jstr(round.csc_scelta) : "null"},
      {"impronta_csc", jstr(round.impronta_csc)},
      {"impronta_dialogo", jstr(round.impronta_dialogo)},
      {"domande", jarrInline(domande)},
      {"risposte", jarrInline(risposte)},
      {"proposte", jarrInline(proposte)},
      {"sostituzioni", jarrInline(sostituzioni)},
      {"csc_a_parte", cscJson(a)},
      {"interfaccia", jarrInline(interfaccia)}};
  if (round.scrittura) members.emplace_back("scrittura", intentJson(*round.scrittura));
  return jobj(members) + "\n";
}

std::optional<Refusal> writeGiro(const FileAt& giro, const DocumentPlace& document,
                                 const RefineRound& round, std::string_view fileName,
                                 std::string_view expected, bool mustMatch, HeldFile* lock,
                                 KeptFile* kept, const Recheck* recheck) {
  std::string err;
  const ReplaceOutcome out =
      safeReplaceCompanion(giro, document, giroText(round, fileName), mustMatch ? expected : "",
                           mustMatch, err, lock, kept, recheck);
  if (out == ReplaceOutcome::Written) return std::nullopt;
  const bool moved = out == ReplaceOutcome::Changed && !document.stillLeadsHere();
  return Refusal{writeErrorMessage(kRefineCommand, moved ? document.given() : giro.shown(), out, err), 1};
}

std::string removeRound(const FileAt& giro, std::string_view expected, const HeldFile* under,
                        std::string* why) {
  std::string err;
  // Changed: not the round this step read, which is gone; the file there is another's.
  if (safeRemove(giro, expected, err, {}, under) != RemoveOutcome::Failed) return {};
  if (why) *why = err;
  return testo(Msg::roundNotRemoved, {kRefineCommand, giro.shown(), err});
}

GiroRead tryReadGiro(const DocumentPlace& place, RefineRound& round, std::string& message,
                     std::string* bytes) {
  round = RefineRound{};
  const std::string& file = place.given();
  const std::string name = lastComponent(file);
  const FileAt giro = place.companion(".giro");
  // A path that ends in a separator names no document, whatever its round file: refused as
  // the start refuses it.
  if (name.empty())
    if (std::optional<Refusal> refused = checkFileArg(kRefineCommand, file)) {
      message = refused->message;
      return GiroRead::NoFile;
    }
  std::string text;
  switch (readAt(giro, text)) {
    case ReadAt::Read:
      break;
    case ReadAt::Absent:
      // Its folder gone, or the name led elsewhere meanwhile: the document is what changed.
      message = place.stillLeadsHere()
                    ? testo(Msg::roundNotOpen, {kRefineCommand, name, place.companionsShown()})
                    : testo(Msg::changedDuringCommand, {kRefineCommand, file});
      return GiroRead::Missing;
    case ReadAt::NotPlain:
    case ReadAt::Failed:
      message = unreadableCompanion(giro).message;
      return GiroRead::Unreadable;
  }
  if (bytes) *bytes = text;
  return readGiroText(text, place.companionsShown(), round, message);
}

GiroRead readGiroText(std::string_view text, std::string_view shownName, RefineRound& round,
                      std::string& message) {
  round = RefineRound{};
  message = testo(Msg::roundNotVorn, {kRefineCommand, std::string(shownName)});
  // Every JSON text the tool reads is checked for UTF-8 before it is parsed.
  if (firstInvalidUtf8(text) >= 0) return GiroRead::Malformed;
  const StrictResult parsed = parseStrict(text);
  if (!parsed.ok || parsed.node->kind != StrictKind::Object || repeatsKey(*parsed.node))
    return GiroRead::Malformed;
  try {
    readMembers(parsed.node.get(), round);
  } catch (const Malformed&) {
    round = RefineRound{};
    return GiroRead::Malformed;
  }
  message.clear();
  return GiroRead::Read;
}

Refusable<RefineRound> readGiro(const DocumentPlace& file, std::string* text) {
  RefineRound round;
  std::string message;
  if (tryReadGiro(file, round, message, text) != GiroRead::Read)
    return Refusal{message, 2};
  return round;
}

Refusable<std::string> readDlgImpronta(const FileAt& dialog) {
  std::string bytes;
  switch (readAt(dialog, bytes)) {
    case ReadAt::Read:
      return fingerprint(bytes);
    case ReadAt::Absent:
      return std::string("assente");
    case ReadAt::NotPlain:
    case ReadAt::Failed:
      break;
  }
  return unreadableCompanion(dialog);
}

std::string dlgImpronta(const FileAt& dialog) {
  const Refusable<std::string> print = readDlgImpronta(dialog);
  return print ? *print : "illeggibile";
}

Refusal unreadableCompanion(const FileAt& at) {
  if (std::optional<Refusal> refused = companionRefusal(kRefineCommand, at))
    return {refused->message, 2};
  return unreadableFile(at);
}

Refusal unreadableFile(const FileAt& at) {
  // A file of another person's, most often: he is the one who can let this one read it.
  const ReadBar bar = readBarAt(at);
  if (!bar.owner) return {testo(Msg::fileNotReadable, {kRefineCommand, at.shown()}), 2};
  return {testo(Msg::companionNotReadable, {kRefineCommand, at.shown(), userName(*bar.owner),
                                            errText(bar.err != 0 ? bar.err : EIO)}),
          2};
}

std::string companionBarred(const FileAt& at, const DocumentPlace& place, CompanionText text) {
  HeldFile held;
  if (held.open(at)) {
    // What holds the file whoever writes it, said before any plan of who may.
    const AccessVerdict verdict = held.writeVerdict(at);
    if (verdict.bar == AccessBar::Immutable || verdict.bar == AccessBar::AppendOnly ||
        verdict.bar == AccessBar::Mount)
      return accessRefusal(verdict, at.shown());
  }
  return companionWriteBarred(at, place, text);
}

std::optional<Refusal> barredWhileHeld(const DocumentPlace& document, const FileAt& dialog,
                                       const HeldFile& lock, std::string_view text) {
  if (!document.stillLeadsHere())
    return Refusal{writeErrorMessage(kRefineCommand, document.given(), ReplaceOutcome::Changed, ""),
                   1};
  // A dialogue that appeared, went or was written meanwhile is no longer the one held: its own
  // write says so, once the document's is made.
  if (!lock.holds() || !lock.stillHolds(dialog, text)) return std::nullopt;
  if (lock.linkCount() > 1)
    return Refusal{writeErrorMessage(kRefineCommand, dialog.shown(), ReplaceOutcome::HardLinks, ""), 1};
  // The very dialogue, whose access was taken meanwhile: said as at the start, nothing written.
  if (readBarAt(dialog).err != 0) return Refusal{unreadableFile(dialog).message, 1};
  if (std::string why = companionBarred(dialog, document, CompanionText::Kept); !why.empty())
    return Refusal{writeErrorMessage(kRefineCommand, dialog.shown(), ReplaceOutcome::WriteError, why), 1};
  return std::nullopt;
}

std::optional<bool> keptRoundNeedless(const KeptBeside& beside) {
  if (!beside.name.ends_with(".giro")) return std::nullopt;
  RefineRound named, kept;
  std::string message;
  if (readGiroText(beside.named, "", named, message) != GiroRead::Read) return false;
  if (beside.sameOwner) return true;
  if (readGiroText(beside.kept, "", kept, message) != GiroRead::Read) return false;
  const std::string was = giroText(kept, "");
  if (giroText(named, "") == was) return true;
  named.scrittura.reset();
  return giroText(named, "") == was;
}

std::optional<Refusal> roundCompanionsRefusal(const DocumentPlace& file) {
  // Judged as a round before the names are counted: the next check knows no round's form.
  settleKeptFiles(file.companion(".giro"), keptRoundNeedless);
  if (std::optional<Refusal> refused = companionsRefusal(kRefineCommand, file, {".giro"}))
    return refused;
  std::optional<Refusal> refused = companionsRefusal(kRefineCommand, file, {".dialogo"});
  if (refused) refused->code = 2;
  return refused;
}
