#include "vantor/VtrExports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace zemfa::test {
namespace {

using TExportProc = void (*)(const char16_t*, const char16_t*);

// The package as another program loads it: every export is there and a null text is
// refused quietly.
TEST(VtrExportsTest, PackageExportsAreSafeOnNullArguments) {
    void* Package = dlopen(ZEMFA_VANTOR_PACKAGE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Package, nullptr) << dlerror();
    for (const char* Name : {"ShowVantor", "CreateDefaultControl"}) {
        auto Proc = reinterpret_cast<TExportProc>(dlsym(Package, Name));
        ASSERT_NE(Proc, nullptr) << Name;
        Proc(nullptr, nullptr);
        Proc(u"Form1", nullptr);
        Proc(nullptr, u"Query1");
        Proc(u"", u"");
    }
    auto* Flag = static_cast<bool*>(dlsym(Package, "ShowOnStart"));
    ASSERT_NE(Flag, nullptr);
    EXPECT_FALSE(*Flag);
    // Only the package's own names are visible.
    EXPECT_EQ(dlsym(Package, "_ZN5zemfa11TVtrToolWindow12FormInstanceEv"), nullptr);
    EXPECT_EQ(dlclose(Package), 0);
}

} // namespace
} // namespace zemfa::test
