// Gzip streams made and undone in memory for tests, as the handheld writes
// its battery and state files and reads compressed images. Link ZLIB::ZLIB.
#pragma once

#include <zlib.h>

#include <string>

// The gzip stream of raw.
inline std::string GzipBytes(std::string const &raw)
{
    std::string gz(compressBound(uLong(raw.size())) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef *>(gz.data());
    z.avail_out = uInt(gz.size());
    deflate(&z, Z_FINISH);
    gz.resize(z.total_out);
    deflateEnd(&z);
    return gz;
}

// The bytes of the gzip stream gz (its first member), at most limit of them.
inline std::string GunzipBytes(std::string const &gz, size_t limit = size_t(1) << 24)
{
    std::string raw(limit, '\0');
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.data()));
    z.avail_in = uInt(gz.size());
    z.next_out = reinterpret_cast<Bytef *>(raw.data());
    z.avail_out = uInt(raw.size());
    inflate(&z, Z_FINISH);
    raw.resize(z.total_out);
    inflateEnd(&z);
    return raw;
}
