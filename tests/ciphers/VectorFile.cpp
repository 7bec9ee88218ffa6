/*
 * Parses known-answer files into one header record and a list of records, each a map from field
 * name to the raw text after '='. The raw text is kept as it stands and converted only when a test
 * asks for it as bytes, text, a number or words. Every parse or conversion failure throws
 * std::runtime_error starting with the file and line it comes from. VectorFile::read must finish
 * before any accessor is called, and a record's location is the line of its "[Kind]" opener.
 */
#include "VectorFile.h"

#include "ciphers/CipherHexText.h"
#include "runtime/CodePage1252.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace ciphers;

namespace cipher_test {
namespace {

std::string trimmed(const std::string &s)
{
    // Carriage returns count as blanks, so files with Windows line endings parse the same as
    // others; an all-blank line comes back empty.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool isQuoted(const std::string &raw)
{
    // Needs two characters, so a value made of one lone quote is read as hexadecimal and fails
    // there.
    return raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
}

QString unquote(const std::string &raw, const std::string &where)
{
    // The caller has already checked the quotes, so only the body between them is decoded.
    const std::string body = raw.substr(1, raw.size() - 2);
    QString out;
    // Plain characters are gathered as raw bytes and decoded together, so a multi-byte UTF-8
    // character is never split across two fromUtf8 calls.
    std::string run; // UTF-8 bytes waiting for conversion
    const auto flush = [&] {
        out += QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size()));
        run.clear();
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            run += body[i];
            continue;
        }
        if (i + 1 >= body.size())
            throw std::runtime_error(where + ": a lone backslash");
        const char e = body[++i];
        if (e == '\\' || e == '"') {
            run += e;
        } else if (e == 'u' && i + 4 < body.size()) {
            int code = 0;
            for (int k = 1; k <= 4; ++k) {
                const int d = CipherHexText::DigitValue(body[i + k]);
                if (d < 0)
                    throw std::runtime_error(where + ": a bad \\u escape");
                code = code * 16 + d;
            }
            flush();
            out += QChar(static_cast<char16_t>(code));
            // The loop's own ++i then moves past the last hex digit.
            i += 4;
        } else {
            throw std::runtime_error(where + ": an unknown escape");
        }
    }
    flush();
    return out;
}

} // namespace

const std::string &VectorRecord::raw(const std::string &name) const
{
    const auto it = m_fields.find(name);
    // The header record is built with an empty location, so a field missing from the header
    // reports only ": no field Name".
    if (it == m_fields.end())
        throw std::runtime_error(m_where + ": no field " + name);
    return it->second;
}

std::vector<std::uint8_t> VectorRecord::bytes(const std::string &name) const
{
    const std::string &value = raw(name);
    // A quoted text becomes its Windows-1252 bytes; anything else is read as hexadecimal digit
    // pairs.
    if (isQuoted(value)) {
        const QByteArray b = rt::toCp1252(unquote(value, m_where));
        return std::vector<std::uint8_t>(b.begin(), b.end());
    }
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char c : value) {
        // Blanks may fall anywhere, even inside a byte: "0 1 2F" gives 0x01 0x2F.
        if (c == ' ')
            continue;
        const int d = CipherHexText::DigitValue(c);
        if (d < 0)
            throw std::runtime_error(m_where + ": " + name + " is not hexadecimal");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // One leftover digit means an odd count, as in "01 2", and is rejected rather than dropped.
    if (high >= 0)
        throw std::runtime_error(m_where + ": " + name + " has an odd number of digits");
    return out;
}

QString VectorRecord::text(const std::string &name) const
{
    const std::string &value = raw(name);
    if (!isQuoted(value))
        throw std::runtime_error(m_where + ": " + name + " is not a quoted text");
    return unquote(value, m_where);
}

long VectorRecord::number(const std::string &name) const
{
    const std::string &value = raw(name);
    std::size_t used = 0;
    // std::stol throws on its own when there are no digits or the value is out of range; the check
    // below catches trailing characters such as "12x".
    const long v = std::stol(value, &used, 10);
    if (used != value.size())
        throw std::runtime_error(m_where + ": " + name + " is not a number");
    return v;
}

std::vector<std::uint32_t> VectorRecord::words(const std::string &name) const
{
    std::istringstream in(raw(name));
    std::vector<std::uint32_t> out;
    std::string word;
    while (in >> word) {
        std::size_t used = 0;
        const unsigned long v = std::stoul(word, &used, 16);
        // Limits each word to eight hex digits, so the cast to 32 bits below never drops high
        // bits.
        if (used != word.size() || word.size() > 8)
            throw std::runtime_error(m_where + ": " + name + " holds a bad word");
        out.push_back(static_cast<std::uint32_t>(v));
    }
    return out;
}

VectorFile VectorFile::read(const std::filesystem::path &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be read");
    VectorFile file;
    file.name = path.filename().string();
    // Lines before the first "[Kind]" line fill the header.
    VectorRecord *current = &file.header;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = file.name + ":" + std::to_string(number);
        const std::string t = trimmed(line);
        if (t.empty() || t.front() == '#')
            continue;
        if (t.front() == '[') {
            if (t.back() != ']')
                throw std::runtime_error(where + ": an unclosed record kind");
            file.records.emplace_back(t.substr(1, t.size() - 2), where);
            // Reset right after each emplace_back, so a reallocation of the vector never leaves
            // the pointer dangling.
            current = &file.records.back();
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos)
            throw std::runtime_error(where + ": expected Name = value");
        const std::string name = trimmed(t.substr(0, eq));
        // A field given twice in the same record is an error, not an overwrite.
        if (current->has(name))
            throw std::runtime_error(where + ": " + name + " given twice");
        current->set(name, trimmed(t.substr(eq + 1)));
    }
    return file;
}

} // namespace cipher_test
