/*
 * Implements the image buffer: a page-rounded block taken from the allocate function and given
 * back through release, of which the first used bytes hold data. Writers ask Room for a pointer
 * into the free space and report with Filled what they wrote. Expect reserves ahead from a size
 * hint, capped by the ceiling. Give hands the block and its capacity to the caller and leaves the
 * object empty.
 */
#include "modules/common/ImageBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ConsoleFiles {

namespace {

// calloc gives the zero-filled block that the Allocate type asks for, so bytes never written stay
// zero.
void *HeapAllocate(size_t size) { return std::calloc(size, 1); }
int HeapRelease(void *block)
{
    std::free(block);
    return 1;
}

} // namespace

ImageBytes::ImageBytes() : allocate(HeapAllocate), release(HeapRelease) {}

ImageBytes &ImageBytes::operator=(ImageBytes &&other) noexcept
{
    if (this != &other) {
        Free();
        allocate = other.allocate;
        release = other.release;
        block = std::exchange(other.block, nullptr);
        capacity = std::exchange(other.capacity, 0);
        used = std::exchange(other.used, 0);
        ceiling = other.ceiling;
    }
    return *this;
}

void ImageBytes::Free()
{
    if (block)
        release(block);
    block = nullptr;
    capacity = used = 0;
}

void ImageBytes::Reset(size_t limit)
{
    Free();
    ceiling = limit;
}

uint8_t *ImageBytes::Give(size_t &blockSize)
{
    blockSize = capacity;
    capacity = used = 0;
    return std::exchange(block, nullptr);
}

bool ImageBytes::Reserve(size_t total)
{
    // A zero total still reserves one page, so capacity is never zero after a Reserve that
    // succeeds; e.g. 0x4001 bytes round up to 0x8000.
    const size_t wanted = RoundToImagePages(total > 0 ? total : 1);
    if (wanted <= capacity)
        return true;
    auto *larger = static_cast<uint8_t *>(allocate(wanted));
    if (!larger)
        return false;
    if (used)
        std::memcpy(larger, block, used);
    if (block)
        release(block);
    block = larger;
    capacity = wanted;
    return true;
}

// A hint above the ceiling reserves only ceiling + 1 bytes, rounded up to pages; Room can still
// grow the block past that when more is written.
void ImageBytes::Expect(size_t total) { Reserve(std::min(total, ceiling + 1)); }

uint8_t *ImageBytes::Room(size_t want, size_t &got)
{
    // The block grows only when it is full, to twice its capacity or to used + want if that is
    // more; e.g. from empty with want 100 it becomes one 0x4000 page.
    if (capacity == used && !Reserve(std::max(2 * capacity, used + want)))
        return nullptr;
    got = std::min(want, capacity - used);
    return block + used;
}

void ImageBytes::Truncate(size_t size)
{
    // The bytes past the image stay zero, as a cartridge's tail must be.
    if (size < used)
        std::memset(block + size, 0, used - size);
    used = std::min(used, size);
}

} // namespace ConsoleFiles
