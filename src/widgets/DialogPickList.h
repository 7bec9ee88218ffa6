#pragma once

#include "util/PickList.h"

namespace widgets {

// The pick-list prompt of a program with windows: asks through a modal WAlert1.
class DialogPickList final : public util::PickList
{
public:
    int choose(const QString &question, const QStringList &options, int previous) override;

    // Installs the one dialog prompt for the utility object (called at start-up).
    static void install();
};

} // namespace widgets
