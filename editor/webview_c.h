// The C functions of the webview library (0.12) that the editor's window uses, declared here
// from the library's documentation. The library itself is the pinned prebuilt file that the
// build fetches and checks (editor/webview.cmake).
#pragma once

extern "C" {

/// One web-view window; opaque.
typedef void* webview_t;

/// Result of most calls: 0 is success, negative values are errors.
typedef int webview_error_t;

/// Size hints of webview_set_size.
enum { WEBVIEW_HINT_NONE = 0, WEBVIEW_HINT_MIN = 1, WEBVIEW_HINT_MAX = 2, WEBVIEW_HINT_FIXED = 3 };

/// Kinds of webview_get_native_handle: on GTK the GtkWindow, its content widget, the WebKitWebView.
enum {
  WEBVIEW_NATIVE_HANDLE_KIND_UI_WINDOW = 0,
  WEBVIEW_NATIVE_HANDLE_KIND_UI_WIDGET = 1,
  WEBVIEW_NATIVE_HANDLE_KIND_BROWSER_CONTROLLER = 2
};

typedef struct {
  unsigned int major, minor, patch;
} webview_version_t;

typedef struct {
  webview_version_t version;
  char version_number[32];
  char pre_release[48];
  char build_metadata[48];
} webview_version_info_t;

/// Creates a window with its web view (debug 0: no developer tools; window NULL: a new
/// top-level window). NULL when it cannot be created, for instance without a display.
webview_t webview_create(int debug, void* window);
webview_error_t webview_destroy(webview_t w);
/// Runs the main loop until the window closes or webview_terminate is called.
webview_error_t webview_run(webview_t w);
/// Stops the main loop; safe from any thread.
webview_error_t webview_terminate(webview_t w);
/// Runs fn(w, arg) on the UI thread; safe from any thread.
webview_error_t webview_dispatch(webview_t w, void (*fn)(webview_t w, void* arg), void* arg);
void* webview_get_window(webview_t w);
void* webview_get_native_handle(webview_t w, int kind);
webview_error_t webview_set_title(webview_t w, const char* title);
webview_error_t webview_set_size(webview_t w, int width, int height, int hints);
webview_error_t webview_set_html(webview_t w, const char* html);
/// Script injected into every document before its own scripts.
webview_error_t webview_init(webview_t w, const char* js);
/// Evaluates a script in the page, without waiting for it.
webview_error_t webview_eval(webview_t w, const char* js);
/// Binds a global page function `name`; each call reaches fn with a call id and the JSON
/// text of the argument array, and is answered with webview_return.
webview_error_t webview_bind(webview_t w, const char* name,
                             void (*fn)(const char* id, const char* req, void* arg), void* arg);
webview_error_t webview_return(webview_t w, const char* id, int status, const char* result);
const webview_version_info_t* webview_version(void);

}  // extern "C"
