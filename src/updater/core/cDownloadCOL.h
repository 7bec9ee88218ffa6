#pragma once

#include "cDownload.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rastel {

// The packages to fetch, in the order they were named. Items are shared: a change made
// through the object that Item() hands out is a change of the list's entry. Positions count
// from 1; a key, when given, is unique without regard to case.
class cDownloadCOL
{
public:
    cDownloadCOL() = default;
    cDownloadCOL(const cDownloadCOL &) = delete;
    cDownloadCOL &operator=(const cDownloadCOL &) = delete;
    cDownloadCOL(cDownloadCOL &&) = default;
    cDownloadCOL &operator=(cDownloadCOL &&) = default;

    // True when no item has Ready 0 (an empty list too).
    bool Pronto() const;
    // Position of the first item whose file name equals FileName without regard to case
    // (blanks count), else 0.
    std::int16_t Find(const QString &FileName) const;
    // Appends an item; a key the list already holds raises rt::Error and adds nothing.
    std::shared_ptr<cDownload> Add(const QString &FileName, std::int16_t Ready,
                                   const QString &sKey = QString());
    // A position outside 1 to Count(), or a key the list lacks, raises rt::Error.
    std::shared_ptr<cDownload> Item(std::int32_t position) const;
    std::shared_ptr<cDownload> Item(const QString &key) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    void Remove(std::int32_t position);
    void Remove(const QString &key);

    // In list order, for range loops.
    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

private:
    std::size_t indexOf(std::int32_t position) const;
    std::size_t indexOf(const QString &key) const;
    std::optional<std::size_t> keyIndex(const QString &key) const;
    void removeAt(std::size_t i);

    std::vector<std::shared_ptr<cDownload>> m_items;
    std::vector<QString> m_keys; // beside m_items, empty where an item has no key
};

} // namespace rastel
