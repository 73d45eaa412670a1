/*
 * Computes CRC-16 bit by bit from an all-ones start with the reflected polynomial 0xA001, as the
 * instrument's frames carry it.
 */
#include "sim/Crc.h"

namespace sim {

uint16_t Crc16(const uint8_t* data, std::size_t length)
{
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

}  // namespace sim
