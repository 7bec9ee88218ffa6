#pragma once

#include "runtime/Regional.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// A fresh program for one test: every program-wide field at its start value, the one
// utility object made, and on the way out the runtime's regional values and the
// program-wide fields put back, so no test sees another's state.
class ProgramState
{
public:
    ProgramState()
    {
        util::resetProgramGlobals();
        util::globals().GlobalEDiv = std::make_unique<util::EDiv>();
    }
    ~ProgramState()
    {
        rt::setRegional(rt::Regional());
        util::resetProgramGlobals();
    }
    ProgramState(const ProgramState &) = delete;
    ProgramState &operator=(const ProgramState &) = delete;
};

// The usual form: a test fixture whose program is fresh for each test.
class ProgramStateTest : public ::testing::Test
{
protected:
    ProgramState program;
};

} // namespace testing_support
