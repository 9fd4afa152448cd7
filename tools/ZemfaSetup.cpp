// Registers the product with the installed versions of the development environment, or
// with -U removes it again, on the Windows stand-ins (registry file, mapped paths).
// Exit code: 0 done (also when there was nothing to remove), 1 a warning or error was
// shown, 2 the command line was refused.
#include "setup/KySetupUtils.h"

#include "winsim/FileFaults.h"
#include "winsim/MessageBox.h"
#include "winsim/RegistryFile.h"

#include <unistd.h>

#include <climits>

using namespace zemfa;

namespace {

// Counts the boxes shown but those that only inform, to tell a clean run from one that
// warned.
class TCountingSink : public IMessageSink {
public:
    explicit TCountingSink(std::shared_ptr<IMessageSink> Target) : FTarget(std::move(Target)) {}
    int32_t Show(const TMessageBoxRequest& Request) override {
        if ((Request.Flags & MB_ICONMASK) != MB_ICONINFORMATION) ++FCount;
        return FTarget->Show(Request);
    }
    int32_t Count() const { return FCount; }

private:
    std::shared_ptr<IMessageSink> FTarget;
    int32_t FCount = 0;
};

// The program's own folder, where the product's assembly-cache tool ships.
String OwnFolder() {
    char Buffer[PATH_MAX];
    const ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof(Buffer) - 1);
    if (Length <= 0) return "./";
    String Path(Buffer, static_cast<size_t>(Length));
    return Path.substr(0, Path.rfind('/') + 1);
}

// ZEMFA_TEST_FILE_FAULT ("kill:K", "fail:K", ...) strikes the K-th change of a file or of
// the registry: the tests' way to stop the program at every point in turn.
bool UseFileFault() {
    if (!UseEnvironmentFileFault()) return false;
    TRegistryFile::SetBeforeRenameHook([] {
        if (const int Error = FileOperation(TFileOp::Rename))
            throw ERegistryException(
                Format("the registry file was not replaced (error %d)", {int32_t(Error)}));
    });
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<String> Args(argv + 1, argv + argc);
    auto Counter = std::make_shared<TCountingSink>(MessageSink());
    TMessageSinkScope Scope(Counter);
    if (!UseFileFault()) {
        MessageBox("ZEMFA_TEST_FILE_FAULT must read fail|full|stop|kill:K", setup::SSetupCaption);
        return 2;
    }
    setup::TSetupOptions Options;
    try {
        // Whatever this run is to do, what a killed one left of the registry file goes.
        TRegistryFile(TRegistryFile::DefaultFileName()).RemoveLeftoverTemporary();
        Options = setup::ReadCommandLine(Args);
    } catch (const setup::ECommandLineError& Error) {
        MessageBox(Error.Message(), setup::SSetupCaption);
        return 2;
    } catch (const EConvertError& Error) {
        MessageBox(Error.Message(), setup::SSetupCaption);
        return 2;
    } catch (const std::exception& Error) {
        MessageBox(Error.what(), setup::SSetupCaption);
        return 1;
    }
    setup::TGacInstaller Gac(OwnFolder());
    setup::RegisterAll(Options, Gac);
    return Counter->Count() > 0 ? 1 : 0;
}
