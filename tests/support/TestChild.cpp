/*
 * Keeps a registry of child routines that TEST_CHILD's static initialisers fill, takes the child
 * flag out of the command line, and registers only the chosen routine with gtest, filtered down to
 * that one test. takeChildArgument has to run before gtest reads the arguments, and selectChild
 * after it.
 */
#include "support/TestChild.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace testing_support {

namespace {

const char kFlag[] = "--test-child=";

struct Child
{
    std::string suite;
    std::string name;
    const char *file;
    int line;
    std::function<::testing::Test *()> factory;
};

std::map<std::string, Child> &children()
{
    // A function-local static, so that static initialisers in other sources find the registry
    // built whatever their order of initialisation.
    static std::map<std::string, Child> all;
    return all;
}

} // namespace

QStringList childArguments(const char *name)
{
    return {QString::fromLatin1(kFlag) + QString::fromLatin1(name)};
}

bool addChild(const char *suite, const char *name, const char *file, int line,
              std::function<::testing::Test *()> factory)
{
    // Keyed "Suite.Name"; when a name is added twice, emplace keeps the first routine.
    children().emplace(std::string(suite) + '.' + name,
                       Child {suite, name, file, line, std::move(factory)});
    return true;
}

QString takeChildArgument(int &argc, char **argv)
{
    QString name;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // sizeof kFlag - 1 leaves out the terminating NUL, so the flag matches as a prefix and the
        // rest is the name; when the flag appears more than once, the last one wins.
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            name = QString::fromLocal8Bit(argv[i] + sizeof kFlag - 1);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Ends the shortened list with a null pointer, as main's own argv is ended.
    argv[argc] = nullptr;
    return name;
}

bool selectChild(const QString &name)
{
    const auto found = children().find(name.toStdString());
    if (found == children().end()) {
        std::fprintf(stderr, "no child routine %s in this test program\n", qPrintable(name));
        return false;
    }
    const Child &child = found->second;
    ::testing::RegisterTest(child.suite.c_str(), child.name.c_str(), nullptr, nullptr, child.file,
                            child.line, child.factory);
    // Filtering on the exact name keeps every other test in the executable from running.
    GTEST_FLAG_SET(filter, found->first);
    return true;
}

} // namespace testing_support
