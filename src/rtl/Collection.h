// TCollection and TCollectionItem of the class-library stand-in: an owned list of
// items whose class the collection's factory chooses.
#pragma once

#include "rtl/Classes.h"

#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

class TCollection;

class TCollectionItem : public TPersistent {
public:
    TCollectionItem() = default;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return FCollection; }
    // The position in the collection; -1 outside one.
    int32_t Index() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

class TCollection : public TPersistent {
public:
    // Makes an item of the collection's item class.
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

    explicit TCollection(TItemFactory ItemFactory) : FItemFactory(std::move(ItemFactory)) {}
    ~TCollection() override = default;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TCollectionItem* Items(int32_t Index) const;
    // Appends a new item of the item class.
    TCollectionItem* Add();
    TCollectionItem* Insert(int32_t Index);
    void Delete(int32_t Index);
    void Clear();
    // Items of Source copied one by one into new items of this collection's class.
    void Assign(const TPersistent& Source) override;
    // The object the collection belongs to, or none.
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    // Called after an item was added, removed or changed (Item null: many).
    virtual void Update(TCollectionItem* Item);

private:
    TItemFactory FItemFactory;
    std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

} // namespace zemfa
