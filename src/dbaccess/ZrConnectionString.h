// The connection-string builder base: "Name=Value;..." text parsed into property-id
// writes and composed from property-id reads, with the keyword table of a subclass.
#pragma once

#include "rtl/Variants.h"

#include <functional>
#include <vector>

namespace zemfa {

struct TConnectionStringKeyword {
    String Name;
    int32_t Id;
    // Never composed into a text that a caller can read back.
    bool Secret = false;
    // Composed as "Name=" when empty: the property's default is not empty, so a text
    // without it would read back to the default.
    bool ComposeEmpty = false;
};

class TZrConnectionStringBuilder {
public:
    using TReadCallback = std::function<Variant(int32_t Id)>;
    using TWriteCallback = std::function<void(int32_t Id, const Variant& Value)>;

    TZrConnectionStringBuilder(TReadCallback Read, TWriteCallback Write)
        : FRead(std::move(Read)), FWrite(std::move(Write)) {}
    virtual ~TZrConnectionStringBuilder() = default;

    // Calls the write callback once per pair, in text order. Names are matched without
    // regard to case; a value may be quoted with ' or " (a doubled quote inside stands
    // for one). An unknown keyword or a part without "=" raises EDatabaseError before
    // anything is written.
    void SetConnectionString(const String& Text);
    // The pairs of every keyword that is not secret and whose value is not empty (or that
    // is composed empty), in keyword-table order; values with ";", "=", quotes or outer
    // blanks are quoted.
    String GetConnectionString() const;

    // The subclass's keywords.
    virtual const std::vector<TConnectionStringKeyword>& Keywords() const = 0;
    const TConnectionStringKeyword* FindKeyword(const String& Name) const;

private:
    TReadCallback FRead;
    TWriteCallback FWrite;
};

} // namespace zemfa
