// The web view narrowed to an application surface, the native side of the page bridge, and the
// window's icon, activation and size: WebKitGTK 6.0 and GTK 4 calls on the native handles that
// the webview library gives.
#pragma once

#include <functional>
#include <string>

#include "webview_c.h"

/// What the native side of the bridge hands to the host, on the UI thread.
struct PonteNativo {
  std::function<void(const std::string& json)> messaggio;  // a kivBridge message's JSON text
  std::function<void()> caricata;                          // a document finished loading
};

/// Script for every document's start: kivBridge.postMessage(m) posts JSON.stringify(m), so the
/// host gets the very text the page made (WebKit would otherwise hand over a copy of the object
/// whose member order is not kept).
extern const char* const kPostaEsatta;

/// Turns the browser off on the view (context menu, developer tools, error page, every
/// navigation after the first, new windows, permission requests, swipe navigation) and
/// registers the native kivBridge handler and the load-finished signal, both reported to
/// `ponte`, which must outlive the view. 0 done; 1 the library gives no view.
int configuraVista(webview_t w, PonteNativo* ponte);

/// Sets the page's document under the editor's own address, so that its local storage (the
/// theme) is kept across runs; a document without an address could keep nothing. Falls back
/// to the library's webview_set_html when there is no view.
void caricaPagina(webview_t w, const std::string& html);

/// Sets the window's icon by name, reports its activation changes to `attiva` (which must
/// outlive the window) and maximizes it when asked. 0 when the library gives no window, else 1.
int configuraFinestra(webview_t w, std::function<void(bool active)>* attiva, bool massimizza);
