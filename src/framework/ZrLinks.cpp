/*
 * Each target keeps an intrusive doubly linked list, so joining and leaving it allocate nothing
 * and take constant time. Set leaves the old target's list before it joins the new one. The lock
 * is recursive because NotifyAll and the destructor call Remove while holding it.
 */
#include "framework/ZrLinks.h"

namespace zemfa {

void TZrLink::Set(TZrLinks* Target) {
    if (Target == FTarget) return;
    if (FTarget != nullptr) FTarget->Remove(*this);
    if (Target != nullptr) Target->Add(*this);
}

bool TZrLink::Linked() const {
    return FTarget != nullptr;
}

TZrLinks::~TZrLinks() {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    while (FLast != nullptr)
        Remove(*FLast);
}

void TZrLinks::Add(TZrLink& Link) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    Link.FTarget = this;
    Link.FPrev = FLast;
    Link.FNext = nullptr;
    if (FLast != nullptr) FLast->FNext = &Link;
    FLast = &Link;
}

void TZrLinks::Remove(TZrLink& Link) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    if (Link.FTarget != this) return;
    if (Link.FNext != nullptr)
        Link.FNext->FPrev = Link.FPrev;
    else
        FLast = Link.FPrev;
    if (Link.FPrev != nullptr) Link.FPrev->FNext = Link.FNext;
    Link.FTarget = nullptr;
    Link.FPrev = Link.FNext = nullptr;
}

void TZrLinks::NotifyAll() noexcept {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // The tail is read again on each pass, since LinkGone may end or make other links and a saved
    // neighbour could be stale.
    while (FLast != nullptr) {
        TZrLink& Link = *FLast;
        Remove(Link);
        Link.FHolder.LinkGone(Link);
    }
}

bool TZrLinks::Empty() const {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return FLast == nullptr;
}

} // namespace zemfa
