#include "testi.h"

namespace {

struct Voce {
  const char* it;
  const char* en;
};

constexpr Voce voci[kVociCount] = {
#include "voci.inc"
};

}  // namespace

Lang lingua = Lang::English;

std::string_view modello(Msg id, Lang lang) {
  const auto n = static_cast<std::size_t>(id);
  if (n >= static_cast<std::size_t>(kVociCount)) return {};
  return lang == Lang::Italian ? voci[n].it : voci[n].en;
}

std::string_view langCode(Lang lang) {
  switch (lang) {
    case Lang::English: return "en";
    case Lang::Italian: return "it";
  }
  return "";
}

std::string compone(std::string_view tmpl, const std::string_view* args, std::size_t n) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c != '$' || i + 1 == tmpl.size()) {
      out += c;
      continue;
    }
    char d = tmpl[i + 1];
    if (d == '$') {
      out += '$';
      ++i;
    } else if (d >= '1' && d <= '9') {
      std::size_t k = static_cast<std::size_t>(d - '0');
      if (k <= n) out += args[k - 1];
      ++i;
    } else {
      out += '$';  // the next byte is read as an ordinary byte
    }
  }
  return out;
}

std::string compone(std::string_view tmpl, const std::vector<std::string>& args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return compone(tmpl, views.data(), views.size());
}

std::string testo(Msg id, std::initializer_list<std::string_view> args) {
  return compone(modello(id, lingua), args.begin(), args.size());
}

std::string testo(Msg id, const std::vector<std::string>& args) {
  return compone(modello(id, lingua), args);
}
