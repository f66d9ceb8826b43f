/*
 * Turns the JSON text on standard input into checked answers or accepted items, each stage
 * returning either its value or a refusal that ends the step. Text is read up to a limit, checked
 * as UTF-8, then parsed into one object without repeated keys. That object goes to the reader for
 * replies or the one for accepted ids, which check it against the round's questions or items,
 * while a separate comparison tells whether it was meant for the round on file. The later stages
 * look members up by name and so rely on the earlier checks.
 */
#include "refine/editor_in.h"

#include <algorithm>
#include <set>
#include <string>

#include "lex.h"
#include "refine/clean.h"
#include "refine/settings.h"
#include "sys.h"
#include "testi.h"

namespace {

// Far more than any list of answers or ids; a larger input is refused, never held whole.
constexpr std::size_t kMaxInput = std::size_t{16} << 20;

// The refine command goes in as the first message argument, so the values a caller passes are
// numbered after it in the message text.
Refusal refused(Msg id, std::initializer_list<std::string_view> args = {}) {
  std::vector<std::string> all{kRefineCommand};
  for (std::string_view a : args) all.emplace_back(a);
  return Refusal{testo(id, all), 2};
}

// A number of 1 to 4 plain digits (no sign, point or exponent).
bool smallNumber(const StrictNode* node) {
  // A null node is refused here, so callers can pass a lookup result directly. Four digits cap the
  // value at 9999, which std::stoul converts without overflow; 0 still passes, so the range check
  // is left to the caller.
  if (!node || node->kind != StrictKind::Number) return false;
  const std::string& t = node->text;
  return !t.empty() && t.size() <= 4 &&
         std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first member of the root other than `member` and the round it is for.
const std::string* strangerKey(const StrictNode& root, std::string_view member) {
  for (const std::string& k : root.keys)
    if (k != member && k != kExpectedRound) return &k;
  return nullptr;
}

// Arrays must match in order, objects by member name in any order. Numbers are compared by their
// text, so 1 and 1.0 differ. Equal key counts plus finding each key of `a` in `b` is enough only
// when `a` repeats no key.
bool sameNode(const StrictNode& a, const StrictNode& b) {
  if (a.kind != b.kind || a.text != b.text || a.items.size() != b.items.size() ||
      a.keys.size() != b.keys.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!sameNode(*a.items[i], *b.items[i])) return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    const StrictNode* other = jget(&b, a.keys[i]);
    if (!other || !sameNode(*a.values[i], *other)) return false;
  }
  return true;
}

}  // namespace

bool holdsExpectedRound(const StrictNode& root, std::string_view giroText) {
  const StrictNode* expected = jget(&root, kExpectedRound);
  if (!expected) return true;
  if (expected->kind != StrictKind::Object || firstInvalidUtf8(giroText) >= 0) return false;
  const StrictResult held = parseStrict(giroText);
  if (!held.ok || held.node->kind != StrictKind::Object) return false;
  // Just the members the editor named are compared; others in the round file are ignored. An
  // expected {"tempo":1} matches a file holding {"tempo":1,"x":2}, but not one without "tempo".
  for (std::size_t i = 0; i < expected->keys.size(); ++i) {
    const StrictNode* mark = jget(held.node.get(), expected->keys[i]);
    if (!mark || !sameNode(*expected->values[i], *mark)) return false;
  }
  return true;
}

Refusable<StrictNodePtr> parseStdinJson(std::string_view text, std::string_view member) {
  if (firstInvalidUtf8(text) >= 0) return refused(Msg::stdinNotUtf8);
  StrictResult parsed = parseStrict(text);
  if (!parsed.ok || parsed.node->kind != StrictKind::Object)
    return refused(Msg::stdinNotJson, {member});
  // A repeated key is refused because a lookup by name gives one node, and the other value would
  // be dropped without notice.
  if (!parsed.repeatedKey.empty() || repeatsKey(*parsed.node))
    return refused(Msg::stdinKeyRepeated, {shorten(parsed.repeatedKey, 80)});
  // The node is a member of a local object, so a plain return would try to copy it instead of
  // moving it.
  return std::move(parsed.node);
}

Refusable<StrictNodePtr> readStdinJson(std::string_view member) {
  std::string text;
  if (!readInput(0, kMaxInput, text)) return refused(Msg::stdinUnreadable);
  return parseStdinJson(text, member);
}

Refusable<std::vector<GivenAnswer>> answersFrom(const StrictNode& root,
                                                const std::vector<Question>& questions) {
  if (const std::string* k = strangerKey(root, "risposte"))
    return refused(Msg::stdinKeyUnknown, {shorten(*k, 80)});
  const StrictNode* list = jget(&root, "risposte");
  if (!list || list->kind != StrictKind::Array) return refused(Msg::repliesMissing);
  // `taken` and `slots` are indexed by question number minus one. `taken` is kept apart from
  // `slots` because a reply with empty text leaves its slot empty, yet a second reply to that
  // question must still be refused.
  std::vector<bool> taken(questions.size(), false);
  std::vector<std::string> slots(questions.size());
  for (const StrictNodePtr& el : list->items) {
    if (el->kind != StrictKind::Object) return refused(Msg::replyNotObject);
    for (const std::string& k : el->keys)
      if (k != "n" && k != "testo" && k != "scelta")
        return refused(Msg::replyKeyUnknown, {shorten(k, 80)});
    const StrictNode* n = jget(el.get(), "n");
    if (!smallNumber(n)) return refused(Msg::replyWithoutNumber);
    const std::size_t q = std::stoul(n->text);
    if (q < 1 || q > questions.size()) return refused(Msg::replyNoQuestion, {n->text});
    if (taken[q - 1]) return refused(Msg::replyTwice, {n->text});
    const StrictNode* text = jget(el.get(), "testo");
    const StrictNode* choice = jget(el.get(), "scelta");
    // The two tests are equal when both members are present or both are absent, so exactly one
    // gets through.
    if ((text != nullptr) == (choice != nullptr))
      return refused(Msg::replyTextAndChoice, {n->text});
    taken[q - 1] = true;
    if (choice) {
      if (!smallNumber(choice)) return refused(Msg::replyChoiceNotInteger);
      const std::size_t c = std::stoul(choice->text);
      if (c < 1 || c > questions[q - 1].scelte.size())
        return refused(Msg::replyNoChoice, {n->text, choice->text});
      // A choice is stored as its wording, not its number: choice 2 takes scelte[1].
      slots[q - 1] = questions[q - 1].scelte[c - 1];
    } else {
      if (text->kind != StrictKind::String) return refused(Msg::replyTextNotString);
      slots[q - 1] = sanitize(trimWs(text->text));
    }
  }
  // Walking the slots restores question order whatever the order of the replies: n 3 followed by n
  // 1 gives the answers to 1 and then 3. Questions with an empty slot are left out.
  std::vector<GivenAnswer> answers;
  for (std::size_t q = 0; q < questions.size(); ++q)
    if (!slots[q].empty()) answers.push_back({questions[q].testo, slots[q]});
  return answers;
}

Refusable<Accepted> acceptedFrom(const StrictNode& root, const RefineRound& round) {
  if (const std::string* k = strangerKey(root, "accettate"))
    return refused(Msg::stdinKeyUnknown, {shorten(*k, 80)});
  const StrictNode* list = jget(&root, "accettate");
  if (!list || list->kind != StrictKind::Array) return refused(Msg::acceptedMissing);
  Accepted out;
  std::set<std::string> seen;
  for (const StrictNodePtr& el : list->items) {
    if (el->kind != StrictKind::String) return refused(Msg::acceptedNotString);
    const std::string& id = el->text;
    if (!seen.insert(id).second) return refused(Msg::acceptedTwice, {shorten(id, 80)});
    // The reference found carries both which list of Accepted the id belongs to, as a member
    // pointer, and its index there.
    const std::optional<ItemRef> item = itemOfId(id, round.answer);
    if (!item) return refused(Msg::acceptedUnknownItem, {shorten(id, 80)});
    (out.*(item->list)).push_back(item->index);
  }
  // Sorting makes the result independent of the order in which the editor sent the ids.
  std::sort(out.proposte.begin(), out.proposte.end());
  std::sort(out.sostituzioni.begin(), out.sostituzioni.end());
  std::sort(out.interfaccia.begin(), out.interfaccia.end());
  return out;
}
