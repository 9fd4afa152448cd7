// Hashing and comparing names without regard to ASCII case, for hashed tables keyed by
// component, class and form names.
#pragma once

#include "rtl/SysUtils.h"

#include <cstddef>
#include <string_view>

namespace zemfa {

struct TTextHashIgnoreCase {
    using is_transparent = void;
    // FNV-1a over the upper-cased bytes.
    size_t operator()(std::string_view S) const noexcept {
        size_t H = 1469598103934665603ull;
        for (char C : S) {
            const auto U = static_cast<unsigned char>(C);
            H = (H ^ (U >= 'a' && U <= 'z' ? U - 32u : U)) * 1099511628211ull;
        }
        return H;
    }
};

struct TTextEqualIgnoreCase {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const noexcept {
        return SameText(A, B);
    }
};

} // namespace zemfa
