#pragma once

#include <atomic>

#include <boost/thread/once.hpp>

// The process-wide instance of T, made on first use. DeleteInstance deletes it at most
// once per creation; the next GetInstance makes a new one. Creation and deletion must not
// race each other; the instance guards its own state.
template <class T>
class KoSingleton : public T {
public:
    // Deleted here rather than through a boost::noncopyable base, which T usually has
    // already and would then be an ambiguous second base.
    KoSingleton(const KoSingleton&) = delete;
    KoSingleton& operator=(const KoSingleton&) = delete;

    static T* GetInstance() {
        // A throwing constructor leaves the flag unset, so the next call tries again.
        boost::call_once(onceFlagGetInstance, &KoSingleton::init);
        return pInstance.load(std::memory_order_acquire);
    }

    static void DeleteInstance() {
        boost::call_once(onceFlagDeleteInstance, &KoSingleton::deleteInstance);
    }

private:
    KoSingleton() = default;

    static void init() {
        pInstance.store(new KoSingleton(), std::memory_order_release);
        onceFlagDeleteInstance = BOOST_ONCE_INIT;
    }

    // The pointer is taken out before the delete, so that even a throwing destructor
    // cannot lead to a second delete of the same instance.
    static void deleteInstance() {
        KoSingleton* instance = pInstance.exchange(nullptr, std::memory_order_acq_rel);
        onceFlagGetInstance = BOOST_ONCE_INIT;
        delete instance;
    }

    // Atomic although the once-flags order every access, so that the order is also
    // visible to checkers that cannot see inside the flags.
    static std::atomic<KoSingleton*> pInstance;
    static boost::once_flag onceFlagGetInstance;
    static boost::once_flag onceFlagDeleteInstance;
};

template <class T>
std::atomic<KoSingleton<T>*> KoSingleton<T>::pInstance(nullptr);
template <class T>
boost::once_flag KoSingleton<T>::onceFlagGetInstance = BOOST_ONCE_INIT;
template <class T>
boost::once_flag KoSingleton<T>::onceFlagDeleteInstance = BOOST_ONCE_INIT;
