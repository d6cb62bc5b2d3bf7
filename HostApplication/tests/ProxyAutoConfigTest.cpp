/*
 * Checks the proxy lookup when a script makes the choice: the script is loaded from a URL, run by
 * a separate evaluator program, and the first entry of its answer becomes a host and port or a
 * proxy URL. The fixture points auto_proxy at a loopback server; a test routes a script there,
 * adjusts the settings if needed and then resolves. The fixture's Resolve builds a new resolver
 * from the current settings, so a change takes effect at the next call. The failures tried here
 * end in a direct connection.
 */
#include "HttpProxyResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "TempFolder.h"
#include "support/LoopbackHttpServer.h"
#include "support/MapEnvironment.h"
#include "support/ProxyFreeEnvironment.h"
#include "support/ResolvedProxy.h"

namespace {

// The expression is pasted in as JavaScript source, so a text answer has to bring its own quotes,
// while null or a conditional can be given as it is.
std::string ScriptAnswering(const std::string& expression) {
    return "function FindProxyForURL(url, host) { return " + expression + "; }";
}

HttpReply Script(std::string text) {
    HttpReply reply;
    reply.body = std::move(text);
    return reply;
}

class ProxyAutoConfigTest : public ::testing::Test {
protected:
    ProxyAutoConfigTest() {
        settings_.evaluatorPath = VEXA_PAC_EVALUATOR_PATH;
        settings_.scriptLimits.timeLimit = std::chrono::milliseconds(3000);
        settings_.scriptDownload.totalTimeoutMs = 3000;
        settings_.scriptDownload.maxBytes = 4096;
        UseScriptAt(server_.Url("/proxy.pac"));
    }

    // This replaces the whole set of variables, so those of an earlier call are gone. The URL is
    // stored last and wins over an auto_proxy entry in the map.
    void UseScriptAt(const std::string& url, std::map<std::string, std::string> also = {}) {
        also["auto_proxy"] = url;
        settings_.environment = MapEnvironment(std::move(also));
    }

    ResolvedProxy Resolve(const std::string& host, unsigned int port) const {
        // The leading colons reach the free function of the same name, which this member would
        // otherwise hide.
        return ::Resolve(HttpProxyResolver(settings_), host, port);
    }

    ProxyFreeEnvironment environment_;
    LoopbackHttpServer server_;
    HttpProxyResolverSettings settings_;
};

// The camera's connection gets the entry's host and port; a download gets it as a proxy URL
// of its type.
TEST_F(ProxyAutoConfigTest, TheFirstEntryOfTheScriptsAnswerIsTheProxy) {
    // Only the first entry counts, so "DIRECT; PROXY p2:8080" is direct. Keywords may be in lower
    // case, outer spaces are ignored and plain SOCKS is taken as socks5. A missing port, port 0, a
    // port above 65535 such as 70000, a stray letter or an extra word makes the connection direct.
    const struct {
        const char* answer;
        ResolvedProxy expected;
        const char* download;
    } cases[] = {
        {"\"PROXY p1:3128; PROXY p2:8080\"", {"p1", 3128}, "http://p1:3128"},
        {"\"PROXY p1:3128;PROXY p2:8080; DIRECT\"", {"p1", 3128}, "http://p1:3128"},
        {"\"  proxy p1:3128 \"", {"p1", 3128}, "http://p1:3128"},
        {"\"HTTP p1:3128\"", {"p1", 3128}, "http://p1:3128"},
        {"\"SOCKS s1:1080; PROXY p2:8080\"", {"s1", 1080}, "socks5://s1:1080"},
        {"\"SOCKS4 s1:1080\"", {"s1", 1080}, "socks4://s1:1080"},
        {"\"SOCKS5 s1:1080\"", {"s1", 1080}, "socks5://s1:1080"},
        {"\"HTTPS p3:443\"", {"p3", 443}, "https://p3:443"},
        {"\"PROXY [2001:db8::1]:3128\"", {"2001:db8::1", 3128}, "http://[2001:db8::1]:3128"},
        {"\"DIRECT\"", kDirect, ""},
        {"\"DIRECT; PROXY p2:8080\"", kDirect, ""},
        {"\"\"", kDirect, ""},
        {"\"PROXY p1\"", kDirect, ""},
        {"\"PROXY p1:0\"", kDirect, ""},
        {"\"PROXY p1:70000\"", kDirect, ""},
        {"\"PROXY p1:31x8\"", kDirect, ""},
        {"\"PROXY a/b:3128\"", kDirect, ""},
        {"\"PROXY p1:3128 extra\"", kDirect, ""},
        {"\"FTP p1:21\"", kDirect, ""},
        {"null", kDirect, ""},
        // The script sees the scheme and host the lookup was made for, never a path.
        {"\"PROXY \" + host + \":\" + (url == \"https://cam.example.com\" ? 443 : 1)",
         {"cam.example.com", 443},
         "http://cam.example.com:443"},
    };
    // This one resolver serves all cases while the script behind the URL changes. A script kept
    // from the first lookup would give wrong answers from the fifth case on, where the proxy is no
    // longer p1.
    const HttpProxyResolver resolver(settings_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        server_.Route("/proxy.pac", Script(ScriptAnswering(c.answer)));
        // Port 1444 counts as https, so both lookups show the script the same URL. In the last
        // case its comparison therefore holds for both, and the port is 443 and not 1.
        EXPECT_EQ(Resolve("cam.example.com", 1444), c.expected);
        EXPECT_EQ(resolver.ProxyForDownload("https://cam.example.com/task?id=7"), c.download);
    }
}

TEST_F(ProxyAutoConfigTest, TheScriptIsAskedOnlyWhenNoOtherSettingApplies) {
    server_.Route("/proxy.pac", Script(ScriptAnswering("\"PROXY pac:3128\"")));
    // A setting that applies ends the lookup even if it is unusable, as with hp:0. One for the
    // other scheme does not apply: http_proxy says nothing about port 443, so the script decides.
    const struct {
        const char* name;
        std::map<std::string, std::string> variables;
        unsigned int port;
        ResolvedProxy expected;
        bool scriptAsked;
    } cases[] = {
        {"the scheme's proxy first", {{"https_proxy", "sp:3129"}}, 443, {"sp", 3129}, false},
        {"all_proxy before the script", {{"all_proxy", "ap:1081"}}, 443, {"ap", 1081}, false},
        {"an http proxy on port 0 ends the lookup", {{"http_proxy", "hp:0"}}, 80, kDirect, false},
        {"the other scheme's proxy does not count",
         {{"http_proxy", "hp:3128"}},
         443,
         {"pac", 3128},
         true},
        {"no_proxy before the script", {{"no_proxy", "example.com"}}, 443, kDirect, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseScriptAt(server_.Url("/proxy.pac"), c.variables);
        // Resolving does not contact the target, so a higher request count afterwards means that
        // the script was fetched.
        const std::size_t asked = server_.Requests().size();
        EXPECT_EQ(Resolve("cam.example.com", c.port), c.expected);
        EXPECT_EQ(server_.Requests().size() > asked, c.scriptAsked);
    }
}

TEST_F(ProxyAutoConfigTest, TheScriptSeesAnHttpUrlForPort80AndIpv6Unbracketed) {
    // The address is bracketed in the URL but not in the host argument. A mismatch in either makes
    // the script answer DIRECT, so p1 appears only if both are right.
    server_.Route("/proxy.pac",
                  Script(ScriptAnswering("url == \"http://[2001:db8::5]\" && host == "
                                         "\"2001:db8::5\" ? \"PROXY p1:3128\" : \"DIRECT\"")));
    EXPECT_EQ(Resolve("2001:db8::5", 80), (ResolvedProxy{"p1", 3128}));
}

TEST_F(ProxyAutoConfigTest, AScriptIsReadFromAFileButNotThroughARedirect) {
    TempFolder folder;
    const std::string path = folder / "proxy.pac";
    std::ofstream(path) << ScriptAnswering("\"PROXY local:8118\"");
    UseScriptAt("file://" + path);
    EXPECT_EQ(Resolve("cam.example.com", 443), (ResolvedProxy{"local", 8118}));

    HttpReply redirect;
    redirect.status = 302;
    // The redirect leads to the very file that was accepted above, so only the way it was reached
    // differs. A file may be named by the setting itself, but not by a server's reply.
    redirect.headers = {"Location: file://" + path};
    server_.Route("/proxy.pac", redirect);
    UseScriptAt(server_.Url("/proxy.pac"));
    EXPECT_EQ(Resolve("cam.example.com", 443), kDirect);
}

TEST_F(ProxyAutoConfigTest, AnyFailureOfTheScriptIsADirectConnection) {
    // The NUL and size cases contain a usable answer, PROXY p:1, so a direct result shows that the
    // script was refused as a whole. The filler of 5000 characters exceeds the fixture's cap of
    // 4096 bytes.
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"syntax error", "function FindProxyForURL(url, host) { return"},
        {"no FindProxyForURL", "var x = 1;"},
        {"throws", "function FindProxyForURL(url, host) { throw 'no'; }"},
        {"NUL byte", ScriptAnswering("\"PROXY p:1\"") + std::string(1, '\0') + "//"},
        {"over the size cap",
         "// " + std::string(5000, 'x') + "\n" + ScriptAnswering("\"PROXY p:1\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Route("/proxy.pac", Script(c.script));
        EXPECT_EQ(Resolve("cam.example.com", 443), kDirect);
    }
}

TEST_F(ProxyAutoConfigTest, AScriptIsHeldToTheMemoryLimit) {
    // Builds a text of 64 MiB before it answers.
    server_.Route("/proxy.pac", Script("function FindProxyForURL(u, h) { var s = 'x'; "
                                       "while (s.length < 64 * 1024 * 1024) s += s; "
                                       "return 'PROXY p1:' + (s.length > 1000 ? 3128 : 1); }"));
    // The text doubles from 1 character to 2^26, which is 64 MiB. With 1 GiB the script finishes
    // and answers p1:3128, which proves it valid; with 32 MiB the same script cannot build its
    // text, and the connection is direct.
    settings_.scriptLimits.memoryBytes = 1024 * 1024 * 1024;
    EXPECT_EQ(Resolve("cam.example.com", 443), (ResolvedProxy{"p1", 3128}));
    settings_.scriptLimits.memoryBytes = 32 * 1024 * 1024;
    EXPECT_EQ(Resolve("cam.example.com", 443), kDirect);
}

TEST_F(ProxyAutoConfigTest, AScriptThatLoopsIsEndedAtTheTimeLimit) {
    // Lowered from the fixture's 3000 ms, since the test has to wait out the whole limit.
    settings_.scriptLimits.timeLimit = std::chrono::milliseconds(200);
    // Far beyond the test's own time-out: only the time limit can end the script in time.
    settings_.scriptLimits.cpuSeconds = 3600;
    server_.Route("/proxy.pac", Script("function FindProxyForURL(u, h) { for (;;) {} }"));
    EXPECT_EQ(Resolve("cam.example.com", 443), kDirect);
}

TEST_F(ProxyAutoConfigTest, AScriptThatCannotBeLoadedIsADirectConnection) {
    // The 404 reply carries a working script, so a direct result shows that the status counts and
    // not just the body.
    HttpReply missing = Script(ScriptAnswering("\"PROXY p:1\""));
    missing.status = 404;
    server_.Route("/missing.pac", missing);
    server_.Route("/empty.pac", Script(""));
    std::string unreachable;
    {
        // The server gives up its port at the end of this block, so the saved URL leads to no
        // listener.
        LoopbackHttpServer gone;
        unreachable = gone.Url("/proxy.pac");
    }
    for (const std::string& url :
         {server_.Url("/missing.pac"), server_.Url("/empty.pac"), unreachable,
          std::string("not a url"), std::string("ftp://127.0.0.1/proxy.pac")}) {
        SCOPED_TRACE(url);
        UseScriptAt(url);
        EXPECT_EQ(Resolve("cam.example.com", 443), kDirect);
    }
}

TEST_F(ProxyAutoConfigTest, WithoutTheEvaluatorTheConnectionIsDirect) {
    server_.Route("/proxy.pac", Script(ScriptAnswering("\"PROXY p:1\"")));
    // The script is served and would name a proxy, so only the absent program accounts for the
    // direct result.
    settings_.evaluatorPath = "/nonexistent/VexaPacEvaluator";
    EXPECT_EQ(Resolve("cam.example.com", 443), kDirect);
}

TEST_F(ProxyAutoConfigTest, ATargetThatIsNoHostNeverReachesTheScript) {
    server_.Route("/proxy.pac", Script(ScriptAnswering("\"PROXY p:1\"")));
    // Pasted into script source, this host would close the text around it and add a call. The
    // lookup stops so early that the script is not even fetched, as the empty request list shows.
    EXPECT_EQ(Resolve("x\"); evil(); (\"", 443), kDirect);
    EXPECT_TRUE(server_.Requests().empty());
    // An ordinary host gets the script's proxy under the same settings, so the refusal above was
    // due to the host alone.
    EXPECT_EQ(Resolve("cam.example.com", 443), (ResolvedProxy{"p", 1}));
}

} // namespace
