#include "FuzzBodies.h"

#include "pictures/JPEG.h"
#include "platform/ExtCtrls.h"
#include "platform/FormReader.h"

#include <memory>
#include <vector>

namespace {

void RegisterOnce()
{
    static const bool done = [] {
        RegisterExtCtrlsClasses();
        RegisterJPEGImage();
        return true;
    }();
    (void)done;
}

class TFuzzRoot : public TComponent {
public:
    TFuzzRoot()
        : TComponent(nullptr)
    {
    }
    const char* ClassName() const override { return "TForm1"; }
    void ReadProperty(const std::string&, const TValue&, TComponent&) override { }
    TMethod MethodAddress(const std::string& Method) override
    {
        if (Method == "TimerTimer")
            return TNotifyEvent([](TObject*) {});
        return {};
    }
    void BindField(const std::string&, TComponent*) override { }
};

} // namespace

void FuzzFormReader(const std::uint8_t* Data, std::size_t Size)
{
    RegisterOnce();
    TFuzzRoot root;
    try {
        ReadComponentStream(root, Data, Size);
    } catch (const Exception&) {
    }
}

void FuzzPicture(const std::uint8_t* Data, std::size_t Size)
{
    RegisterOnce();
    if (Size < 1)
        return;
    ScreenBitsPerPixel = Data[0] & 1 ? 8 : 24;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(Data + 1, Data + Size);
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(bytes);
        TBitmap bitmap;
        bitmap.Assign(&jpeg);
        bitmap.SetPixelFormat(pf32bit);
    } catch (const Exception&) {
    }
    ScreenBitsPerPixel = 24;
}
