#include "rtl/System.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace zemfa {

String TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    String name = status == 0 && demangled ? String(demangled.get()) : String(mangled);
    // Drop the namespace: the class library reports bare class names.
    const auto colon = name.rfind("::");
    return colon == String::npos ? name : name.substr(colon + 2);
}

} // namespace zemfa
