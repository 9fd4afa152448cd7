// The fault-injection point of the tools' writes (the wizard's file layer, the setup
// program's files and registry). Every operation that changes the disk (creating a file,
// writing to it, flushing it, renaming, removing, making a folder) asks FileOperation
// first; a test switches a fault on to make the k-th operation fail, to fill the disk
// from there on, to freeze the disk as a killed process would, or to kill the process
// for real.
#pragma once

#include "rtl/System.h"

#include <cstdint>

namespace zemfa {

enum class TFileOp { Create, Write, Sync, Rename, Remove, MakeFolder };

enum class TFileFaultKind {
    None,
    // Operation At fails with Error; the others succeed.
    Fail,
    // From operation At on, what adds data (create, write, flush, make folder) fails
    // with ENOSPC; removing and renaming still work.
    DiskFull,
    // From operation At on, every operation fails without touching the disk: the state
    // a process killed there leaves behind.
    Stop,
    // Operation At kills the process (SIGKILL) before it is done.
    Kill
};

struct TFileFault {
    TFileFaultKind Kind = TFileFaultKind::None;
    int64_t At = 0;
    int Error = 5; // EIO
};

// Sets the fault (None switches it off) and starts counting operations from 0.
void SetFileFault(const TFileFault& Fault);
// "fail:K", "full:K", "stop:K" or "kill:K" (K from 1); False for anything else.
bool ParseFileFault(const String& Text, TFileFault& Fault);
// Sets the fault that ZEMFA_TEST_FILE_FAULT names (the programs' switch for the tests);
// False when it is set to something ParseFileFault does not take.
bool UseEnvironmentFileFault();
// Operations counted since the last SetFileFault (only while a fault is set; a fault
// far beyond the run counts all of it).
int64_t FileOperationCount();
// Whether the fault has struck since the last SetFileFault.
bool FileFaultStruck();
// Counts one operation; 0 to go ahead, else the errno it must fail with (untouched disk).
int FileOperation(TFileOp Op);

} // namespace zemfa
