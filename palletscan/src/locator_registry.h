#pragma once

class PointSetLocator;

namespace qzpl {

// The locators handed out by the flat interface, so that a handle is looked up rather than
// trusted. Thread-safe.
void registerLocator(PointSetLocator* locator);
// The locator of a handle, or null for one that was never handed out or is destroyed.
PointSetLocator* findLocator(const void* handle);
// Takes the locator out of the set; false when it was not in it.
bool unregisterLocator(const void* handle);

}  // namespace qzpl
