/*
 * Turns a list of names into pairs of paths. Two folders are each read into a map from stem to
 * path, and the maps are matched stem by stem. Other names are paired as they stand, without a
 * look at the files.
 */
#include "PairList.h"

#include "pictures/PictureFormats.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

bool IsPicture(const std::filesystem::path& Path)
{
    // A file that cannot be opened reads 0 bytes and is passed over; a short one is judged by the
    // bytes it has.
    std::ifstream in(Path, std::ios::binary);
    std::uint8_t head[SignatureSize] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in.gcount() > 0 && FindPictureFormat(head, std::size_t(in.gcount())) != nullptr;
}

// The folder's pictures by name without extension, in name order; a second picture of
// one name goes to Unpaired.
std::map<std::string, std::string> Pictures(const std::string& Folder, std::vector<std::string>* Unpaired)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        if (entry.is_regular_file() && IsPicture(entry.path()))
            files.push_back(entry.path());
    // Directory order is unspecified; sorted, x.jpg comes before x.tif, so x.jpg keeps the stem
    // and x.tif goes to Unpaired.
    std::sort(files.begin(), files.end());
    std::map<std::string, std::string> byStem;
    for (const auto& file : files)
        if (!byStem.emplace(file.stem().string(), file.string()).second)
            Unpaired->push_back(file.string());
    return byStem;
}

bool IsFolder(const std::string& Path)
{
    // With an error code, a missing path gives false instead of raising, and is then taken for a
    // file's name.
    std::error_code error;
    return std::filesystem::is_directory(Path, error);
}

} // namespace

std::vector<TPairNames> PairFolders(const std::string& A, const std::string& B, std::vector<std::string>* Unpaired)
{
    const auto a = Pictures(A, Unpaired), b = Pictures(B, Unpaired);
    std::vector<TPairNames> pairs;
    for (const auto& [stem, path] : a) {
        const auto partner = b.find(stem);
        if (partner == b.end())
            Unpaired->push_back(path);
        else
            pairs.push_back({path, partner->second});
    }
    for (const auto& [stem, path] : b)
        if (a.count(stem) == 0)
            Unpaired->push_back(path);
    return pairs;
}

std::vector<TPairNames> ListPairs(const std::vector<std::string>& Files, std::vector<std::string>* Unpaired)
{
    if (Files.size() == 2 && IsFolder(Files[0]) && IsFolder(Files[1]))
        return PairFolders(Files[0], Files[1], Unpaired);
    std::vector<TPairNames> pairs;
    // Testing i + 1 gives an empty list no turn, where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < Files.size(); i += 2)
        pairs.push_back({Files[i], Files[i + 1]});
    return pairs;
}
