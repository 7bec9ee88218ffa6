/*
 * Keeps the packages in two vectors side by side, items and keys, where index i of one belongs to
 * index i of the other; Add and removeAt always change both together to keep that pairing. Callers
 * give 1-based positions or keys, which indexOf turns into 0-based indexes or rejects with
 * rt::Error.
 */
#include "cDownloadCOL.h"

#include "runtime/RtError.h"

#include <algorithm>
#include <limits>

namespace rastel {

namespace {

} // namespace

bool cDownloadCOL::Pronto() const
{
    // none_of over no items is true, so an empty list counts as ready.
    return std::none_of(m_items.begin(), m_items.end(),
                        [](const auto &item) { return item->Ready() == 0; });
}

std::int16_t cDownloadCOL::Find(const QString &FileName) const
{
    const QString wanted = FileName.toUpper();
    // The result is an int16, so only the first 32767 items are searched; a match at item 40000
    // gives 0.
    const std::size_t limit =
        std::min<std::size_t>(m_items.size(), std::numeric_limits<std::int16_t>::max());
    for (std::size_t i = 0; i < limit; ++i) {
        if (m_items[i]->FileName().toUpper() == wanted)
            return static_cast<std::int16_t>(i + 1);
    }
    return 0;
}

std::shared_ptr<cDownload> cDownloadCOL::Add(const QString &FileName, std::int16_t Ready,
                                             const QString &sKey)
{
    // A duplicate is refused before anything is pushed, so both vectors keep their pairing.
    if (keyIndex(sKey))
        throw rt::Error(rt::ErrKeyInUse);
    auto item = std::make_shared<cDownload>();
    item->setFileName(FileName);
    item->setReady(Ready);
    m_items.push_back(item);
    m_keys.push_back(sKey);
    return item;
}

std::size_t cDownloadCOL::indexOf(std::int32_t position) const
{
    // For 3 items, positions 0 and 4 raise; 1 to 3 give indexes 0 to 2.
    if (position < 1 || position > Count())
        throw rt::Error(rt::ErrInvalidCall);
    return static_cast<std::size_t>(position - 1);
}

std::optional<std::size_t> cDownloadCOL::keyIndex(const QString &key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        // An empty key never matches, not even the empty entries of keyless items, so any number
        // of items may be added without a key.
        if (!key.isEmpty() && m_keys[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

std::size_t cDownloadCOL::indexOf(const QString &key) const
{
    if (const auto i = keyIndex(key))
        return *i;
    throw rt::Error(rt::ErrInvalidCall);
}

std::shared_ptr<cDownload> cDownloadCOL::Item(std::int32_t position) const
{
    return m_items[indexOf(position)];
}

std::shared_ptr<cDownload> cDownloadCOL::Item(const QString &key) const
{
    return m_items[indexOf(key)];
}

void cDownloadCOL::Remove(std::int32_t position)
{
    removeAt(indexOf(position));
}

void cDownloadCOL::Remove(const QString &key)
{
    removeAt(indexOf(key));
}

void cDownloadCOL::removeAt(std::size_t i)
{
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace rastel
