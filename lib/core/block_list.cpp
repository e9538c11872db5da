// A small doubly linked list that owns copies of its elements.  A list is
// handled through its first node, which lives until ll_release; an empty list
// is that node with data NULL.
//
// The library keeps the whole input of a call in one such list, one 8 KB
// block per element, so a 64 MB input means 8,000 copies.  Taking each from
// malloc costs little, but touching 64 MB of fresh memory page by page costs
// as much as the whole conversion.  So block-sized copies are carved from
// large regions that the list keeps: regions are aligned to 2 MB
// and offered to the system for huge pages (one fault per 2 MB instead of
// one per 4 KB), and after ll_clear the first regions are kept for the next
// call of the same context.  Other sizes come from malloc.  Under
// AddressSanitizer every copy comes from malloc, so that overruns between
// neighbouring blocks are still caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

#include "tkv.h"

#if defined(__SANITIZE_ADDRESS__)
#define TKV_LIST_PLAIN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TKV_LIST_PLAIN_MALLOC 1
#endif
#endif

namespace {

// Memory aligned to its own size.  The Windows C runtime has no
// aligned_alloc; its aligned blocks have a free of their own.
void *region_alloc(size_t size) {
#if defined(_WIN32)
    return _aligned_malloc(size, size);
#else
    return std::aligned_alloc(size, size);
#endif
}

void region_free(void *p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

constexpr size_t kRegionSize = size_t{2} << 20; // one huge page
constexpr size_t kKeptRegions = 2;              // kept for reuse after a clear
constexpr size_t kAlign = 16;
constexpr size_t kBlockCopy = sizeof(InputBlock);

// Every element copy is preceded by this header, which tells how to free it.
struct alignas(kAlign) CopyHeader {
    uint32_t from_region;
    uint32_t reserved;
};

constexpr size_t round_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
constexpr size_t kBlockChunk = sizeof(CopyHeader) + round_up(kBlockCopy);

struct Region {
    Region *next; // in allocation order
};
constexpr size_t kRegionHead = round_up(sizeof(Region));

struct FreeChunk {
    FreeChunk *next;
};

// Block-sized copies are bump-allocated over a chain of regions; freed ones
// go to a free list.
struct Arena {
    Region *first = nullptr;  // oldest region
    Region *active = nullptr; // region being carved
    unsigned char *cur = nullptr;
    unsigned char *end = nullptr;
    FreeChunk *free_blocks = nullptr;

    void enter(Region *r) {
        active = r;
        cur = reinterpret_cast<unsigned char *>(r) + kRegionHead;
        end = reinterpret_cast<unsigned char *>(r) + kRegionSize;
    }

    void *take() {
        if (free_blocks) {
            void *p = free_blocks;
            free_blocks = free_blocks->next;
            return p;
        }
        if (static_cast<size_t>(end - cur) < kBlockChunk) {
            if (active && active->next) {
                enter(active->next); // a region kept from an earlier call
            } else {
                void *mem = region_alloc(kRegionSize);
                if (!mem) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
                madvise(mem, kRegionSize, MADV_HUGEPAGE);
#endif
                auto *r = static_cast<Region *>(mem);
                r->next = nullptr;
                if (active) active->next = r;
                else first = r;
                enter(r);
            }
        }
        void *p = cur;
        cur += kBlockChunk;
        return p;
    }

    void give_back(void *chunk) {
        auto *f = static_cast<FreeChunk *>(chunk);
        f->next = free_blocks;
        free_blocks = f;
    }

    // Forgets every chunk and keeps the `keep` oldest regions for reuse.
    void reset(size_t keep) {
        free_blocks = nullptr;
        Region *r = first;
        Region *last_kept = nullptr;
        for (size_t i = 0; r && i < keep; ++i) {
            last_kept = r;
            r = r->next;
        }
        while (r) {
            Region *next = r->next;
            region_free(r);
            r = next;
        }
        if (last_kept) {
            last_kept->next = nullptr;
            enter(first);
        } else {
            first = active = nullptr;
            cur = end = nullptr;
        }
    }
};

// The list header as the library allocates it: the public header first.
struct ListHeader {
    LLHeader pub;
    Arena arena;
};

Arena &arena_of(LLHeader *h) { return reinterpret_cast<ListHeader *>(h)->arena; }

void *copy_of(LLHeader *h, const void *data, size_t size) {
    CopyHeader *head = nullptr;
#if !defined(TKV_LIST_PLAIN_MALLOC)
    if (size == kBlockCopy) {
        head = static_cast<CopyHeader *>(arena_of(h).take());
        if (head) head->from_region = 1;
    }
#else
    (void)h;
#endif
    if (!head) {
        if (size > SIZE_MAX - sizeof(CopyHeader)) return nullptr; // the sum would wrap to a small block
        head = static_cast<CopyHeader *>(std::malloc(sizeof(CopyHeader) + (size ? size : 1)));
        if (!head) return nullptr;
        head->from_region = 0;
    }
    void *copy = head + 1;
    if (size) std::memcpy(copy, data, size);
    return copy;
}

void free_copy(LLHeader *h, void *copy) {
    if (!copy) return;
    CopyHeader *head = static_cast<CopyHeader *>(copy) - 1;
    if (head->from_region) arena_of(h).give_back(head);
    else std::free(head);
}

// Frees every copy and every node but the first; region chunks are
// forgotten wholesale and up to `keep_regions` regions stay for reuse.
void empty_list(LLHeader *h, size_t keep_regions) {
    LLNode *first = h->first;
    for (LLNode *cur = first; cur;) {
        LLNode *next = cur->next;
        if (cur->data) {
            CopyHeader *head = static_cast<CopyHeader *>(cur->data) - 1;
            if (!head->from_region) std::free(head);
        }
        if (cur != first) std::free(cur);
        cur = next;
    }
    arena_of(h).reset(keep_regions);
    first->data = nullptr;
    first->next = nullptr;
    first->prev = nullptr;
    h->count = 0;
    h->first = h->last = first;
}

} // namespace

extern "C" {

TKV_API LLNode *ll_create(void) {
    auto *node = static_cast<LLNode *>(std::calloc(1, sizeof(LLNode)));
    if (!node) return nullptr;
    auto *header = new (std::nothrow) ListHeader{};
    if (!header) {
        std::free(node);
        return nullptr;
    }
    header->pub.first = header->pub.last = node;
    node->header = &header->pub;
    return node;
}

TKV_API LLNode *ll_add(LLNode *node, const void *data, size_t size) {
    if (!node) return nullptr;
    LLHeader *header = node->header;
    void *copy = copy_of(header, data, size);
    if (!copy) return nullptr;
    if (!node->data) {
        node->data = copy;
        header->count++;
        return node;
    }
    auto *added = static_cast<LLNode *>(std::calloc(1, sizeof(LLNode)));
    if (!added) {
        free_copy(header, copy);
        return nullptr;
    }
    added->data = copy;
    added->header = header;
    added->prev = node;
    added->next = node->next;
    if (node->next) node->next->prev = added;
    node->next = added;
    if (header->last == node) header->last = added;
    header->count++;
    return added;
}

TKV_API void ll_clear(LLNode *node) {
    if (!node) return;
    empty_list(node->header, kKeptRegions);
}

TKV_API void ll_release(LLNode **node) {
    if (!node || !*node) return;
    LLHeader *header = (*node)->header;
    empty_list(header, 0);
    std::free(header->first);
    delete reinterpret_cast<ListHeader *>(header);
    *node = nullptr;
}

TKV_API LLNode *ll_delete(LLNode *node) {
    if (!node || !node->data) return nullptr;
    LLHeader *header = node->header;
    free_copy(header, node->data);
    node->data = nullptr;
    header->count--;
    if (!node->prev && !node->next) return node; // the only node stays, empty
    LLNode *result = node->prev ? node->prev : node->next;
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    if (header->first == node) header->first = node->next;
    if (header->last == node) header->last = node->prev;
    std::free(node);
    return result;
}

TKV_API LLNode *ll_replace(LLNode *node, const void *data, size_t size) {
    if (!node || !node->data) return nullptr;
    void *copy = copy_of(node->header, data, size);
    if (!copy) return nullptr;
    free_copy(node->header, node->data);
    node->data = copy;
    return node;
}

} // extern "C"
