/*
 * Holds a project's shared services and builds two of them, the dataset list and the control list,
 * in CreateObjects. The configuration service has to be registered before that call, because the
 * dataset list is handed the pointer held at that moment. FServices is a plain reference, so the
 * environment object must outlive this one.
 */
#include "vantor/VtrInteropServices.h"

#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrIDECntrlList.h"

namespace zemfa {

TVtrInteropServices::TVtrInteropServices(ide::IServices& Services, TClock* Clock)
    : FServices(Services), FClock(Clock) {}

// Defined here, where the included headers complete the types that the shared references release.
TVtrInteropServices::~TVtrInteropServices() = default;

TSharedRef<TDataSetList> TVtrInteropServices::GetDataSetList() const {
    return FDataSetList;
}

TSharedRef<TIDEControlList> TVtrInteropServices::GetIDEControlList() const {
    return FIDECtrlList;
}

TSharedRef<TVtrConfigurationService> TVtrInteropServices::GetConfigurationService() const {
    return FVtrConfigurationService;
}

void TVtrInteropServices::RegisterConfigurationService(TVtrConfigurationService* Service) {
    FVtrConfigurationService = TSharedRef<TVtrConfigurationService>::AddRefOf(Service);
}

void TVtrInteropServices::CreateObjects() {
    FDataSetList = TSharedRef<TDataSetList>(new TDataSetList(FServices, FClock));
    FDataSetList->IntfRegisterConfigurationService(FVtrConfigurationService.Get());
    FIDECtrlList = MakeSharedObject<TIDEControlList>(FServices.PaletteServices().Get());
    FIDECtrlList->Load();
}

} // namespace zemfa
