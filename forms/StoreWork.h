#pragma once

#include <functional>
#include <vector>

namespace store {
class LendingStore;
struct Loan;
} // namespace store

// A piece of store work, run on the thread that owns the lending store, in order with the desk's
// other store work; with the desk's transactions not yet in the store, as the history lists them.
using StoreWork = std::function<void(store::LendingStore&, const std::vector<store::Loan>& unsent)>;
// Runs the work there and then `done` on the window's thread. Empty where there is no store.
using RunOnStore = std::function<void(StoreWork work, std::function<void()> done)>;
