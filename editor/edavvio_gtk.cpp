#include "edavvio_gtk.h"

#include <gtk/gtk.h>

#include "edpagina.h"
#include "edvista_gtk.h"

namespace {

// Runs a modal dialog in a loop of its own (the window does not exist yet) and returns
// the response; closing the dialog answers GTK_RESPONSE_DELETE_EVENT.
int rispostaDi(GtkWidget* dialog) {
  struct Attesa {
    GMainLoop* loop;
    int response;
  } attesa{g_main_loop_new(nullptr, FALSE), GTK_RESPONSE_NONE};
  auto onResponse = +[](GtkDialog*, int response, gpointer data) {
    auto* a = static_cast<Attesa*>(data);
    a->response = response;
    g_main_loop_quit(a->loop);
  };
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &attesa);
  gtk_window_set_hide_on_close(GTK_WINDOW(dialog), TRUE);  // the caller destroys it
  gtk_window_present(GTK_WINDOW(dialog));
  g_main_loop_run(attesa.loop);
  g_main_loop_unref(attesa.loop);
  return attesa.response;
}

}  // namespace

bool PiattaformaGtk::display() {
  // A second gtk_init_check() answers true even when the first found no display (the window's
  // library may have made that first call): the display itself tells.
  if (statoDisplay_ < 0) {
    g_set_prgname("vorn-editor");  // names the program to the desktop and its recent-files list
    statoDisplay_ = gtk_init_check() && gdk_display_get_default() ? 1 : 0;
  }
  return statoDisplay_ == 1;
}

void PiattaformaGtk::mostraErrore(std::string_view caption, std::string_view text) {
  if (!display()) return;
  const std::string message = testoGtk(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), testoGtk(caption).c_str());
  rispostaDi(dialog);
  gtk_window_destroy(GTK_WINDOW(dialog));
}

SceltaCartella PiattaformaGtk::scegliCartella(std::string_view title, std::string_view cancel,
                                              std::string_view choose, const std::string& initial) {
  SceltaCartella result;
  if (!display()) return result;
  result.ok = true;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      std::string(title).c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      std::string(cancel).c_str(), GTK_RESPONSE_CANCEL, std::string(choose).c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);  // Enter chooses
  if (!initial.empty()) {
    GFile* start = g_file_new_for_path(initial.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start, nullptr);
    g_object_unref(start);
  }
  if (rispostaDi(dialog) == GTK_RESPONSE_ACCEPT) {
    if (GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      // A place with no path on this machine (a remote location) counts as no choice.
      if (char* path = g_file_get_path(chosen)) {
        result.folder = path;
        g_free(path);
      }
      g_object_unref(chosen);
    }
  }
  gtk_window_destroy(GTK_WINDOW(dialog));
  return result;
}

Host& PiattaformaGtk::host() {
  if (!host_) host_ = nuovoHostFinestra(std::string(paginaPonte()));
  return *host_;
}

AsyncRun& PiattaformaGtk::corsa() {
  if (!corsa_) corsa_ = std::make_unique<AsyncRun>([this](std::function<void()> fn) { host().dispatch(std::move(fn)); });
  return *corsa_;
}
