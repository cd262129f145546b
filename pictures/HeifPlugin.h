// What our HEVC and AV1 decoders for libheif share: their answers to libheif, the
// heif_image they hand over, the damage they went past, their switch and count, and
// their plugin table. A fix here reaches both.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <libheif/heif_plugin.h>

// Above libheif's own decoders (libde265 100, dav1d 150, libaom 100) while enabled.
constexpr int HeifPluginPriority = 200;

heif_error HeifPluginOk();

// A failure in Words. libheif copies a failure's words only after it has freed the
// decoder, on the thread that decoded: they are kept there until its next failure.
heif_error HeifPluginFailure(heif_error_code Code, std::string Words);

// One plane as a decoder gives it: Width x Height samples, rows Stride bytes apart.
struct THeifPlane {
    const void* Data = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
};

// A new heif_image of Width x Height in Chroma, its planes (Y, Cb, Cr; Y alone for
// monochrome) of Bits each copied row by row.
heif_error NewHeifImage(int Width, int Height, heif_chroma Chroma, int Bits, const THeifPlane* Planes,
                        heif_image** Out);

// Damage a decoder went past: the picture is handed over, and the note waits for the
// decode that met it to ask (TakeHeifDamage). A warning on the picture cannot carry it,
// as libheif 1.15 drops a decoder's warnings when it converts the picture and never
// asks for strict decoding; and libheif decodes a grid's tiles on threads of its own.
// So the note is found by the data it was met in: Key is the start of that data as it
// stands in the file (a slice's first bytes), Words the decoder's own (static text).
void NoteHeifDamage(const std::uint8_t* Key, std::size_t KeySize, const char* Words);

// The first damage noted for data that File holds, and the notes for it taken off, one
// for each place in File (the same file may be decoding on another thread); empty when none.
std::string TakeHeifDamage(const std::uint8_t* File, std::size_t Size);

// One of our decoders: libheif's table of its calls, whether libheif is to choose it
// (true unless set: the tests that compare it with libheif's own turn it off), and how
// many pictures it has handed over.
class THeifDecoderPlugin {
public:
    struct TCalls {
        const char* (*Name)();
        heif_compression_format Format;
        heif_error (*NewDecoder)(void** Decoder);
        void (*FreeDecoder)(void* Decoder);
        heif_error (*PushData)(void* Decoder, const void* Data, size_t Size);
        heif_error (*DecodeImage)(void* Decoder, heif_image** Out);
        const char* Id;
    };
    // SupportsFormat is the plugin's own: libheif passes it no context.
    THeifDecoderPlugin(const TCalls& Calls, int (*SupportsFormat)(heif_compression_format));

    const heif_decoder_plugin& Table() const { return FTable; }
    // After heif_init; false when libheif refuses it.
    bool Register() const;
    void SetEnabled(bool Value) { FEnabled = Value; }
    // The priority libheif is to give it for Format.
    int Supports(heif_compression_format Format) const;
    void CountPicture() { ++FPictures; }
    std::uint64_t Pictures() const { return FPictures; }

private:
    heif_decoder_plugin FTable;
    heif_compression_format FFormat;
    std::atomic<bool> FEnabled{true};
    std::atomic<std::uint64_t> FPictures{0};
};
