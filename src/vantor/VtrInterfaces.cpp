/*
 * Switches the calling thread to the package's floating-point control state at load and puts the
 * earlier state back at unload. Initialization stores the whole environment in one static record
 * before changing anything; finalization restores from that record and marks it empty. The
 * environment belongs to a thread while the record is shared, so both calls must come from the
 * same thread.
 */
#include "vantor/VtrInterfaces.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrUtils.h"

#include <cfenv>
#include <exception>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#include <xmmintrin.h>
#define ZEMFA_VTR_X86 1
#endif

namespace zemfa {

namespace {

// MXCSR bits 0-5 are sticky exception flags, not control.
constexpr uint32_t MxcsrFlags = 0x3F;

struct TSavedFpuEnvironment {
    fenv_t Environment{};
    bool Saved = false;
};

TSavedFpuEnvironment& SavedFpuEnvironment() {
    static TSavedFpuEnvironment saved;
    return saved;
}

void SetPackageFpuControl() {
#ifdef ZEMFA_VTR_X86
    // The whole control word is written, so precision and rounding change along with the exception
    // masks.
    fpu_control_t word = MCW_EM;
    _FPU_SETCW(word);
#endif
#ifdef __GLIBC__
    // On x86-64 this masks the SSE exceptions as well; elsewhere it is the only control.
    if (fedisableexcept(FE_ALL_EXCEPT) == -1) throw Exception("fedisableexcept failed");
#endif
}

} // namespace

TFpuControlState GetFpuControlState() {
    TFpuControlState state;
#ifdef ZEMFA_VTR_X86
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    state.ControlWord = word;
    // Ordinary arithmetic raises the sticky flags, which would make two equal control states
    // compare unequal: 0x1FA1 is reported as 0x1F80.
    state.SseControl = _mm_getcsr() & ~MxcsrFlags;
#else
    state.ControlWord = static_cast<uint32_t>(fegetround());
#ifdef __GLIBC__
    state.SseControl = static_cast<uint32_t>(fegetexcept());
#endif
#endif
    return state;
}

void VtrInterfacesInitialization() {
    TVtrUtils::AddLogMessage("");
    TVtrUtils::AddLogMessage("Try load Vantor....");
    TVtrUtils::AddLogMessage("VtrInterfaces.Initialization - Try call Set8087CW");
    try {
        TSavedFpuEnvironment& saved = SavedFpuEnvironment();
        if (fegetenv(&saved.Environment) != 0) throw Exception("fegetenv failed");
        // Set before the control state changes, so that finalization can restore even after
        // SetPackageFpuControl failed halfway.
        saved.Saved = true;
        SetPackageFpuControl();
        TVtrUtils::AddLogMessage("VtrInterfaces.Initialization - success");
    } catch (const std::exception&) {
        TVtrUtils::AddLogMessage("VtrInterfaces.Initialization - Failed");
    }
}

void VtrInterfacesFinalization() {
    TVtrUtils::AddLogMessage("VtrInterfaces.finalization - Try call Set8087CW");
    try {
        TSavedFpuEnvironment& saved = SavedFpuEnvironment();
        // Nothing saved: the state found at load is the one still set.
        if (saved.Saved && fesetenv(&saved.Environment) != 0) throw Exception("fesetenv failed");
        // Cleared after the restore, so a second finalization leaves the environment alone.
        saved.Saved = false;
        TVtrUtils::AddLogMessage("VtrInterfaces.finalization - success");
    } catch (const std::exception&) {
        TVtrUtils::AddLogMessage("VtrInterfaces.finalization - Failed");
    }
}

} // namespace zemfa
