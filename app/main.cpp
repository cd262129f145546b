// reveal: one window shows picture A; a soft brush that follows the pointer lets
// picture B show through, and the revealed area fades back to A.
#include "CommandLine.h"
#include "Unit2.h"

#include "pictures/Allocator.h"
#include "pictures/FormatList.h"

#include <cstdio>

void RegisterEmbeddedResources();
void RegisterMainIcon();

int main(int argc, char* argv[])
{
    CommandLine = ParseCommandLine(argc, argv);
    switch (CommandLine.Action) {
    case TCommandLine::caHelp: std::fputs(UsageText(), stdout); return 0;
    case TCommandLine::caVersion: std::printf("reveal %s\n", REVEAL_VERSION); return 0;
    case TCommandLine::caUsageError:
        std::fprintf(stderr, "reveal: %s\n%s", CommandLine.Error.c_str(), UsageText());
        return 2;
    case TCommandLine::caRun: break;
    }
    KeepDecoderBlocksAtHand();
    StartPlatform(argc, argv);
    RegisterPictureClasses();
    RegisterEmbeddedResources();
    RegisterMainIcon();
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return Application->Finish();
}
