// Object types with their attributes, and the value objects that follow such a type:
// the in-memory data's description of structured column values (arrays) and the
// interface through which object fields read and write their elements.
#pragma once

#include "framework/SharedObject.h"
#include "rtl/System.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zemfa {

class TObjectType;

// One member of an object type. An attribute of an object data type holds one
// reference to its own object type; the owner is a weak back reference.
class TAttribute {
public:
    explicit TAttribute(TObjectType* Owner) : FOwner(Owner) {}
    ~TAttribute();
    TAttribute(const TAttribute&) = delete;
    TAttribute& operator=(const TAttribute&) = delete;

    TObjectType* GetOwner() const { return FOwner; }
    const String& GetName() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    // 1-based position in the owner's list.
    int32_t GetAttributeNo() const { return FAttributeNo; }
    void SetAttributeNo(int32_t Value) { FAttributeNo = Value; }
    uint16_t GetDataType() const { return FDataType; }
    void SetDataType(uint16_t Value) { FDataType = Value; }
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }
    int32_t GetLength() const { return FLength; }
    void SetLength(int32_t Value) { FLength = Value; }
    int32_t GetScale() const { return FScale; }
    void SetScale(int32_t Value) { FScale = Value; }
    TObjectType* GetObjectType() const { return FObjectType; }
    // Takes one reference to Value and drops the one to the old type.
    void SetObjectType(TObjectType* Value);

private:
    TObjectType* FOwner;
    String FName;
    int32_t FAttributeNo = 0;
    uint16_t FDataType = 0;
    int32_t FSize = 0;
    int32_t FLength = 0;
    int32_t FScale = 0;
    TObjectType* FObjectType = nullptr;
};

// A shared description of a structured value; the last Release frees it with its
// attributes.
class TObjectType : public TSharedObject {
public:
    TObjectType() = default;

    const String& GetName() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    uint16_t GetDataType() const { return FDataType; }
    void SetDataType(uint16_t Value) { FDataType = Value; }
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }

    int32_t AttributeCount() const { return int32_t(FAttributes.size()); }
    // Raises EListError outside 0 .. AttributeCount() - 1.
    TAttribute& GetAttributes(int32_t Index) const;
    // A new attribute owned by this type, appended and numbered.
    TAttribute& AddAttribute();
    void ClearAttributes() { FAttributes.clear(); }

protected:
    ~TObjectType() override = default;

private:
    String FName;
    uint16_t FDataType = 0;
    int32_t FSize = 0;
    std::vector<std::unique_ptr<TAttribute>> FAttributes;
};

// A shared value that follows an object type; object fields reach its elements by
// attribute names that carry the indices ("[2][3]").
class TDBObject : public TSharedObject {
public:
    TDBObject() = default;

    TObjectType* GetObjectType() const { return FObjectType; }
    virtual void Disconnect() {}
    // Takes one reference to Value and drops the one to the old type.
    virtual void SetObjectType(TObjectType* Value);
    virtual bool GetIsNull() const { return true; }
    // Buffer receives a copy of the attribute's value, which the caller owns, unless
    // NativeBuffer comes back true (then Buffer is null).
    virtual void GetAttributeValue(const String& Name, std::unique_ptr<uint8_t[]>& Buffer,
                                   uint16_t& Length, bool& IsBlank, bool& NativeBuffer);
    virtual void SetAttributeValue(const String& Name, const void* Buffer, uint16_t Length);
    virtual bool GetAttrIsNull(const String& Name) const;

protected:
    ~TDBObject() override;

private:
    TObjectType* FObjectType = nullptr;
};

} // namespace zemfa
