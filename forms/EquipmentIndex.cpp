#include "forms/EquipmentIndex.h"

#include "forms/EquipmentColumns.h"
#include "platform/text/Cp932.h"
#include "platform/vcl/GridCells.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>

namespace {

constexpr std::uint64_t kFreeSlot = 0;
constexpr std::uint64_t kUnitBits = 0xFFFFFFFFu;

// Units whose slots are fetched ahead of the one being added: a load's million IDs each land
// in a slot far from the last, and the fetch overlaps the work on the units between.
constexpr int kFetchAhead = 16;

std::size_t slotsFor(std::size_t units)
{
    return std::bit_ceil(units + units / 2 + 1);
}

std::uint64_t hashOf(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

bool isAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// The ID's CP932 form, as a desk compares it; ASCII needs no converter.
void keyOf(std::u16string_view id, std::string& key)
{
    if (isAscii(id))
        key.assign(id.begin(), id.end());
    else
        key = text::toAnsi(id);
}

} // namespace

void EquipmentIndex::Build(const TGridCells& cells)
{
    const auto rows = static_cast<std::size_t>(std::max(cells.RowCount(), 1));
    m_cells = &cells;
    m_slots.assign(slotsFor(rows), kFreeSlot);
    m_sameId = {};
    m_rowOf.resize(rows);
    std::iota(m_rowOf.begin(), m_rowOf.end(), 0);
    // Each unit's slot is fetched as it is hashed and filled kFetchAhead units later, when its
    // place in the ring is due for the next unit's hash.
    std::uint64_t hashes[kFetchAhead];
    std::string key;
    for (std::size_t unit = 1; unit < rows + kFetchAhead; ++unit) {
        std::uint64_t& ring = hashes[unit % kFetchAhead];
        if (unit > kFetchAhead)
            add(static_cast<std::int32_t>(unit - kFetchAhead), ring, key);
        if (unit < rows) {
            keyOf(cells.Cell(equipment::kIdColumn, static_cast<int>(unit)), key);
            ring = hashOf(key);
            __builtin_prefetch(&m_slots[ring & (m_slots.size() - 1)], 1);
        }
    }
}

void EquipmentIndex::Clear() noexcept
{
    m_cells = nullptr;
    m_slots = {};
    m_sameId = {};
    m_rowOf = {};
}

void EquipmentIndex::add(std::int32_t unit, std::uint64_t hash, std::string& key)
{
    const std::uint64_t tag = hash & ~kUnitBits;
    const std::size_t mask = m_slots.size() - 1;
    bool keyed = false;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        if (entry == kFreeSlot) {
            m_slots[slot] = tag | static_cast<std::uint32_t>(unit);
            return;
        }
        if ((entry & ~kUnitBits) != tag)
            continue;
        if (!keyed) {
            keyOf(m_cells->Cell(equipment::kIdColumn, m_rowOf[unit]), key);
            keyed = true;
        }
        const auto head = static_cast<std::int32_t>(entry & kUnitBits);
        if (idEquals(head, key)) { // the same ID again: chained behind the first
            if (m_sameId.empty())
                m_sameId.assign(m_rowOf.size(), -1);
            m_sameId[unit] = m_sameId[head];
            m_sameId[head] = unit;
            return;
        }
    }
}

void EquipmentIndex::Permute(int first, const std::vector<int>& order)
{
    if (m_rowOf.empty())
        return;
    std::vector<std::int32_t> unitAt(m_rowOf.size());
    for (std::size_t unit = 0; unit < m_rowOf.size(); ++unit)
        unitAt[m_rowOf[unit]] = static_cast<std::int32_t>(unit);
    for (std::size_t i = 0; i < order.size(); ++i)
        m_rowOf[unitAt[first + order[i]]] = first + static_cast<int>(i);
}

bool EquipmentIndex::idEquals(std::int32_t unit, std::string_view key) const
{
    const std::u16string_view id = m_cells->Cell(equipment::kIdColumn, m_rowOf[unit]);
    if (isAscii(id))
        return std::equal(id.begin(), id.end(), key.begin(), key.end(),
                          [](char16_t c, char k) { return c == static_cast<unsigned char>(k); });
    return text::toAnsi(id) == key;
}

int EquipmentIndex::FirstRowOf(std::string_view key) const
{
    if (m_slots.empty())
        return -1;
    const std::uint64_t hash = hashOf(key);
    const std::uint64_t tag = hash & ~kUnitBits;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != kFreeSlot; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        const auto head = static_cast<std::int32_t>(entry & kUnitBits);
        if ((entry & ~kUnitBits) != tag || !idEquals(head, key))
            continue;
        // The rows holding this ID, wherever the sort put them: the first wins.
        int first = m_rowOf[head];
        for (std::int32_t unit = m_sameId.empty() ? -1 : m_sameId[head]; unit >= 0; unit = m_sameId[unit])
            first = std::min(first, m_rowOf[unit]);
        return first;
    }
    return -1;
}
