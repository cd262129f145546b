/*
 * Gives the HEVC and AV1 decoders their common ground with libheif: the table of calls it is
 * registered with, the errors they return and the images they fill. A decoder's planes are copied
 * into a new heif_image, so its own frame can be released straight after. Damage that did not stop
 * a decode travels apart from the result: the decoder leaves a note keyed by bytes of its slice,
 * and whoever holds the file collects it after the decode by finding those bytes.
 */
#include "HeifPlugin.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

const char NoError[] = "Success";

// heif_error carries a bare pointer, so the text must outlive the return. Each thread has its own
// string, good until the next failure on that thread.
thread_local std::string FailureWords;

} // namespace

heif_error HeifPluginOk()
{
    return {heif_error_Ok, heif_suberror_Unspecified, NoError};
}

heif_error HeifPluginFailure(heif_error_code Code, std::string Words)
{
    FailureWords = std::move(Words);
    return {Code, heif_suberror_Unspecified, FailureWords.c_str()};
}

heif_error NewHeifImage(int Width, int Height, heif_chroma Chroma, int Bits, const THeifPlane* Planes, heif_image** Out)
{
    const bool grey = Chroma == heif_chroma_monochrome;
    heif_image* image = nullptr;
    heif_error error =
        heif_image_create(Width, Height, grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, Chroma, &image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const THeifPlane& plane = Planes[c];
        error = plane.Width <= 0 || plane.Height <= 0
                    ? HeifPluginFailure(heif_error_Decoder_plugin_error, "a plane of no pixels")
                    : heif_image_add_plane(image, channels[c], plane.Width, plane.Height, Bits);
        if (error.code != heif_error_Ok) {
            // The image belongs to this function until Out is set; on failure Out is left as it
            // was.
            heif_image_release(image);
            return error;
        }
        int toStride = 0;
        const auto* from = static_cast<const std::uint8_t*>(plane.Data);
        std::uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
        // Samples over 8 bits take two bytes: 100 samples of 10 bits make 200 bytes. The strides
        // on both sides may be wider, hence the copy row by row.
        const size_t rowBytes = size_t(plane.Width) * size_t((Bits + 7) / 8);
        for (int y = 0; y < plane.Height; ++y)
            std::memcpy(to + std::ptrdiff_t(y) * toStride, from + std::ptrdiff_t(y) * plane.Stride, rowBytes);
    }
    *Out = image;
    return HeifPluginOk();
}

namespace {

struct TDamageNote {
    std::vector<std::uint8_t> Key;
    // Not copied, so it must be static text.
    const char* Words;
};

std::mutex NotesLock;
// Oldest first; a decode that never asks (a test or the fuzz target feeding a decoder
// straight) leaves its notes behind, so only the latest are kept.
std::deque<TDamageNote> Notes;
constexpr std::size_t MaxDamageNotes = 64;

} // namespace

void NoteHeifDamage(const std::uint8_t* Key, std::size_t KeySize, const char* Words)
{
    // An empty key would be found in any file.
    if (KeySize == 0)
        return;
    const std::lock_guard<std::mutex> lock(NotesLock);
    if (Notes.size() == MaxDamageNotes)
        Notes.pop_front();
    Notes.push_back({std::vector<std::uint8_t>(Key, Key + KeySize), Words});
}

std::string TakeHeifDamage(const std::uint8_t* File, std::size_t Size)
{
    const std::lock_guard<std::mutex> lock(NotesLock);
    std::string words;
    std::vector<std::vector<std::uint8_t>> taken;
    for (auto note = Notes.begin(); note != Notes.end();) {
        const bool held = std::search(File, File + Size, note->Key.begin(), note->Key.end()) != File + Size;
        // One note is taken per distinct key: of A, A and B, all found in the file, the second A
        // stays for another decode of the same data.
        if (!held || std::find(taken.begin(), taken.end(), note->Key) != taken.end()) {
            ++note;
            continue;
        }
        if (words.empty())
            words = note->Words;
        taken.push_back(note->Key);
        note = Notes.erase(note);
    }
    return words;
}

THeifDecoderPlugin::THeifDecoderPlugin(const TCalls& Calls, int (*SupportsFormat)(heif_compression_format))
    : FTable{3,
             Calls.Name,
             nullptr,
             nullptr,
             SupportsFormat,
             Calls.NewDecoder,
             Calls.FreeDecoder,
             Calls.PushData,
             Calls.DecodeImage,
             [](void*, int) {}, // strict or not, damage is handed over as a warning
             Calls.Id}
    , FFormat(Calls.Format)
{
}

bool THeifDecoderPlugin::Register() const
{
    // libheif keeps the table's address, so the plugin must outlive its use there.
    return heif_register_decoder_plugin(&FTable).code == heif_error_Ok;
}

int THeifDecoderPlugin::Supports(heif_compression_format Format) const
{
    return Format == FFormat && FEnabled ? HeifPluginPriority : 0;
}
