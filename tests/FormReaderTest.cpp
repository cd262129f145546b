/*
 * Checks the reader of binary window descriptions, on the stored stream and on streams damaged on
 * purpose. Form text is compiled to bytes, sometimes patched or cut, and read into a recording
 * form that keeps the properties, fields and method calls it receives. Good streams are judged by
 * that record and by the components created; bad ones must end in an EReadError whose message
 * holds a given fragment.
 */
#include "TestSupport.h"

#include "pictures/FormatList.h"
#include "pictures/JPEG.h"
#include "platform/core/ExtCtrls.h"
#include "platform/core/FormReader.h"
#include "tools/formc/FormText.h"

#include <map>

namespace {

// Stands in for the program's window: records what the reader hands it.
class TRecordingForm : public TComponent {
public:
    TRecordingForm()
        : TComponent(nullptr)
    {
    }
    const char* ClassName() const override { return "TForm1"; }

    std::vector<std::pair<std::string, TValue>> Properties;
    std::map<std::string, TComponent*> Fields;
    std::vector<std::string> Called;

    // Accepts any name without complaint, so an unknown property is reported only for components
    // inside the form, such as the timer.
    void ReadProperty(const std::string& Property, const TValue& Value, TComponent&) override
    {
        Properties.emplace_back(Property, Value);
    }
    // An empty result means the method does not exist, which the reader turns into an error. The
    // handler keeps its own copy of the name but points back at this form, so it must not be
    // called after the form is gone.
    TMethod MethodAddress(const std::string& Method) override
    {
        if (Method.rfind("Form", 0) == 0 || Method == "TimerTimer")
            return TNotifyEvent([this, Method](TObject*) { Called.push_back(Method); });
        return {};
    }
    void BindField(const std::string& Field, TComponent* Component) override { Fields[Field] = Component; }
};

// The stream names its classes as text, so TTimer, TImage and the picture classes must be
// registered before anything is read.
struct FormReaderTest : ::testing::Test {
    void SetUp() override
    {
        RegisterExtCtrlsClasses();
        RegisterPictureClasses();
    }
};

std::vector<std::uint8_t> Compile(const std::string& text)
{
    return CompileFormText(text, RESOURCES_DIR);
}

// Only EReadError is caught; an exception of another type escapes and fails the test as well.
void ExpectReadError(const std::vector<std::uint8_t>& stream, const std::string& fragment)
{
    TRecordingForm form;
    try {
        ReadComponentStream(form, stream.data(), stream.size());
        ADD_FAILURE() << "no error; expected one saying " << fragment;
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
}

const char* SmallForm = R"(object Form1: TForm1
  Caption = 'x'
  object Timer: TTimer
    Interval = 1
    OnTimer = TimerTimer
  end
end
)";

} // namespace

TEST_F(FormReaderTest, StoredWindowReadsBackInStoredOrder)
{
    const std::vector<std::uint8_t> stream = ReadFileBytes(FORM_STREAM);
    const std::vector<std::uint8_t> text = ReadFileBytes(FORM_TEXT);
    // The stored stream must equal the compiled text byte for byte, so what is checked below holds
    // for both.
    ASSERT_EQ(stream, Compile(std::string(text.begin(), text.end())));
    TRecordingForm form;
    ReadComponentStream(form, stream.data(), stream.size());

    EXPECT_EQ(form.Name, "Form1");
    std::vector<std::string> names;
    for (const auto& p : form.Properties)
        names.push_back(p.first);
    // The indexes used below rely on this order. Events arrive through ReadProperty like any other
    // property.
    EXPECT_EQ(names, (std::vector<std::string>{"Left", "Top", "BorderStyle", "Caption", "ClientHeight", "ClientWidth",
                                               "Color", "OldCreateOrder", "Position", "OnClose", "OnCreate",
                                               "OnDestroy", "OnKeyUp", "OnShow"}));
    EXPECT_EQ(form.Properties[0].second.Integer, 400);
    EXPECT_EQ(form.Properties[2].second.Text, "bsDialog");
    // The caption is held in code page 949.
    EXPECT_EQ(form.Properties[3].second.Text, Utf8ToCp949(" [Varnoke] 차카게 살자"));
    // Eleven bytes for the bracketed word and the spaces around it, six for three syllables, one
    // space, and four for two syllables make 22.
    EXPECT_EQ(form.Properties[3].second.Text.size(), 22u) << "two bytes a Hangul syllable";
    EXPECT_EQ(form.Properties[4].second.Integer, 75);
    EXPECT_EQ(form.Properties[5].second.Integer, 235);

    auto* image1 = dynamic_cast<TImage*>(form.Fields["Image1"]);
    auto* image2 = dynamic_cast<TImage*>(form.Fields["Image2"]);
    auto* timer = dynamic_cast<TTimer*>(form.Fields["Timer"]);
    // The pointers are used right after this, so a missing field or a wrong class has to stop the
    // test here.
    ASSERT_TRUE(image1 && image2 && timer);
    EXPECT_FALSE(image1->Visible);
    EXPECT_EQ(image2->Left, 88);
    auto* jpeg = dynamic_cast<TJPEGImage*>(image1->Picture.Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 510);
    EXPECT_EQ(jpeg->Height(), 285);
    EXPECT_EQ(*jpeg->Data(), ReadFileBytes(RESOURCES_DIR "/PictureA.jpg"));
    EXPECT_EQ(timer->Interval, 1u);
    ASSERT_TRUE(timer->OnTimer);
    // Calling the event shows that it was bound to the form's own method, not merely stored.
    timer->OnTimer(timer);
    EXPECT_EQ(form.Called, std::vector<std::string>{"TimerTimer"});
}

TEST_F(FormReaderTest, PictureBlockHasTheStoredLayout)
{
    const std::vector<std::uint8_t> stream = ReadFileBytes(FORM_STREAM);
    const std::vector<std::uint8_t> file = ReadFileBytes(RESOURCES_DIR "/PictureA.jpg");
    // The leading byte is the length of the name, 12, which keeps the search from matching the
    // text elsewhere.
    const std::string key = "\x0CPicture.Data";
    auto at = std::search(stream.begin(), stream.end(), key.begin(), key.end());
    ASSERT_NE(at, stream.end());
    const size_t i = size_t(at - stream.begin()) + key.size();
    auto le32 = [&](size_t o) {
        return std::uint32_t(stream[o]) | std::uint32_t(stream[o + 1]) << 8 | std::uint32_t(stream[o + 2]) << 16 |
               std::uint32_t(stream[o + 3]) << 24;
    };
    // From i on: one type byte, a four-byte block size, then the block itself. The block holds a
    // length byte, the ten letters of the class name, a four-byte file size and the file, which
    // therefore starts at i + 20.
    EXPECT_EQ(stream[i], 0x0A);
    EXPECT_EQ(le32(i + 1), 1 + 10 + 4 + file.size());
    EXPECT_EQ(stream[i + 5], 10);
    EXPECT_EQ(std::string(stream.begin() + long(i) + 6, stream.begin() + long(i) + 16), "TJPEGImage");
    EXPECT_EQ(le32(i + 16), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), stream.begin() + long(i) + 20));
}

TEST_F(FormReaderTest, EveryTruncationIsAReadErrorNeverACrash)
{
    const std::vector<std::uint8_t> stream = Compile(SmallForm);
    // Each length from 0 to one byte short of the whole is tried, so even losing just the final
    // end marker must be an error.
    for (size_t n = 0; n < stream.size(); ++n)
        ExpectReadError({stream.begin(), stream.begin() + long(n)}, "damaged");
}

TEST_F(FormReaderTest, DamagedStreamsSayWhatIsWrong)
{
    const std::vector<std::uint8_t> good = Compile(SmallForm);
    // Works on a fresh copy of the good stream and replaces the first match only. Patterns begin
    // with the length byte of a name, so a replacement name of equal length leaves the rest of the
    // stream aligned.
    auto patched = [&](const std::string& from, const std::string& to) {
        std::string s(good.begin(), good.end());
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        return std::vector<std::uint8_t>(s.begin(), s.end());
    };
    // The Caption rows rewrite its value: a four-byte length of 4294967295, a one-byte length of
    // 240, and an unsupported type. The last row slips in a name length of 12 where only end
    // markers are left. "\x07" stands apart from "Caption" because C is a hex digit.
    struct Case {
        std::vector<std::uint8_t> stream;
        const char* fragment;
    } cases[] = {
        {patched("TPF0", "TPF9"), "signature TPF0"},
        {patched("\x06TForm1", "\x06TForm2"), "not a TForm1"},
        {patched("\x06TTimer", "\x06TTimex"), "Class TTimex not found"},
        {patched("\x08Interval", "\x08Intervax"), "Intervax: property does not exist in TTimer"},
        {patched("\x0ATimerTimer", "\x0ATimerTimex"), "method TimerTimex does not exist"},
        {patched("\x07"
                 "Caption\x06\x01x",
                 "\x07"
                 "Caption\x0C\xFF\xFF\xFF\xFF"),
         "are left"},
        {patched("\x07"
                 "Caption\x06\x01x",
                 "\x07"
                 "Caption\x06\xF0x"),
         "are left"},
        {patched("\x07"
                 "Caption\x06\x01x",
                 "\x07"
                 "Caption\x05\x01x"),
         "unsupported type 5"},
        {patched("\x0ATimerTimer", "\x0ATimerTimer\x0C"), "damaged"},
    };
    for (const Case& c : cases)
        ExpectReadError(c.stream, c.fragment);
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    ExpectReadError(trailing, "follow the end");
}

TEST_F(FormReaderTest, PictureDataLengthsAreChecked)
{
    // Builds a form holding one image around the given block. The outer length always matches the
    // block, written low byte first, so only the lengths inside the block can be wrong. The three
    // closing zeros end the image's properties, its children and the form's children.
    auto stream = [](std::vector<std::uint8_t> block) {
        std::vector<std::uint8_t> s = {'T', 'P', 'F', '0', 6,   'T', 'F', 'o', 'r', 'm', '1', 5,   'F', 'o', 'r', 'm',
                                       '1', 0,   6,   'T', 'I', 'm', 'a', 'g', 'e', 6,   'I', 'm', 'a', 'g', 'e', '1',
                                       12,  'P', 'i', 'c', 't', 'u', 'r', 'e', '.', 'D', 'a', 't', 'a', 10};
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<std::uint8_t>(block.size() >> (8 * i)));
        s.insert(s.end(), block.begin(), block.end());
        s.insert(s.end(), {0, 0, 0});
        return s;
    };
    ExpectReadError(stream({}), "Picture data is empty");
    // The class name claims 40 characters and one follows.
    ExpectReadError(stream({40, 'T'}), "too short");
    ExpectReadError(stream({4, 'T', 'G', 'I', 'F', 0, 0, 0, 0}), "Unknown picture class TGIF");
    ExpectReadError(stream({10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8}),
                    "says 4294967295 bytes but holds 2");
}
