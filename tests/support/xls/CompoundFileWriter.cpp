/*
 * Builds an OLE compound file in memory with libgsf and copies it out, and writes byte ranges to
 * disk. Failures become exceptions, while smart pointers release the library's objects on every
 * path.
 */
#include "tests/support/xls/CompoundFileWriter.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace testing_support::xls {

namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace

std::vector<std::uint8_t> compoundFile(const std::vector<CompoundStream>& streams)
{
    // A static local is initialised once, so later calls skip gsf_init.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;

    GObjectPtr<GsfOutput> sink(gsf_output_memory_new());
    {
        // Declared inside the sink's lifetime, since the root writes into it.
        GObjectPtr<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
        for (const CompoundStream& stream : streams) {
            GObjectPtr<GsfOutput> child(gsf_outfile_new_child(root.get(), stream.name.c_str(), FALSE));
            // Each stream is closed before the root, whose own close completes the file's
            // directory and tables.
            if (!gsf_output_write(child.get(), stream.data.size(), stream.data.data()) || !gsf_output_close(child.get()))
                throw std::runtime_error("cannot write the stream " + stream.name);
        }
        if (!gsf_output_close(GSF_OUTPUT(root.get())))
            throw std::runtime_error("cannot finish the compound file");
    }
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    // The memory belongs to the sink and goes with it on return, hence the copy.
    return std::vector<std::uint8_t>(bytes, bytes + gsf_output_size(sink.get()));
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors of buffered writes; a failed open is caught here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace testing_support::xls
