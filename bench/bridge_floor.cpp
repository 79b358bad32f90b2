// The floor of the shell's start-up and bridge: a bare GTK 3 + WebKitGTK 4.1 program that opens
// one window on a custom scheme serving a page under the application's content security policy,
// whose one script calls one bridge command. Nothing else: no settings, no keyring, no hidden
// windows, no interface. Built and run by bench/bridge-floor.sh.
//   bridge_floor start <mark file>      writes the wall-clock time (ns since the epoch) at which
//                                       the first answer was handed to the page, then ends
//   bridge_floor read <pdf> <runs>      the page asks <runs> times for the file as Base64 in a
//                                       JSON answer (read whole, encoded, written into JSON,
//                                       parsed by the page) and prints each time in ms
//   bridge_floor base64 <engine.js> <bytes> <runs>
//                                       the engine's toBase64 in a page's private script world
//                                       (as in the portal window), best of <runs> in ms, and
//                                       the text it made
#include "shell/base64.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The application's policy, with the floor's own scheme in place of the shell's.
constexpr char kPolicy[] =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; worker-src 'self' blob:; connect-src 'self' floor: blob:; "
    "base-uri 'none'; form-action 'self'; object-src 'none'";

constexpr char kPage[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title>floor</title>"
                         "<script src=\"app.js\"></script></head><body><p>floor</p></body></html>";

// The page's one script: one command, or the timed reads of the file, or the engine's encoder.
constexpr char kStartScript[] = "webkit.messageHandlers.floor.postMessage({command: 'ping', args: '{}'});";
constexpr char kReadScript[] = R"JS(
(async () => {
  const runs = Number(new URL(location.href).searchParams.get('runs'));
  const times = [];
  let size = 0;
  for (let i = 0; i < runs; i += 1) {
    const started = performance.now();
    const wire = await webkit.messageHandlers.floor.postMessage({ command: 'visura_read', args: '{"id":"1"}' });
    const answer = JSON.parse(wire);
    times.push(performance.now() - started);
    size = answer.value.length;
  }
  webkit.messageHandlers.floor.postMessage({ command: 'report', args: JSON.stringify({ times, size }) });
})();
)JS";
constexpr char kBase64Script[] = R"JS(
(async () => {
  const params = new URL(location.href).searchParams;
  const size = Number(params.get('bytes'));
  const runs = Number(params.get('runs'));
  const bytes = new Uint8Array(size);
  let seed = 42;
  for (let i = 0; i < size; i += 1) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; bytes[i] = seed >>> 24; }
  const report = (what) => webkit.messageHandlers.floor.postMessage({ command: 'report', args: JSON.stringify(what) });
  const encode = globalThis.__floorToBase64;
  if (!encode) return report({ error: 'no engine in this world' });
  let best = Infinity;
  let text = '';
  encode(bytes);
  for (let i = 0; i < runs; i += 1) {
    const started = performance.now();
    text = encode(bytes);
    best = Math.min(best, performance.now() - started);
  }
  report({ best, text });
})();
)JS";

struct Floor {
  std::string mode;
  std::string mark_file;
  std::string pdf;  // the file's bytes (read mode)
  GtkWidget* window = nullptr;
  int status = 0;
};

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void Serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* floor = static_cast<Floor*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  std::string body, type;
  if (path == "/" || path == "/index.html") {
    body = kPage;
    type = "text/html; charset=utf-8";
  } else if (path == "/app.js") {
    body = floor->mode == "start" ? kStartScript : floor->mode == "read" ? kReadScript : kBase64Script;
    type = "text/javascript; charset=utf-8";
  } else {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file");
    return webkit_uri_scheme_request_finish_error(request, error);
  }
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

std::string Property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
  g_autofree char* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  return text ? text : "";
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  const std::string command = Property(message, "command");
  JSCContext* context = jsc_value_get_context(message);
  if (command == "ping") {
    // The answer an ordinary command gives: a short JSON text.
    g_autoptr(JSCValue) answer = jsc_value_new_string(context, R"({"ok":true,"value":"pong"})");
    webkit_script_message_reply_return_value(reply, answer);
    const long long at = NowNs();
    std::ofstream(floor->mark_file) << at << "\n";
    gtk_widget_destroy(floor->window);
    return TRUE;
  }
  if (command == "visura_read") {
    // A JSON bridge: the file read whole, encoded, written into the JSON text of the answer.
    std::ifstream in(floor->pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string wire = "{\"ok\":true,\"value\":\"" + zolvira::Base64Encode(bytes) + "\"}";
    g_autoptr(JSCValue) answer = jsc_value_new_string(context, wire.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    return TRUE;
  }
  if (command == "report") {
    std::printf("%s\n", Property(message, "args").c_str());
    std::fflush(stdout);
    g_autoptr(JSCValue) answer = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, answer);
    gtk_widget_destroy(floor->window);
    return TRUE;
  }
  webkit_script_message_reply_return_error_message(reply, "unknown command");
  return TRUE;
}

bool HasRenderNode() {
  std::error_code error;
  std::filesystem::directory_iterator entry("/dev/dri", error), end;
  for (; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Floor floor;
  if (argc < 3) {
    std::fprintf(stderr, "usage: bridge_floor start <mark> | read <pdf> <runs> | base64 <engine.js> <bytes> <runs>\n");
    return 2;
  }
  floor.mode = argv[1];
  std::string query;
  std::string engine;
  if (floor.mode == "start") {
    floor.mark_file = argv[2];
  } else if (floor.mode == "read" && argc >= 4) {
    floor.pdf = argv[2];
    query = std::string("?runs=") + argv[3];
  } else if (floor.mode == "base64" && argc >= 5) {
    std::ifstream in(argv[2]);
    engine = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The engine's encoder handed to the timing script of the same world.
    engine += "\nglobalThis.__floorToBase64 = module.exports.toBase64;";
    engine = "var module = { exports: {} };\n" + engine;
    query = std::string("?bytes=") + argv[3] + "&runs=" + argv[4];
  } else {
    return 2;
  }

  // As the application does on a machine without a GPU render node.
  if (!HasRenderNode()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) return 1;

  g_autofree char* base = g_dir_make_tmp("zolvira-floor-XXXXXX", nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", base, "base-cache-directory", base, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
  webkit_web_context_register_uri_scheme(context, "floor", Serve, &floor, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The base64 mode runs its script in the engine's kind of world: a private one.
  const char* world = floor.mode == "base64" ? "floor-engine" : nullptr;
  if (!engine.empty()) {
    WebKitUserScript* script = webkit_user_script_new_for_world(
        engine.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The timing script in the same world, once the document has loaded.
    WebKitUserScript* timing = webkit_user_script_new_for_world(
        kBase64Script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, world,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, timing);
    webkit_user_script_unref(timing);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", world);
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(OnMessage), &floor);

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  floor.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(floor.window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(floor.window), view);
  g_signal_connect(floor.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The page of the base64 mode has no script of its own: the timing runs in the private world.
  const std::string url = (floor.mode == "base64" ? "floor://app/blank.html" : "floor://app/index.html") + query;
  if (floor.mode == "base64") {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>floor</p>", ("floor://app/" + query).c_str());
  } else {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  }
  gtk_widget_show_all(floor.window);
  gtk_main();

  g_object_unref(content);
  g_object_unref(context);
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return floor.status;
}
