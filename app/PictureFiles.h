// The opening of a pair of picture files and their decode fitted to the screen.
#pragma once

#include "pictures/FileGraphic.h"
#include "platform/core/Graphics.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

// A pair's files, opened (header read, bytes held) for the decodes.
struct TPairFiles {
    std::string NameA, NameB;
    std::unique_ptr<TFileGraphic> A, B;
    // The fitted decode's reduction of picture A.
    TPictureScale Fit;
    // The pictures whole, upright and pf32bit, where the fitted decode had them whole
    // anyway and the memory for full resolution is there: full resolution then builds
    // its levels from them instead of decoding again. Null otherwise.
    std::unique_ptr<TBitmap> WholeA, WholeB;
    // What each whole picture still needs (its colour conversion, its pixels from the
    // decoder's own picture, WholeA staying empty until then): made on the full
    // resolution's thread, off the path to the first picture.
    TWholeRest WholeRestA, WholeRestB;
};

// One file of a pair could not be opened or decoded: File names it, what() says why in
// the words that follow its name.
class EPairFile : public std::runtime_error {
public:
    EPairFile(std::string FileName, const std::string& Why)
        : std::runtime_error(Why)
        , File(std::move(FileName))
    {
    }
    std::string File;
};

// Reads the file at Path and its header; nothing is decoded. Raises what
// LoadPictureFile raises.
std::unique_ptr<TFileGraphic> OpenPictureFile(const std::string& Path);

// Opens NameA and NameB and decodes them into Base and Reveal, reduced together when
// the pair is larger than Room (the window's client area at most); picture B of another
// size than A is scaled to cover A and cropped to it, and one line on stderr says so.
// Raises EPairFile naming the file that failed. Reloading (a file saved again): a
// picture whose data is cut short or damaged is refused rather than shown as far as it
// decodes (it may be half-written), and nothing is said of B's cover. Stop, when set
// from another thread, ends the decodes early (TFileGraphic::DecodeInto). KeepWhole:
// the pictures may be kept whole for full resolution (TPairFiles::WholeA); not for a
// pair decoded ahead, which would hold them beside the pair shown.
TPairFiles OpenPair(const std::string& NameA, const std::string& NameB, TPoint Room, TBitmap& Base, TBitmap& Reveal,
                    bool Reloading = false, const std::atomic<bool>* Stop = nullptr, bool KeepWhole = true);
