// The strict check of the model's answer. Every list is checked whole before the next, each in
// the same order: the list's type, every element an object, the count, then each element's
// keys and values; control characters are looked for only once the whole shape is right.
#include "refine/answer.h"

#include "json.h"
#include "lex.h"
#include "new.h"
#include "refine/clean.h"
#include "testi.h"

namespace {

// The limit counts characters as runes() finds them, not bytes, so a reason of 300 accented
// letters passes although it takes more than 300 bytes.
constexpr std::size_t kMotivoMax = 300;

// The order of these tables matters: checkMembers reports the first missing key in this order, and
// controlsIn examines the members in it.
const std::vector<std::string> kProposalKeys = {"tipo",  "id",       "dettaglia",
                                                "testo", "verifica", "verifica_testo"};
const std::vector<std::string> kReplacementKeys = {"id", "testo", "verifica", "verifica_testo"};
const std::vector<std::string> kCscKeys = {"nome", "motivo"};
const std::vector<std::string> kInterfaceKeys = {"riga", "motivo"};
const std::vector<std::string> kQuestionKeys = {"testo", "scelte"};

// The messages of one list's shape: not an array, an element not an object, too many.
struct ListRule {
  const char* key;
  // The largest count still accepted: with 5, a list of five elements passes and one of six is
  // refused.
  std::size_t most;
  Msg notArray, notObject, tooMany;
};

// A linear search that relies on keys and values running in parallel. The result points into the
// object's own tree, and is null when the key is absent, so callers may dereference it only after
// the key's presence has been checked.
const StrictNode* get(const StrictNode& object, std::string_view key) {
  for (std::size_t i = 0; i < object.keys.size(); ++i)
    if (object.keys[i] == key) return object.values[i].get();
  return nullptr;
}

// With prefix "proposte[2]" and key "id" the result is "proposte[2].id"; an empty prefix gives the
// key alone, without a dot.
std::string keyPath(const std::string& prefix, const std::string& key) {
  return prefix.empty() ? key : prefix + "." + key;
}

// Positions in messages count from 1, so index 0 of "domande" becomes "domande[1]".
std::string place(const char* list, std::size_t index) {
  return std::string(list) + "[" + std::to_string(index + 1) + "]";
}

// A null node counts as not a string, so the result of get can be passed in directly.
bool isString(const StrictNode* n) { return n && n->kind == StrictKind::String; }

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  for (const std::string& k : keys)
    if (k == key) return true;
  return false;
}

// The list's type, every element an object, then the count.
std::string checkList(const StrictNode& list, const ListRule& rule) {
  // As in the other checks here, an empty string means the list passed and any other result is the
  // message to report.
  if (list.kind != StrictKind::Array) return testo(rule.notArray);
  for (std::size_t i = 0; i < list.items.size(); ++i)
    if (list.items[i]->kind != StrictKind::Object)
      return testo(rule.notObject, {std::to_string(i + 1)});
  // Counted last: in a list of eleven proposals whose third is a number, the message names element
  // 3 and not the count.
  if (list.items.size() > rule.most)
    return testo(rule.tooMany, {std::to_string(list.items.size())});
  return {};
}

// Only the allowed keys, none missing (in the allowed order), and the string members strings.
std::string checkMembers(const StrictNode& element, const std::string& at,
                         const std::vector<std::string>& allowed,
                         const std::vector<std::string>& strings) {
  // An unknown key is text written by the model, so it goes through shown(); a missing key is
  // named from the fixed table and needs no such step.
  for (const std::string& key : element.keys)
    if (!contains(allowed, key)) return testo(Msg::answerKeyUnknown, {shown(keyPath(at, key))});
  for (const std::string& key : allowed)
    if (!get(element, key)) return testo(Msg::answerKeyMissing, {keyPath(at, key)});
  // Each key in `strings` must also be in `allowed`, so that the loop above has already reported
  // it when missing and a failure here means a wrong type.
  for (const std::string& key : strings)
    if (!isString(get(element, key))) return testo(Msg::answerMemberType, {keyPath(at, key)});
  return {};
}

// A reason: not empty and on one line once trimmed, at most 300 characters.
std::string checkMotivo(const StrictNode& element, const std::string& at) {
  // The member must already be known to be a string, which is why callers run checkMembers first.
  // trimWs removes only blanks and tabs, so a reason ending in a line feed still holds it and is
  // refused as multiline.
  std::string motivo = trimWs(get(element, "motivo")->text);
  const std::string path = keyPath(at, "motivo");
  if (motivo.empty()) return testo(Msg::answerReasonEmpty, {path});
  if (motivo.find('\n') != std::string::npos) return testo(Msg::answerReasonMultiline, {path});
  if (std::size_t n = runes(motivo); n > kMotivoMax)
    return testo(Msg::answerReasonTooLong, {path, std::to_string(n)});
  return {};
}

std::string checkQuestion(const StrictNode& q, const std::string& at) {
  // No string members are passed because "scelte" is an array; the types of both members are
  // checked by hand below.
  if (auto m = checkMembers(q, at, kQuestionKeys, {}); !m.empty()) return m;
  if (!isString(get(q, "testo"))) return testo(Msg::answerMemberType, {keyPath(at, "testo")});
  const StrictNode& scelte = *get(q, "scelte");
  if (scelte.kind != StrictKind::Array)
    return testo(Msg::answerMemberType, {keyPath(at, "scelte")});
  const auto& choices = scelte.items;
  // All choices are checked for type before the count and before any text is read, since the later
  // loops use text without looking at the kind again.
  for (std::size_t m = 0; m < choices.size(); ++m)
    if (choices[m]->kind != StrictKind::String)
      return testo(Msg::answerChoiceType, {at, std::to_string(m + 1)});
  if (choices.size() < 2)
    return testo(Msg::answerTooFewChoices, {at, std::to_string(choices.size())});
  if (choices.size() > 5)
    return testo(Msg::answerTooManyChoices, {at, std::to_string(choices.size())});
  for (std::size_t m = 0; m < choices.size(); ++m) {
    std::string choice = trimWs(choices[m]->text);
    if (choice.empty()) return testo(Msg::answerChoiceEmpty, {at, std::to_string(m + 1)});
    if (choice.find('\n') != std::string::npos)
      return testo(Msg::answerChoiceMultiline, {at, std::to_string(m + 1)});
  }
  // Choices are compared trimmed, because fill stores them trimmed. For "a", "b", " a" the match
  // is found at m = 2, k = 0, and the message names the later one, choice 3.
  for (std::size_t m = 1; m < choices.size(); ++m)
    for (std::size_t k = 0; k < m; ++k)
      if (trimWs(choices[m]->text) == trimWs(choices[k]->text))
        return testo(Msg::answerChoiceRepeated, {at, std::to_string(m + 1)});
  return {};
}

// Needs a root in which checkResponse has found every top-level key: the lists are dereferenced
// here without a null test. The first failure ends the check, so the order of the blocks decides
// which message the user sees.
std::string checkShape(const StrictNode& root, bool entity) {
  const ListRule domande{"domande", 5, Msg::answerQuestionsType, Msg::answerQuestionType,
                         Msg::answerTooManyQuestions};
  const ListRule proposte{"proposte", 10, Msg::answerProposalsType, Msg::answerProposalType,
                          Msg::answerTooManyProposals};
  const ListRule nuove{"nuove_csc", 3, Msg::answerNewCscsType, Msg::answerNewCscType,
                       Msg::answerTooManyNewCscs};
  const ListRule sostituzioni{"sostituzioni", 10, Msg::answerReplacementsType,
                              Msg::answerReplacementType, Msg::answerTooManyReplacements};
  const ListRule interfaccia{"interfaccia", 10, Msg::answerInterfaceType,
                             Msg::answerInterfaceLineType, Msg::answerTooManyInterfaceLines};

  const StrictNode& questions = *get(root, "domande");
  if (auto m = checkList(questions, domande); !m.empty()) return m;
  for (std::size_t i = 0; i < questions.items.size(); ++i)
    if (auto m = checkQuestion(*questions.items[i], place("domande", i)); !m.empty()) return m;

  const StrictNode& proposals = *get(root, "proposte");
  if (auto m = checkList(proposals, proposte); !m.empty()) return m;
  for (std::size_t i = 0; i < proposals.items.size(); ++i)
    if (auto m =
            checkMembers(*proposals.items[i], place("proposte", i), kProposalKeys, kProposalKeys);
        !m.empty())
      return m;

  const StrictNode& cscs = *get(root, "nuove_csc");
  if (auto m = checkList(cscs, nuove); !m.empty()) return m;
  for (std::size_t i = 0; i < cscs.items.size(); ++i) {
    const StrictNode& csc = *cscs.items[i];
    const std::string at = place("nuove_csc", i);
    if (auto m = checkMembers(csc, at, kCscKeys, kCscKeys); !m.empty()) return m;
    if (!validName(get(csc, "nome")->text))
      return testo(Msg::answerNameInvalid, {keyPath(at, "nome")});
    if (auto m = checkMotivo(csc, at); !m.empty()) return m;
    // Only earlier elements are compared, as they have already passed checkMembers and surely have
    // a string "nome". Names are compared exactly, without trimming, unlike the choices of a
    // question.
    for (std::size_t k = 0; k < i; ++k)
      if (get(*cscs.items[k], "nome")->text == get(csc, "nome")->text)
        return testo(Msg::answerNameRepeated, {keyPath(at, "nome")});
  }

  const StrictNode& replacements = *get(root, "sostituzioni");
  if (auto m = checkList(replacements, sostituzioni); !m.empty()) return m;
  for (std::size_t i = 0; i < replacements.items.size(); ++i)
    if (auto m = checkMembers(*replacements.items[i], place("sostituzioni", i), kReplacementKeys,
                              kReplacementKeys);
        !m.empty())
      return m;

  // For an entity "interfaccia" is not an allowed key, so get would return null below; the return
  // must stay ahead of that lookup.
  if (entity) return {};
  const StrictNode& lines = *get(root, "interfaccia");
  if (auto m = checkList(lines, interfaccia); !m.empty()) return m;
  for (std::size_t i = 0; i < lines.items.size(); ++i) {
    const std::string at = place("interfaccia", i);
    if (auto m = checkMembers(*lines.items[i], at, kInterfaceKeys, kInterfaceKeys); !m.empty())
      return m;
    if (auto m = checkMotivo(*lines.items[i], at); !m.empty()) return m;
  }
  return {};
}

// Control characters in the string members of every element of a list, in key order.
std::string controlsIn(const StrictNode& root, const char* list,
                       const std::vector<std::string>& keys) {
  // Only the list itself may be absent. The members are dereferenced unchecked, so checkShape must
  // have accepted the list with the same keys.
  const StrictNode* items = get(root, list);
  if (!items) return {};
  for (std::size_t i = 0; i < items->items.size(); ++i)
    for (const std::string& key : keys)
      if (hasCtl(get(*items->items[i], key)->text))
        return testo(Msg::answerControlInMember, {keyPath(place(list, i), key)});
  return {};
}

// Looks at the texts as received, before fill trims them, so a control character at the edge of a
// choice or reason is refused too and not silently dropped.
std::string checkControls(const StrictNode& root, bool entity) {
  const StrictNode& questions = *get(root, "domande");
  for (std::size_t i = 0; i < questions.items.size(); ++i) {
    const StrictNode& q = *questions.items[i];
    if (hasCtl(get(q, "testo")->text))
      return testo(Msg::answerControlInText, {place("domande", i)});
    const auto& choices = get(q, "scelte")->items;
    for (std::size_t m = 0; m < choices.size(); ++m)
      if (hasCtl(choices[m]->text))
        return testo(Msg::answerControlInChoice, {place("domande", i), std::to_string(m + 1)});
  }
  if (auto m = controlsIn(root, "proposte", kProposalKeys); !m.empty()) return m;
  if (auto m = controlsIn(root, "nuove_csc", kCscKeys); !m.empty()) return m;
  if (auto m = controlsIn(root, "sostituzioni", kReplacementKeys); !m.empty()) return m;
  if (!entity) return controlsIn(root, "interfaccia", kInterfaceKeys);
  return {};
}

std::string str(const StrictNode& element, const char* key) { return get(element, key)->text; }

// Cannot refuse anything and relies on both checks having passed. It appends to the lists of
// `answer` without clearing them, so earlier contents would remain. Choices and reasons are stored
// trimmed, while names, "riga" and the other texts keep their blanks.
void fill(const StrictNode& root, bool entity, RefineAnswer& answer) {
  for (const auto& q : get(root, "domande")->items) {
    Question question{str(*q, "testo"), {}};
    for (const auto& c : get(*q, "scelte")->items) question.scelte.push_back(trimWs(c->text));
    answer.domande.push_back(std::move(question));
  }
  for (const auto& p : get(root, "proposte")->items)
    answer.proposte.push_back({str(*p, "tipo"), str(*p, "id"), str(*p, "dettaglia"),
                               str(*p, "testo"), str(*p, "verifica"), str(*p, "verifica_testo")});
  for (const auto& c : get(root, "nuove_csc")->items)
    answer.nuove_csc.push_back({str(*c, "nome"), trimWs(str(*c, "motivo"))});
  for (const auto& s : get(root, "sostituzioni")->items)
    answer.sostituzioni.push_back(
        {str(*s, "id"), str(*s, "testo"), str(*s, "verifica"), str(*s, "verifica_testo")});
  if (entity) return;
  for (const auto& l : get(root, "interfaccia")->items)
    answer.interfaccia.push_back({str(*l, "riga"), trimWs(str(*l, "motivo"))});
}

}  // namespace

std::string trimWs(std::string_view text) {
  // Line ends are deliberately not blanks here: the multiline checks run on the trimmed text and
  // must still find them. A text of blanks and tabs alone becomes empty.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool hasCtl(std::string_view text) {
  // Advances by whole decoded characters, so the second byte of a two-byte letter is never tested
  // as a character of its own.
  for (std::size_t i = 0; i < text.size();) {
    auto [c, len] = runeAt(text, i);
    if (isControlRune(c)) return true;
    i += static_cast<std::size_t>(len);
  }
  return false;
}

// Returns an empty string on success, else the message. `answer` is written only after every check
// has passed, so a refusal leaves it untouched.
std::string checkResponse(std::string_view text, bool entity, RefineAnswer& answer) {
  const char* ws = " \t\r\n";
  auto first = text.find_first_not_of(ws);
  // The length runs from the first to the last byte that is not white space: for a line feed, "{}"
  // and a line feed, first is 1 and last is 2, giving 2 bytes. Text of white space alone becomes
  // an empty view, as substr must not be given npos.
  text = first == std::string_view::npos
             ? std::string_view()
             : text.substr(first, text.find_last_not_of(ws) - first + 1);
  if (firstInvalidUtf8(text) >= 0) return testo(Msg::answerNotUtf8);
  StrictResult parsed = parseStrict(text);
  // `ok` is tested first, so the node is not touched after a failed parse.
  if (!parsed.ok || parsed.node->kind != StrictKind::Object) return testo(Msg::answerNotJson);
  // get returns the first of two equal keys and would hide the second, so a repeat is refused
  // before any lookup.
  if (!parsed.repeatedKey.empty())
    return testo(Msg::answerKeyRepeated, {shown(parsed.repeatedKey)});
  const StrictNode& root = *parsed.node;

  // The two forms differ in "interfaccia": required in "vorn-refine-5", refused as an unknown key
  // in "vorn-refine-4".
  const std::string form = entity ? "vorn-refine-4" : "vorn-refine-5";
  std::vector<std::string> topKeys = {"formato", "domande", "proposte", "nuove_csc",
                                      "sostituzioni"};
  if (!entity) topKeys.push_back("interfaccia");
  for (const std::string& key : root.keys)
    if (!contains(topKeys, key)) return testo(Msg::answerKeyUnknown, {shown(key)});
  for (const std::string& key : topKeys)
    if (!get(root, key)) return testo(Msg::answerKeyMissing, {key});
  const StrictNode* formato = get(root, "formato");
  // The key is present by now but may hold any type, so its kind is tested before its text is
  // compared.
  if (!isString(formato) || formato->text != form) return testo(Msg::answerFormatWrong, {form});

  if (auto m = checkShape(root, entity); !m.empty()) return m;
  // Must follow checkShape, because it dereferences lists and members without testing them.
  if (auto m = checkControls(root, entity); !m.empty()) return m;
  fill(root, entity, answer);
  return {};
}
