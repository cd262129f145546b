#include "Heif.h"

#include "HeifBoxes.h"
#include "HeifAv1Decoder.h"
#include "HeifHevcDecoder.h"
#include "HeifPlugin.h"
#include "HeifProfile.h"
#include "PictureFormats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <libheif/heif.h>

namespace {

using TContext = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using THandle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;

// libheif's message as one line: some of its messages end in a line break.
std::string HeifText(const heif_error& Error)
{
    std::string text = Error.message != nullptr ? Error.message : "unknown";
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

void Check(const heif_error& Error)
{
    if (Error.code == heif_error_Ok)
        return;
    std::string text = HeifText(Error);
    // What our decoders say is whole; libheif's words before it say nothing more.
    const std::string plugin = "Decoder plugin generated an error: Unspecified: ";
    if (text.compare(0, plugin.size(), plugin) == 0 && text.size() > plugin.size())
        text.erase(0, plugin.size());
    throw EPictureData("HEIF error: " + text);
}

// The container read and its primary image found; nothing decoded yet.
struct TPrimary {
    TContext Context{nullptr, heif_context_free};
    THandle Handle{nullptr, heif_image_handle_release};
};

TPrimary OpenPrimary(const TBytes& Data, int SideLimit)
{
    // Loads the codec plugins once, before two pictures may open on two threads, our
    // HEVC decoder that uses every core and our AV1 decoder that keeps dav1d's log.
    static const bool started =
        heif_init(nullptr).code == heif_error_Ok && HeifHevcDecoder().Register() && HeifAv1Decoder().Register();
    if (!started)
        throw EPictureData("HEIF error: libheif cannot start");
    TPrimary primary;
    primary.Context.reset(heif_context_alloc());
    if (!primary.Context)
        throw EPictureData("HEIF error: libheif cannot start");
    // libheif's limit is exclusive: a side of SideLimit is allowed, as the program's is.
    heif_context_set_maximum_image_size_limit(primary.Context.get(), SideLimit + 1);
    Check(heif_context_read_from_memory_without_copy(primary.Context.get(), Data->data(), Data->size(), nullptr));
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(primary.Context.get(), &handle));
    primary.Handle.reset(handle);
    return primary;
}

// The file's ICC profile, or one built from its colour description (nclx). A colour
// description that cannot be used is treated as an unusable ICC profile is: the
// picture is shown as sRGB and Problem says why.
std::vector<std::uint8_t> ColourProfile(const heif_image_handle* Handle, std::string* Problem)
{
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(Handle);
    // One over the size cap is not copied: the sink says why it is not used.
    if (size > MaxProfileBytes)
        return {};
    if (size > 0) {
        std::vector<std::uint8_t> icc(size);
        Check(heif_image_handle_get_raw_color_profile(Handle, icc.data()));
        return icc;
    }
    if (heif_image_handle_get_color_profile_type(Handle) != heif_color_profile_type_nclx)
        return {};
    // libheif hands over the profile it allocated even when it then finds a code point
    // it does not know: owned before the error is looked at.
    heif_color_profile_nclx* nclx = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(Handle, &nclx);
    const std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> owned(
        nclx, heif_nclx_color_profile_free);
    if (error.code != heif_error_Ok || nclx == nullptr) {
        *Problem = "colour description: " + HeifText(error);
        return {};
    }
    std::string failure;
    std::vector<std::uint8_t> icc = NclxProfile(*nclx, &failure);
    if (!failure.empty())
        *Problem = "colour description: " + failure;
    return icc;
}

// One row of 8-bit RGB or RGBA into blue, green, red and, in Step 4, alpha (0 when
// there is none). Premultiplied colour is divided back out: the shared step lays
// straight colour over the grey.
void CopyRow(const std::uint8_t* From, std::uint8_t* To, int Width, int Step, bool Alpha, bool Premultiplied)
{
    const int in = Alpha ? 4 : 3;
    for (int x = 0; x < Width; ++x, From += in, To += Step) {
        const int a = Alpha ? From[3] : 255;
        for (int k = 0; k < 3; ++k) {
            int c = From[2 - k];
            if (Premultiplied)
                c = a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a);
            To[k] = std::uint8_t(c);
        }
        if (Step == 4)
            To[3] = std::uint8_t(Alpha ? a : 0);
    }
}

// The brands of the file type box that opens a HEIF file, as far as Data holds them.
bool HasBrand(const std::uint8_t* Data, std::size_t Size, const char* const* Brands)
{
    if (Size < 16 || std::memcmp(Data + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t box =
        std::size_t(Data[0]) << 24 | std::size_t(Data[1]) << 16 | std::size_t(Data[2]) << 8 | Data[3];
    const std::size_t end = std::min(box, Size);
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) // the minor version is no brand
        for (const char* const* brand = Brands; *brand != nullptr; ++brand)
            if (std::memcmp(Data + at, *brand, 4) == 0)
                return true;
    return false;
}

const char* const HevcBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", nullptr};
const char* const GeneralBrands[] = {"mif1", "msf1", nullptr};
const char* const Av1Brands[] = {"avif", "avis", nullptr};

} // namespace

bool IsHeicSignature(const std::uint8_t* Data, std::size_t Size)
{
    return HasBrand(Data, Size, HevcBrands) ||
           (HasBrand(Data, Size, GeneralBrands) && !HasBrand(Data, Size, Av1Brands));
}

bool IsAvifSignature(const std::uint8_t* Data, std::size_t Size)
{
    return HasBrand(Data, Size, Av1Brands);
}

std::uint64_t THeifImage::DecodeNeed(TPictureScale Scale) const
{
    // While decoding: the codec's frames and libheif's copies, measured at 6.7 to 7.5 bytes
    // a stored pixel for HEVC (libde265 keeps its frame and more) and 6.6 to 7.7 for AV1.
    // Then libheif's RGB picture beside the steps after the decode: the larger counts.
    const std::uint64_t stored = std::uint64_t(Info().Width) * std::uint64_t(Info().Height);
    const std::uint64_t decoding =
        stored * (IsAvifSignature(Data()->data(), Data()->size()) ? 17 : 18) / 2 + (3u << 20);
    const std::uint64_t after = stored * (Info().Whole32Bits ? 4 : 3) + ShownNeed(Scale);
    return std::max(decoding, after);
}

void THeifImage::LoadFromBytes(const TBytes& Data)
{
    FProfileProblem.clear();
    const std::vector<THeifColourBox> large = LargeHeifColourBoxes(Data->data(), Data->size(), MaxProfileBytes);
    if (large.empty()) {
        TFileGraphic::LoadFromBytes(Data);
        return;
    }
    auto hidden = std::make_shared<std::vector<std::uint8_t>>(*Data);
    for (const THeifColourBox& box : large)
        std::memcpy(hidden->data() + box.Type, "free", 4);
    TFileGraphic::LoadFromBytes(hidden);
    FProfileProblem = ProfileSizeProblem(large.front().ProfileSize);
}

void THeifImage::Assign(TPersistent* Source)
{
    TFileGraphic::Assign(Source);
    if (const auto* other = dynamic_cast<const THeifImage*>(Source))
        FProfileProblem = other->FProfileProblem;
}

TPictureInfo THeifImage::ReadInfo(const TBytes& Data) const
{
    const std::size_t tiles = CountHeifTiles(Data->data(), Data->size());
    if (tiles > MaxHeifTiles)
        throw EInvalidGraphic(Format("a picture put together from %zu tiles, more than the %zu any picture this "
                                     "program can show needs",
                                     tiles, MaxHeifTiles));
    const TPrimary primary = OpenPrimary(Data, FSideLimit);
    const heif_image_handle* handle = primary.Handle.get();
    // The stored size, before rotation: what the decoder will allocate.
    const int storedWidth = heif_image_handle_get_ispe_width(handle);
    const int storedHeight = heif_image_handle_get_ispe_height(handle);
    if (storedWidth > 0 && storedHeight > 0)
        CheckPictureSize(storedWidth, storedHeight);
    TPictureInfo info;
    info.Width = heif_image_handle_get_width(handle);
    info.Height = heif_image_handle_get_height(handle);
    if (info.Width <= 0 || info.Height <= 0)
        throw EPictureData(Format("HEIF error: the primary image is %d x %d pixels", info.Width, info.Height));
    // libheif hands the picture over upright.
    info.Orientation = 1;
    info.Components = HeifCodesGrey(Data->data(), Data->size()) ? 1 : 3;
    info.Whole32Bits = heif_image_handle_has_alpha_channel(handle) != 0;
    return info;
}

TPictureScale THeifImage::Decode(TBitmapSink& Sink, TPictureScale Scale) const
{
    const TPrimary primary = OpenPrimary(Data(), FSideLimit);
    const heif_image_handle* handle = primary.Handle.get();
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    std::string descriptionProblem;
    Sink.Profile = ColourProfile(handle, &descriptionProblem);
    // A profile made from the colour description (nclx) is an RGB one, right for grey
    // pixels handed over as RGB too: only a file's own ICC profile must fit them.
    if (heif_image_handle_get_raw_color_profile_size(handle) == 0)
        Sink.Grey = false;
    Sink.ProfileProblem = !FProfileProblem.empty() ? FProfileProblem
                          : !descriptionProblem.empty()
                              ? descriptionProblem
                              : ProfileSizeProblem(heif_image_handle_get_raw_color_profile_size(handle));
    const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options)
        throw EPictureData("HEIF error: libheif cannot start");
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    Check(heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get()));
    // Shared: a picture kept whole for full resolution is laid in from it later.
    const std::shared_ptr<heif_image> image(decoded, heif_image_release);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (plane == nullptr || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        throw EPictureData("HEIF error: libheif handed over no 8-bit RGB picture");
    if (width != Info().Width || height != Info().Height)
        throw EPictureData(Format("HEIF error: the picture decodes at %d x %d pixels, its header says %d x %d", width,
                                  height, Info().Width, Info().Height));
    Sink.Alpha = alpha;
    const std::string damage = TakeHeifDamage(Data()->data(), Data()->size());
    if (!damage.empty())
        Sink.Damage = Format("warning: its data is damaged (%s); shown as far as it decodes", damage.c_str());
    // A photo to be reduced is read where libheif holds it, and a picture kept whole for
    // full resolution is libheif's own, widened on the full resolution's thread: at
    // start-up its rows are neither copied nor met again. Alpha is laid over the grey
    // row by row, in 4-byte rows.
    if (!alpha && !Scale.Full())
        Sink.WholeLater = [image, plane, stride, width, height](TBitmap& Whole) {
            Whole.Assign(nullptr);
            Whole.SetPixelFormat(pf32bit);
            Whole.SetSize(width, height);
            for (int y = 0; y < height; ++y)
                WidenRgbRow(plane + std::ptrdiff_t(y) * stride, Whole.ScanLine(y), width);
        };
    const TPixelFormat format = alpha ? pf32bit : pf24bit;
    if (!Sink.Start(width, height, format))
        Sink.Fail("HEIF");
    if (!alpha && Sink.TakeRgbRows(plane, stride))
        return Scale;
    const int step = format == pf32bit ? 4 : 3;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle) != 0;
    for (int y = 0; y < height; ++y)
        CopyRow(plane + std::ptrdiff_t(y) * stride, Sink.RowAddress(y), width, step, alpha, premultiplied);
    return Scale;
}
