#pragma once

// Known-answer files for the cipher tests. A file is a header of "Name = value" lines
// followed by records, each opened by a "[Kind]" line and made of "Name = value" lines;
// "#" starts a comment line. A value is either hexadecimal bytes (blanks ignored) or a
// text in double quotes, written in UTF-8, with the escapes \\, \" and \uHHHH.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cipher_test {

class VectorRecord
{
public:
    VectorRecord(std::string kind, std::string where)
        : m_kind(std::move(kind))
        , m_where(std::move(where))
    {
    }

    const std::string &kind() const { return m_kind; }
    // File and line of the record, for failure messages.
    const std::string &where() const { return m_where; }

    bool has(const std::string &name) const { return m_fields.count(name) != 0; }
    // Hexadecimal bytes, or a quoted text as its Windows-1252 bytes.
    std::vector<std::uint8_t> bytes(const std::string &name) const;
    // A quoted text.
    QString text(const std::string &name) const;
    // A decimal number.
    long number(const std::string &name) const;
    // Hexadecimal 32-bit words separated by blanks.
    std::vector<std::uint32_t> words(const std::string &name) const;

    void set(const std::string &name, const std::string &raw) { m_fields[name] = raw; }

private:
    const std::string &raw(const std::string &name) const;

    std::string m_kind;
    std::string m_where;
    std::map<std::string, std::string> m_fields;
};

struct VectorFile
{
    // Throws std::runtime_error naming the file and line of a malformed line.
    static VectorFile read(const std::filesystem::path &path);

    std::string name;
    VectorRecord header {"header", ""};
    std::vector<VectorRecord> records;
};

} // namespace cipher_test
