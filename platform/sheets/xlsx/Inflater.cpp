#include "platform/sheets/xlsx/Inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

namespace sheets::xlsx {

namespace {

constexpr std::size_t kInputBytes = std::size_t{64} << 10;

} // namespace

// The state is left uninitialized until isal_inflate_init sets what it needs: most of it is
// tables and buffers, written before they are read, and touching them all costs page faults.
Inflater::Inflater() : m_state(new inflate_state), m_input(new unsigned char[kInputBytes])
{
    isal_inflate_init(m_state.get());
    m_state->crc_flag = ISAL_GZIP_NO_HDR; // a raw stream, with the CRC-32 that zip keeps
}

Inflater::~Inflater() = default;

Inflater::Status Inflater::inflate(char* out, std::size_t size,
                                   const std::function<std::size_t(unsigned char*, std::size_t)>& input,
                                   std::size_t& count)
{
    inflate_state& state = *m_state;
    state.next_out = reinterpret_cast<std::uint8_t*>(out);
    state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
    const std::uint32_t room = state.avail_out;
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
        bool moreInput = true;
        if (state.avail_in == 0) {
            state.next_in = m_input.get();
            state.avail_in = static_cast<std::uint32_t>(input(m_input.get(), kInputBytes));
            moreInput = state.avail_in > 0;
        }
        const std::uint32_t roomBefore = state.avail_out;
        if (isal_inflate(&state) != ISAL_DECOMP_OK)
            return Status::Invalid;
        // Without input left, a stream that neither gives out more nor ends never will.
        if (!moreInput && state.avail_out == roomBefore && state.block_state != ISAL_BLOCK_FINISH)
            return Status::Truncated;
    }
    count = room - state.avail_out;
    return Status::Ok;
}

bool Inflater::finished() const
{
    return m_state->block_state == ISAL_BLOCK_FINISH;
}

std::uint32_t Inflater::crc() const
{
    return m_state->crc;
}

} // namespace sheets::xlsx
