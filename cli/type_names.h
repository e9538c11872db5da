// Names of code types on the command line and in the tool's output.
#ifndef TKV_CLI_TYPE_NAMES_H
#define TKV_CLI_TYPE_NAMES_H

#include <string>

namespace tkvcli {

// The code type named by an option value (a short name, exactly, or a formal
// name in any letter case), or -1.
int lookup_type(const char *value);

// The name of a judging result: one type, a single undecided candidate
// (marked with "?" unless quiet), a list of candidates, or "Unknown".
std::string type_name(int value, bool quiet);

// The lines of the help that list the types the options take.
std::string type_list();

// Compares two texts without regard to the case of ASCII letters.
int compare_nocase(const char *a, const char *b);

} // namespace tkvcli

#endif
