// The base of the server enumerators.
#pragma once

namespace zemfa {

// Lists no servers of its own; a library derives its enumerator to have a class of its
// own name.
class TZrServerEnumerator {
public:
    TZrServerEnumerator() = default;
    virtual ~TZrServerEnumerator() = default;
};

} // namespace zemfa
