// Uninitialised per-line tables of whole-file passes, on huge pages where the system offers them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kalvo {

// A fixed-size array of plain values. Large ones are mapped on their own, 2 MiB aligned and
// marked for huge pages: on a large file the first-touch faults of small pages cost more than
// the passes that fill them. Pages are only made where written, so room reserved for a bound
// and left unused costs address space, not memory.
template <typename T> class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    enum class Fill { Uninitialised, Zero };

    LargeArray() = default;
    // Room for n values; check valid() before use. Zero-filling costs nothing on mapped blocks.
    explicit LargeArray(std::size_t n, Fill fill = Fill::Uninitialised) {
        if (n > (SIZE_MAX / 4) / sizeof(T))
            return;
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= kMapFrom) {
            const std::size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
            void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (raw != MAP_FAILED) {
                const auto begin = reinterpret_cast<std::uintptr_t>(raw);
                const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
                if (aligned > begin)
                    ::munmap(raw, aligned - begin);
                const std::uintptr_t tail = begin + length + kHugePage - (aligned + length);
                if (tail > 0)
                    ::munmap(reinterpret_cast<void*>(aligned + length), tail);
                m_data = reinterpret_cast<T*>(aligned);
                ::madvise(m_data, length, MADV_HUGEPAGE);
                m_mapped = length;
                m_size = n;
                return;
            }
        }
#endif
        void* p =
            fill == Fill::Zero ? std::calloc(n ? n : 1, sizeof(T)) : std::malloc(bytes ? bytes : 1);
        if (p) {
            m_data = static_cast<T*>(p);
            m_size = n;
        }
    }
    LargeArray(LargeArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_mapped(std::exchange(other.m_mapped, 0)) {}
    LargeArray& operator=(LargeArray&& other) noexcept {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_mapped = std::exchange(other.m_mapped, 0);
        }
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() {
        release();
    }

    // Makes the pages of the first `count` values at once, for values that will all be written:
    // one call instead of a fault per page where huge pages are not to be had.
    void preparePages(std::size_t count) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        const std::size_t bytes = std::min(count, m_size) * sizeof(T);
        if (m_mapped > 0 && bytes > 0) // a kernel without it makes them at the first write
            ::madvise(m_data, std::min(m_mapped, (bytes + kHugePage - 1) & ~(kHugePage - 1)),
                      MADV_POPULATE_WRITE);
#else
        (void)count;
#endif
    }
    void prepareAllPages() {
        preparePages(m_size);
    }

    bool valid() const {
        return m_data != nullptr;
    }
    std::size_t size() const {
        return m_size;
    }
    T* data() const {
        return m_data;
    }
    T& operator[](std::size_t i) const {
        return m_data[i];
    }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Below this a block shares the allocator's pages; above, one huge page is cheaper.
    static constexpr std::size_t kMapFrom = std::size_t{256} << 10;

    void release() {
#if defined(__linux__)
        if (m_mapped > 0)
            ::munmap(m_data, m_mapped);
        else
#endif
            std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_mapped = 0;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_mapped = 0; // length of its own mapping, 0 when it came from malloc
};

} // namespace kalvo
