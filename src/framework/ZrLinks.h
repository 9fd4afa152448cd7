// Plain references between the objects of a database session (a command, and through it
// its record set, to its connection and transaction; a transaction to its connections; a
// blob to both) that stay safe whatever goes first: the object referred to keeps a list
// of the links to it and, before it goes, tells each holder and empties the link.
#pragma once

#include <mutex>

namespace zemfa {

class TZrLink;
class TZrLinks;

// An object that holds links.
class TZrLinkHolder {
public:
    // Link's target is going away and is still whole: the holder ends what it runs on
    // it. Link is empty already; the holder clears its own copies of the pointer.
    virtual void LinkGone(TZrLink& Link) noexcept = 0;

protected:
    ~TZrLinkHolder() = default;
};

// One reference of a holder to a target. Set and Reset may run on any thread; a
// target and its holders must not be destroyed on two threads at once.
class TZrLink {
public:
    explicit TZrLink(TZrLinkHolder& Holder) : FHolder(Holder) {}
    ~TZrLink() { Reset(); }
    TZrLink(const TZrLink&) = delete;
    TZrLink& operator=(const TZrLink&) = delete;

    // Links to Target (null empties the link).
    void Set(TZrLinks* Target);
    void Reset() { Set(nullptr); }
    bool Linked() const;

private:
    friend class TZrLinks;

    TZrLinkHolder& FHolder;
    TZrLinks* FTarget = nullptr;
    TZrLink* FPrev = nullptr;
    TZrLink* FNext = nullptr;
};

// The links to one target: a list with constant-time unlinking (record sets make a
// blob value per row).
class TZrLinks {
public:
    TZrLinks() = default;
    // The owner calls NotifyAll before; what is left is emptied without notice.
    ~TZrLinks();
    TZrLinks(const TZrLinks&) = delete;
    TZrLinks& operator=(const TZrLinks&) = delete;

    // Empties every link, the last made first, and tells its holder. A holder may end
    // other links meanwhile, and links made meanwhile are told too.
    void NotifyAll() noexcept;
    // Calls F(Holder) for each link; F must not end links.
    template <class F> void ForEach(F&& Func) {
        std::lock_guard<std::recursive_mutex> Guard(FLock);
        for (TZrLink* Link = FLast; Link != nullptr; Link = Link->FPrev)
            Func(Link->FHolder);
    }
    bool Empty() const;

private:
    friend class TZrLink;
    void Add(TZrLink& Link);
    void Remove(TZrLink& Link);

    mutable std::recursive_mutex FLock;
    TZrLink* FLast = nullptr;
};

} // namespace zemfa
