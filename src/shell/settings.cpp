/*
 * Builds the Settings in layers: the built-in defaults, then the JSON file if one is named, then
 * the folders. LoadSettings reads the file with ReadFile and passes it to ApplyFile, which
 * overwrites the fields whose keys are present and checks the results. A Reader travels along so
 * that errors carry the file's path. Folders come last, since their fallbacks end in the app id,
 * which the file may change. The first error ends the load, and the caller then gets no settings
 * at all.
 */
#include "shell/settings.h"

#include "shell/url.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string_view>

#ifndef ZOLVIRA_VERSION
// Used only when the build does not define a version.
#define ZOLVIRA_VERSION "0.0.0"
#endif

namespace zolvira {
namespace {

namespace fs = std::filesystem;

// Every reading failure names the file, so a mistyped key is found at once.
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  AppError Fail(const std::string& why) const { return MakeError("FILE", "settings file " + path_ + ": " + why); }

  // Returns an error or nothing. An absent key leaves `out` untouched, which is how the defaults
  // survive, while a JSON null counts as present and is refused. `key` is looked up in `object`;
  // `name` is the dotted form for the message, such as "trust.certificate" for the key
  // "certificate".
  std::optional<AppError> Text(const Json& object, const std::string& key, const std::string& name,
                               std::string& out) const {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) return Fail("\"" + name + "\" must be text");
    out = it->get<std::string>();
    return std::nullopt;
  }

 private:
  std::string path_;
};

// The id becomes a folder name below the data and cache folders, so it must stay one visible path
// component: no slash, no leading dot, no "..". "it.example.App" passes; ".app" and "a..b" do not.
bool IsAppId(const std::string& id) {
  if (id.empty() || id.front() == '.') return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  }) && id.find("..") == std::string::npos;
}

// An https origin without path, query or anything a content security policy could misread.
std::optional<std::string> ServiceBase(const std::string& value) {
  auto url = ParseUrl(value);
  if (!url || url->scheme != "https") return std::nullopt;
  // The '#' is looked for in the raw text, so even an empty fragment is refused.
  if (!url->query.empty() || value.find('#') != std::string::npos) return std::nullopt;
  const bool clean = std::all_of(url->path.begin(), url->path.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
  });
  if (!clean) return std::nullopt;
  // The path is kept except for its trailing slashes, so that callers can append their own:
  // "/tiles//" becomes "/tiles", and "/" leaves the origin alone.
  std::string path = url->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return url->Origin() + path;
}

// XDG base folders are ignored when relative, as the XDG rules say.
std::optional<fs::path> AbsoluteOrNone(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  fs::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The agency's and the map services' own hosts, as built in: the agency's whole domain, the
// maker's domain (its map services, set or not), and the hosts of the services built in.
bool IsBuiltInHost(const std::string& host) {
  // A fresh Settings holds the defaults, not the values read from the file, so a file that renames
  // the agency's hosts cannot shorten this list. `host` must be normalised and without a port.
  const Settings built_in;
  if (IsHostInDomain(host, built_in.domain) || IsHostInDomain(host, "zolvira.it")) return true;
  for (const AgencyHosts& hosts = built_in.hosts;
       const std::string& authority : {hosts.telematic, hosts.sister, hosts.login, hosts.portal}) {
    // The port is dropped before comparing, because trust is given by host name.
    if (host == HostOfAuthority(authority)) return true;
  }
  for (const std::string& service : {built_in.map_service, built_in.geo_service, built_in.cadastre_wms.url}) {
    if (auto url = ParseUrl(service); url && url->host == host) return true;
  }
  return false;
}

Result<Json> ReadFile(const std::string& path, const Reader& reader) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return reader.Fail("cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return reader.Fail("cannot be read");
  // With exceptions off, bad syntax gives a discarded value instead of a throw. An empty file ends
  // here too, while a valid array or number is refused by the object check below.
  Json parsed = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return reader.Fail("is not valid JSON");
  if (!parsed.is_object()) return reader.Fail("must hold a JSON object");
  return parsed;
}

// Writes straight into `settings`, so after an error it may be half changed and must be dropped,
// as LoadSettings does. `folders` receives data, cache and downloads in that order; a slot stays
// empty when its key is absent, which tells LoadSettings to use the fallback.
std::optional<AppError> ApplyFile(const Json& file, const Reader& reader, Settings& settings,
                                  std::optional<fs::path> folders[3]) {
  // A new top-level key must be added here as well as read below, or it is reported as ignored
  // although it takes effect. Keys inside nested objects are not checked against any list.
  static const std::set<std::string> kKnown = {"appId",      "hosts",      "domain",  "trust",
                                               "mapService", "geoService", "geoKey",  "dataDir",
                                               "cacheDir",   "downloadsDir", "agencyControl",
                                               "cadastreWms", "streetStyle"};
  for (const auto& [key, _] : file.items()) {
    // Unknown keys are told, not fatal: the file may come from a newer tool.
    if (!kKnown.count(key)) std::cerr << "zolvira: settings: unknown key \"" << key << "\" ignored\n";
  }

  if (auto error = reader.Text(file, "appId", "appId", settings.app_id)) return error;
  if (!IsAppId(settings.app_id)) return reader.Fail("\"appId\" must be letters, digits, '.', '-' or '_'");

  if (auto it = file.find("hosts"); it != file.end()) {
    if (!it->is_object()) return reader.Fail("\"hosts\" must be an object");
    std::pair<const char*, std::string*> hosts[] = {{"telematic", &settings.hosts.telematic},
                                                    {"sister", &settings.hosts.sister},
                                                    {"login", &settings.hosts.login},
                                                    {"portal", &settings.hosts.portal}};
    for (auto& [key, field] : hosts) {
      const std::string name = std::string("hosts.") + key;
      if (auto error = reader.Text(*it, key, name, *field)) return error;
    }
  }
  // Runs over all four hosts, whether set by the file or left at their defaults, so that they end
  // in the same normalised form. A port is allowed here.
  for (std::string* field : {&settings.hosts.telematic, &settings.hosts.sister, &settings.hosts.login,
                             &settings.hosts.portal}) {
    auto normal = NormaliseAuthority(*field, "https");
    if (!normal) return reader.Fail("\"" + *field + "\" is not a host name with an optional port");
    *field = *normal;
  }

  if (auto error = reader.Text(file, "domain", "domain", settings.domain)) return error;
  {
    auto normal = NormaliseAuthority(settings.domain);
    // HostOfAuthority drops a port, so any difference means that one was given: "example.it:8443"
    // reduces to "example.it" and is refused.
    if (!normal || *normal != HostOfAuthority(*normal)) return reader.Fail("\"domain\" must be a host name");
    settings.domain = *normal;
  }

  if (auto it = file.find("trust"); it != file.end()) {
    if (!it->is_object()) return reader.Fail("\"trust\" must be an object");
    std::string certificate;
    if (auto error = reader.Text(*it, "certificate", "trust.certificate", certificate)) return error;
    // An empty certificate path counts as none and leaves the field unset.
    if (!certificate.empty()) {
      if (!fs::path(certificate).is_absolute()) return reader.Fail("\"trust.certificate\" must be an absolute path");
      settings.trust_certificate = fs::path(certificate);
    }
    if (auto hosts = it->find("hosts"); hosts != it->end()) {
      if (!hosts->is_array()) return reader.Fail("\"trust.hosts\" must be a list of host names");
      // The file's list replaces the earlier one instead of adding to it.
      settings.trust_hosts.clear();
      for (const auto& host : *hosts) {
        if (!host.is_string()) return reader.Fail("\"trust.hosts\" must be a list of host names");
        auto normal = NormaliseAuthority(host.get<std::string>());
        if (!normal || *normal != HostOfAuthority(*normal)) {
          return reader.Fail("\"trust.hosts\": \"" + host.get<std::string>() + "\" is not a host name");
        }
        // A certificate of the file's choosing must never stand in for the real agency or map
        // services: trust is only for the hosts a test or a demo runs on.
        if (IsBuiltInHost(*normal)) {
          std::cerr << "zolvira: settings: \"trust.hosts\": \"" << *normal
                    << "\" is a host of the agency or of the map services; no certificate is trusted for it\n";
          // Only this entry is skipped and the rest of the list still counts, whereas a malformed
          // entry above fails the whole file.
          continue;
        }
        settings.trust_hosts.push_back(*normal);
      }
    }
  }

  std::pair<const char*, std::string*> services[] = {{"mapService", &settings.map_service},
                                                     {"geoService", &settings.geo_service}};
  for (auto& [key, field] : services) {
    // These keys are at the top level, so the key is also the name shown in errors.
    if (auto error = reader.Text(file, key, key, *field)) return error;
    // No cadastral-map service: the map draws the agency's own WMS.
    if (field == &settings.map_service && field->empty()) continue;
    auto base = ServiceBase(*field);
    if (!base) return reader.Fail(std::string("\"") + key + "\" must be an https address");
    *field = *base;
  }
  if (auto error = reader.Text(file, "geoKey", "geoKey", settings.geo_key)) return error;

  if (auto it = file.find("cadastreWms"); it != file.end()) {
    if (!it->is_object()) return reader.Fail("\"cadastreWms\" must be an object");
    CadastreWms& wms = settings.cadastre_wms;
    // Keys left out keep their defaults: a file that sets only "url" still asks for the built-in
    // layers and format.
    if (auto error = reader.Text(*it, "url", "cadastreWms.url", wms.url)) return error;
    auto base = ServiceBase(wms.url);
    if (!base) return reader.Fail("\"cadastreWms.url\" must be an https address");
    wms.url = *base;
    std::pair<const char*, std::string*> names[] = {
        {"layers", &wms.layers}, {"queryLayers", &wms.query_layers}, {"infoFormat", &wms.info_format}};
    for (auto& [key, field] : names) {
      const std::string name = std::string("cadastreWms.") + key;
      if (auto error = reader.Text(*it, key, name, *field)) return error;
      // They go into the WMS's queries: plain names only.
      const bool plain = !field->empty() && field->size() <= 200 &&
                         std::all_of(field->begin(), field->end(), [](unsigned char c) {
                           // The comma separates layers and the slash serves formats such as
                           // "application/vnd.ogc.gml". Characters such as '&', '=' and the space
                           // are refused, since '&' could start another parameter in the query.
                           return std::isalnum(c) || std::string_view("_.,:/+-").find(c) != std::string_view::npos;
                         });
      if (!plain) return reader.Fail("\"" + name + "\" must be layer or format names");
    }
  }
  if (auto error = reader.Text(file, "streetStyle", "streetStyle", settings.street_style)) return error;
  // Empty means no street style, so only a filled value has to be an https address.
  if (!settings.street_style.empty()) {
    auto base = ServiceBase(settings.street_style);
    if (!base) return reader.Fail("\"streetStyle\" must be an https address");
    settings.street_style = *base;
  }


  // The order must match the slots that LoadSettings reads: 0 data, 1 cache, 2 downloads.
  const char* folder_keys[3] = {"dataDir", "cacheDir", "downloadsDir"};
  for (int i = 0; i < 3; ++i) {
    std::string value;
    if (auto error = reader.Text(file, folder_keys[i], folder_keys[i], value)) return error;
    // Tells an absent key from an empty value: the first leaves the slot empty for the fallback,
    // the second is not an absolute path and is an error.
    if (!file.contains(folder_keys[i])) continue;
    if (!fs::path(value).is_absolute()) {
      return reader.Fail(std::string("\"") + folder_keys[i] + "\" must be an absolute path");
    }
    // Resolves "." and ".." in the text alone, without reading the disk: "/srv/a/../b" becomes
    // "/srv/b".
    folders[i] = fs::path(value).lexically_normal();
  }
  return std::nullopt;
}

}  // namespace

Result<Settings> LoadSettings(const SettingsSources& sources) {
  Settings settings;
  settings.version = ZOLVIRA_VERSION;

  std::optional<fs::path> folders[3];  // data, cache, downloads from the file
  // An empty path is treated like an unset one, and the defaults stand.
  if (sources.config_path && !sources.config_path->empty()) {
    Reader reader(*sources.config_path);
    auto file = ReadFile(*sources.config_path, reader);
    if (!file.ok()) return file.error();
    if (auto error = ApplyFile(file.value(), reader, settings, folders)) return *error;
  }

  const auto home = AbsoluteOrNone(sources.home);
  // Takes the XDG folder if it is absolute, else the folder under home, else nothing. With home
  // "/home/u", no XDG value and the app id "it.example.App", the data folder becomes
  // "/home/u/.local/share/it.example.App".
  auto base = [&](const std::optional<std::string>& xdg, const char* under_home) -> std::optional<fs::path> {
    if (auto dir = AbsoluteOrNone(xdg)) return dir;
    if (home) return *home / under_home;
    return std::nullopt;
  };

  if (folders[0]) {
    // A folder named in the file is used as it stands; the app id is appended only to the shared
    // base folders.
    settings.data_dir = *folders[0];
  } else if (auto dir = base(sources.xdg_data_home, ".local/share")) {
    settings.data_dir = *dir / settings.app_id;
  } else {
    // A relative or empty value counts as not set, so this error appears for those too.
    return MakeError("FILE", "no data folder: neither XDG_DATA_HOME nor HOME is set");
  }
  if (folders[1]) {
    settings.cache_dir = *folders[1];
  } else if (auto dir = base(sources.xdg_cache_home, ".cache")) {
    settings.cache_dir = *dir / settings.app_id;
  } else {
    return MakeError("FILE", "no cache folder: neither XDG_CACHE_HOME nor HOME is set");
  }
  if (folders[2]) {
    // Unlike the two folders above, downloads may end up without a value: the path then stays
    // empty and the load still succeeds.
    settings.downloads_dir = *folders[2];
  } else if (sources.downloads && sources.downloads->is_absolute()) {
    settings.downloads_dir = *sources.downloads;
  }
  return settings;
}

}  // namespace zolvira
