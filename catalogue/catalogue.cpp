/*
 * Holds the process-wide language and fills message templates: both compone overloads end in
 * componeInto, which appends the pieces walkTemplate hands it.
 */
#include "catalogue.h"

Lang lingua = Lang::English;

std::string_view langCode(Lang lang) {
  switch (lang) {
    case Lang::English: return "en";
    case Lang::Italian: return "it";
  }
  return "";
}

void componeInto(std::string& out, std::string_view tmpl, const std::string_view* args,
                 std::size_t n) {
  walkTemplate(
      tmpl, n, [&](std::string_view run) { out.append(run); },
      [&](std::size_t k) { out.append(args[k]); });
}

std::string compone(std::string_view tmpl, const std::string_view* args, std::size_t n) {
  // Only an estimate: an argument placed twice can outgrow it, and the string then reallocates.
  std::size_t room = tmpl.size();
  for (std::size_t k = 0; k < n; ++k) room += args[k].size();
  std::string out;
  out.reserve(room);
  componeInto(out, tmpl, args, n);
  return out;
}

std::string compone(std::string_view tmpl, const std::vector<std::string>& args) {
  // The views point into args, which outlives the call.
  std::vector<std::string_view> views(args.begin(), args.end());
  return compone(tmpl, views.data(), views.size());
}
