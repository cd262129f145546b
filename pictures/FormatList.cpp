/*
 * Holds the table of picture formats and derives the registrations and the list of names from it.
 * Make supplies the factory stored in each entry, so a picture object is created only when a
 * factory is called. RegisterPictureClasses and PictureFormatList both walk the table in its
 * order.
 */
#include "FormatList.h"

#include "Heif.h"
#include "JPEG.h"
#include "Jxl.h"
#include "PNG.h"
#include "PictureFormats.h"
#include "PngDecoder.h"
#include "Tiff.h"
#include "WebP.h"

#include <iterator>
#include <memory>
#include <vector>

namespace {

template <class TClass> std::unique_ptr<TGraphic> Make()
{
    return std::make_unique<TClass>();
}

const TFormatEntry Formats[] = {
    {"JPEG", IsJpegSignature, "TJPEGImage", "JPEG Image File", Make<TJPEGImage>, " jpeg jpg", "image/jpeg"},
    {"PNG", IsPngSignature, "TPngImage", "Portable Network Graphics", Make<TPngImage>, " png", "image/png"},
    {"WebP", IsWebPSignature, "TWebPImage", "WebP Image File", Make<TWebPImage>, " webp", "image/webp"},
    {"HEIC", IsHeicSignature, "THeifImage", "High Efficiency Image File", Make<THeifImage>, " heic heif", "image/heif"},
    {"AVIF", IsAvifSignature, "THeifImage", "AV1 Image File", Make<THeifImage>, " avif", "image/avif"},
    {"TIFF", IsTiffSignature, "TTiffImage", "Tagged Image File Format", Make<TTiffImage>, " tif tiff", "image/tiff"},
    {"JPEG XL", IsJxlSignature, "TJxlImage", "JPEG XL Image File", Make<TJxlImage>, " jxl", "image/jxl"},
};

} // namespace

TFormatTable PictureFormatTable()
{
    return {Formats, std::size(Formats)};
}

void RegisterPictureClasses()
{
    for (const TFormatEntry& format : PictureFormatTable()) {
        const std::string extensions = format.Extensions;
        for (std::size_t at = extensions.find(' '); at != std::string::npos;) {
            const std::size_t next = extensions.find(' ', at + 1);
            // With " jpeg jpg", at is 0 and next is 5, so 4 characters from 1 give "jpeg"; then at
            // is 5 and next is npos, so the rest from 6 gives "jpg" and the loop ends.
            RegisterFileFormat(extensions.substr(at + 1, next == std::string::npos ? next : next - at - 1),
                               format.Description, format.ClassName, format.Factory);
            at = next;
        }
        // Once per entry, outside the extension loop: HEIC and AVIF share THeifImage, yet each
        // registers its own signature test.
        RegisterPictureFormat({format.Name, format.Matches, format.Factory});
    }
}

std::string PictureFormatList(const char* Last)
{
    std::vector<const char*> names;
    for (const TFormatEntry& format : PictureFormatTable())
        names.push_back(format.Name);
    return ListOfNames(names, Last);
}
