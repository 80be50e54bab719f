// Reading and writing files the game does not control (design data, the player's data
// folder, paths given on the command line) without letting a pipe hang the game, a device
// run it out of memory, or a link lead it out of the folder it belongs to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace pb {

// Reads a regular file of at most `maxBytes` into `out`. A missing file, a folder, a pipe, a
// device, a file over the limit or a read error fails with `why` saying which ("a pipe",
// "more than 1 MB", ...). Opened without blocking and checked on the open file, so a file
// swapped for a pipe after a look cannot hang the read.
bool readRegularFile(const std::string& path, uintmax_t maxBytes, std::string& out, std::string& why);

// Opens a regular file to write ("w") or append ("a"), creating it; a pipe, a device or a
// folder in its place is refused with `why` (never waited on). Null on failure.
// `mayReplace`, when given, is asked before a file that holds something is written over: it
// sees the file's first line (at most 4 KB of it) and returns why it must be kept ("" to
// write over it); a kept file is left exactly as it was.
std::FILE* openRegularForWriting(const std::string& path, bool append, std::string& why,
                                 const std::function<std::string(std::string_view firstLine)>& mayReplace = {});

// True when `path` names something inside `folder` once every link is followed (both need
// not exist yet past their existing parts). A data file linked to a place outside the
// assets folder is refused like a ".." name.
bool staysInside(const std::string& path, const std::string& folder);

// "1 MB", "64 KB", "12 bytes": sizes as messages give them.
std::string sizeWords(uintmax_t bytes);

}  // namespace pb
