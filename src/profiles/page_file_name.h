// The file name of a person's saved page, made from the person's name.
#pragma once

#include <QString>

// Turns a person's name into one file-name component that is valid on Windows and on Linux, so that the
// saved page "<component>.htm" always lies directly in the page folder, whatever the name holds:
//
//  - the characters that either system refuses in a file name, < > : " / \ | ? *, the control
//    characters (U+0000 to U+001F and U+007F) and unpaired surrogate halves become "_";
//  - trailing dots and spaces (which Windows strips) become "_" each, so a name that is only dots or
//    spaces, ".." included, becomes only underscores, and an empty name becomes "_";
//  - a Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, also COM and LPT with
//    a superscript 1, 2 or 3), in any letter case, alone or before the first dot, gets "_" after it:
//    "con.txt" becomes "con_.txt";
//  - the name of the view page, VitacardFile in any letter case, gets "_" after it, so that a search
//    never replaces a saved page;
//  - a longer name is cut, at a whole character, to 250 bytes in UTF-8, so that with ".htm" the file
//    name stays within the 255 bytes that file systems allow.
//
// Every other name, letters of any script, digits, spaces and dots inside included, stays as it is.
// Different names can give the same component ("a/b" and "a:b" both give "a_b"); their pages then
// replace each other, as the pages of two people with the same name do.
QString PageFileName(const QString& personName);

// The longest component PageFileName gives, in UTF-8 bytes.
inline constexpr int PageFileNameMaxBytes = 250;
