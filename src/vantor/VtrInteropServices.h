// The per-project services the proxy creates: the dataset list and the configuration
// service handed to it. Releasing the last reference ends the list, its notifiers and
// its timers.
#pragma once

#include "framework/SharedRef.h"

namespace zemfa {

class TClock;
class TDataSetList;
class TIDEControlList;
class TVtrConfigurationService;
namespace ide {
class IServices;
}

class TVtrInteropServices : public TSharedObject {
public:
    // Clock null: the default clock.
    explicit TVtrInteropServices(ide::IServices& Services, TClock* Clock = nullptr);

    // Null before CreateObjects.
    TSharedRef<TDataSetList> GetDataSetList() const;
    TSharedRef<TVtrConfigurationService> GetConfigurationService() const;
    // The controls the environment's palette offers; null before CreateObjects.
    TSharedRef<TIDEControlList> GetIDEControlList() const;
    void RegisterConfigurationService(TVtrConfigurationService* Service);
    void CreateObjects();

protected:
    ~TVtrInteropServices() override;

private:
    ide::IServices& FServices;
    TClock* FClock;
    TSharedRef<TDataSetList> FDataSetList;
    TSharedRef<TIDEControlList> FIDECtrlList;
    TSharedRef<TVtrConfigurationService> FVtrConfigurationService;
};

} // namespace zemfa
