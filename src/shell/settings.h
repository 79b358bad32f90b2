// The shell's settings: built-in defaults, replaced key by key by the JSON file in ZOLVIRA_CONFIG.
#pragma once

#include "shell/app_error.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zolvira {

// URL authorities ("host" or "host:port"); the scheme is always https.
struct AgencyHosts {
  std::string telematic = "telematici.agenziaentrate.gov.it";
  std::string sister = "sister.agenziaentrate.gov.it";
  std::string login = "iampe.agenziaentrate.gov.it";
  std::string portal = "www.agenziaentrate.gov.it";
};

// The agency's public cadastral map (OGC WMS 1.3.0, keyless), drawn when no cadastral-map
// service is set. These are the agency's published values, kept here and nowhere else; the key
// "cadastreWms" of the settings file replaces them one by one.
struct CadastreWms {
  std::string url = "https://wms.cartografia.agenziaentrate.gov.it/inspire/wms/ows01.php";
  std::string layers = "CP.CadastralParcel,CP.CadastralZoning,fabbricati,strade,acque";
  std::string query_layers = "CP.CadastralParcel";  // asked which parcel is at a touched point
  std::string info_format = "application/vnd.ogc.gml";
};

struct Settings {
  std::string app_id = "it.zolvira.Zolvira";
  std::string product_name = "Zolvira";
  std::string version;  // the build's version
  AgencyHosts hosts;
  std::string domain = "agenziaentrate.gov.it";  // where the engine installs itself
  std::optional<std::filesystem::path> trust_certificate;  // accepted only for trust_hosts
  std::vector<std::string> trust_hosts;
  // Cadastral-map service origin; empty for none, and the agency's WMS is drawn instead.
  std::string map_service;
  std::string geo_service = "https://geo.zolvira.it";  // geo service origin
  std::string geo_key;
  CadastreWms cadastre_wms;
  // A keyless public street map style (https), drawn when there is no geo key; empty for none.
  std::string street_style;

  std::filesystem::path data_dir;       // <XDG data>/<app id>
  std::filesystem::path cache_dir;      // <XDG cache>/<app id>
  std::filesystem::path downloads_dir;  // the user's Downloads; empty when the system has none
  bool automation = false;              // --automation: WebKitWebDriver may drive "main"

  // "https://" + authority, and the fixed addresses built from them.
  std::string TelematicEntry() const {
    return "https://" + hosts.telematic + "/Servizi/Dispatcher?type=D&func=TER&menu=AGT";
  }
  std::string LoginPage() const { return "https://" + hosts.login + "/sam/UI/Login?realm=/agenziaentrate"; }
  // SISTER admits one session per user: closing ours frees the user's own browser.
  std::string SisterCloseSessions() const { return "https://" + hosts.sister + "/Servizi/CloseSessionsSis"; }
  std::string SignOnLogout() const { return "https://" + hosts.login + "/sam/UI/Logout"; }
  std::string HomePage() const { return "https://" + hosts.portal + "/PortaleWeb/home"; }
};

// Environment lookups are passed in so tests need not touch the process environment.
struct SettingsSources {
  std::optional<std::string> config_path;     // $ZOLVIRA_CONFIG
  std::optional<std::string> xdg_data_home;   // defaults under $HOME when absent
  std::optional<std::string> xdg_cache_home;
  std::optional<std::string> home;
  std::optional<std::filesystem::path> downloads;  // what the desktop reports (GLib's special dir)
};

// FILE errors for an unreadable or malformed file, with the path and the reason.
Result<Settings> LoadSettings(const SettingsSources& sources);

}  // namespace zolvira
