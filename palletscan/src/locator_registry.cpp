/*
 * Keeps a mutex-guarded, process-wide set of locator addresses, so a handle from outside is
 * checked against it before being cast back. register, find and unregister each lock that one set.
 */
#include "locator_registry.h"

#include <mutex>
#include <unordered_set>

namespace qzpl {

namespace {

struct Registry {
    std::mutex mutex;  // guards locators
    std::unordered_set<const void*> locators;
};

Registry& registry()
{
    static Registry* instance = new Registry;  // never destroyed: used until the last unload
    return *instance;
}

}  // namespace

void registerLocator(PointSetLocator* locator)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.locators.insert(locator);
}

PointSetLocator* findLocator(const void* handle)
{
    if (!handle)
        return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Only an address present in the set is cast back; the handle is never dereferenced here.
    return r.locators.count(handle) ? static_cast<PointSetLocator*>(const_cast<void*>(handle)) : nullptr;
}

bool unregisterLocator(const void* handle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.locators.erase(handle) > 0;
}

}  // namespace qzpl
