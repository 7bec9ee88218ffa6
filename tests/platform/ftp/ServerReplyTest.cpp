/*
 * Tests ServerReply's two jobs: cutting one reply line out of a raw buffer, and joining the lines
 * of a reply into its code and text. Each test runs a table of cases, and the last one in each
 * table checks the kLineLimit and kTextLimit bounds against 100 KB of input.
 */
#include "platform/curl/ServerReply.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <memory>

using platform::ServerReply;

namespace {

constexpr qsizetype kLine = ServerReply::kLineLimit;
constexpr qsizetype kText = ServerReply::kTextLimit;

// The bytes in a block of exactly their size, so that a read past them is caught (the test runs
// under AddressSanitizer).
QByteArray lineOf(const QByteArray &bytes)
{
    // The block has no terminating byte after the copied bytes, so lineOf can rely only on the
    // size it is given; an empty input makes a zero-sized block.
    const auto block = std::make_unique<char[]>(size_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), block.get());
    return ServerReply::lineOf(block.get(), size_t(bytes.size()));
}

// Only a carriage return right before the line's end is dropped: "213 7\rx\r\n" keeps its inner
// one. A line one byte over kLine is cut to kLine bytes.
TEST(ServerReplyTest, ALineEndsAtItsFirstNulOrLineFeedAndAtTheLimit)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QByteArray line;
    } cases[] = {
        {"crlf", "213 7\r\n", "213 7"},
        {"lf", "213 7\n", "213 7"},
        {"no end", "213 7", "213 7"},
        {"empty", "", ""},
        {"nul", QByteArray("213 7\0junk\r\n", 12), "213 7"},
        {"nul first", QByteArray("\0\0\0\r\n", 5), ""},
        {"two lines", "213 7\nstray\r\n", "213 7"},
        {"inner carriage return", "213 7\rx\r\n", "213 7\rx"},
        {"at the limit", QByteArray(kLine, 'a') + "\r\n", QByteArray(kLine, 'a')},
        {"one past the limit", QByteArray(kLine + 1, 'b') + "\r\n", QByteArray(kLine, 'b')},
        {"at the limit, no end", QByteArray(kLine, 'c'), QByteArray(kLine, 'c')},
        {"100 KB", QByteArray(100 * 1024, 'd'), QByteArray(kLine, 'd')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lineOf(c.bytes), c.line) << c.name;
}

// Takes the lines in order; the code and text of the last reply they ended, or 0 and nothing.
std::pair<int, QByteArray> read(const QList<QByteArray> &lines)
{
    ServerReply reply;
    std::pair<int, QByteArray> last;
    for (const QByteArray &line : lines) {
        // take returns true only when a line completes a reply; continuation lines and lines with
        // no reply code leave last as it was, so libcurl's header lines give 0 and an empty text.
        if (reply.take(line.constData(), size_t(line.size())))
            last = {reply.code(), reply.text()};
    }
    return last;
}

TEST(ServerReplyTest, RepliesOfOneOrSeveralLinesAreJoinedAndBounded)
{
    // "213-" plus kLine - 4 bytes makes a line of exactly kLine bytes, the longest lineOf keeps
    // whole.
    const QByteArray full(kLine - 4, 'f'); // a continuation line of the longest kept
    QList<QByteArray> filling; // "213-" lines whose texts fill the limit exactly
    QByteArray filled;
    // The loop adds whole lines while another one, with its '\n', still fits in kText - 2, which
    // leaves room for the final "\n9".
    while (filled.size() + full.size() + 1 <= kText - 2) {
        filling.append("213-" + full + "\r\n");
        filled += (filled.isEmpty() ? "" : "\n") + full;
    }
    // The last filler takes the remaining bytes less one for its '\n'. For example, if kText - 2
    // were 100 and filled held 60 bytes, rest would be 39 bytes, since 60 + 1 + 39 = 100.
    const QByteArray rest(kText - 2 - filled.size() - 1, 'r');
    filling.append("213-" + rest + "\r\n");
    filled += '\n' + rest;
    ASSERT_EQ(filled.size() + 2, kText); // with "\n9" below

    const struct
    {
        const char *name;
        QList<QByteArray> lines;
        int code;
        QByteArray text;
    } cases[] = {
        {"one line", {"220 ready\r\n"}, 220, "ready"},
        {"a code alone", {"226\r\n"}, 226, ""},
        {"several lines", {"213-a\r\n", "b\r\n", "213-c\r\n", "213 5\r\n"}, 213, "a\nb\nc\n5"},
        {"an empty first line", {"213-\r\n", "213 5\r\n"}, 213, "5"},
        {"libcurl's own lines", {"Content-Length: 5\r\n", "Accept-ranges: bytes\r\n"}, 0, ""},
        {"a stray line before a reply", {"stray\r\n", "250 ok\r\n"}, 250, "ok"},
        {"NUL bytes", {QByteArray("213 7\0\0\0\r\n", 10)}, 213, "7"},
        {"at the limit", filling + QList<QByteArray> {"213 9\r\n"}, 213, filled + "\n9"},
        {"one past the limit", filling + QList<QByteArray> {"213 19\r\n"}, 213,
         filled.chopped(1) + "\n19"},
        {"100 KB of lines",
         QList<QByteArray>(200, "213-" + full + "\r\n") + QList<QByteArray> {"213 9\r\n"}, 213,
         QList<QByteArray>(200, full).join('\n').left(kText - 2) + "\n9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [code, text] = read(c.lines);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(text, c.text);
        // This check holds for every case.
        EXPECT_LE(text.size(), kText);
    }
}

} // namespace
