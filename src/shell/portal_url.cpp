/*
 * Sorts page addresses into the reserved area, the login host, other login pages and the portal
 * host. The constructor normalises the four configured authorities once, and each check then
 * parses its address afresh through HttpsPage. An address that does not parse or is not https
 * therefore belongs to none of them.
 */
#include "shell/portal_url.h"

#include "shell/url.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace zolvira {
namespace {

// A malformed setting matches no page rather than every page.
std::string Authority(std::string_view setting) {
  return NormaliseAuthority(setting).value_or("\x01unusable host");
}

std::optional<Url> HttpsPage(const std::string& url) {
  auto parsed = ParseUrl(url);
  if (!parsed || parsed->scheme != "https") return std::nullopt;
  return parsed;
}

}  // namespace

AgencyPages::AgencyPages(const AgencyHosts& hosts)
    : telematic_(Authority(hosts.telematic)),
      sister_(Authority(hosts.sister)),
      login_(Authority(hosts.login)),
      portal_(Authority(hosts.portal)) {}

bool AgencyPages::IsOn(const std::string& url, const std::string& host, std::string_view prefix) const {
  const auto page = HttpsPage(url);
  // This is a plain text prefix: "/territorio" accepts "/territorio/x" and also "/territorio2".
  // `host` is compared exactly, so it must already be in normalised form.
  return page && page->authority == host && page->path.starts_with(prefix);
}

bool AgencyPages::IsReservedArea(const std::string& url) const {
  return IsOn(url, telematic_, "/territorio") || IsOn(url, sister_, "/CitizenIspezioni");
}

bool AgencyPages::IsLoginHost(const std::string& url) const {
  const auto page = HttpsPage(url);
  return page && page->authority == login_;
}

bool AgencyPages::IsOtherLoginPage(const std::string& url) const {
  const auto page = HttpsPage(url);
  if (!page || (page->authority != telematic_ && page->authority != sister_)) return false;
  std::string path = page->path;
  // Taking unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path.find("login") != std::string::npos;
}

bool AgencyPages::IsPortalHost(const std::string& url) const {
  const auto page = HttpsPage(url);
  return page && page->authority == portal_;
}

}  // namespace zolvira
