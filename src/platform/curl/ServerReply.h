#pragma once

#include <QByteArray>
#include <cstddef>

namespace platform {

// A server's replies on an FTP or SMTP control connection, taken line by line as libcurl's
// header callback hands them over, each with its length. Whatever a server sends, a line is cut
// at its first NUL byte and after kLineLimit bytes, and a reply keeps at most kTextLimit bytes of
// text: a reply goes into log lines and mails, and no server may make those carry bytes it did
// not send or grow without bound. A reply's last line is always kept.
class ServerReply
{
public:
    static constexpr qsizetype kLineLimit = 512;
    static constexpr qsizetype kTextLimit = 4096;

    // Takes one line, with or without its line end. "ddd-" opens a reply of several lines, the
    // lines after it continue it, and "ddd text" (or "ddd" alone) ends it; a line without a code
    // outside a reply (libcurl adds a few of its own) belongs to none and is dropped. True when
    // the line ended a reply: code() and text() then tell it, until the next line is taken.
    bool take(const char *data, size_t size);
    int code() const { return m_code; }
    // The reply's lines without their codes, joined with "\n".
    const QByteArray &text() const { return m_text; }
    // Forgets the reply in progress and the last one.
    void clear();

    // The line as it is kept: up to its first NUL byte or line feed, without a carriage return
    // that ends it, at most kLineLimit bytes. Reads no byte past the first of those ends.
    static QByteArray lineOf(const char *data, size_t size);

private:
    int m_code = 0;
    QByteArray m_text;
    bool m_open = false; // a reply of several lines is in progress
    bool m_ended = false; // m_text holds a whole reply
};

} // namespace platform
