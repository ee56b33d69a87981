// What every Vitacard program does first. The process holds the database key and typed passwords in
// memory: it writes no core file and is not dumpable (no core, no ptrace attach or /proc/<pid>/mem from
// other processes of the same user). Every file it creates is for the user only (umask 077): the database
// files and the settings file are given mode 0600 explicitly as well, whatever the umask; the umask covers
// the rest (the pages). On systems without these calls it does nothing.
#pragma once

void ProtectProcess();
