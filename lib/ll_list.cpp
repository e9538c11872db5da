// A small doubly linked list that owns copies of its elements.  A list is
// handled through its first node, which lives until ll_release; an empty list
// is that node with data NULL.
#include <cstdlib>
#include <cstring>

#include "tkv.h"

namespace {

// Allocates at least one byte, so a zero size still gives a non-null pointer when malloc succeeds.
// ll_add and ll_delete treat non-null data as "node occupied", so an empty element still counts;
// the copy is skipped when size is 0.
void *copy_of(const void *data, size_t size) {
    void *copy = std::malloc(size ? size : 1);
    if (copy && size) std::memcpy(copy, data, size);
    return copy;
}

} // namespace

extern "C" {

// Both blocks are zero-filled, so the new node has data, prev and next null and the header count
// is 0. The header's first and last both point at this node. If the header allocation fails, the
// node is freed and nullptr is returned.
TKV_API LLNode *ll_create(void) {
    auto *node = static_cast<LLNode *>(std::calloc(1, sizeof(LLNode)));
    if (!node) return nullptr;
    auto *header = static_cast<LLHeader *>(std::calloc(1, sizeof(LLHeader)));
    if (!header) {
        std::free(node);
        return nullptr;
    }
    header->first = header->last = node;
    node->header = header;
    return node;
}

// Inserts after the given node, not at the list's end, and returns the new node. Example: for A,C,
// ll_add(A, B) gives A,B,C, and last moves only when the given node was last. An empty node is
// filled in place instead.
TKV_API LLNode *ll_add(LLNode *node, const void *data, size_t size) {
    if (!node) return nullptr;
    void *copy = copy_of(data, size);
    if (!copy) return nullptr;
    LLHeader *header = node->header;
    if (!node->data) {
        node->data = copy;
        header->count++;
        return node;
    }
    auto *added = static_cast<LLNode *>(std::calloc(1, sizeof(LLNode)));
    if (!added) {
        std::free(copy);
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

// Starts from header->first, so any node of the list works as the handle. Every node but the first
// is freed, and the first is reset to the empty state.
TKV_API void ll_clear(LLNode *node) {
    if (!node) return;
    LLHeader *header = node->header;
    LLNode *first = header->first;
    LLNode *cur = first->next;
    while (cur) {
        LLNode *next = cur->next;
        std::free(cur->data);
        std::free(cur);
        cur = next;
    }
    std::free(first->data);
    first->data = nullptr;
    first->next = nullptr;
    first->prev = nullptr;
    header->count = 0;
    header->first = header->last = first;
}

// ll_clear leaves only the first node, so freeing header->first and the header releases
// everything.
TKV_API void ll_release(LLNode **node) {
    if (!node || !*node) return;
    LLHeader *header = (*node)->header;
    ll_clear(*node);
    std::free(header->first);
    std::free(header);
    *node = nullptr;
}

// Returns the previous node, or else the next one, so the caller keeps a handle into the list.
// Deleting the only node leaves it in place, empty.
TKV_API LLNode *ll_delete(LLNode *node) {
    if (!node || !node->data) return nullptr;
    LLHeader *header = node->header;
    std::free(node->data);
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

// The new copy is made before the old data is freed, so on allocation failure the node keeps its
// old data.
TKV_API LLNode *ll_replace(LLNode *node, const void *data, size_t size) {
    if (!node || !node->data) return nullptr;
    void *copy = copy_of(data, size);
    if (!copy) return nullptr;
    std::free(node->data);
    node->data = copy;
    return node;
}

} // extern "C"
