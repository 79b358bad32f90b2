#include "platform/gtk/asset_scheme.h"

#include "shell/dispatcher.h"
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
};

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
  if (!IsServablePath(path)) {
    return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, "not an asset path");
  }
  g_autoptr(GBytes) bytes = LookupAsset("web" + path);
  if (!bytes) return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");

  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string mime = AssetMimeType(path);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", state.policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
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

void RegisterAssetScheme(WebKitWebContext* context, const std::string& policy) {
  auto* security = webkit_web_context_get_security_manager(context);
  // Secure, so the pages are a secure context (clipboard, crypto); CORS-enabled, so module
  // scripts and workers load from it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetsScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetsScheme);
  webkit_web_context_register_uri_scheme(context, kAssetsScheme, ServeAsset, new SchemeState{policy},
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
}

}  // namespace zolvira
