/*
 * Wraps zlib for the console file code. GzipBytes compresses a whole buffer into one gzip member;
 * GunzipBounded inflates one or more concatenated members into a sink and refuses output past a
 * limit; GunzipHead inflates only a leading part; IsGzip recognises the two magic bytes. The
 * vector forms pass data without that magic through unchanged, so plain and gzipped files read
 * alike.
 */
#include "modules/common/GzipImage.h"

#include <zlib.h>

#include <algorithm>

namespace ConsoleFiles {

namespace {

// Window bits 15 plus 16 select a 32 KB window with a gzip header and trailer rather than a zlib
// wrapper, for deflate and inflate alike.
constexpr int GzipWindow = 15 + 16;
// The most output room asked of the sink per inflate call.
constexpr size_t Chunk = 1u << 16;

} // namespace

bool GzipBytes(const std::vector<uint8_t> &raw, std::vector<uint8_t> &gz)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound is the worst case for the whole input, so a single Z_FINISH call can complete;
    // gz is then cut to total_out.
    gz.assign(deflateBound(&z, uLong(raw.size())) + 32, 0);
    z.next_in = const_cast<Bytef *>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = gz.data();
    z.avail_out = uInt(gz.size());
    int status = deflate(&z, Z_FINISH);
    gz.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END;
}

GunzipResult GunzipBounded(const std::vector<uint8_t> &gz, size_t limit, std::vector<uint8_t> &out)
{
    out.clear();
    // For plain data and a limit of 8192, a 9000-byte file gives TooLarge with out empty, and a
    // 5000-byte one is copied as it is.
    if (!IsGzip(gz.data(), gz.size())) {
        if (gz.size() > limit)
            return GunzipResult::TooLarge;
        out = gz;
        return GunzipResult::Ok;
    }
    Zorvan::VectorSink sink(out);
    return GunzipBounded(gz.data(), gz.size(), limit, sink);
}

bool GunzipHead(const std::vector<uint8_t> &start, size_t size, std::vector<uint8_t> &out)
{
    if (!IsGzip(start.data(), start.size())) {
        // For plain data, the first size bytes are taken; shorter input yields false with what
        // there is.
        out.assign(start.begin(), start.begin() + std::min(size, start.size()));
        return out.size() == size;
    }
    out.assign(size, 0);
    z_stream z{};
    if (inflateInit2(&z, GzipWindow) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(start.data());
    z.avail_in = uInt(start.size());
    z.next_out = out.data();
    z.avail_out = uInt(size);
    // Z_OK means progress; anything else (the end, no more input, damage)
    // stops.
    while (z.avail_out > 0 && inflate(&z, Z_NO_FLUSH) == Z_OK) {
    }
    // If size is 512 and the stream ends after 300 bytes, out keeps 300 bytes and the result is
    // false.
    out.resize(size - z.avail_out);
    inflateEnd(&z);
    return out.size() == size;
}

bool IsGzip(const uint8_t *data, size_t size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

GunzipResult GunzipBounded(const uint8_t *gz, size_t size, size_t limit, Zorvan::ByteSink &out)
{
    out.Truncate(0);
    z_stream z{};
    if (inflateInit2(&z, GzipWindow) != Z_OK)
        return GunzipResult::Damaged;
    // The last member's trailer ends with its size (modulo 4 GB): the hint
    // for the first room, which a file of several members outgrows.
    if (size >= 18)
        out.Expect(std::min<size_t>(limit + 1, size_t(gz[size - 4]) | size_t(gz[size - 3]) << 8 |
                                                   size_t(gz[size - 2]) << 16 | size_t(gz[size - 1]) << 24));
    z.next_in = const_cast<Bytef *>(gz);
    z.avail_in = uInt(size);
    GunzipResult result = GunzipResult::Damaged;
    for (;;) {
        size_t room = 0;
        // Asking at most limit + 1 minus Size lets inflate write one byte past the limit, which is
        // how TooLarge is detected. A sink that gives no room ends as Damaged.
        uint8_t *at = out.Room(std::min(Chunk, limit + 1 - out.Size()), room);
        if (!at)
            break;
        z.next_out = at;
        z.avail_out = uInt(room);
        int status = inflate(&z, Z_NO_FLUSH);
        out.Filled(room - z.avail_out);
        if (out.Size() > limit) {
            result = GunzipResult::TooLarge;
            break;
        }
        if (status == Z_STREAM_END) {
            // Another member may follow, as gzip allows.
            if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
                if (inflateReset(&z) != Z_OK)
                    break;
                continue;
            }
            result = GunzipResult::Ok;
            break;
        }
        // Ends as Damaged on an inflate error, or when input runs out while output room remains,
        // as with a cut-off file.
        if (status != Z_OK || (z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    // Only Ok leaves output in the sink.
    if (result != GunzipResult::Ok)
        out.Truncate(0);
    return result;
}

// For 8000 bytes: 8000 + 1000 + 4096 = 13096.
size_t GzipSizeBound(size_t size) { return size + size / 8 + 4096; }

} // namespace ConsoleFiles
