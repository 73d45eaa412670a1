#pragma once
// CRC-16/MODBUS as the instrument checks and sends it (low byte first on the wire).
#include <cstddef>
#include <cstdint>

namespace sim {

uint16_t Crc16(const uint8_t* data, std::size_t length);

}  // namespace sim
