// Global memory blocks.
#include <cstdlib>
#include <cstring>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"

namespace {

constexpr std::uint32_t kMagic = 0x474D454D;  // "MEMG"

// Header in front of the caller's bytes. Its 16 bytes and alignment keep the address GlobalLock
// returns, one header past the handle, 16-byte aligned too.
struct alignas(16) Block {
    std::uint32_t magic;
    std::uint32_t locks;
    std::uint64_t size;
};

// Null or a header without the mark gives null, which each caller turns into its own failure
// answer.
Block* Valid(HGLOBAL handle) {
    Block* b = reinterpret_cast<Block*>(handle);
    return b && b->magic == kMagic ? b : nullptr;
}

}  // namespace

bool (*kernel::testRefuseAllocation)() = nullptr;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    // Asked before anything is allocated, so a refusal leaves nothing to free.
    if (kernel::testRefuseAllocation && kernel::testRefuseAllocation()) return nullptr;
    // A request for 0 bytes still gets one after the header, while `size` records 0.
    std::size_t total = sizeof(Block) + (bytes ? bytes : 1);
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!p) return nullptr;
    Block* b = static_cast<Block*>(p);
    b->magic = kMagic;
    b->locks = 0;
    b->size = bytes;
    return reinterpret_cast<HGLOBAL>(b);
}

LPVOID GlobalLock(HGLOBAL block) {
    Block* b = Valid(block);
    if (!b) return nullptr;
    ++b->locks;
    return b + 1;
}

// Non-zero while the block stays locked, as Windows answers.
BOOL GlobalUnlock(HGLOBAL block) {
    Block* b = Valid(block);
    if (!b || b->locks == 0) return FALSE;
    // After two locks, the first unlock leaves one and gives TRUE; the second gives FALSE.
    return --b->locks != 0;
}

// 0 on success; the handle itself when it is not a block.
HGLOBAL GlobalFree(HGLOBAL block) {
    Block* b = Valid(block);
    if (!b) return block;
    b->magic = 0;
    std::free(b);
    return nullptr;
}
