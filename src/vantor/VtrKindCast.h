// The kind checks that a change of a form asks of each of its datasets.
#pragma once

#include "rtl/Component.h"

#include <typeinfo>
#include <unordered_map>

namespace zemfa {

// dynamic_cast<T*>(Component), the answer kept per dynamic type: a failing cast walks the
// whole class chain comparing type names, and the same few classes are asked again and
// again. T is a class derived from TComponent.
template <class T> T* KindCast(const TComponent* Component) {
    if (Component == nullptr) return nullptr;
    thread_local std::unordered_map<const std::type_info*, bool> Known;
    const std::type_info* Type = &typeid(*Component);
    auto It = Known.find(Type);
    if (It == Known.end())
        It = Known.emplace(Type, dynamic_cast<const T*>(Component) != nullptr).first;
    return It->second ? static_cast<T*>(const_cast<TComponent*>(Component)) : nullptr;
}

} // namespace zemfa
