#pragma once

#include <cstdint>
#include <vector>

// How the block routines pick a byte out of a word for a table lookup. The byte at bit 16
// takes a shift and a zero extension, two operations on the chain of rounds; BEXTR, where
// the processor has BMI1, takes one. Every way gives the same bytes.
class ByteExtract
{
public:
    enum class Way { Shifts, Bmi };

    // Shifts, then Bmi where the processor runs it: the last is the fastest.
    static std::vector<Way> Available();
    static Way Fastest() { return Available().back(); }
    // Throws std::invalid_argument for a way this processor cannot run.
    static void Check(Way way);

    // The byte of x at bit Shift, as an index.
    template<Way W, unsigned Shift> static std::uint64_t Byte(std::uint32_t x)
    {
        static_assert(Shift % 8 == 0 && Shift < 32);
        const std::uint64_t wide = x;
#if defined(__x86_64__)
        if constexpr (W == Way::Bmi && Shift == 16) {
            std::uint64_t byte;
            asm("bextr %[field], %[x], %[byte]"
                : [byte] "=r"(byte)
                : [x] "r"(wide), [field] "r"(std::uint64_t {8u << 8 | Shift}));
            return byte;
        }
#endif
        return Shift == 24 ? wide >> 24 : (wide >> Shift) & 0xFFu;
    }
};
