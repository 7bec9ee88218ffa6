/*
 * A scope guard: the constructor turns multi-select off only when the list had it, and the
 * destructor turns it back on, so the setting returns even when the operation throws.
 */
#pragma once

#include "widgets/ListViewWidget.h"

namespace listview {

// Switches a multi-selecting list to single selection for one operation.
class SingleSelection
{
public:
    SingleSelection(widgets::ListViewWidget &lvw, bool multiSelect)
        : m_lvw(lvw)
        , m_restore(multiSelect)
    {
        if (m_restore)
            m_lvw.setMultiSelect(false);
    }
    ~SingleSelection()
    {
        if (m_restore)
            m_lvw.setMultiSelect(true);
    }
    // Copying is deleted so that multi-select is restored only once.
    SingleSelection(const SingleSelection &) = delete;
    SingleSelection &operator=(const SingleSelection &) = delete;

private:
    widgets::ListViewWidget &m_lvw;
    bool m_restore;
};

} // namespace listview
