#include "edtesti.h"

namespace {

struct Voce {
  const char* it;
  const char* en;
};

constexpr Voce voci[kTxCount] = {
#include "edtesti_voci.inc"
};

Lingua linguaCorrente = Lingua::English;

}  // namespace

Lingua lingua() { return linguaCorrente; }

void impostaLingua(Lingua l) { linguaCorrente = l; }

std::string_view modelloTx(Tx id, Lingua l) {
  auto i = static_cast<std::size_t>(id);
  if (i >= static_cast<std::size_t>(kTxCount)) return {};
  return l == Lingua::Italian ? voci[i].it : voci[i].en;
}

std::string_view parolaLingua(Lingua l) {
  switch (l) {
    case Lingua::English: return "en";
    case Lingua::Italian: return "it";
  }
  return "";
}

std::string componi(std::string_view tmpl, const std::string_view* args, std::size_t n) {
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
      auto k = static_cast<std::size_t>(d - '0');
      if (k <= n) out += args[k - 1];
      ++i;
    } else {
      out += '$';  // the next byte is read as an ordinary byte
    }
  }
  return out;
}

std::string componi(std::string_view tmpl, const std::vector<std::string>& args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  return componi(tmpl, views.data(), views.size());
}

std::string tx(Tx id, std::initializer_list<std::string_view> args) {
  return componi(modelloTx(id, linguaCorrente), args.begin(), args.size());
}

std::string tx(Tx id, const std::vector<std::string>& args) {
  return componi(modelloTx(id, linguaCorrente), args);
}
