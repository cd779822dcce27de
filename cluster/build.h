// Which build of the program this process runs: its version and the
// identifier that the linker gave the executable (GNU build ID), so that two
// builds of the same version still differ.
#pragma once

#include <string>

// "1.0.0 build 3f9c...", or "1.0.0 build unknown" if the executable carries no build ID.
std::string BuildIdentity();
