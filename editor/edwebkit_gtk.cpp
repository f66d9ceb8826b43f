#include "edwebkit_gtk.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

// The handler's script object is dropped when nothing holds it, and the next read of
// window.webkit.messageHandlers.kivBridge makes a new one without the replacement: the window
// holds it. The library's own handlers share its prototype and must post as they do.
const char* const kPostaEsatta =
    "(function () {\n"
    "  var h = window.webkit && window.webkit.messageHandlers && "
    "window.webkit.messageHandlers.kivBridge;\n"
    "  if (!h || h.__esatto) return;\n"
    "  var posta = h.postMessage;\n"
    "  h.postMessage = function (m) { return posta.call(h, JSON.stringify(m)); };\n"
    "  h.__esatto = true;\n"
    "  Object.defineProperty(window, '__kivBridge', { value: h });\n"
    "})();\n";

namespace {

// Per view: the first navigation (the page itself) is let through, every later one refused.
struct StatoVista {
  bool primaNavigazione = true;
  PonteNativo* ponte = nullptr;
};

gboolean senzaMenu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

gboolean decidi(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo,
                gpointer data) {
  auto* stato = static_cast<StatoVista*>(data);
  switch (tipo) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      if (stato->primaNavigazione) {
        stato->primaNavigazione = false;
        webkit_policy_decision_use(d);
      } else {
        webkit_policy_decision_ignore(d);
      }
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(d);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* nessunaFinestra(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean negaPermesso(WebKitWebView*, WebKitPermissionRequest* richiesta, gpointer) {
  webkit_permission_request_deny(richiesta);
  return TRUE;
}

gboolean senzaPaginaErrore(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) {
  return TRUE;
}

void caricamento(WebKitWebView*, WebKitLoadEvent evento, gpointer data) {
  auto* stato = static_cast<StatoVista*>(data);
  if (evento == WEBKIT_LOAD_FINISHED && stato->ponte->caricata) stato->ponte->caricata();
}

// With kPostaEsatta in place every message is the string JSON.stringify made; anything else
// (JSON.stringify of undefined, a function) carries no message.
void messaggioKiv(WebKitUserContentManager*, JSCValue* valore, gpointer data) {
  auto* stato = static_cast<StatoVista*>(data);
  if (!jsc_value_is_string(valore) || !stato->ponte->messaggio) return;
  char* testo = jsc_value_to_string(valore);
  std::string json = testo ? testo : "";
  g_free(testo);
  stato->ponte->messaggio(json);
}

// The page draws its tooltips itself: the toolkit's own keeps the text of the last pointer move
// (a title changed under a resting pointer stays as it was) and is placed on the screen, past
// the window's edge. The view turns its tooltip on at every title it meets: off again at once.
void senzaSuggerimenti(GObject* vista, GParamSpec*, gpointer) {
  if (gtk_widget_get_has_tooltip(GTK_WIDGET(vista))) gtk_widget_set_has_tooltip(GTK_WIDGET(vista), FALSE);
}

void attivazione(GObject* finestra, GParamSpec*, gpointer data) {
  auto* attiva = static_cast<std::function<void(bool)>*>(data);
  if (*attiva) (*attiva)(gtk_window_is_active(GTK_WINDOW(finestra)) != FALSE);
}

}  // namespace

int configuraVista(webview_t w, PonteNativo* ponte) {
  auto* vista = static_cast<WebKitWebView*>(
      webview_get_native_handle(w, WEBVIEW_NATIVE_HANDLE_KIND_BROWSER_CONTROLLER));
  if (!vista) return 1;
  auto* stato = new StatoVista{true, ponte};
  g_object_set_data_full(G_OBJECT(vista), "vorn-stato", stato,
                         [](gpointer p) { delete static_cast<StatoVista*>(p); });

  WebKitSettings* s = webkit_web_view_get_settings(vista);
  webkit_settings_set_enable_developer_extras(s, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);

  g_signal_connect(vista, "context-menu", G_CALLBACK(senzaMenu), nullptr);
  g_signal_connect(vista, "decide-policy", G_CALLBACK(decidi), stato);
  g_signal_connect(vista, "create", G_CALLBACK(nessunaFinestra), nullptr);
  g_signal_connect(vista, "permission-request", G_CALLBACK(negaPermesso), nullptr);
  g_signal_connect(vista, "load-failed", G_CALLBACK(senzaPaginaErrore), nullptr);
  g_signal_connect(vista, "load-changed", G_CALLBACK(caricamento), stato);
  g_signal_connect(vista, "notify::has-tooltip", G_CALLBACK(senzaSuggerimenti), nullptr);

  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(vista);
  webkit_user_content_manager_register_script_message_handler(ucm, "kivBridge", nullptr);
  g_signal_connect(ucm, "script-message-received::kivBridge", G_CALLBACK(messaggioKiv), stato);
  return 0;
}

void caricaPagina(webview_t w, const std::string& html) {
  auto* vista = static_cast<WebKitWebView*>(
      webview_get_native_handle(w, WEBVIEW_NATIVE_HANDLE_KIND_BROWSER_CONTROLLER));
  if (!vista) {
    webview_set_html(w, html.c_str());
    return;
  }
  // A name under .invalid never resolves, and the page's security policy loads nothing anyway:
  // the address only gives the document an origin of its own.
  webkit_web_view_load_html(vista, html.c_str(), "https://vorn-editor.invalid/");
}

int configuraFinestra(webview_t w, std::function<void(bool)>* attiva, bool massimizza) {
  auto* finestra = static_cast<GtkWindow*>(webview_get_window(w));
  if (!finestra) return 0;
  gtk_window_set_icon_name(finestra, "vorn-editor");
  g_signal_connect(finestra, "notify::is-active", G_CALLBACK(attivazione), attiva);
  if (massimizza) gtk_window_maximize(finestra);
  return 1;
}
