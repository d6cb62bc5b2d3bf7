/*
 * Checks how proxy variables are turned into a decision for a target host and port, or for a
 * download URL. The variables come from a map handed in through the settings, so the process
 * environment plays no part. A connection lookup gives the proxy's host and port, while a download
 * lookup gives the setting as it was written; direct is kDirect in the first and an empty string
 * in the second.
 */
#include "HttpProxyResolver.h"

#include <gtest/gtest.h>

#include <map>

#include "support/MapEnvironment.h"
#include "support/ResolvedProxy.h"

namespace {

using Variables = std::map<std::string, std::string>;

// The map is taken by value and moved into the settings, so the case tables keep their own copy.
HttpProxyResolver ResolverFor(Variables variables) {
    HttpProxyResolverSettings settings;
    settings.environment = MapEnvironment(std::move(variables));
    return HttpProxyResolver(settings);
}

struct RuleCase {
    const char* name;
    Variables variables;
    unsigned int port;
    ResolvedProxy expected;
};

TEST(HttpProxyResolverTest, TheFirstApplicableSettingWinsForTheTargetPort) {
    // The three settings differ in host and port, so a result shows which variable it came from.
    const Variables all{{"http_proxy", "http://hp:3128"},
                        {"https_proxy", "http://sp:3129"},
                        {"all_proxy", "socks5://ap:1081"}};
    const RuleCase cases[] = {
        {"port 80 takes the http proxy", all, 80, {"hp", 3128}},
        {"port 443 takes the https proxy", all, 443, {"sp", 3129}},
        {"port 1444 takes the https proxy", all, 1444, {"sp", 3129}},
        {"port 8080 is direct", all, 8080, kDirect},
        {"port 22 is direct", all, 22, kDirect},
        {"port 0 is direct", all, 0, kDirect},
        {"port 1444 with only an http proxy", {{"http_proxy", "hp:3128"}}, 1444, kDirect},
        {"port 443 with only an http proxy", {{"http_proxy", "hp:3128"}}, 443, kDirect},
        {"port 80 with only an https proxy", {{"https_proxy", "sp:3129"}}, 80, kDirect},
        {"port 80 prefers http over all_proxy",
         {{"http_proxy", "hp:3128"}, {"all_proxy", "ap:1081"}},
         80,
         {"hp", 3128}},
        {"port 443 with only all_proxy", {{"all_proxy", "socks5://ap:1081"}}, 443, {"ap", 1081}},
        {"port 80 with only all_proxy", {{"all_proxy", "ap:1081"}}, 80, {"ap", 1081}},
        {"an http proxy on port 0 is direct, not all_proxy",
         {{"http_proxy", "http://hp:0"}, {"all_proxy", "ap:1081"}},
         80,
         kDirect},
        {"an unreadable http proxy is direct, not all_proxy",
         {{"http_proxy", "http://[oops"}, {"all_proxy", "ap:1081"}},
         80,
         kDirect},
        {"nothing set", {}, 443, kDirect},
        {"upper-case names", {{"HTTPS_PROXY", "sp:3129"}}, 443, {"sp", 3129}},
        {"lower case wins", {{"http_proxy", "lo:1"}, {"HTTP_PROXY", "UP:2"}}, 80, {"lo", 1}},
        {"an empty lower-case value gives way",
         {{"http_proxy", ""}, {"HTTP_PROXY", "up:2"}},
         80,
         {"up", 2}},
        {"http default port", {{"http_proxy", "http://hp"}}, 80, {"hp", 80}},
        {"no scheme, default port", {{"http_proxy", "hp"}}, 80, {"hp", 80}},
        {"https default port", {{"https_proxy", "https://sp/"}}, 443, {"sp", 443}},
        {"socks default port", {{"all_proxy", "socks5h://ap"}}, 443, {"ap", 1080}},
        {"credentials are dropped",
         {{"http_proxy", "http://user:secret@hp:3128/"}},
         80,
         {"hp", 3128}},
        {"IPv6 proxy", {{"http_proxy", "http://[2001:db8::1]:3128"}}, 80, {"2001:db8::1", 3128}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Resolve(ResolverFor(c.variables), "cam.example.com", c.port), c.expected);
    }
}

TEST(HttpProxyResolverTest, OtherPortsDoNotReadTheSettings) {
    // The counter is shared with the environment inside the settings, so reads made by the
    // resolver can be counted here.
    auto reads = std::make_shared<int>(0);
    HttpProxyResolverSettings settings;
    settings.environment = MapEnvironment({{"all_proxy", "ap:1081"}}, reads);
    const HttpProxyResolver resolver(settings);
    // The list includes both ends of the port range and 1443, which is right below a port that
    // does use a proxy.
    for (unsigned int port : {0u, 22u, 8080u, 1443u, 65535u}) {
        EXPECT_EQ(Resolve(resolver, "cam.example.com", port), kDirect);
    }
    EXPECT_EQ(*reads, 0);
}

TEST(HttpProxyResolverTest, NoProxyListsHostsReachedDirectly) {
    // An entry covers the host itself and names below it, matched at a dot: example.com covers
    // cam.example.com but not badexample.com, and an entry for cam.example.com does not cover its
    // parent. A leading dot, letter case and a final dot on the host make no difference. Empty
    // entries and a lone dot match nothing, unlike the star, which matches any host.
    const struct {
        const char* noProxy;
        const char* host;
        bool direct;
    } cases[] = {
        {"*", "cam.example.com", true},
        {"example.com", "example.com", true},
        {"example.com", "cam.example.com", true},
        {".example.com", "cam.example.com", true},
        {"EXAMPLE.com", "Cam.Example.COM.", true},
        {"other.org, example.com", "cam.example.com", true},
        {"example.com:443", "cam.example.com", true},
        {"192.0.2.7", "192.0.2.7", true},
        {"[2001:db8::5]", "2001:db8::5", true},
        {"example.com", "badexample.com", false},
        {"cam.example.com", "example.com", false},
        {"192.0.2.7", "192.0.2.70", false},
        {"", "cam.example.com", false},
        {" , ,", "cam.example.com", false},
        {".", "cam.example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.noProxy) + " / " + c.host);
        // The https proxy is set in all cases, so a direct result can only come from the no_proxy
        // list.
        const HttpProxyResolver resolver =
            ResolverFor({{"https_proxy", "sp:3129"}, {"no_proxy", c.noProxy}});
        EXPECT_EQ(Resolve(resolver, c.host, 443), (c.direct ? kDirect : ResolvedProxy{"sp", 3129}));
    }
    EXPECT_EQ(Resolve(ResolverFor({{"https_proxy", "sp:3129"}, {"NO_PROXY", "*"}}), "a.b", 443),
              kDirect);
}

TEST(HttpProxyResolverTest, DownloadsTakeTheProxyOfTheirUrlAsWritten) {
    const struct {
        const char* name;
        Variables variables;
        const char* url;
        const char* expected;
    } cases[] = {
        {"http", {{"http_proxy", "hp:3128"}}, "http://example.com/list", "hp:3128"},
        {"https", {{"https_proxy", "https://u:pw@sp"}}, "https://example.com/", "https://u:pw@sp"},
        {"https without an https proxy", {{"http_proxy", "hp:3128"}}, "https://example.com/", ""},
        {"all_proxy keeps its scheme",
         {{"all_proxy", "socks5h://ap:1081"}},
         "https://example.com/",
         "socks5h://ap:1081"},
        {"upper-case name", {{"HTTP_PROXY", "hp:3128"}}, "http://example.com/", "hp:3128"},
        {"port 0 is direct", {{"http_proxy", "hp:0"}}, "http://example.com/", ""},
        {"no_proxy", {{"http_proxy", "hp:3128"}, {"no_proxy", ".com"}}, "http://example.com/", ""},
        {"not http", {{"all_proxy", "ap:1081"}}, "ftp://example.com/", ""},
        {"not a URL", {{"all_proxy", "ap:1081"}}, "example.com", ""},
        {"nothing set", {}, "http://example.com/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolverFor(c.variables).ProxyForDownload(c.url), c.expected);
    }
}

TEST(HttpProxyResolverTest, ATargetThatIsNoHostIsConnectedDirectly) {
    const HttpProxyResolver resolver = ResolverFor({{"all_proxy", "ap:1081"}});
    // Each text would change the meaning of a URL built around it, by adding a path, user, port or
    // quote, or by leaving the host empty.
    for (const char* host :
         {"", "evil.example/path", "user@evil.example", "a b", "x.example:80", "x\"; y"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(Resolve(resolver, host, 443), kDirect);
    }
    // The same resolver does give the proxy for plain addresses, so the direct results above come
    // from the host check and not from the setting.
    EXPECT_EQ(Resolve(resolver, "192.0.2.7", 443), (ResolvedProxy{"ap", 1081}));
    EXPECT_EQ(Resolve(resolver, "2001:db8::5", 443), (ResolvedProxy{"ap", 1081}));
}

} // namespace
