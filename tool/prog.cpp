#include "prog.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <unordered_set>

#include "check/report.h"
#include "testi.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The one string escaper behind both writers; the save answer spells backspace and form
// feed as \u escapes where the check report uses the short forms.
std::string quoteJson(std::string_view text, bool shortBackspaceFormFeed) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (shortBackspaceFormFeed && c == 0x08) {
          out += "\\b";
        } else if (shortBackspaceFormFeed && c == 0x0C) {
          out += "\\f";
        } else if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string jstr(std::string_view text) { return quoteJson(text, true); }

std::string jstrSave(std::string_view text) { return quoteJson(text, false); }

void field(std::string_view key, std::string_view value, bool last, std::string& document) {
  document += "  ";
  document += jstr(key);
  document += ": ";
  document += value;
  document += last ? "\n" : ",\n";
}

std::string jobj(const std::vector<JsonPair>& pairs) {
  std::string out = "{";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ", ";
    out += jstr(pairs[i].first);
    out += ": ";
    out += pairs[i].second;
  }
  return out + "}";
}

std::string jarrInline(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out + "]";
}

std::string jarr(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string out = "[\n    ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ",\n    ";
    out += items[i];
  }
  return out + "\n  ]";
}

std::string jnum(std::int64_t n) { return std::to_string(n); }

std::string jbool(bool b) { return b ? "true" : "false"; }

std::string jnullStr(std::string_view text) { return text.empty() ? "null" : jstr(text); }

std::string jlevel(std::int64_t n) { return n < 0 ? "null" : jnum(n); }

std::string fingerprint(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // SHA-256 needs no settings: the system's OpenSSL configuration is not read.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out = "sha256:";
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string jstatoBlocco(const FoundBlock& found) {
  if (found.block && found.block->kind == BlockKind::Verification) return "null";
  return jstr(found.statusWord);
}

std::string lineText(const FileResult& result, std::int64_t from, std::int64_t to) {
  const auto count = static_cast<std::int64_t>(result.lines.size());
  std::string out;
  bool any = false;
  for (std::int64_t n = std::max<std::int64_t>(from, 1); n <= to && n <= count; ++n) {
    if (any) out += '\n';
    out += result.lines[static_cast<std::size_t>(n - 1)];
    any = true;
  }
  return out;
}

std::string jvariante(const BlockInfo& block, std::int64_t k) {
  if (k == 0) return "null";
  const VariantEntry& v = block.variants.at(static_cast<std::size_t>(k - 1));
  if (!v.valid) return jobj({{"dimensione", "null"}, {"scelta", "null"}});
  return jobj({{"dimensione", jstr(v.dimension)}, {"scelta", jstr(v.choice)}});
}

namespace {

std::string blockIdKey(std::int64_t blockIndex, std::string_view id) {
  std::string key = std::to_string(blockIndex);
  key += '\0';
  key += id;
  return key;
}

}  // namespace

DetailLevels::DetailLevels(const std::vector<ContractLine>& lines) : lines_(lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    first_.emplace(blockIdKey(lines[i].block, lines[i].id), i);
}

std::int64_t DetailLevels::level(std::int64_t blockIndex, const ContractLine& line) const {
  if (line.details.empty()) return 0;
  // Each step goes to the first line of the block with the detailed id; meeting one of those
  // lines twice means the chain goes round and never reaches a line that details nothing.
  std::unordered_set<std::size_t> seen;
  std::int64_t level = 1;
  const ContractLine* current = &line;
  for (;;) {
    auto it = first_.find(blockIdKey(blockIndex, current->details));
    if (it == first_.end() || !seen.insert(it->second).second) return -1;
    current = &lines_[it->second];
    if (current->details.empty()) return level;
    ++level;
  }
}

std::int64_t detailLevel(const std::vector<ContractLine>& lines, std::int64_t blockIndex,
                         const ContractLine& line) {
  return DetailLevels(lines).level(blockIndex, line);
}

std::vector<std::size_t> lineOrder(const std::vector<std::int64_t>& lines) {
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lines[a] < lines[b]; });
  return order;
}

namespace {

using Items = std::vector<std::string>;

std::string jstrings(const std::vector<std::string>& texts) {
  Items items;
  items.reserve(texts.size());
  for (const std::string& t : texts) items.push_back(jstr(t));
  return jarrInline(items);
}

std::string jnumbers(const std::vector<std::int64_t>& numbers) {
  Items items;
  items.reserve(numbers.size());
  for (std::int64_t n : numbers) items.push_back(jnum(n));
  return jarrInline(items);
}

std::int64_t statementEndOf(const FileResult& result, std::int64_t line) {
  auto it = result.statementEnd.find(line);
  return it == result.statementEnd.end() ? line : it->second;
}

std::string_view lineKind(char cls) {
  switch (cls) {
    case 'r': return "riconosciuta";
    case 'v': return "vuota";
    case 'c': return "commento";
    default: return "non_riconosciuta";
  }
}

std::string jrighe(const FileResult& result) {
  Items items;
  items.reserve(result.lines.size());
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    char cls = i < result.lineClass.size() ? result.lineClass[i] : 'n';
    items.push_back(jobj({{"n", jnum(static_cast<std::int64_t>(i) + 1)},
                          {"tipo", jstr(lineKind(cls))},
                          {"testo", jstr(result.lines[i])}}));
  }
  return jarr(items);
}

std::string jtrovata(const FoundBlock& f) {
  return jobj({{"dove", jnullStr(f.where)},
               {"percorso", jnullStr(f.path)},
               {"riga", jnum(f.line)},
               {"versione", jstr(f.version)},
               {"stato", jstr(f.statusShown)},
               {"stato_blocco", jstatoBlocco(f)},
               {"errori", jnum(f.errorCount)},
               {"non_riconosciute", jnum(f.unrecognisedCount)}});
}

std::string jscopo(const FileResult& result, const BlockInfo& b) {
  if (b.purposeLine == 0) return "null";
  std::int64_t end = statementEndOf(result, b.purposeLine);
  return jobj({{"riga", jnum(b.purposeLine)},
               {"fino", jnum(end)},
               {"testo", jstr(lineText(result, b.purposeLine, end))},
               {"da_compilare",
                jbool(purposeDaCompilare(lineText(result, b.purposeLine, b.purposeLine)))}});
}

std::string jdichiarazioni(const FileResult& result, const BlockInfo& b) {
  Items items;
  for (const DeclEntry& d : b.declarations) {
    if (d.kindWord == "ROW") continue;
    std::int64_t end = statementEndOf(result, d.line);
    items.push_back(jobj({{"riga", jnum(d.line)},
                          {"fino", jnum(end)},
                          {"tipo", jstr(d.kindWord)},
                          {"nome", jstr(d.name)},
                          {"testo", jstr(lineText(result, d.line, end))},
                          {"variante", jvariante(b, d.variant)}}));
  }
  return jarrInline(items);
}

// Which STATUS decides whether a contractual line is contract.
std::string_view statoDi(const BlockInfo& b, const ContractLine& c) {
  if (!b.headerValid) return "intestazione_non_valida";
  if (c.extensionHold) return "profilo";
  if (c.status != Status::None) return "suo";
  if (c.details.empty()) return "intestazione";
  return "dettaglio";
}

std::string jgaranzie(const FileResult& result, const BlockInfo& b, std::int64_t index,
                      const std::vector<const ContractLine*>& lines, const DetailLevels& levels) {
  Items items;
  for (const ContractLine* line : lines) {
    const ContractLine& c = *line;
    std::string decision;
    if (c.contract) decision = c.status == Status::Ratified ? c.decision : b.decision;
    items.push_back(jobj({{"da", jnum(c.firstLine)},
                          {"a", jnum(c.lastLine)},
                          {"tipo", jstr(c.kind)},
                          {"id", jstr(c.id)},
                          {"dettaglia", jnullStr(c.details)},
                          {"livello", jlevel(levels.level(index, c))},
                          {"grado", jstr(gradeReportWord(c.grade))},
                          {"stato", jstr(c.contract ? "contratto" : "ipotesi")},
                          {"decisione", jnullStr(decision)},
                          {"stato_di", jstr(statoDi(b, c))},
                          {"testo", jstr(lineText(result, c.firstLine, c.lastLine))},
                          {"variante", jvariante(b, c.variant)}}));
  }
  return jarrInline(items);
}

std::string jmolteplicita(const Citation& c) {
  if (!c.hasMultiplicity) return "null";
  // The bounds are decimal digits already, written as JSON numbers of any length.
  return jobj({{"min", c.min}, {"max", c.max}});
}

// Resolved imports first, then (for an entity) its resolved citations; ordered by line.
std::string jcitazioni(const BlockInfo& b) {
  Items gathered;
  std::vector<std::int64_t> lines;
  for (std::size_t j = 0; j < b.imports.size(); ++j) {
    if (j >= b.otherFound.size() || !b.otherFound[j].found) continue;
    const Citation& c = b.imports[j];
    std::string_view kind = c.kind == CiteKind::Import  ? "IMPORT"
                            : c.kind == CiteKind::Bound ? "LEGATA"
                                                        : "USING";
    gathered.push_back(jobj({{"riga", jnum(c.line)},
                             {"tipo", jstr(kind)},
                             {"parte", c.kind == CiteKind::Using ? jnullStr(c.part) : "null"},
                             {"nome", jstr(c.name)},
                             {"versione_citata", jnullStr(c.citedVersion)},
                             {"trovata", jtrovata(b.otherFound[j])},
                             {"variante", "null"}}));
    lines.push_back(c.line);
  }
  if (b.isEntity) {
    for (std::size_t i = 0; i < b.citations.size(); ++i) {
      const Citation& c = b.citations[i];
      if (c.notSearched || i >= b.found.size() || !b.found[i].found) continue;
      std::vector<JsonPair> pairs = {{"riga", jnum(c.line)},
                                     {"tipo", jstr(citeKindWord(c.kind))},
                                     {"parte", jnullStr(c.part)},
                                     {"nome", jstr(c.name)},
                                     {"versione_citata", jnullStr(c.citedVersion)}};
      if (c.kind == CiteKind::Part) pairs.emplace_back("molteplicita", jmolteplicita(c));
      pairs.emplace_back("trovata", jtrovata(b.found[i]));
      pairs.emplace_back("variante", jvariante(b, c.variant));
      gathered.push_back(jobj(pairs));
      lines.push_back(c.line);
    }
  }
  Items items;
  items.reserve(gathered.size());
  for (std::size_t k : lineOrder(lines)) items.push_back(std::move(gathered[k]));
  return jarrInline(items);
}

std::string jestensioni(const FileResult& result, const BlockInfo& b) {
  Items items;
  for (const ExtensionEntry& e : b.extensions) {
    if (e.name.empty()) continue;
    items.push_back(jobj({{"nome", jstr(e.name)},
                          {"da", jnum(e.line)},
                          {"a", jnum(statementEndOf(result, e.line))},
                          {"kind", jnullStr(e.kind)},
                          {"level", jnullStr(e.level)},
                          {"riduzione", jbool(e.reduced)}}));
  }
  return jarrInline(items);
}

std::string jvarianti(const BlockInfo& b) {
  Items items;
  for (const VariantEntry& v : b.variants) {
    if (!v.valid) continue;
    items.push_back(jobj(
        {{"riga", jnum(v.line)}, {"dimensione", jstr(v.dimension)}, {"scelta", jstr(v.choice)}}));
  }
  return jarrInline(items);
}

std::string jblocchi(const FileResult& result) {
  const DetailLevels levels(result.contractLines);
  // The contractual lines of each block, in the order of the result's list.
  std::vector<std::vector<const ContractLine*>> byBlock(result.blocks.size());
  for (const ContractLine& c : result.contractLines)
    if (c.block >= 0 && static_cast<std::size_t>(c.block) < byBlock.size())
      byBlock[static_cast<std::size_t>(c.block)].push_back(&c);
  Items items;
  items.reserve(result.blocks.size());
  for (std::size_t i = 0; i < result.blocks.size(); ++i) {
    const BlockInfo& b = result.blocks[i];
    const bool verification = b.kind == BlockKind::Verification;
    std::vector<JsonPair> pairs = {
        {"tipo", jstr(blockWord(b.kind))},
        {"nome", jstr(b.name)},
        {"versione", jnullStr(b.version)},
        {"intestazione_valida", jbool(b.headerValid)},
        {"da", jnum(b.firstLine)},
        {"a", jnum(b.lastLine)},
        {"stato", verification ? "null" : jstr(statusReportWord(b.status))},
        {"decisione", jnullStr(b.decision)},
        {"scopo", jscopo(result, b)},
        {"dichiarazioni", jdichiarazioni(result, b)},
        {"garanzie", jgaranzie(result, b, static_cast<std::int64_t>(i), byBlock[i], levels)},
        {"citazioni", jcitazioni(b)},
    };
    if (b.kind == BlockKind::Binding || verification)
      pairs.emplace_back("legata",
                         jobj({{"nome", jstr(b.boundName)}, {"versione", jstr(b.boundVersion)}}));
    if (b.kind == BlockKind::Binding) pairs.emplace_back("nome_proprio", jnullStr(b.asName));
    if (b.kind == BlockKind::Profile) pairs.emplace_back("estensioni", jestensioni(result, b));
    if (b.isEntity) pairs.emplace_back("varianti", jvarianti(b));
    items.push_back(jobj(pairs));
  }
  return jarr(items);
}

std::string jconteggi(const FileResult& result) {
  std::int64_t byGrade[4] = {0, 0, 0, 0};  // verbal, unrecognised, formal, extension
  for (const GradeEntry& g : result.grades) ++byGrade[static_cast<std::size_t>(g.grade)];
  return jobj({{"righe", jnum(result.lineCount)},
               {"riconosciute", jnum(result.recognisedCount)},
               {"commenti", jnum(result.commentCount)},
               {"vuote", jnum(result.blankCount)},
               {"non_riconosciute", jnum(result.unrecognisedCount)},
               {"verbale", jnum(byGrade[0])},
               {"formale", jnum(byGrade[2])},
               {"estensione_dichiarata", jnum(byGrade[3])},
               {"non_riconosciuta", jnum(byGrade[1])},
               {"forme_mancanti", jnum(result.missingFormCount)},
               {"non_eseguite_piano", jnum(result.planNotExecutedCount)}});
}

// An unrecognised line carries its statement's reason at its end; the report splits it off.
std::string jnonRiconosciuta(const FileResult& result, const UnrecognisedLine& u) {
  std::string_view text = u.text;
  std::string motivo = "null";
  auto it = result.reasons.find(u.line);
  if (it != result.reasons.end()) {
    const std::string tail = " (" + it->second + ")";
    if (text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail) {
      text.remove_suffix(tail.size());
      motivo = jnullStr(it->second);
    }
  }
  return jobj({{"riga", jnum(u.line)}, {"testo", jstr(text)}, {"motivo", motivo}});
}

std::string jrapporto(const FileResult& result) {
  Items errori, gradi, undecided, ipotesi, nonRic, tipi, nonContr, usi, composizioni, assenze,
      forme, copertura, giudicare, nonEseguiti;
  for (const ErrorInfo& e : result.errors)
    errori.push_back(jobj({{"riga", jnum(e.line)},
                           {"codice", jstr(e.code)},
                           {"messaggio", jstr(e.message)},
                           {"in", jnullStr(e.in)}}));
  for (const GradeEntry& g : result.grades)
    gradi.push_back(jobj({{"riga", jnum(g.line)},
                          {"tipo", jstr(g.kind)},
                          {"id", jstr(g.id)},
                          {"grado", jstr(gradeReportWord(g.grade))}}));
  for (const UndecidedRow& u : result.undecided)
    undecided.push_back(jobj({{"riga", jnum(u.line)}, {"nome", jstr(u.name)}}));
  for (const PendingApprovalRow& p : result.pendingApproval)
    ipotesi.push_back(jobj({{"riga", jnum(p.line)}, {"tipo", jstr(p.kind)}, {"id", jstr(p.id)}}));
  for (const UnrecognisedLine& u : result.unrecognisedLines)
    nonRic.push_back(jnonRiconosciuta(result, u));
  for (const std::string& t : result.undeclaredTypes) {
    auto it = result.undeclaredTypeLines.find(t);
    tipi.push_back(
        jobj({{"nome", jstr(t)},
              {"righe", it == result.undeclaredTypeLines.end() ? "[]" : jnumbers(it->second)}}));
  }
  std::vector<std::int64_t> ncLines;
  for (const NotCheckedRow& r : result.notChecked) ncLines.push_back(r.line);
  for (std::size_t k : lineOrder(ncLines)) {
    const NotCheckedRow& r = result.notChecked[k];
    nonContr.push_back(jobj({{"riga", jnum(r.line)},
                             {"testo", jstr(ncTesto(r))},
                             {"tipo", jstr(r.kindWord)},
                             {"nome", jstr(r.name)},
                             {"motivo", jnullStr(r.reason)}}));
  }
  for (const UseRow& u : result.uses) {
    Items providers;
    for (const UseProvider& p : u.providers)
      providers.push_back(jobj({{"parte", jstr(p.part)}, {"riga", jnum(p.line)}}));
    usi.push_back(jobj({{"riga", jnum(u.line)},
                        {"testo", jstr(u.text)},
                        {"parte", jstr(u.part)},
                        {"nome", jstr(u.name)},
                        {"versione", jnullStr(u.version)},
                        {"esito", jstr(u.outcome)},
                        {"offerta_da", jarrInline(providers)},
                        {"da_fuori", u.fromOutside < 1 ? "null" : jnum(u.fromOutside)},
                        {"parti_non_controllate", jnum(u.partsNotChecked)},
                        {"in", jnullStr(u.in)}}));
  }
  for (const CompositionRow& c : result.compositions)
    composizioni.push_back(jobj({{"riga", jnum(c.line)},
                                 {"entita", jstr(c.entity)},
                                 {"nomi", c.tooMany ? "null" : jstrings(c.names)}}));
  for (const AbsenceRow& a : result.absences)
    assenze.push_back(jobj({{"riga", jnum(a.line)},
                            {"codice", jstr(a.code)},
                            {"senza", jstr(a.without)},
                            {"messaggio", jstr(a.message)},
                            {"in", jnullStr(a.in)}}));
  for (const MissingFormRow& m : result.missingForms)
    forme.push_back(jobj({{"riga", jnum(m.line)},
                          {"testo", jstr(formaTesto(m))},
                          {"blocco", jstr(m.text)},
                          {"csc_trovata", jbool(m.cscFound)},
                          {"elementi", jstrings(m.names)}}));
  for (const CoverageRow& c : result.coverage) {
    Items means;
    for (const CoverageMeans& m : c.means)
      means.push_back(
          jobj({{"nome", jstr(m.name)}, {"riga", jnum(m.line)}, {"promesse", jstrings(m.covers)}}));
    copertura.push_back(jobj({{"riga", jnum(c.line)},
                              {"blocco", jstr(c.text)},
                              {"righe", jstrings(coperturaRighe(c))},
                              {"csc_trovata", jbool(c.cscFound)},
                              {"mezzi", jarrInline(means)},
                              {"non_eseguite", jstrings(c.notExecuted)}}));
  }
  for (const JudgeRow& j : result.toBeJudged)
    giudicare.push_back(jobj({{"riga", jnum(j.line)},
                              {"testo", jstr(daGiudicareTesto(j.line, j.text))},
                              {"voce", jstr(j.text)}}));
  for (const NotExecutedRow& r : result.checksNotExecuted)
    nonEseguiti.push_back(jobj({{"nome", jstr(nonEsegNome(r.name))},
                                {"righe", jnumbers(r.lines)},
                                {"codice", jstr(r.name)}}));

  const std::vector<JsonPair> members = {
      {"conteggi", jconteggi(result)},
      {"errori", jarrInline(errori)},
      {"gradi", jarrInline(gradi)},
      {"undecided", jarrInline(undecided)},
      {"ipotesi", jarrInline(ipotesi)},
      {"non_riconosciute", jarrInline(nonRic)},
      {"tipi_non_dichiarati", jarrInline(tipi)},
      {"non_controllate", jarrInline(nonContr)},
      {"ha_entita", jbool(result.hasEntity)},
      {"usi", jarrInline(usi)},
      {"ha_composizioni", jbool(!result.compositions.empty())},
      {"composizioni", jarrInline(composizioni)},
      {"assenze", jarrInline(assenze)},
      {"ha_binding", jbool(result.hasBinding)},
      {"ha_verification", jbool(result.hasVerification)},
      {"forme_mancanti", jarrInline(forme)},
      {"copertura", jarrInline(copertura)},
      {"da_giudicare", jarrInline(giudicare)},
      {"non_eseguiti", jarrInline(nonEseguiti)},
  };
  std::string out = "{\n    ";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) out += ",\n    ";
    out += jstr(members[i].first);
    out += ": ";
    out += members[i].second;
  }
  return out + "\n  }";
}

}  // namespace

std::string renderJson(const FileResult& result, std::string_view name, std::string_view text,
                       bool strict, int exitCode) {
  const auto errorCount = static_cast<std::int64_t>(result.errors.size());
  std::string doc = "{\n";
  field("forma", jstr("vorn-check"), false, doc);
  field("versione", jnum(5), false, doc);
  field("lingua", jstr(langCode(lingua)), false, doc);
  field("file", jstr(name), false, doc);
  field("impronta", jstr(fingerprint(text)), false, doc);
  Items dirs;
  for (const std::string& d : result.dirs) dirs.push_back(jstr(d));
  field("opzioni", jobj({{"strict", jbool(strict)}, {"dir", jarrInline(dirs)}}), false, doc);
  field("righe", jrighe(result), false, doc);
  field("blocchi", jblocchi(result), false, doc);
  field("rapporto", jrapporto(result), false, doc);
  field("esito",
        jobj({{"errori", jnum(errorCount)},
              {"codice", jnum(exitCode)},
              {"riga",
               jstr(testo(Msg::outcome, {esitoErrori(errorCount) + esitoUnrec(result, strict)}))}}),
        true, doc);
  doc += "}\n";
  return doc;
}
