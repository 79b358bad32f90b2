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

struct Settings {
  std::string app_id = "it.zolvira.Zolvira";
  std::string product_name = "Zolvira";
  std::string version;  // the build's version
  AgencyHosts hosts;
  std::string domain = "agenziaentrate.gov.it";  // where the engine installs itself
  std::optional<std::filesystem::path> trust_certificate;  // accepted only for trust_hosts
  std::vector<std::string> trust_hosts;
  std::string map_service = "https://mappe.zolvira.it";  // cadastral-map service origin
  std::string geo_service = "https://geo.zolvira.it";    // geo service origin
  std::string geo_key;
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
