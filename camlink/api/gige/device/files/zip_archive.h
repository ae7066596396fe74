// Zip archives of the file transfers: the archive of several files uploaded as one, and the unpacking
// of a downloaded map archive that writes nothing outside its folder.
#pragma once

#include <string>
#include <vector>

namespace SQAPI {

// A name of its own beside path ("<path>.<pid>-<n>.part"), for a file that replaces path when done.
std::string UniqueSiblingName(const std::string& path);

// Writes an archive of the files (each under its base name) to archive. False (error says why) leaves
// no archive behind.
bool CreateZipArchive(const std::string& archive, const std::vector<std::string>& files, std::string& error);

// Unpacks archive into folder. An entry whose name is absolute, whose ".." parts leave the folder, or
// that is a link, is not written; its name goes to refused. 0, or the zip library's error code when the
// archive cannot be read (or -1 when an entry cannot be written).
int ExtractZipArchive(const std::string& archive, const std::string& folder, std::vector<std::string>& refused);

}  // namespace SQAPI
