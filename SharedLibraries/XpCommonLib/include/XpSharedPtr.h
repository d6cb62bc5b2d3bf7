#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace XpSharedPtrDetail {

// Counter block shared by every pointer to one object. Even an empty pointer owns one, so
// copying never allocates and releasing always follows the same steps.
class _XpSharedCounterBase {
public:
    virtual ~_XpSharedCounterBase() = default;

    void addRef() { strong_.fetch_add(1); }

    // Drops one owner; the last destroys the object. Returns the owners left.
    virtual std::int32_t release() = 0;
    // Drops the block's own reference; the last deletes the block. Returns what is left.
    virtual std::int32_t weakRelease() = 0;

protected:
    std::atomic<std::int32_t> strong_{1};
    std::atomic<std::int32_t> weak_{1};
};

// The block remembers the object as the type it was created with, so the object is
// destroyed as that type whatever type the sharing pointers have.
template <class T>
class _XpSharedCounter : public _XpSharedCounterBase {
public:
    explicit _XpSharedCounter(T* object) : object_(object) {}

    std::int32_t release() override {
        const std::int32_t left = strong_.fetch_sub(1) - 1;
        if (left == 0) {
            static_assert(sizeof(T) > 0, "the object type must be complete where it is released");
            delete object_;
            object_ = nullptr;
            weakRelease();
        }
        return left;
    }

    std::int32_t weakRelease() override {
        const std::int32_t left = weak_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    T* object_;
};

// Selects the converting constructor that checks the object's run-time type.
struct tagDynamicCast {};

} // namespace XpSharedPtrDetail

// Shared-ownership pointer: the last owner to let go destroys the object. Copies may be
// made and dropped on different threads at once; one pointer object itself must not be
// assigned on one thread while another reads it.
template <class T>
class XpSharedPtr {
public:
    using element_type = T;

    XpSharedPtr()
        : object_(nullptr), counter_(new XpSharedPtrDetail::_XpSharedCounter<T>(nullptr)) {}

    // Takes ownership of a newly created object; when the counter block cannot be
    // allocated the error passes and the object is not taken.
    explicit XpSharedPtr(T* object)
        : object_(object), counter_(new XpSharedPtrDetail::_XpSharedCounter<T>(object)) {}

    XpSharedPtr(const XpSharedPtr& other) : object_(other.object_), counter_(other.counter_) {
        counter_->addRef();
    }

    // Shares an object held as a type that converts to T (a derived class).
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    XpSharedPtr(const XpSharedPtr<U>& other) : object_(other.object_), counter_(other.counter_) {
        counter_->addRef();
    }

    // Casts the object down (or across) to T; an empty source or an object that is not a
    // T gives an empty pointer with a block of its own.
    template <class U>
    XpSharedPtr(const XpSharedPtr<U>& other, XpSharedPtrDetail::tagDynamicCast)
        : object_(dynamic_cast<T*>(other.object_)), counter_(nullptr) {
        if (object_ != nullptr) {
            counter_ = other.counter_;
            counter_->addRef();
        } else {
            counter_ = new XpSharedPtrDetail::_XpSharedCounter<T>(nullptr);
        }
    }

    ~XpSharedPtr() { counter_->release(); }

    XpSharedPtr& operator=(const XpSharedPtr& other) {
        assign(other.object_, other.counter_);
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    XpSharedPtr& operator=(const XpSharedPtr<U>& other) {
        assign(other.object_, other.counter_);
        return *this;
    }

    // Lets go of the object and becomes an empty pointer with a block of its own.
    void reset() {
        XpSharedPtrDetail::_XpSharedCounterBase* fresh =
            new XpSharedPtrDetail::_XpSharedCounter<T>(nullptr);
        XpSharedPtrDetail::_XpSharedCounterBase* old = counter_;
        object_ = nullptr;
        counter_ = fresh;
        old->release();
    }

    // Null when empty.
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

private:
    template <class U>
    friend class XpSharedPtr;

    // The old block is released last: its object's destructor may drop the source.
    void assign(T* object, XpSharedPtrDetail::_XpSharedCounterBase* counter) {
        object_ = object;
        if (counter == counter_) {
            return;
        }
        counter->addRef();
        XpSharedPtrDetail::_XpSharedCounterBase* old = counter_;
        counter_ = counter;
        old->release();
    }

    T* object_;
    XpSharedPtrDetail::_XpSharedCounterBase* counter_;
};
