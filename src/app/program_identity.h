// The program's identity (product, maker, version, web address) as the application's metadata.
#pragma once

#include <QString>

#include <optional>

// Sets the application's name, organisation, domain, version and desktop entry name from the build's
// version block. main() calls it before the windows exist; the About window reads the metadata back.
void SetProgramIdentity();

// The maker's web address, as the program shows it.
QString ProgramWebAddress();

// The window program takes no command line, but answers --version and --help (for scripts and the
// manual page) on stdout without opening a window. Returns the exit code when one of them was asked;
// every other argument is left alone, as before.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]);
