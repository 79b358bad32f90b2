/*
 * Checks the URL helpers against fixed inputs: well-formed URLs are split into normalised parts,
 * and malformed ones must come back as an empty optional. The ParseUrl cases set the normal form,
 * with scheme and host in lower case and the scheme's default port gone. The later tests hold
 * Origin, NormaliseAuthority and HostOfAuthority to that form.
 */
#include "shell/url.h"

#include <gtest/gtest.h>

namespace zolvira {
namespace {

struct UrlCase {
  const char* text;
  const char* scheme;
  const char* authority;
  const char* host;
  const char* path;
  const char* query;
};

// Port 443 goes for https and 80 for http, while 8443 stays in the authority; host carries no
// port. A missing path stays empty instead of becoming "/", and "#top" lands in neither path nor
// query.
TEST(ParseUrl, ReadsTheParts) {
  const UrlCase cases[] = {
      {"https://sister.agenziaentrate.gov.it/CitizenIspezioni/Vis?x=1#top", "https", "sister.agenziaentrate.gov.it",
       "sister.agenziaentrate.gov.it", "/CitizenIspezioni/Vis", "x=1"},
      {"HTTPS://WWW.Example.ORG:8443/A", "https", "www.example.org:8443", "www.example.org", "/A", ""},
      {"https://127.0.0.1:443/territorio", "https", "127.0.0.1", "127.0.0.1", "/territorio", ""},  // default port
      {"http://127.0.0.1:80", "http", "127.0.0.1", "127.0.0.1", "", ""},
      {"https://127.0.0.1:41001?q", "https", "127.0.0.1:41001", "127.0.0.1", "", "q"},
      {"zolvira://app/index.html", "zolvira", "app", "app", "/index.html", ""},
      {"https://[::1]:41003/sam/UI/Login?realm=/agenziaentrate", "https", "[::1]:41003", "[::1]", "/sam/UI/Login",
       "realm=/agenziaentrate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = ParseUrl(c.text);
    // Fatal on purpose, since the lines below dereference the optional.
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->authority, c.authority);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
  }
}

TEST(ParseUrl, RefusesWhatIsNoHierarchicalUrl) {
  // Ports 0 and 65536 lie just outside the valid 1 to 65535.
  for (const char* text : {"about:blank", "", "https://", "https:///path", "//host/path", "https://user@host/",
                           "https://host:0/", "https://host:65536/", "https://host:12a/", "https://ho st/",
                           "https://[zz]/", "1http://host/", "data:text/html,hi"}) {
    EXPECT_FALSE(ParseUrl(text).has_value()) << text;
  }
}

TEST(ParseUrl, OriginIsSchemeAndAuthority) {
  EXPECT_EQ(ParseUrl("https://Geo.Example.org:443/v1/x?key=1")->Origin(), "https://geo.example.org");
  EXPECT_EQ(ParseUrl("https://127.0.0.1:41005/tiles")->Origin(), "https://127.0.0.1:41005");
}

// There is no scheme here to tell the default port, yet 443 is still dropped. A colon with no port
// after it is refused.
TEST(NormaliseAuthority, MatchesWhatParseUrlGives) {
  EXPECT_EQ(NormaliseAuthority("IAMPE.agenziaentrate.gov.it"), "iampe.agenziaentrate.gov.it");
  EXPECT_EQ(NormaliseAuthority("127.0.0.1:443"), "127.0.0.1");
  EXPECT_EQ(NormaliseAuthority("127.0.0.1:41003"), "127.0.0.1:41003");
  EXPECT_FALSE(NormaliseAuthority("host/path").has_value());
  EXPECT_FALSE(NormaliseAuthority("").has_value());
  EXPECT_FALSE(NormaliseAuthority("host:").has_value());
}

// The colons inside an IPv6 literal's brackets are not taken for the port separator.
TEST(HostOfAuthority, DropsThePort) {
  EXPECT_EQ(HostOfAuthority("127.0.0.1:41001"), "127.0.0.1");
  EXPECT_EQ(HostOfAuthority("Sister.Example.org"), "sister.example.org");
  EXPECT_EQ(HostOfAuthority("[::1]:8080"), "[::1]");
}

// A match must start at a label boundary: "fakeagenziaentrate.gov.it" ends with the domain's text
// but has no dot before it.
TEST(IsHostInDomain, TheDomainAndItsSubdomainsOnly) {
  EXPECT_TRUE(IsHostInDomain("agenziaentrate.gov.it", "agenziaentrate.gov.it"));
  EXPECT_TRUE(IsHostInDomain("sister.agenziaentrate.gov.it", "agenziaentrate.gov.it"));
  EXPECT_TRUE(IsHostInDomain("A.B.AgenziaEntrate.gov.it", "agenziaentrate.gov.it"));
  EXPECT_FALSE(IsHostInDomain("fakeagenziaentrate.gov.it", "agenziaentrate.gov.it"));
  EXPECT_FALSE(IsHostInDomain("agenziaentrate.gov.it.example.org", "agenziaentrate.gov.it"));
  EXPECT_FALSE(IsHostInDomain("gov.it", "agenziaentrate.gov.it"));
  EXPECT_FALSE(IsHostInDomain("anything", ""));
}

}  // namespace
}  // namespace zolvira
