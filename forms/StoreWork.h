#pragma once

#include <functional>

namespace store {
class LendingStore;
} // namespace store

// A piece of store work, run on the thread that owns the lending store, in order with the desk's
// other store work.
using StoreWork = std::function<void(store::LendingStore&)>;
// Runs the work there and then `done` on the window's thread. Empty where there is no store.
using RunOnStore = std::function<void(StoreWork work, std::function<void()> done)>;
