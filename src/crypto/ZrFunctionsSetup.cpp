/*
 * Converts text between UTF-16, UTF-8 and the system code page, swaps 16-bit byte order, and tests
 * an object's class along its ancestors. The string functions wrap the two buffer functions, which
 * share one convention: the result counts the terminating zero, so callers subtract one. Both
 * class tests use the same ancestor walk and differ in how two classes are matched. One
 * process-wide atomic pointer holds the test offered to other code, chosen on first use.
 */
#include "crypto/ZrFunctionsSetup.h"

#include "rtl/Encoding.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>

namespace zemfa::setup {

namespace {

bool IsContinuation(unsigned char C) {
    return C >= 0x80 && C <= 0xBF;
}

// The unqualified name of a class, as TObject::ClassName gives it.
String PlainName(const std::type_info& Type) {
    // The demangler allocates its result with malloc, hence the free deleter. If demangling fails,
    // the raw type name is used.
    int Status = 0;
    std::unique_ptr<char, void (*)(void*)> Demangled(
        abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status), std::free);
    String Name = Status == 0 && Demangled ? String(Demangled.get()) : String(Type.name());
    const size_t Colon = Name.rfind("::");
    return Colon == String::npos ? Name : Name.substr(Colon + 2);
}

// Walks the class and its bases through the C++ ABI's type information.
template <class TMatch> bool AnyAncestor(const std::type_info& Type, const TMatch& Match) {
    // The class itself is tried first, then its bases depth first, ending at the first match. A
    // class without bases fits neither cast below and gives false.
    if (Match(Type)) return true;
    if (const auto* Single = dynamic_cast<const abi::__si_class_type_info*>(&Type))
        return AnyAncestor(*Single->__base_type, Match);
    if (const auto* Multi = dynamic_cast<const abi::__vmi_class_type_info*>(&Type)) {
        for (unsigned I = 0; I < Multi->__base_count; ++I)
            if (AnyAncestor(*Multi->__base_info[I].__base_type, Match)) return true;
    }
    return false;
}

// Compares the file holding this function with the running executable. realpath is needed because
// the loader may report a relative or symlinked path, while /proc/self/exe is already resolved.
// Any failure counts as not being in a library.
bool RunningInLibrary() {
    Dl_info Info{};
    if (dladdr(reinterpret_cast<void*>(&RunningInLibrary), &Info) == 0 || !Info.dli_fname)
        return false;
    char Exe[PATH_MAX] = {};
    // readlink writes no terminating zero; the byte held back keeps the one from the initializer.
    const ssize_t N = readlink("/proc/self/exe", Exe, sizeof Exe - 1);
    if (N <= 0) return false;
    char Mine[PATH_MAX] = {};
    if (realpath(Info.dli_fname, Mine) == nullptr) return false;
    return std::strcmp(Mine, Exe) != 0;
}

std::atomic<TClassTest>& Hook() {
    // A local static is set up once, on the first call, even if that comes from another unit's
    // static initializer.
    static std::atomic<TClassTest> Value{RunningInLibrary() ? &IsClassByName : &IsClassOf};
    return Value;
}

} // namespace

int32_t WideToUtf8Buffer(char* Dest, size_t DestSize, const char16_t* Source, size_t Length) {
    if (Source == nullptr) return 0;
    const String Text = WideToUtf8(std::u16string_view(Source, Length));
    if (Dest == nullptr) return int32_t(Text.size());
    // Zero means failure here, since an empty text that fits returns 1 for its terminator.
    if (DestSize == 0 || Text.size() > DestSize) return 0;
    std::memcpy(Dest, Text.data(), Text.size());
    size_t End = Text.size();
    if (End == DestSize) {
        // No room for the zero: the last character, whole, makes way for it.
        --End;
        while (End > 0 && IsContinuation(static_cast<unsigned char>(Dest[End])))
            --End;
    }
    // With DestSize 4 and "ab" plus a two-byte character, End goes from 4 to 3, then to 2 past the
    // continuation byte; the zero lands at index 2 and the result is 3.
    Dest[End] = 0;
    return int32_t(End + 1);
}

int32_t Utf8ToWideBuffer(char16_t* Dest, size_t DestSize, const char* Source, size_t Length) {
    if (Source == nullptr) return 0;
    const WideString Text = Utf8ToWide(std::string_view(Source, Length));
    // A size query, answered without the terminating zero. Unlike the other direction, a zero
    // DestSize also asks for the size.
    if (Dest == nullptr || DestSize == 0) return int32_t(Text.size());
    if (Text.size() > DestSize) return 0;
    std::copy(Text.begin(), Text.end(), Dest);
    size_t End = Text.size();
    if (End == DestSize) {
        --End;
        // If the unit given up is a low surrogate, its high half goes too, so no half pair is left
        // at the end.
        if (End > 0 && Dest[End] >= 0xDC00 && Dest[End] <= 0xDFFF) --End;
    }
    Dest[End] = 0;
    return int32_t(End + 1);
}

String Utf8Encode(const WideString& S) {
    if (S.empty()) return String();
    // A UTF-16 unit needs at most three UTF-8 bytes, so the text can't fill the buffer and lose
    // its last character to the zero.
    String Buffer(S.size() * 4 + 1, '\0');
    const int32_t N = WideToUtf8Buffer(Buffer.data(), Buffer.size(), S.data(), S.size());
    Buffer.resize(N > 0 ? size_t(N - 1) : 0);
    return Buffer;
}

WideString Utf8Decode(const String& S) {
    if (S.empty()) return WideString();
    // UTF-8 never decodes to more UTF-16 units than it has bytes; the extra unit holds the zero.
    WideString Buffer(S.size() + 1, u'\0');
    const int32_t N = Utf8ToWideBuffer(Buffer.data(), Buffer.size(), S.data(), S.size());
    Buffer.resize(N > 0 ? size_t(N - 1) : 0);
    return Buffer;
}

String AnsiToUtf8String(const String& S) {
    const auto* P = reinterpret_cast<const uint8_t*>(S.data());
    return Utf8Encode(TEncoding::Default().GetWideString({P, S.size()}));
}

String Utf8ToAnsiString(const String& S) {
    const TBytes Bytes = TEncoding::Default().GetBytes(std::u16string_view(Utf8Decode(S)));
    return String(Bytes.begin(), Bytes.end());
}

void SwapByteOrder16(void* Buffer, size_t ByteCount) {
    SwapByteOrder16Copy(Buffer, Buffer, ByteCount);
}

void SwapByteOrder16Copy(const void* Source, void* Dest, size_t ByteCount) {
    const auto* In = static_cast<const uint8_t*>(Source);
    auto* Out = static_cast<uint8_t*>(Dest);
    // Both bytes are read before either is written, so swapping in place works. For ByteCount 5,
    // two pairs are swapped and byte 4 is copied as it is.
    for (size_t I = 0; I + 1 < ByteCount; I += 2) {
        const uint8_t A = In[I], B = In[I + 1];
        Out[I] = B;
        Out[I + 1] = A;
    }
    if (ByteCount % 2 != 0 && In != Out) Out[ByteCount - 1] = In[ByteCount - 1];
}

bool IsClassOf(const TObject* Object, const std::type_info& Class) {
    // typeid on a dereferenced null pointer would throw, so null is answered first.
    if (Object == nullptr) return false;
    return AnyAncestor(typeid(*Object), [&](const std::type_info& T) { return T == Class; });
}

bool IsClassByName(const TObject* Object, const std::type_info& Class) {
    if (Object == nullptr) return false;
    // The wanted name is worked out once, but each class visited is demangled again, which makes
    // this test dearer than IsClassOf.
    const String Wanted = PlainName(Class);
    return AnyAncestor(typeid(*Object),
                       [&](const std::type_info& T) { return PlainName(T) == Wanted; });
}

TClassTest ClassTestHook() {
    return Hook().load();
}

void SetClassTestHook(TClassTest Test) {
    Hook().store(Test);
}

} // namespace zemfa::setup
