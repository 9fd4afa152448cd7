/*
 * Runs the start-up and shut-down parts of the units against user counts shared by the whole
 * process, so a second loaded package does not initialise a unit again. Load walks the unit table
 * forwards and Unload walks it backwards, so a unit can rely on those above it: the services
 * proxy, for instance, takes the configuration service that an earlier entry has set. The start-up
 * steps written here turn a failure into log lines, and the walk goes on to the next unit.
 * ForEnvironment hands both walks to the environment as callbacks.
 */
#include "vantor/VtrPackage.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDragAndDropIntf.h"
#include "vantor/VtrExpert.h"
#include "vantor/VtrInterfaces.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrUtils.h"

#include <memory>

namespace zemfa {

namespace {

void PackageLog(const String& Message) {
    TVtrUtils::AddLogMessage(Message);
}

void CfgIntfInitialization() {
    try {
        SetVtrConfigurationService(MakeSharedObject<TVtrConfigurationService>());
    } catch (const std::exception& e) {
        // Every preference read needs a service: the defaults in memory keep the tool
        // working, and the lines below reach the log only now that a service exists.
        try {
            // The tag argument picks the constructor that starts from defaults in memory. If that
            // fails too, the exception is swallowed and the log lines are still attempted.
            SetVtrConfigurationService(MakeSharedObject<TVtrConfigurationService>(
                TVtrConfigurationService::TDefaultsInMemory{}));
        } catch (...) {
        }
        PackageLog("VtrCfgIntf.Initialization - Failed");
        PackageLog(String("Exception.Message is '") + e.what() + "'");
        PackageLog("VtrCfgIntf.Initialization - default configuration in memory is used");
    }
}

void CfgIntfFinalization() {
    // The empty reference gives up the global hold on the service. The backward walk has finalised
    // the proxy, which was given a reference of its own, before this runs.
    SetVtrConfigurationService({});
}

ide::IServices& PackageServices() {
    ide::IServices* services = ide::IdeServices();
    // A missing environment becomes an exception, so the initialisation steps handle it in the
    // same catch block as a failed registration.
    if (services == nullptr) throw Exception("The environment's services are not available");
    return *services;
}

void ServicesProxyInitialization(TClock* Clock) {
    PackageLog("VtrServicesProxy.Initialization - Try create TVtrApiProxy");
    try {
        SetVtrApiProxy(std::make_unique<TVtrApiProxy>(
            PackageServices(), TVtrConfigurationServiceRef::AddRefOf(VtrConfigurationService()),
            Clock));
        PackageLog("VtrServicesProxy.Initialization - success");
    } catch (...) {
        PackageLog("VtrServicesProxy.Initialization - Failed");
    }
}

void ServicesProxyFinalization() {
    PackageLog("VtrServicesProxy.finalization: Try free VtrApiProxy object");
    try {
        SetVtrApiProxy(nullptr);
        PackageLog("VtrServicesProxy.finalization: success");
    } catch (...) {
        PackageLog("VtrServicesProxy.finalization: failed");
    }
}

void DragAndDropInitialization() {
    PackageLog("VtrDragAndDropIntf.Initialization - Try Register DragTarget");
    try {
        RegisterVtrDragTarget(PackageServices());
        PackageLog("VtrDragAndDropIntf.Initialization - success");
    } catch (...) {
        PackageLog("VtrDragAndDropIntf.Initialization - Failed");
    }
}

// A drop after unload must not reach the package's code; the step logs nothing.
void DragAndDropFinalization() {
    try {
        // Asks for the services directly instead of through PackageServices: with no environment
        // left there is nothing to unregister from, and that is no error here.
        if (ide::IdeServices() != nullptr) UnregisterVtrDragTarget(*ide::IdeServices());
    } catch (...) {
    }
}

// Both parts are plain function pointers. The captureless lambdas in the table convert to them and
// drop the clock for units that do not take one.
struct TVtrUnitParts {
    const char* Name;
    void (*Initialization)(TClock* Clock);
    void (*Finalization)();
};

// The package's units in initialisation order; null parts do nothing.
constexpr std::array<TVtrUnitParts, 16> VtrUnits = {{
    {"VtrConst", nullptr, nullptr},
    {"VtrInterfaces", [](TClock*) { VtrInterfacesInitialization(); }, VtrInterfacesFinalization},
    {"VtrCfgIntf", [](TClock*) { CfgIntfInitialization(); }, CfgIntfFinalization},
    {"VtrUtils", nullptr, nullptr},
    {"VtrDataPreview", nullptr, nullptr},
    {"VtrIDECntrlList", nullptr, nullptr},
    {"VtrInteropServices", nullptr, nullptr},
    {"VtrClasses", nullptr, nullptr},
    {"VtrServicesProxy", ServicesProxyInitialization, ServicesProxyFinalization},
    {"VtrDragAndDropIntf", [](TClock*) { DragAndDropInitialization(); }, DragAndDropFinalization},
    {"VtrTreeView", nullptr, nullptr},
    {"VtrMenus", nullptr, nullptr},
    {"VtrPreferences", nullptr, nullptr},
    {"VtrImageList", nullptr, nullptr},
    {"VtrToolWindow", nullptr, nullptr},
    {"VtrExpert", [](TClock*) { VtrExpertInitialization(); }, VtrExpertFinalization},
}};

// How many loaded packages use each unit: its parts run on the first load and the
// last unload of the process.
std::array<int32_t, VtrUnits.size()>& UnitUsers() {
    // A function-local static starts at zero and is shared by the TVtrPackage objects of the
    // process.
    static std::array<int32_t, VtrUnits.size()> users{};
    return users;
}

} // namespace

String VtrPackageFileName() {
    return "Vantor" + CurrentIDEInfo().PackageSuffix + ".bpl";
}

TVtrPackage::~TVtrPackage() {
    Unload();
}

void TVtrPackage::Load() {
    if (FLoaded) return;
    // Set before the walk, so a Load called from within a unit's initialisation returns at once.
    FLoaded = true;
    // The old count is compared: with two packages, the first Load takes a unit from 0 to 1 and
    // runs its part, the second takes it from 1 to 2 and runs nothing.
    for (size_t i = 0; i < VtrUnits.size(); ++i)
        if (UnitUsers()[i]++ == 0 && VtrUnits[i].Initialization) VtrUnits[i].Initialization(FClock);
}

void TVtrPackage::Unload() {
    if (!FLoaded) return;
    FLoaded = false;
    // Testing before the decrement lets the unsigned index run from 15 down to 0 without wrapping.
    // The new count is compared here, so going from 2 to 1 keeps the unit and going from 1 to 0
    // finalises it.
    for (size_t i = VtrUnits.size(); i-- > 0;)
        if (--UnitUsers()[i] == 0 && VtrUnits[i].Finalization) VtrUnits[i].Finalization();
}

ide::TPackage TVtrPackage::ForEnvironment() {
    // The lambdas hold a bare pointer to this object. Once the environment has called Unload, the
    // destructor's own call finds FLoaded false and does nothing.
    return {VtrPackageFileName(), [] { Register(); }, {}, [this] { Load(); }, [this] { Unload(); }};
}

} // namespace zemfa
