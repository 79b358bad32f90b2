#include "platform/gtk/asset_scheme.h"

#include "shell/archive.h"
#include "shell/dispatcher.h"
#include "shell/names.h"
#include "shell/url.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <map>

extern "C" GResource* zolvira_assets_get_resource(void);

namespace zolvira {
namespace {

constexpr char kResourceRoot[] = "/zolvira/";

GBytes* LookupAsset(const std::string& name) {
  // Referencing the generated resource keeps it linked in (and so registered).
  static GResource* const resource = zolvira_assets_get_resource();
  return g_resource_lookup_data(resource, (kResourceRoot + name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void FinishWithError(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& words) {
  g_autoptr(GError) error = g_error_new_literal(domain, code, words.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
}

struct SchemeState {
  std::string policy;
  Archive archive;
};

// The headers of every answer of the scheme, the policy among them.
SoupMessageHeaders* AnswerHeaders(const SchemeState& state, const std::string& mime) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", state.policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  return headers;
}

void Finish(WebKitURISchemeRequest* request, const SchemeState& state, GInputStream* stream, gint64 size,
            int status, const char* reason, const std::string& mime) {
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, AnswerHeaders(state, mime));  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// A status without a body, so that the page reads why (a fetch that fails tells it nothing).
void FinishWithStatus(WebKitURISchemeRequest* request, const SchemeState& state, int status, const char* reason) {
  g_autoptr(GInputStream) empty = g_memory_input_stream_new();
  Finish(request, state, empty, 0, status, reason, "text/plain; charset=utf-8");
}

// A visura of the archive, read-only: the id is checked as by every visura command, and the file
// is streamed from the disk as it is, never through Base64.
void ServeVisura(WebKitURISchemeRequest* request, const SchemeState& state, const std::string& id) {
  auto file = state.archive.VisuraFile(id);
  if (!file.ok()) {
    if (file.error().code == "FILE_MISSING") return FinishWithStatus(request, state, 404, "Not Found");
    if (!IsVisuraId(id)) return FinishWithStatus(request, state, 400, "Bad Request");
    return FinishWithStatus(request, state, 500, "Internal Server Error");
  }
  g_autoptr(GFile) on_disk = g_file_new_for_path(file.value().c_str());
  g_autoptr(GError) error = nullptr;
  g_autoptr(GFileInputStream) stream = g_file_read(on_disk, nullptr, &error);
  g_autoptr(GFileInfo) info =
      stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error) : nullptr;
  if (!stream || !info) {
    // Gone between the check and the opening, or unreadable.
    const bool gone = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    return FinishWithStatus(request, state, gone ? 404 : 500, gone ? "Not Found" : "Internal Server Error");
  }
  Finish(request, state, G_INPUT_STREAM(stream), g_file_info_get_size(info), 200, "OK", "application/pdf");
}

// Only paths that name a built-in file are answered; every other request of the scheme is
// finished with an error, so nothing outside the assets can ever be reached through it.
void ServeAsset(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = *static_cast<SchemeState*>(data);
  const auto url = ParseUrl(webkit_uri_scheme_request_get_uri(request));
  if (!url || url->authority != kAssetsHost) {
    return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host of zolvira://");
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string(method) != "GET") {
    return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "only GET is served");
  }
  std::string path = url->path.empty() || url->path == "/" ? "/index.html" : url->path;
  // Read as the path's raw text: an id spelled with escapes is no id.
  if (path.rfind(kVisuraPath, 0) == 0) return ServeVisura(request, state, path.substr(std::string(kVisuraPath).size()));
  if (!IsServablePath(path)) {
    return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, "not an asset path");
  }
  g_autoptr(GBytes) bytes = LookupAsset("web" + path);
  if (!bytes) return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");

  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  Finish(request, state, stream, static_cast<gint64>(g_bytes_get_size(bytes)), 200, "OK", AssetMimeType(path));
}

}  // namespace

std::optional<std::string> ReadAsset(const std::string& name) {
  g_autoptr(GBytes) bytes = LookupAsset(name);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

std::string AssetMimeType(const std::string& path) {
  static const std::map<std::string, std::string> kTypes = {
      {"html", "text/html; charset=utf-8"},  {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},          {"svg", "image/svg+xml"},
      {"png", "image/png"},                  {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},                {"webp", "image/webp"},
      {"gif", "image/gif"},                  {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},               {"woff", "font/woff"},
      {"ttf", "font/ttf"},                   {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},  {"pbf", "application/x-protobuf"},
  };
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool IsServablePath(const std::string& path) {
  if (path.size() < 2 || path.front() != '/' || path.size() > 512) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto segment = path.substr(start, end - start);
    if (segment.empty() || segment.front() == '.') return false;
    const bool clean = std::all_of(segment.begin(), segment.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '@';
    });
    if (!clean) return false;
    start = end + 1;
  }
  return true;
}

void RegisterAssetScheme(WebKitWebContext* context, const std::string& policy, std::filesystem::path data_dir) {
  auto* security = webkit_web_context_get_security_manager(context);
  // Secure, so the pages are a secure context (clipboard, crypto); CORS-enabled, so module
  // scripts and workers load from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetsScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetsScheme);
  webkit_web_context_register_uri_scheme(context, kAssetsScheme, ServeAsset, new SchemeState{policy, Archive(std::move(data_dir))},
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
}

}  // namespace zolvira
