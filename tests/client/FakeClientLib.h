// A fake client library kept open by a test, so that its settings stay in place while
// the binding opens and closes it, with access to the setters it exports.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zemfa::test {

// The fakes are built into the folder "fakes" beside the test programs' folder; found
// from the running program, so that no build path is compiled into the tests.
inline std::string FakeLibDir() {
    return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "fakes")
        .string();
}

inline std::string FakeLibPath(const std::string& Name) {
    return FakeLibDir() + "/lib" + Name + ".so";
}

class TFakeClientLib {
public:
    explicit TFakeClientLib(const std::string& Name)
        : FPath(FakeLibPath(Name)), FHandle(dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (FHandle == nullptr) ADD_FAILURE() << "cannot open " << FPath << ": " << dlerror();
        if (auto Reset = Function<void (*)()>("fake_reset")) Reset();
    }
    ~TFakeClientLib() {
        if (FHandle != nullptr) dlclose(FHandle);
    }
    TFakeClientLib(const TFakeClientLib&) = delete;
    TFakeClientLib& operator=(const TFakeClientLib&) = delete;

    const std::string& Path() const { return FPath; }
    void* Symbol(const char* Name) const { return dlsym(FHandle, Name); }
    template <class F> F Function(const char* Name) const {
        return reinterpret_cast<F>(Symbol(Name));
    }

    void SetVersion(const char* Text) const {
        Function<void (*)(const char*)>("fake_set_version")(Text);
    }
    void SetMajorMinor(int Major, int Minor) const {
        Function<void (*)(int, int)>("fake_set_major_minor")(Major, Minor);
    }
    std::string LastCall() const { return Function<const char* (*)()>("fake_last_call")(); }

private:
    std::string FPath;
    void* FHandle;
};

} // namespace zemfa::test
