// The pairs the command line names: its files two by two (A1 B1 A2 B2 ...), or the
// pictures of two folders paired by file name without extension (x.tif meets x.jpg).
#pragma once

#include <string>
#include <vector>

struct TPairNames {
    std::string A, B;
};

// Files two by two, or, when they are two folders, PairFolders. Unpaired receives the
// pictures of the folders that found no partner.
std::vector<TPairNames> ListPairs(const std::vector<std::string>& Files, std::vector<std::string>* Unpaired);

// The pictures of folder A and folder B (files whose first bytes are of a picture
// format) paired by name without extension, in the order of A's names; a picture with
// no partner, or a second of one name in its folder, goes to Unpaired. Raises
// std::filesystem::filesystem_error when a folder cannot be read.
std::vector<TPairNames> PairFolders(const std::string& A, const std::string& B, std::vector<std::string>* Unpaired);
