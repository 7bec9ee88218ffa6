#include "ServerReply.h"

#include <algorithm>

namespace platform {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

QByteArray ServerReply::lineOf(const char *data, size_t size)
{
    // A line of the limit's length may still be followed by its carriage return.
    const qsizetype scanned = qsizetype(std::min(size, size_t(kLineLimit) + 1));
    qsizetype length = 0;
    while (length < scanned && data[length] != '\0' && data[length] != '\n')
        ++length;
    if (length > 0 && data[length - 1] == '\r')
        --length;
    return QByteArray(data, std::min(length, kLineLimit));
}

bool ServerReply::take(const char *data, size_t size)
{
    if (m_ended) {
        m_ended = false;
        m_code = 0;
        m_text.clear();
    }
    const QByteArray line = lineOf(data, size);
    const bool hasCode =
        line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]);
    const bool last = hasCode && (line.size() == 3 || line[3] == ' ');
    const bool opens = hasCode && line.size() > 3 && line[3] == '-';
    if (!hasCode && !m_open)
        return false;
    QByteArray text = last || opens ? line.mid(4) : line;
    if (!m_text.isEmpty())
        text.prepend('\n');
    m_open = !last;
    if (!last) {
        m_text += text.left(std::max<qsizetype>(0, kTextLimit - m_text.size()));
        return false;
    }
    // The last line (which a reply's number stands on) is kept whole, in place of the end of
    // what came before it.
    m_text = m_text.left(kTextLimit - text.size()) + text;
    m_code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    m_ended = true;
    return true;
}

void ServerReply::clear()
{
    m_code = 0;
    m_text.clear();
    m_open = false;
    m_ended = false;
}

} // namespace platform
