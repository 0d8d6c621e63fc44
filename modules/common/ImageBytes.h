// The bytes of a game image as the image reader reads them: a zero-filled
// block of whole 16 KB pages that the readers fill in place (a file straight
// from the disk, gzip and zip data straight from the inflater) and that a
// machine may then keep as its cartridge, so the image is written into
// memory once. Its room is sized by the readers' hints, never past the
// ceiling the reader sets; a hint that falls short moves it once to a larger
// block. Freed unless released. The blocks come from the heap, or from the
// allocator a machine gives it for a block it will keep.
#pragma once

#include "common/zorvan/ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace ConsoleFiles {

class ImageBytes final : public Zorvan::ByteSink {
public:
    static constexpr size_t PageSize = 0x4000;

    using Allocate = void *(*)(size_t size); // zero-filled, or null
    using Release = int (*)(void *block);

    ImageBytes();
    ImageBytes(Allocate allocate, Release release) : allocate(allocate), release(release) {}
    ImageBytes(const ImageBytes &) = delete;
    ImageBytes &operator=(const ImageBytes &) = delete;
    ImageBytes(ImageBytes &&other) noexcept { *this = std::move(other); }
    ImageBytes &operator=(ImageBytes &&other) noexcept;
    ~ImageBytes() { Free(); }

    const uint8_t *data() const { return block; }
    size_t size() const { return used; }
    std::span<const uint8_t> bytes() const { return {block, used}; }
    // The block and its size in bytes, which the caller now owns (to be
    // freed by the release function it was made with); the bytes past
    // size() are zero.
    uint8_t *Give(size_t &blockSize);
    void Free();
    // Empties it; hints larger than ceiling bytes reserve only that much.
    void Reset(size_t ceiling);

    void Expect(size_t total) override;
    uint8_t *Room(size_t want, size_t &got) override;
    void Filled(size_t n) override { used += n; }
    size_t Size() const override { return used; }
    void Truncate(size_t size) override;

private:
    bool Reserve(size_t total);

    Allocate allocate;
    Release release;
    uint8_t *block = nullptr;
    size_t capacity = 0, used = 0, ceiling = 0;
};

// size rounded up to whole pages.
inline size_t RoundToImagePages(size_t size) { return (size + ImageBytes::PageSize - 1) & ~(ImageBytes::PageSize - 1); }

} // namespace ConsoleFiles
