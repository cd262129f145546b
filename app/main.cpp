// reveal: one window shows picture A; a soft brush that follows the pointer lets
// picture B show through, and the revealed area fades back to A.
#include "Unit2.h"

#include "pictures/JPEG.h"

void RegisterEmbeddedResources();
void RegisterMainIcon();

int main(int argc, char* argv[])
{
    StartPlatform(argc, argv);
    RegisterJPEGImage();
    RegisterEmbeddedResources();
    RegisterMainIcon();
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return Application->Finish();
}
