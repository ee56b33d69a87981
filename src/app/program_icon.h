// The program's icon: the pictures made from assets/vitacard.svg at build time, built into the program.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
