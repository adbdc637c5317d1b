// The memory an Intel HEX file describes: absolute address -> byte, through the 02 and 04
// records, with the line of the record that put each byte there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo {

namespace detail {
// An uninitialised block of `bytes`, large ones mapped on their own and marked for huge pages;
// null when there is no memory. `mapped` is the mapping's length, 0 when it came from malloc.
void* AllocateImageBlock(std::size_t bytes, std::size_t& mapped);
void FreeImageBlock(void* block, std::size_t mapped);
} // namespace detail

// Room for n plain values. Pages are only made where written, so room reserved for a bound and
// left unused costs address space, not memory; on a large file the first-touch faults of small
// pages would cost more than reading it.
template <typename T> class ImageBlock {
public:
    ImageBlock() = default;
    explicit ImageBlock(std::size_t n) {
        if (n <= (SIZE_MAX / 4) / sizeof(T))
            m_data = static_cast<T*>(detail::AllocateImageBlock(n * sizeof(T), m_mapped));
    }
    ImageBlock(ImageBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_mapped(std::exchange(other.m_mapped, 0)) {
    }
    ImageBlock& operator=(ImageBlock&& other) noexcept {
        if (this != &other) {
            detail::FreeImageBlock(m_data, m_mapped);
            m_data = std::exchange(other.m_data, nullptr);
            m_mapped = std::exchange(other.m_mapped, 0);
        }
        return *this;
    }
    ImageBlock(const ImageBlock&) = delete;
    ImageBlock& operator=(const ImageBlock&) = delete;
    ~ImageBlock() { detail::FreeImageBlock(m_data, m_mapped); }

    bool valid() const { return m_data != nullptr; }
    T* data() const { return m_data; }
    T& operator[](std::size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    std::size_t m_mapped = 0;
};

// Why a file has no image: the first line that is no well-formed record.
struct HexReadError {
    int line = -1; // 0-based; -1 when memory ran out
    std::string reason;
};

// A stretch of consecutive addresses written by one record.
struct ImagePiece {
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t line; // 0-based line of the record
    std::uint32_t data; // where its bytes begin in MemoryImage::bytes()
};

class MemoryImage {
public:
    // Reads every record up to the first end record; what follows it (comments some compilers
    // sign their builds with) is not read. Blank lines are passed over; any other line must be a
    // record with a good checksum and a known type, or the image is not made. Lines end at LF,
    // CR LF and a lone CR, as in the editor. Where records overlap, the later one in the file
    // counts, as a programmer writing them in turn would leave it.
    static std::optional<MemoryImage> read(std::string_view text, HexReadError& error);

    // Ascending, never overlapping.
    std::span<const ImagePiece> pieces() const { return {m_pieces.data(), m_pieceCount}; }
    const std::uint8_t* bytes() const { return m_bytes.data(); }

    // The byte at an address, and the 0-based line of the record that holds it (-1 for none).
    std::optional<std::uint8_t> at(std::uint32_t address) const;
    int lineOf(std::uint32_t address) const;
    // The piece holding an address, or null.
    const ImagePiece* pieceAt(std::uint32_t address) const;

    std::uint64_t definedBytes() const { return m_defined; }
    // Bytes that a later record wrote again.
    std::uint64_t overwrittenBytes() const { return m_overwritten; }
    bool hasEndRecord() const { return m_endLine >= 0; }
    int endRecordLine() const { return m_endLine; }
    // What the 04 records say of the part (see UpperAddressWantsWideWords).
    bool wantsWideWords() const { return m_wide; }
    bool reachesEnhancedWords() const { return m_enhanced; }

private:
    MemoryImage() = default;
    // Puts out-of-order and overlapping pieces right; false when memory ran out.
    bool settle();

    friend class ImageReader;

    // Sized for the most a text of its length can hold: pages are made only where written, and
    // a large file's pages come in huge ones.
    ImageBlock<ImagePiece> m_pieces;
    std::size_t m_pieceCount = 0;
    ImageBlock<std::uint8_t> m_bytes;
    std::uint64_t m_defined = 0;
    std::uint64_t m_overwritten = 0;
    int m_endLine = -1;
    bool m_wide = false;
    bool m_enhanced = false;
};

} // namespace kalvo
