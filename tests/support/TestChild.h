#pragma once

// Routines that a test runs in a process of its own (a second copy of a program, a child under
// an X server of its own). They are no tests of their own: the test executable started with
// --test-child=Suite.Name runs that routine alone, as its only test, and ctest never lists it.
//
//   TEST_CHILD(WorkFolderChild, HoldsOne) { ... gtest assertions ... }
//   process.start(QCoreApplication::applicationFilePath(),
//                 childArguments("WorkFolderChild.HoldsOne"));

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

// The arguments that start this test executable as the named child.
QStringList childArguments(const char *name);

// Records a child routine; TEST_CHILD does this. Always true.
bool addChild(const char *suite, const char *name, const char *file, int line,
              std::function<::testing::Test *()> factory);

// Takes --test-child=NAME out of the arguments, the test main's first step; empty without it.
QString takeChildArgument(int &argc, char **argv);

// Makes the named child the executable's only test (after gtest's own arguments are read).
// False, with a message on standard error, when there is no such child.
bool selectChild(const QString &name);

} // namespace testing_support

#define TEST_CHILD(suite, name)                                                                    \
    class suite##_##name##_Child : public ::testing::Test                                          \
    {                                                                                              \
    public:                                                                                        \
        void TestBody() override;                                                                  \
    };                                                                                             \
    [[maybe_unused]] static const bool suite##_##name##_childAdded =                               \
        ::testing_support::addChild(#suite, #name, __FILE__, __LINE__, []() -> ::testing::Test * { \
            return new suite##_##name##_Child;                                                     \
        });                                                                                        \
    void suite##_##name##_Child::TestBody()
