// The program's identity (product, maker, version, web address) as the application's metadata.
#pragma once

#include <QString>

// Sets the application's name, organisation, domain, version and desktop entry name from the build's
// version block. main() calls it before the windows exist; the About window reads the metadata back.
void SetProgramIdentity();

// The maker's web address, as the program shows it.
QString ProgramWebAddress();
