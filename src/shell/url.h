// Just enough URL reading for the shell's checks: scheme, authority, host, path.
// Pages are compared by origin and authority, so these are normalised the way browsers show them:
// scheme and host in lower case, the scheme's default port dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zolvira {

struct Url {
  std::string scheme;     // lower case, without ":"
  std::string authority;  // host, or host ":" port when the port is not the scheme's default
  std::string host;       // lower case; IPv6 literals keep their brackets
  std::string path;       // begins with "/" for hierarchical URLs ("" when absent)
  std::string query;      // without "?"

  // scheme "://" authority, the form a page's origin takes.
  std::string Origin() const { return scheme + "://" + authority; }
};

// Reads "scheme://authority/path?query#fragment". Anything else (no authority, user info,
// a bad port, characters a host name never has) gives nullopt.
std::optional<Url> ParseUrl(std::string_view text);

// Normalises "host" or "host:port" as ParseUrl would for the scheme; nullopt when malformed.
std::optional<std::string> NormaliseAuthority(std::string_view authority, std::string_view scheme = "https");

// The host part of an authority: "example.org:8443" gives "example.org".
std::string HostOfAuthority(std::string_view authority);

// True when `host` is `domain` itself or a subdomain of it ("a.b.example.org" of "example.org").
bool IsHostInDomain(std::string_view host, std::string_view domain);

}  // namespace zolvira
