// The SSL settings of one connection.
#pragma once

#include "rtl/Classes.h"

namespace zemfa {

class TGDSSSLOptions : public TPersistent {
public:
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    const String& ServerPublicFile() const { return FServerPublicFile; }
    void SetServerPublicFile(const String& Value) { FServerPublicFile = Value; }
    const String& ServerPublicPath() const { return FServerPublicPath; }
    void SetServerPublicPath(const String& Value) { FServerPublicPath = Value; }
    const String& ClientCertFile() const { return FClientCertFile; }
    void SetClientCertFile(const String& Value) { FClientCertFile = Value; }
    const String& ClientPassPhraseFile() const { return FClientPassPhraseFile; }
    void SetClientPassPhraseFile(const String& Value) { FClientPassPhraseFile = Value; }
    const String& ClientPassPhrase() const { return FClientPassPhrase; }
    void SetClientPassPhrase(const String& Value) { FClientPassPhrase = Value; }

    // Exact comparison of all six settings; false for nil.
    bool Equals(const TGDSSSLOptions* Other) const;
    // The SSL parameter text of a classic TCP attach string.
    String GetSSLString() const;

protected:
    void AssignTo(TPersistent& Dest) const override;

private:
    bool FEnabled = false;
    String FServerPublicFile;
    String FServerPublicPath;
    String FClientCertFile;
    String FClientPassPhraseFile;
    String FClientPassPhrase;
};

} // namespace zemfa
