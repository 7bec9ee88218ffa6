#pragma once

namespace dravik {

// The program's version numbers, from the project version. They are defined in a small
// generated object of their own (AppVersion.cpp.in), so that a build of another version links
// the same libraries with another such object.
namespace AppVersion {
extern const int Major;
extern const int Minor;
extern const int Revision;
} // namespace AppVersion

} // namespace dravik
