#include "clientapi/GDSSSLOptions.h"

#include "clientapi/JexDatabaseName.h"

namespace zemfa {

bool TGDSSSLOptions::Equals(const TGDSSSLOptions* Other) const {
    if (Other == nullptr) return false;
    return FEnabled == Other->FEnabled && FServerPublicFile == Other->FServerPublicFile &&
           FServerPublicPath == Other->FServerPublicPath &&
           FClientCertFile == Other->FClientCertFile &&
           FClientPassPhraseFile == Other->FClientPassPhraseFile &&
           FClientPassPhrase == Other->FClientPassPhrase;
}

String TGDSSSLOptions::GetSSLString() const {
    return SSLParamsToString(FEnabled, {FServerPublicFile, FServerPublicPath, FClientCertFile,
                                        FClientPassPhraseFile, FClientPassPhrase});
}

void TGDSSSLOptions::AssignTo(TPersistent& Dest) const {
    if (Dest.ClassName() == ClassName()) {
        auto& Target = static_cast<TGDSSSLOptions&>(Dest);
        Target.FEnabled = FEnabled;
        Target.FServerPublicFile = FServerPublicFile;
        Target.FServerPublicPath = FServerPublicPath;
        Target.FClientCertFile = FClientCertFile;
        Target.FClientPassPhraseFile = FClientPassPhraseFile;
        Target.FClientPassPhrase = FClientPassPhrase;
        return;
    }
    TPersistent::AssignTo(Dest);
}

} // namespace zemfa
