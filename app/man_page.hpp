// The manual page, ardun(6), written from the same table of options as --help, so a new option
// reaches the page by being added to the table.
#pragma once

#include <string>

namespace ardun {

// The page in roff (man macros) for the given version.
std::string manPage(const std::string& version);

}  // namespace ardun
