// The configuration service: the file Vantor.cfg, shared by every project, with the
// user's preferences and the three personalities' control lists.
#pragma once

#include "rtl/Classes.h"
#include "vantor/VtrBindableControls.h"
#include "vantor/VtrConst.h"
#include "vantor/VtrPersonality.h"

#include <array>
#include <memory>

namespace zemfa {

class TVtrConfigurationService;
class StreamWriter;

// Name=value preferences; names without case.
class TVtrPreferences {
public:
    explicit TVtrPreferences(TVtrConfigurationService& Service) : FConfigurationService(Service) {}

    // Empty when missing.
    String GetValueByName(const String& Name) const;
    // An empty value removes the preference; marks the preferences modified.
    void SetValueByName(const String& Name, const String& Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    // DebugMode is "True" (ignoring case): asked for every line logged.
    bool DebugMode() const { return FDebugMode; }
    void Load();
    void LoadDefault();
    // The Preferences element of an XML text; ScanAllForms always loads "False".
    void InternalLoad(const String& XmlText);
    // Preferences whose names are no XML names stay in memory but are not written.
    void InternalSave(XmlTextWriter& Writer);
    void Clear() {}
    const TStringList& Params() const { return FParamList; }

private:
    TVtrConfigurationService& FConfigurationService;
    void NoteChange();
    void ReadPreferences(const String& XmlText);

    TStringList FParamList;
    bool FModified = false;
    bool FDebugMode = false;
};

class TVtrConfigurationService : public TSharedObject {
public:
    // Finds the folder (registry value ConfigFilePath of the current environment row,
    // else the program folder), creates a missing Vantor.cfg from the default content
    // and loads it. A file that cannot be read or parsed is logged and the defaults are
    // kept in memory; the file stays as it is until the user saves (SaveByUser).
    TVtrConfigurationService();
    // The default content (resource 101) in memory only, for when the file cannot be
    // had: nothing is read or created; Save writes where the file would be.
    struct TDefaultsInMemory {};
    explicit TVtrConfigurationService(TDefaultsInMemory);

    TVtrPreferences& GetPreferences() { return *FPreferences; }
    TVtrPersonality& GetCurrentPersonality() { return *FPersonalityList[FActivePersonality]; }
    TVtrPersonality& GetPersonality(TPersonality Personality) {
        return *FPersonalityList[Personality];
    }
    // Raises the reader's or the file's error, or XmlException when the file is not a
    // whole configuration; the memory copy is then left as it was.
    void Load();
    // The current personality and the preferences take the default content, modified.
    void LoadDefault();
    // Writes a temporary file beside Vantor.cfg and renames it over the old one, so a
    // failed write leaves the old file whole. Raises EFCreateError / EWriteError. A file
    // that did not load as a whole configuration is kept (logged) until SaveByUser.
    void Save();
    // The user's own save (the preferences dialog): writes even over a file that did not
    // load.
    void SaveByUser();
    // The configuration in memory as the file holds it, and back (raises XmlException when
    // the text is not a whole configuration): what the options dialog restores when the
    // user drops the changes and the file cannot be read again.
    String SaveToText() const;
    void LoadFromText(const String& Text);
    // True while a file that did not load is kept from being overwritten.
    bool KeepsBrokenFile() const { return FKeepBrokenFile; }
    // The current personality or the preferences.
    bool Modified() const;
    // Raises EArgumentOutOfRangeException outside 0..2.
    void SetAcitvePersonality(int32_t Personality);
    int32_t GetActivePersonality() const { return FActivePersonality; }

    // The folder, with its trailing delimiter (empty: the current directory).
    const String& ConfigFilePath() const { return FConfigFilePath; }
    String ConfigFileName() const { return FConfigFilePath + SVtrConfigFileName; }
    // The file's text; raises EFOpenError when it cannot be read.
    String ReadConfigText() const;

private:
    void FindConfigFilePath();
    // Writes the defaults when there is no file (false); true when one is there to load.
    bool EnsureConfigFile();
    void CreateParts();
    void LoadDefaultContent();
    void WriteConfiguration(StreamWriter& Stream) const;

    std::array<std::unique_ptr<TVtrPersonality>, PersonalityCount> FPersonalityList;
    std::unique_ptr<TVtrPreferences> FPreferences;
    TPersonality FActivePersonality = prVCL;
    String FConfigFilePath;
    bool FKeepBrokenFile = false;
};
using TVtrConfigurationServiceRef = TSharedRef<TVtrConfigurationService>;

// The package's one service (set at start-up, cleared at unload); nullptr when none.
TVtrConfigurationService* VtrConfigurationService();
void SetVtrConfigurationService(TVtrConfigurationServiceRef Service);
// The configuration in memory as text: the preferences, then for each personality the
// dataset list and every group's list in group order, each with its default.
String DumpConfiguration(TVtrConfigurationService& Service);

// The preference through the service; empty without one.
String VtrPreference(const String& Name);

} // namespace zemfa
