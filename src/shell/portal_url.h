// Tells the agency's pages apart by their host (the whole authority) and path.
#pragma once

#include "shell/settings.h"

#include <string>
#include <string_view>

namespace zolvira {

// Only https pages count; hosts compare as normalised authorities (host and port).
class AgencyPages {
 public:
  explicit AgencyPages(const AgencyHosts& hosts);

  // The page's host is `host` and its path begins with `prefix`.
  bool IsOn(const std::string& url, const std::string& host, std::string_view prefix) const;
  // "/territorio" on the telematic services, "/CitizenIspezioni" on SISTER.
  bool IsReservedArea(const std::string& url) const;
  bool IsLoginHost(const std::string& url) const;
  // A telematic-services or SISTER page with "login" in its path in any case.
  bool IsOtherLoginPage(const std::string& url) const;
  bool IsLoginPage(const std::string& url) const { return IsLoginHost(url) || IsOtherLoginPage(url); }
  bool IsPortalHost(const std::string& url) const;

  const std::string& telematic() const { return telematic_; }
  const std::string& sister() const { return sister_; }
  const std::string& login() const { return login_; }
  const std::string& portal() const { return portal_; }

 private:
  std::string telematic_, sister_, login_, portal_;
};

}  // namespace zolvira
