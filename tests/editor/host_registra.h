// A window host for the controller's unit tests: opens nothing, runs nothing later, and keeps
// every script the controller evaluates.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "edfin.h"

namespace edtest {

class HostRegistra final : public Host {
 public:
  std::string apri(const WindowConfig&, const WindowCallbacks&) override { return ""; }
  void valuta(const std::string& code, const std::string&, Risposta) override { scripts.push_back(code); }
  void dispatch(std::function<void()>) override {}
  bool remoto() const override { return false; }
  std::vector<std::string> scripts;
};

}  // namespace edtest
