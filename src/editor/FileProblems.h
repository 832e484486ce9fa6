#pragma once
// What a fare data file read from disk has wrong, in the editor's words: the problems that stay
// true of the file for as long as it is written back as it was read.
#include <QStringList>

struct Hy3Contents;

namespace FileProblems {

QStringList describe(const Hy3Contents& contents);

} // namespace FileProblems
