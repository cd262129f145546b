// The one table of formats against what follows it: the registries, the usage text, and
// what the desktop entry, the AppStream metainfo and the manual say, which are written
// by hand and so are held to the table here.
#include "TestSupport.h"

#include "app/CommandLine.h"
#include "pictures/FormatList.h"
#include "pictures/PictureFormats.h"

#include <regex>
#include <set>

namespace {

std::string ReadText(const std::string& Path)
{
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Path);
    return std::string(bytes.begin(), bytes.end());
}

std::set<std::string> TableMimeTypes()
{
    std::set<std::string> types;
    for (const TFormatEntry& format : PictureFormatTable())
        types.insert(format.MimeType);
    return types;
}

// Every match of Pattern's first group in Text.
std::set<std::string> Matches(const std::string& Text, const std::string& Pattern)
{
    std::set<std::string> found;
    const std::regex pattern(Pattern);
    for (auto m = std::sregex_iterator(Text.begin(), Text.end(), pattern); m != std::sregex_iterator(); ++m)
        found.insert((*m)[1].str());
    return found;
}

} // namespace

TEST(FormatList, DesktopEntryAndMetainfoAnnounceEveryMimeTypeOfTheTableAndNoOther)
{
    const std::set<std::string> table = TableMimeTypes();
    ASSERT_GE(table.size(), 7u);
    const std::string desktop = ReadText(RESOURCES_DIR "/reveal.desktop");
    const std::set<std::string> lines = Matches(desktop, "(?:^|\n)MimeType=([^\n]*)");
    ASSERT_EQ(lines.size(), 1u) << "one MimeType line in reveal.desktop";
    EXPECT_EQ(Matches(*lines.begin(), "([^;]+);?"), table) << "reveal.desktop";
    EXPECT_EQ(Matches(ReadText(PACKAGING_DIR "/metainfo.xml.in"), "<mediatype>([^<]*)</mediatype>"), table)
        << "packaging/metainfo.xml.in";
}

// The prose that names the formats, written by hand, names them all in the table's order.
TEST(FormatList, MetainfoAndManualNameEveryFormat)
{
    for (const char* file : {"/metainfo.xml.in", "/reveal.1"}) {
        SCOPED_TRACE(file);
        const std::string text =
            std::regex_replace(ReadText(std::string(PACKAGING_DIR) + file), std::regex("\\s+"), " ");
        EXPECT_TRUE(text.find(PictureFormatList("and")) != std::string::npos ||
                    text.find(PictureFormatList("or")) != std::string::npos);
    }
}

TEST(FormatList, RegistriesAndUsageTextFollowTheTable)
{
    RegisterPictureClasses();
    EXPECT_EQ(PictureFormatNames(), PictureFormatList());
    EXPECT_EQ(PictureFormatList(), "JPEG, PNG, WebP, HEIC, AVIF, TIFF or JPEG XL");
    EXPECT_NE(std::string(UsageText()).find("PICTURE_A and PICTURE_B are " + PictureFormatList() + " files;\n"),
              std::string::npos);
    for (const TFormatEntry& format : PictureFormatTable()) {
        SCOPED_TRACE(format.Name);
        TGraphicFactory factory = nullptr;
        ASSERT_TRUE(FindGraphicClass(format.ClassName, &factory));
        EXPECT_EQ(factory, format.Factory);
        EXPECT_NE(factory(), nullptr);
    }
}
