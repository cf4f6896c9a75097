#pragma once

// Where the build put the programs and files tests run against. Defined in a
// source generated into the build folder (tests/CMakeLists.txt), so no test
// compiles a path of one checkout in, and the compiler cache serves the tests
// of every checkout alike.

#include <QString>

namespace kivo::test {

QString demoServiceExe(); // the demo service's program
QString demoMediaDir();   // the demo media, made once per build folder
QString demoCertFile();   // the demo service's certificate (PEM)

} // namespace kivo::test
