#pragma once

#include <QStringList>

namespace util {

// The pick-list prompt: a question and a few options, one of which the user chooses.
// The utility object is GUI-free, so the window that asks lives in the widget tier, which
// installs itself here at start-up; tests install a recording fake.
class PickList
{
public:
    virtual ~PickList() = default;
    // Returns the 1-based number of the chosen option, 0 when the user cancels, or
    // `previous` where no choice was made (an empty list confirmed).
    virtual int choose(const QString &question, const QStringList &options, int previous) = 0;
};

// The installed prompt, or nullptr when none is (a program without windows).
PickList *pickList();
// Installs a prompt (not owned); nullptr removes it.
void setPickList(PickList *prompt);

class ScopedPickList
{
public:
    explicit ScopedPickList(PickList *prompt)
        : m_previous(pickList())
    {
        setPickList(prompt);
    }
    ~ScopedPickList() { setPickList(m_previous); }
    ScopedPickList(const ScopedPickList &) = delete;
    ScopedPickList &operator=(const ScopedPickList &) = delete;

private:
    PickList *m_previous;
};

} // namespace util
