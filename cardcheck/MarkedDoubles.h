#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

// Doubles for the card library to write, which tell afterwards whether it
// wrote them. Each starts as a marker, a signalling NaN with a payload of its
// own that no library writes, and is compared with it byte for byte before
// anything reads it as a double. The marker is never a double in between:
// a floating-point load and store may change a NaN's bits (the x87 unit
// quiets a signalling NaN), and a marker changed so would pass as written.
template <size_t Count>
class MarkedDoubles {
public:
    using Bytes = std::array<unsigned char, sizeof(double)>;
    static constexpr Bytes kMarker = std::bit_cast<Bytes>(uint64_t{0x7FF4'C0DE'C0DE'C0DE});

    MarkedDoubles()
    {
        for (size_t index = 0; index < Count; ++index)
            std::memcpy(Slot(index), kMarker.data(), sizeof(double));
    }
    MarkedDoubles(const MarkedDoubles &) = delete;
    MarkedDoubles &operator=(const MarkedDoubles &) = delete;

    // Where the library writes: Count doubles. (The byte array's storage
    // holds whatever double the library puts there.)
    double *Data() { return reinterpret_cast<double *>(bytes_.data()); }

    // The bytes at `index` as they are now, for tests.
    Bytes BytesAt(size_t index) const
    {
        Bytes bytes;
        std::memcpy(bytes.data(), Slot(index), sizeof(double));
        return bytes;
    }

    // The double written at `index`, or nothing while its bytes are the marker's.
    std::optional<double> Written(size_t index) const
    {
        if (std::memcmp(Slot(index), kMarker.data(), sizeof(double)) == 0)
            return std::nullopt;
        double value;
        std::memcpy(&value, Slot(index), sizeof value);
        return value;
    }

private:
    unsigned char *Slot(size_t index) { return bytes_.data() + index * sizeof(double); }
    const unsigned char *Slot(size_t index) const { return bytes_.data() + index * sizeof(double); }

    alignas(double) std::array<unsigned char, Count * sizeof(double)> bytes_;
};
