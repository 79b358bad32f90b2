#include "shell/url.h"

#include <algorithm>
#include <cctype>

namespace zolvira {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool IsHostNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

std::optional<int> DefaultPort(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

struct HostPort {
  std::string host;
  std::optional<int> port;
};

std::optional<HostPort> SplitAuthority(std::string_view authority) {
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  HostPort out;
  std::string_view rest;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    const auto inside = authority.substr(1, close - 1);
    const bool valid = std::all_of(inside.begin(), inside.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
    if (!valid) return std::nullopt;
    out.host = Lower(authority.substr(0, close + 1));
    rest = authority.substr(close + 1);
  } else {
    const auto colon = authority.find(':');
    const auto host = authority.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostNameChar)) return std::nullopt;
    out.host = Lower(host);
    rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    const auto digits = rest.substr(1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      return std::nullopt;
    }
    const int port = std::stoi(std::string(digits));
    if (port < 1 || port > 65535) return std::nullopt;
    out.port = port;
  }
  return out;
}

std::string JoinAuthority(const HostPort& parts, std::string_view scheme) {
  if (!parts.port || parts.port == DefaultPort(scheme)) return parts.host;
  return parts.host + ":" + std::to_string(*parts.port);
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
  const auto separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  const auto scheme = text.substr(0, separator);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::all_of(scheme.begin(), scheme.end(), IsSchemeChar)) {
    return std::nullopt;
  }
  Url url;
  url.scheme = Lower(scheme);

  auto rest = text.substr(separator + 3);
  const auto authority_end = rest.find_first_of("/?#");
  const auto parts = SplitAuthority(rest.substr(0, authority_end));
  if (!parts) return std::nullopt;
  url.host = parts->host;
  url.authority = JoinAuthority(*parts, url.scheme);
  if (authority_end == std::string_view::npos) return url;

  rest = rest.substr(authority_end);
  rest = rest.substr(0, rest.find('#'));
  const auto query_start = rest.find('?');
  url.path = std::string(rest.substr(0, query_start));
  if (query_start != std::string_view::npos) url.query = std::string(rest.substr(query_start + 1));
  return url;
}

std::optional<std::string> NormaliseAuthority(std::string_view authority, std::string_view scheme) {
  const auto parts = SplitAuthority(authority);
  if (!parts) return std::nullopt;
  return JoinAuthority(*parts, Lower(scheme));
}

std::string HostOfAuthority(std::string_view authority) {
  const auto parts = SplitAuthority(authority);
  if (parts) return parts->host;
  return Lower(authority.substr(0, authority.find(':')));
}

bool IsHostInDomain(std::string_view host, std::string_view domain) {
  if (domain.empty()) return false;
  const auto h = Lower(host);
  const auto d = Lower(domain);
  if (h == d) return true;
  return h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.';
}

}  // namespace zolvira
