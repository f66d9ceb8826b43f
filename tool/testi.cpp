#include "testi.h"

namespace {

struct Voce {
  std::string_view it;  // lengths known at compile time: no scan per message
  std::string_view en;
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

void componeInto(std::string& out, std::string_view tmpl, const std::string_view* args,
                 std::size_t n) {
  // Runs of plain bytes are appended whole, between the '$' found.
  std::size_t i = 0;
  while (i < tmpl.size()) {
    const std::size_t d = tmpl.find('$', i);
    if (d == std::string_view::npos) {
      out.append(tmpl.substr(i));
      return;
    }
    out.append(tmpl.substr(i, d - i));
    i = d + 1;
    if (i == tmpl.size()) {
      out += '$';
      return;
    }
    const char c = tmpl[i];
    if (c == '$') {
      out += '$';
      ++i;
    } else if (c >= '1' && c <= '9') {
      const auto k = static_cast<std::size_t>(c - '0');
      if (k <= n) out.append(args[k - 1]);
      ++i;
    } else {
      out += '$';  // the next byte is read as an ordinary byte
    }
  }
}

std::string compone(std::string_view tmpl, const std::string_view* args, std::size_t n) {
  std::size_t room = tmpl.size();
  for (std::size_t k = 0; k < n; ++k) room += args[k].size();
  std::string out;
  out.reserve(room);
  componeInto(out, tmpl, args, n);
  return out;
}

std::string compone(std::string_view tmpl, const std::vector<std::string>& args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return compone(tmpl, views.data(), views.size());
}

std::string testo(Msg id, std::initializer_list<std::string_view> args) {
  return compone(modello(id, lingua), args.begin(), args.size());
}

void testoInto(std::string& out, Msg id, std::initializer_list<std::string_view> args) {
  componeInto(out, modello(id, lingua), args.begin(), args.size());
}

std::string testo(Msg id, const std::vector<std::string>& args) {
  return compone(modello(id, lingua), args);
}
