// The start's display services on GTK 4: the error box and the folder chooser.
#pragma once

#include <memory>

#include "edavvio.h"

class PiattaformaGtk : public Piattaforma {
 public:
  void mostraErrore(std::string_view caption, std::string_view text) override;
  SceltaCartella scegliCartella(std::string_view title, std::string_view cancel,
                                std::string_view choose, const std::string& initial) override;
  Host& host() override;
  AsyncRun& corsa() override;

 private:
  /// GTK is started once, at the first need; false when no display can be opened.
  bool display();
  int statoDisplay_ = -1;  // -1 not tried yet, 0 no display, 1 ready
  std::unique_ptr<Host> host_;
  std::unique_ptr<AsyncRun> corsa_;  // after host_: gone before the host it dispatches to
};
