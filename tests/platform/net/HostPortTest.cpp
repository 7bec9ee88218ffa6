/*
 * Checks HostPort against one table of texts, where each case gives the expected host and port (or
 * nullptr when the text is refused) and the authority that a default port of 21 yields. The first
 * test runs parse, authority and isHost on every accepted text. The second ties isHost to parse
 * for all texts, refused ones included. The third checks how urlHost and authority bracket IPv6
 * hosts.
 */
#include "platform/net/HostPort.h"

#include <gtest/gtest.h>

using platform::HostPort;

namespace {

struct Case
{
    const char *text;
    const char *host; // nullptr: refused
    int port; // 0: none written
    // For "ftp.central.test", which has no port, this is "ftp.central.test:21". A bare IPv6 host
    // such as "::1" is bracketed, giving "[::1]:21".
    const char *authority; // with 21 for a missing port
};

// Ports are accepted only as plain decimal digits from 1 to 65535. Leading zeros pass, so
// "host:00021" gives 21, but "host:0", "host:65536", a sign or a trailing letter refuse the whole
// text. These are refused as well: spaces, empty labels, a leading hyphen, user info, paths,
// schemes, non-ASCII letters, unbalanced or nested brackets, and zone suffixes.
const Case kCases[] = {
    {"ftp.central.test", "ftp.central.test", 0, "ftp.central.test:21"},
    {"ftp.posto-2.test:2121", "ftp.posto-2.test", 2121, "ftp.posto-2.test:2121"},
    {"under_score:1", "under_score", 1, "under_score:1"},
    {"10.0.0.7:65535", "10.0.0.7", 65535, "10.0.0.7:65535"},
    {"127.0.0.1", "127.0.0.1", 0, "127.0.0.1:21"},
    {"[::1]", "[::1]", 0, "[::1]:21"},
    {"[::1]:2525", "[::1]", 2525, "[::1]:2525"},
    {"[::ffff:10.0.0.7]:21", "[::ffff:10.0.0.7]", 21, "[::ffff:10.0.0.7]:21"},
    // A bare IPv6 address takes no port: its last group is part of the address.
    {"::1", "::1", 0, "[::1]:21"},
    {"fe80::1:25", "fe80::1:25", 0, "[fe80::1:25]:21"},
    {"host:00021", "host", 21, "host:21"},
    {"", nullptr, 0, nullptr},
    {" host", nullptr, 0, nullptr},
    {"host ", nullptr, 0, nullptr},
    {"\thost", nullptr, 0, nullptr},
    {"a b", nullptr, 0, nullptr},
    {"host:", nullptr, 0, nullptr},
    {"host:0", nullptr, 0, nullptr},
    {"host:65536", nullptr, 0, nullptr},
    {"host:70000", nullptr, 0, nullptr},
    {"host:100000", nullptr, 0, nullptr},
    {"host:21x", nullptr, 0, nullptr},
    {"host:+21", nullptr, 0, nullptr},
    {"host:-1", nullptr, 0, nullptr},
    {"host:21:22", nullptr, 0, nullptr},
    {"host.", nullptr, 0, nullptr},
    {"host.:21", nullptr, 0, nullptr},
    {".host", nullptr, 0, nullptr},
    {"a..b", nullptr, 0, nullptr},
    {"-host", nullptr, 0, nullptr},
    {"a.-b", nullptr, 0, nullptr},
    {"user@host", nullptr, 0, nullptr},
    {"user:pw@host", nullptr, 0, nullptr},
    {"host/pasta", nullptr, 0, nullptr},
    {"ftp://host", nullptr, 0, nullptr},
    {"host?x", nullptr, 0, nullptr},
    {"host#x", nullptr, 0, nullptr},
    {"host\r\nQUIT", nullptr, 0, nullptr},
    {"hóst", nullptr, 0, nullptr},
    {"[::1", nullptr, 0, nullptr},
    {"::1]", nullptr, 0, nullptr},
    {"[]", nullptr, 0, nullptr},
    {"[]:21", nullptr, 0, nullptr},
    {"[host]", nullptr, 0, nullptr},
    {"[10.0.0.7]", nullptr, 0, nullptr},
    {"[::1]x", nullptr, 0, nullptr},
    {"[::1]:", nullptr, 0, nullptr},
    {"[::1]:0", nullptr, 0, nullptr},
    {"[::1::2]", nullptr, 0, nullptr},
    {"[fe80::1%eth0]", nullptr, 0, nullptr},
    {"fe80::1%eth0", nullptr, 0, nullptr},
    {"[[::1]]", nullptr, 0, nullptr},
};

} // namespace

TEST(HostPort, ReadsHostsAndPortsAndRefusesEverythingElse)
{
    for (const Case &c : kCases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<HostPort> parsed = HostPort::parse(text);
        // A mismatch in acceptance stops the test here, before any field is compared against a
        // table row that holds no host.
        ASSERT_EQ(parsed.has_value(), c.host != nullptr) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->host, QString::fromUtf8(c.host)) << c.text;
        // A missing port reads as 0, matching the table's "none written".
        EXPECT_EQ(parsed->port.value_or(0), c.port) << c.text;
        EXPECT_EQ(parsed->authority(21), QString::fromUtf8(c.authority)) << c.text;
        EXPECT_EQ(HostPort::isHost(text), c.port == 0) << c.text;
    }
}

TEST(HostPort, AHostAloneIsAParsedTextWithoutAPort)
{
    for (const Case &c : kCases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<HostPort> parsed = HostPort::parse(text);
        // This also covers the refused texts: isHost must be false whenever parse fails, and for
        // parsed texts it is true only when no port was given.
        EXPECT_EQ(HostPort::isHost(text), parsed && !parsed->port) << c.text;
    }
}

TEST(HostPort, TheUrlHostBracketsEveryIpv6Address)
{
    // A bare address gains brackets and a bracketed one keeps a single pair; a name is left as it
    // is.
    EXPECT_EQ((HostPort {"::1", {}}.urlHost()), "[::1]");
    EXPECT_EQ((HostPort {"[::1]", {}}.urlHost()), "[::1]");
    EXPECT_EQ((HostPort {"mail.loja.pt", {}}.urlHost()), "mail.loja.pt");
    // A port held in the HostPort wins over the default passed to authority.
    EXPECT_EQ((HostPort {"10.0.0.7", 25}.authority(21)), "10.0.0.7:25");
}
