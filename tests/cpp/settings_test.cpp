/*
 * Checks how LoadSettings turns built-in defaults, the user's folders and an optional JSON file
 * into one Settings value. Each test starts from fixed sources, and those that need a file write
 * it into a folder that lives only as long as the test. Keys in the file replace defaults one by
 * one, and addresses such as the login page are then built from the result. A value that cannot be
 * used fails the whole load with the code FILE. Trust for a built-in host is the exception: it is
 * dropped with a message on stderr and the load goes on.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zolvira {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder for configuration files, made before the test and removed with
// all its contents afterwards, also when the test fails.
class SettingsTest : public ::testing::Test {
 protected:
  // The test's name is part of the path, so tests that run side by side in separate processes do
  // not overwrite each other's config.json.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zolvira-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The least that loads without error. The XDG folders and the file path stay unset, and the home
  // is made up, so the expected paths are the same on every machine.
  SettingsSources Sources() const {
    SettingsSources sources;
    sources.home = "/home/prova";
    sources.downloads = fs::path("/home/prova/Scaricati");
    return sources;
  }

  // The stream is a temporary, so the file is flushed and closed at the end of that statement,
  // before LoadSettings opens it. A second call in the same test replaces the content, which the
  // loop over bad files relies on.
  SettingsSources WithFile(const std::string& content) {
    const fs::path file = dir_ / "config.json";
    std::ofstream(file) << content;
    SettingsSources sources = Sources();
    sources.config_path = file.string();
    return sources;
  }

  fs::path dir_;
};

// No file is a normal start, not an error. The folders come from the home, the usual .local/share
// and .cache, and the app id as the last part.
TEST_F(SettingsTest, DefaultsWithoutAFile) {
  auto loaded = LoadSettings(Sources());
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const Settings& s = loaded.value();
  EXPECT_EQ(s.app_id, "it.zolvira.Zolvira");
  EXPECT_EQ(s.version, ZOLVIRA_VERSION);
  EXPECT_EQ(s.hosts.telematic, "telematici.agenziaentrate.gov.it");
  EXPECT_EQ(s.hosts.sister, "sister.agenziaentrate.gov.it");
  EXPECT_EQ(s.hosts.login, "iampe.agenziaentrate.gov.it");
  EXPECT_EQ(s.hosts.portal, "www.agenziaentrate.gov.it");
  EXPECT_EQ(s.domain, "agenziaentrate.gov.it");
  EXPECT_FALSE(s.trust_certificate.has_value());
  EXPECT_TRUE(s.trust_hosts.empty());
  EXPECT_EQ(s.data_dir, fs::path("/home/prova/.local/share/it.zolvira.Zolvira"));
  EXPECT_EQ(s.cache_dir, fs::path("/home/prova/.cache/it.zolvira.Zolvira"));
  EXPECT_EQ(s.downloads_dir, fs::path("/home/prova/Scaricati"));
  EXPECT_FALSE(s.automation);
  // The address is built from hosts.telematic, so it follows that host when a file changes it.
  EXPECT_EQ(s.TelematicEntry(), "https://telematici.agenziaentrate.gov.it/Servizi/Dispatcher?type=D&func=TER&menu=AGT");
}

// One source of each kind: the absolute data folder is taken and gets the app id added, while the
// relative cache folder counts as not set and falls back to .cache under the home. A relative path
// is not an error here, unlike one in the file.
TEST_F(SettingsTest, XdgFoldersWinOverHomeAndRelativeOnesAreIgnored) {
  SettingsSources sources = Sources();
  sources.xdg_data_home = "/srv/data";
  sources.xdg_cache_home = "relative/cache";
  auto loaded = LoadSettings(sources);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value().data_dir, fs::path("/srv/data/it.zolvira.Zolvira"));
  EXPECT_EQ(loaded.value().cache_dir, fs::path("/home/prova/.cache/it.zolvira.Zolvira"));
}

// A user without a downloads folder can still start the application; code that uses downloads_dir
// must expect an empty path.
TEST_F(SettingsTest, NoDownloadsFolderLeavesItEmpty) {
  SettingsSources sources = Sources();
  sources.downloads.reset();
  auto loaded = LoadSettings(sources);
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded.value().downloads_dir.empty());
}

// Each value differs from its default, so a key that was read but not stored would show. The ports
// stay part of the host names, while the domain has none.
TEST_F(SettingsTest, TheFileReplacesEveryKeyItNames) {
  auto loaded = LoadSettings(WithFile(R"({
    "appId": "it.zolvira.Prova",
    "hosts": {"telematic": "127.0.0.1:41001", "sister": "127.0.0.1:41002",
              "login": "127.0.0.1:41003", "portal": "127.0.0.1:41004"},
    "domain": "127.0.0.1",
    "trust": {"certificate": "/tmp/agency-cert.pem", "hosts": ["127.0.0.1"]},
    "mapService": "https://127.0.0.1:41005/",
    "geoService": "https://127.0.0.1:41006",
    "geoKey": "demo-key",
    "dataDir": "/tmp/z/data", "cacheDir": "/tmp/z/cache", "downloadsDir": "/tmp/z/downloads",
    "agencyControl": "https://127.0.0.1:41004/__agency"
  })"));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const Settings& s = loaded.value();
  EXPECT_EQ(s.app_id, "it.zolvira.Prova");
  EXPECT_EQ(s.hosts.telematic, "127.0.0.1:41001");
  EXPECT_EQ(s.hosts.sister, "127.0.0.1:41002");
  EXPECT_EQ(s.hosts.login, "127.0.0.1:41003");
  EXPECT_EQ(s.hosts.portal, "127.0.0.1:41004");
  EXPECT_EQ(s.domain, "127.0.0.1");
  EXPECT_EQ(s.trust_certificate, fs::path("/tmp/agency-cert.pem"));
  EXPECT_EQ(s.trust_hosts, std::vector<std::string>{"127.0.0.1"});
  // The file gives this address with a slash at the end and the next one without. Both come out
  // without it, so either spelling gives the same value.
  EXPECT_EQ(s.map_service, "https://127.0.0.1:41005");
  EXPECT_EQ(s.geo_service, "https://127.0.0.1:41006");
  EXPECT_EQ(s.geo_key, "demo-key");
  EXPECT_EQ(s.data_dir, fs::path("/tmp/z/data"));
  EXPECT_EQ(s.cache_dir, fs::path("/tmp/z/cache"));
  EXPECT_EQ(s.downloads_dir, fs::path("/tmp/z/downloads"));
  EXPECT_EQ(s.LoginPage(), "https://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate");
}

// The check covers the agency's domain, all names under it and the two map hosts, without regard
// to case. It looks at the end of the name: agenziaentrate.gov.it.example only begins like the
// agency's domain and is kept, as are the local hosts.
TEST_F(SettingsTest, TrustForABuiltInAgencyOrMapHostIsRefusedAndTheRestKept) {
  ::testing::internal::CaptureStderr();
  auto loaded = LoadSettings(WithFile(R"({
    "trust": {"certificate": "/tmp/agency-cert.pem",
              "hosts": ["127.0.0.1", "iampe.agenziaentrate.gov.it", "TELEMATICI.agenziaentrate.gov.it",
                        "agenziaentrate.gov.it", "altro.agenziaentrate.gov.it", "mappe.zolvira.it",
                        "geo.zolvira.it", "localhost", "agenziaentrate.gov.it.example"]}
  })"));
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;  // the application starts, without that trust
  EXPECT_EQ(loaded.value().trust_hosts,
            (std::vector<std::string>{"127.0.0.1", "localhost", "agenziaentrate.gov.it.example"}));
  // The bare domain is searched with its quotes, because without them it would be found inside the
  // longer names and prove nothing. The name given in capitals is expected in lower case.
  for (const char* host : {"iampe.agenziaentrate.gov.it", "telematici.agenziaentrate.gov.it", "\"agenziaentrate.gov.it\"",
                           "altro.agenziaentrate.gov.it", "mappe.zolvira.it", "geo.zolvira.it"}) {
    EXPECT_NE(told.find(host), std::string::npos) << host << " in: " << told;
  }
  // A host that was accepted must not appear in the message, or the user would look for a problem
  // that is not there.
  EXPECT_EQ(told.find("localhost"), std::string::npos) << told;
}

// Only the login host is given within "hosts", and the other hosts keep their defaults: objects
// are merged key by key, not replaced as a whole. The folders are worked out after the file is
// read, so they carry the new app id.
TEST_F(SettingsTest, KeysNotNamedKeepTheirDefaultsAndTheAppIdNamesTheFolders) {
  auto loaded = LoadSettings(WithFile(R"({"appId": "it.zolvira.Demo", "hosts": {"login": "Login.Example.org:443"}})"));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const Settings& s = loaded.value();
  EXPECT_EQ(s.hosts.login, "login.example.org");  // as pages show it: lower case, default port dropped
  EXPECT_EQ(s.hosts.sister, "sister.agenziaentrate.gov.it");
  EXPECT_EQ(s.map_service, "");  // none: the agency's WMS is drawn
  EXPECT_EQ(s.cadastre_wms.url, "https://wms.cartografia.agenziaentrate.gov.it/inspire/wms/ows01.php");
  EXPECT_EQ(s.data_dir, fs::path("/home/prova/.local/share/it.zolvira.Demo"));
}

// An empty text is a valid choice for the map service and the key, and means "none", whereas a
// service address that is not empty has to be https.
TEST_F(SettingsTest, TheMapSettingsTakeNoServiceTheAgencysWmsAndAKeylessStyle) {
  auto loaded = LoadSettings(WithFile(R"({"mapService": "", "geoKey": "",
    "cadastreWms": {"url": "https://127.0.0.1:41005/wms/", "queryLayers": "parcels"},
    "streetStyle": "https://tiles.example.org/styles/plain.json"})"));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const Settings& s = loaded.value();
  EXPECT_EQ(s.map_service, "");
  EXPECT_EQ(s.geo_key, "");
  EXPECT_EQ(s.cadastre_wms.url, "https://127.0.0.1:41005/wms");
  EXPECT_EQ(s.cadastre_wms.query_layers, "parcels");
  // Compared with a default-made CadastreWms instead of a literal, so a change of the default
  // layers does not need a change here.
  EXPECT_EQ(s.cadastre_wms.layers, CadastreWms{}.layers);  // not named: the published value stays
  EXPECT_EQ(s.street_style, "https://tiles.example.org/styles/plain.json");
}

// The smallest valid file: every key may be left out, even "hosts" as a whole.
TEST_F(SettingsTest, AnEmptyObjectIsAllDefaults) {
  auto loaded = LoadSettings(WithFile("{}"));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value().hosts.portal, "www.agenziaentrate.gov.it");
}

// One refused file: a label for the trace, the content, and a piece of text that the error message
// must contain so that the user can find the wrong key.
struct BadFile {
  const char* what;
  const char* content;
  const char* words;
};

// A single bad value refuses the whole file instead of falling back to its default, so a typing
// error cannot quietly send the application to the real hosts.
TEST_F(SettingsTest, ABadFileIsAFileErrorNamingThePathAndTheReason) {
  // Many of these values end up inside something larger, which is why their form is strict. A
  // semicolon in a service address would start a new policy directive, an ampersand in the layers
  // would add a query parameter, and "../" in the app id would lead out of the data folder. Port
  // 99999 is above the highest, 65535.
  const BadFile cases[] = {
      {"not JSON", "{\"hosts\": ", "not valid JSON"},
      {"not an object", "[1, 2]", "JSON object"},
      {"a host of the wrong type", R"({"hosts": {"sister": 41002}})", "\"hosts.sister\" must be text"},
      {"hosts not an object", R"({"hosts": "127.0.0.1"})", "\"hosts\" must be an object"},
      {"a host with a path", R"({"hosts": {"login": "127.0.0.1:41003/sam"}})", "not a host name"},
      {"a host with a scheme", R"({"hosts": {"portal": "https://www.example.org"}})", "not a host name"},
      {"a bad port", R"({"hosts": {"telematic": "127.0.0.1:99999"}})", "not a host name"},
      {"a domain with a port", R"({"domain": "127.0.0.1:41001"})", "\"domain\" must be a host name"},
      {"a plain http service", R"({"mapService": "http://127.0.0.1:41005"})", "\"mapService\" must be an https"},
      {"a service that would break the policy", R"({"geoService": "https://geo.example.org; script-src *"})",
       "\"geoService\" must be an https"},
      {"a relative data folder", R"({"dataDir": "data"})", "\"dataDir\" must be an absolute path"},
      {"a folder of the wrong type", R"({"cacheDir": 5})", "\"cacheDir\" must be text"},
      {"an app id that is a path", R"({"appId": "../elsewhere"})", "\"appId\""},
      {"trust hosts not a list", R"({"trust": {"hosts": "127.0.0.1"}})", "\"trust.hosts\""},
      {"a relative certificate", R"({"trust": {"certificate": "cert.pem"}})", "\"trust.certificate\""},
      {"a WMS over plain http", R"({"cadastreWms": {"url": "http://127.0.0.1:41005/wms"}})", "\"cadastreWms.url\""},
      {"WMS layers that break the query", R"({"cadastreWms": {"layers": "a&REQUEST=x"}})", "\"cadastreWms.layers\""},
      {"a WMS that is no object", R"({"cadastreWms": "https://x.example.org"})", "\"cadastreWms\" must be an object"},
      {"a street style over plain http", R"({"streetStyle": "http://tiles.example.org/style"})", "\"streetStyle\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto sources = WithFile(c.content);
    auto loaded = LoadSettings(sources);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().code, "FILE");
    EXPECT_NE(loaded.error().message.find(*sources.config_path), std::string::npos) << loaded.error().message;
    EXPECT_NE(loaded.error().message.find(c.words), std::string::npos) << loaded.error().message;
  }
}

// A path that was asked for must exist. Only when no path is given do the defaults apply, as in
// the first test.
TEST_F(SettingsTest, AMissingFileIsAFileError) {
  SettingsSources sources = Sources();
  sources.config_path = (dir_ / "absent.json").string();
  auto loaded = LoadSettings(sources);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().code, "FILE");
  EXPECT_NE(loaded.error().message.find("absent.json"), std::string::npos);
}

// With no home and no XDG folder there is nothing to build the data and cache paths on. The code
// is FILE here too, although no file was named.
TEST_F(SettingsTest, NoHomeAndNoXdgFoldersIsAnError) {
  SettingsSources sources;
  auto loaded = LoadSettings(sources);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().code, "FILE");
}

}  // namespace
}  // namespace zolvira
