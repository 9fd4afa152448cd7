// zemfa-reg: import, export and edit the registry file of the Windows stand-ins
// ($ZEMFA_REGISTRY, else $XDG_CONFIG_HOME/zemfa/registry.reg).
//
//   zemfa-reg import FILE                   merge a REGEDIT4 file ("-" reads stdin)
//   zemfa-reg export [ROOT\KEY]             the whole registry or one key, to stdout
//   zemfa-reg set KEY NAME TYPE VALUE...    TYPE string|dword|hex; NAME "@" is the
//                                           default value; more NAME TYPE VALUE triples
//                                           may follow, each written on its own
//   zemfa-reg delete KEY [NAME]             a key with everything below it, or one value
// KEY is "HKEY_CURRENT_USER\Software\X" (HKCU, HKLM, HKCR abbreviate the hives). A dword
// is decimal or 0x-hex; hex data is bytes such as "01,00,ff". Exit 0 done, 1 error,
// 2 usage.
#include "winsim/RegistryFile.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>

using namespace zemfa;

namespace {

constexpr const char* Usage =
    "usage: zemfa-reg import FILE\n"
    "       zemfa-reg export [ROOT\\KEY]\n"
    "       zemfa-reg set KEY NAME string|dword|hex VALUE [NAME TYPE VALUE]...\n"
    "       zemfa-reg delete KEY [NAME]\n";

struct TUsageError {
    String Problem;
};

String ReadInput(const String& FileName) {
    std::ostringstream text;
    if (FileName == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file) throw Exception("cannot open " + FileName + ": " + std::strerror(errno));
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.write(buffer, static_cast<std::streamsize>(count));
    std::fclose(file);
    return text.str();
}

String DwordData(const String& Text) {
    String digits = Text;
    int base = 10;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
        digits.erase(0, 2);
        base = 16;
    }
    const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(allowed) != String::npos ||
        std::stoull(digits, nullptr, base) > 0xFFFFFFFFull)
        throw Exception("\"" + Text + "\" is not a double word (0..4294967295 or 0x...)");
    auto number = static_cast<uint32_t>(std::stoull(digits, nullptr, base));
    String data(4, '\0');
    std::memcpy(data.data(), &number, 4);
    return data;
}

TRegValue MakeValue(const String& Name, const String& Type, const String& Text) {
    TRegValue value;
    value.Name = Name == "@" ? String() : Name;
    if (Type == "string") {
        value.Type = REG_SZ;
        value.Data = Text;
    } else if (Type == "dword") {
        value.Type = REG_DWORD;
        value.Data = DwordData(Text);
    } else if (Type == "hex") {
        // The file reader checks the bytes and names the bad one.
        TRegTree probe = ParseRegistryText("REGEDIT4\n[HKCU\\V]\n@=hex:" + Text + "\n", "VALUE");
        value.Type = REG_BINARY;
        value.Data = probe.Find("HKCU\\V")->FindValue(String())->Data;
    } else {
        throw TUsageError{"unknown TYPE \"" + Type + "\" (string, dword or hex)"};
    }
    return value;
}

void Import(const TRegistryFile& File, const String& FileName) {
    String text = ReadInput(FileName);
    // Checked before the lock is taken, so a bad file changes nothing.
    ParseRegistryText(text, FileName);
    File.Modify([&](TRegTree& Tree) {
        MergeRegistryText(Tree, text, FileName);
        return true;
    });
}

void Set(const TRegistryFile& File, const std::vector<String>& Args) {
    if (Args.size() < 5 || (Args.size() - 2) % 3 != 0)
        throw TUsageError{"set needs KEY and NAME TYPE VALUE triples"};
    const String& key = Args[1];
    SplitRegistryPath(key);
    std::vector<TRegValue> values;
    for (size_t i = 2; i < Args.size(); i += 3)
        values.push_back(MakeValue(Args[i], Args[i + 1], Args[i + 2]));
    for (TRegValue& value : values) {
        File.Modify([&](TRegTree& Tree) {
            Tree.Create(key).SetValue(value);
            return true;
        });
    }
}

void Delete(const TRegistryFile& File, const std::vector<String>& Args) {
    if (Args.size() != 2 && Args.size() != 3) throw TUsageError{"delete needs KEY [NAME]"};
    const String& key = Args[1];
    bool deleted = false;
    File.Modify([&](TRegTree& Tree) {
        if (Args.size() == 2) return deleted = Tree.Delete(key);
        TRegKey* found = Tree.Find(key);
        String name = Args[2] == "@" ? String() : Args[2];
        return deleted = found && found->DeleteValue(name);
    });
    if (!deleted)
        throw Exception(Args.size() == 2 ? "the registry has no key " + key
                                         : "the key " + key + " has no value " + Args[2]);
}

int Run(const std::vector<String>& Args) {
    if (Args.empty()) throw TUsageError{"a command is missing"};
    if (Args[0] == "-h" || Args[0] == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    TRegistryFile file(TRegistryFile::DefaultFileName());
    const String& command = Args[0];
    if (command == "import") {
        if (Args.size() != 2) throw TUsageError{"import needs one FILE"};
        Import(file, Args[1]);
    } else if (command == "export") {
        if (Args.size() > 2) throw TUsageError{"export takes at most one KEY"};
        String text = FormatRegistryText(file.Load(), Args.size() == 2 ? Args[1] : String());
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0) throw Exception("cannot write the export");
    } else if (command == "set") {
        Set(file, Args);
    } else if (command == "delete") {
        Delete(file, Args);
    } else {
        throw TUsageError{"unknown command \"" + command + "\""};
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<String> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "zemfa-reg: %s\n%s", e.Problem.c_str(), Usage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zemfa-reg: %s\n", e.what());
        return 1;
    }
}
