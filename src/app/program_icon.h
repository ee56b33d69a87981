// The program's icon, painted by the program: a dark card with an orange rim, a person and three lines.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
